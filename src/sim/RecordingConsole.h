#pragma once
// The console of a simulated run: what is written goes where the platform
// puts it and into the run's events; the key wait is answered at once when
// the scenario answers for the user.

#include "host/ZQ_Console.h"
#include "sim/SimEvents.h"

namespace sim {

class RecordingConsole final : public ZQ_Console {
public:
    RecordingConsole(ZQ_Console& inner, EventLog& log, bool answerKeys)
        : inner_(inner), log_(log), answerKeys_(answerKeys) {}

    void Open() override { inner_.Open(); }
    void Write(std::string_view text) override {
        log_.push_back(ConsoleEvent{std::string(text)});
        inner_.Write(text);
    }
    void WaitForKey() override {
        if (!answerKeys_) inner_.WaitForKey();
    }
    void WriteStdout(std::string_view text) override {
        log_.push_back(ConsoleEvent{std::string(text)});
        inner_.WriteStdout(text);
    }
    void WriteStderr(std::string_view text) override {
        log_.push_back(ConsoleEvent{std::string(text)});
        inner_.WriteStderr(text);
    }

private:
    ZQ_Console& inner_;
    EventLog& log_;
    bool answerKeys_;
};

}  // namespace sim
