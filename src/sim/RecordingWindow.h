#pragma once
// The window of a simulated run: records what the user is shown (status,
// boxes, open-file dialog, progress, close) and, when the scenario carries
// answers, answers the boxes, the question and the open-file dialog itself
// instead of showing them. Everything else goes to the real presentation.

#include "sim/SimEvents.h"
#include "ui/ZQ_Window.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct ScriptedAnswers {
    std::vector<bool> confirm;            // successive Yes/No answers; "no" once they run out
    std::optional<std::string> openFile;  // null: the dialog is cancelled
    bool closeWhenParked = true;
};

class RecordingWindow final : public ZQ_Window {
public:
    RecordingWindow(ZQ_Window& inner, EventLog& log, std::optional<ScriptedAnswers> answers);

    void InitializeFrame(std::string_view aboutItemText) override { inner_.InitializeFrame(aboutItemText); }
    void SetStatusText(std::string_view text) override;
    void SetProgressRange(int low, int high) override { inner_.SetProgressRange(low, high); }
    void SetProgressPos(int pos) override;
    BoxAnswer MessageBox(std::string_view text, std::string_view caption, BoxType type) override;
    std::optional<std::string> OpenFile(const OpenFileRequest& request) override;
    void HideForSilent() override { inner_.HideForSilent(); }
    void HideCloseButton() override { inner_.HideCloseButton(); }
    void RequestClose() override;
    void PumpMessages() override;
    std::uint32_t StartTimer(std::uint32_t id, std::uint32_t periodMs) override {
        return inner_.StartTimer(id, periodMs);
    }
    void StopTimer(std::uint32_t timerId) override { inner_.StopTimer(timerId); }
    void CycleStarted(std::uint32_t cycle) override;

    bool Scripted() const { return answers_.has_value(); }
    // The user's Close on a parked dialog, when the scenario answers for the user.
    bool CloseWhenParked() const { return answers_ && answers_->closeWhenParked; }
    void RecordUserClose() { log_.push_back(CloseEvent{}); }
    // Called after each pump of the window's messages: where device
    // notifications of the simulated computer come in.
    void OnPump(std::function<void()> pumped) { pumped_ = std::move(pumped); }

private:
    ZQ_Window& inner_;
    EventLog& log_;
    std::optional<ScriptedAnswers> answers_;
    std::size_t nextConfirm_ = 0;
    int lastProgress_ = -1;
    std::function<void()> pumped_;
};

}  // namespace sim
