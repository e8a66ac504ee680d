/*
 * Writes go to the given stream, or to standard error, and are flushed at once. WaitForKey puts a
 * terminal in non-canonical, no-echo mode for one byte and then puts back its saved mode; from
 * anything else it reads one plain byte.
 */
#include "linux/LinuxConsole.h"

#include "linux/io/RetryOnInterrupt.h"

#include <termios.h>
#include <unistd.h>

namespace {

// Reads one byte; returns at end of input or on an error other than an interruption.
void ReadOneByte(int fd) {
    unsigned char byte = 0;
    // At end of input read returns 0, which ends the wait as well.
    RetryOnInterrupt([&] { return ::read(fd, &byte, 1); });
}

}  // namespace

LinuxConsole::LinuxConsole(int inputFd, std::FILE* output) : inputFd_(inputFd), output_(output) {}

void LinuxConsole::Open() {}

void LinuxConsole::Write(std::string_view text) { WriteStdout(text); }

void LinuxConsole::WriteStdout(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), output_);
    std::fflush(output_);
}

void LinuxConsole::WriteStderr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void LinuxConsole::WaitForKey() {
    termios saved{};
    // A pipe or a file has no terminal mode to change.
    if (!::isatty(inputFd_) || ::tcgetattr(inputFd_, &saved) != 0) {
        ReadOneByte(inputFd_);
        return;
    }
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // VMIN 1 and VTIME 0: read blocks until one key arrives, with no timeout.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(inputFd_, TCSANOW, &raw) != 0) {
        ReadOneByte(inputFd_);
        return;
    }
    ReadOneByte(inputFd_);
    ::tcsetattr(inputFd_, TCSANOW, &saved);
}
