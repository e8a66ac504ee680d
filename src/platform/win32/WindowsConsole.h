#pragma once
// The console of a silent information run: a console of the program's own
// (AllocConsole), with a 500-line screen buffer, and the runtime's standard
// output and input rebound to it, unbuffered.
//
// The key wait: when the program was started with its standard input
// redirected (a file, a pipe, the null device), one byte of that input is read
// instead, so a scripted run ends at the end of its input as it does
// elsewhere. Otherwise the wait is for a key press on the console: the input
// handle is waited on and key events are taken from it.

#include "host/ZQ_Console.h"

class WindowsConsole final : public ZQ_Console {
public:
    WindowsConsole();
    ~WindowsConsole() override;
    WindowsConsole(const WindowsConsole&) = delete;
    WindowsConsole& operator=(const WindowsConsole&) = delete;

    void Open() override;
    void Write(std::string_view text) override;
    void WaitForKey() override;
    void WriteStdout(std::string_view text) override;
    void WriteStderr(std::string_view text) override;

    inline static constexpr short ScreenBufferLines = 500;

private:
    // A copy of the standard input handle the program was started with (null
    // when it had none): rebinding the runtime's input closes the original.
    void* startInput_ = nullptr;
    bool startInputIsConsole_ = false;
};
