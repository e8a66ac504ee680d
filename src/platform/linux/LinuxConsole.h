#pragma once
// The console of a Linux run is the process's own standard output: nothing
// to open. A key press is read from standard input: one raw key at a
// terminal, otherwise one byte or the end of the input, so an unattended run
// never waits forever.

#include "host/ZQ_Console.h"

#include <cstdio>

class LinuxConsole final : public ZQ_Console {
public:
    // Descriptors other than standard input and output are for tests.
    explicit LinuxConsole(int inputFd = 0, std::FILE* output = stdout);

    void Open() override;
    void Write(std::string_view text) override;
    void WaitForKey() override;
    void WriteStdout(std::string_view text) override;
    void WriteStderr(std::string_view text) override;

private:
    int inputFd_;
    std::FILE* output_;
};
