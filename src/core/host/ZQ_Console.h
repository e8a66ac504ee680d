#pragma once
// The console of a silent information run, and the process's standard output.

#include <string_view>

class ZQ_Console {
public:
    virtual ~ZQ_Console() = default;
    // Creates the program's own console (where the platform has such a thing).
    virtual void Open() = 0;
    // Writes to the console opened with Open (or wherever standard output goes).
    virtual void Write(std::string_view text) = 0;
    // Waits for one key press on the console; must never hang an unattended run.
    virtual void WaitForKey() = 0;
    // Writes to the process's standard output without opening a console.
    virtual void WriteStdout(std::string_view text) = 0;
    // Writes a problem report to the process's standard error.
    virtual void WriteStderr(std::string_view text) = 0;
};
