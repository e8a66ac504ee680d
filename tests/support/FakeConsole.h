#pragma once
// A console that records every call in order and keeps what was written.

#include "host/ZQ_Console.h"

#include <string>
#include <vector>

class FakeConsole : public ZQ_Console {
public:
    // Every call, as "Open", "Write:<text>", "WaitForKey" or "WriteStdout:<text>".
    std::vector<std::string> calls;
    std::vector<std::string> writes;  // each Write, in order
    std::string consoleText;          // everything written with Write
    std::string stdoutText;           // everything written with WriteStdout
    std::string stderrText;           // everything written with WriteStderr
    int opens = 0;
    int keyWaits = 0;

    void Open() override {
        calls.emplace_back("Open");
        ++opens;
    }
    void Write(std::string_view text) override {
        calls.push_back("Write:" + std::string(text));
        writes.emplace_back(text);
        consoleText += text;
    }
    void WaitForKey() override {
        calls.emplace_back("WaitForKey");
        ++keyWaits;
    }
    void WriteStdout(std::string_view text) override {
        calls.push_back("WriteStdout:" + std::string(text));
        stdoutText += text;
    }
    void WriteStderr(std::string_view text) override {
        calls.push_back("WriteStderr:" + std::string(text));
        stderrText += text;
    }
};
