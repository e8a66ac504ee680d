/*
 * Checks LinuxConsole against real descriptors: a temporary file standing in for standard output,
 * a pipe, and a pseudo-terminal pair. Write and WriteStdout must land in the same stream, in call
 * order. WaitForKey must take exactly one byte from a pipe and return at end of input. At a
 * terminal it must switch off canonical mode and echo for its read, then put back the flags it
 * found.
 */
#include "linux/LinuxConsole.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Rewinds first because the writes leave the position at the end, then reads byte by byte to EOF
// so the whole file comes back.
std::string Contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text.push_back(static_cast<char>(c));
    return text;
}

TEST(LinuxConsole, BothOutputsGoToStandardOutput) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // Input descriptor 0 is never read here; only the FILE* matters to both writes.
    LinuxConsole console(0, out);
    console.Open();
    console.Write("Press any key to exit\n");
    console.WriteStdout("No payload\n");
    EXPECT_EQ(Contents(out), "Press any key to exit\nNo payload\n");
    std::fclose(out);
}

TEST(LinuxConsole, WaitForKeyOnAPipeTakesOneByteOrTheEnd) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Two bytes are queued so that a later read can show that WaitForKey took only the first.
    ASSERT_EQ(::write(fds[1], "xy", 2), 2);
    LinuxConsole console(fds[0], stdout);
    console.WaitForKey();
    char rest = 0;
    ASSERT_EQ(::read(fds[0], &rest, 1), 1);
    EXPECT_EQ(rest, 'y');  // exactly one byte was taken

    // End of input: returns instead of waiting.
    ::close(fds[1]);
    // With the write end closed the read sees end of file; if WaitForKey waited on here, the test
    // would hang.
    console.WaitForKey();
    ::close(fds[0]);
}

TEST(LinuxConsole, WaitForKeyAtATerminalReadsOneRawKeyAndRestores) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);
    ASSERT_TRUE(before.c_lflag & ECHO);

    // Types the key once the terminal is raw; a line-buffered read would never return.
    std::atomic<bool> sawRaw{false};
    // Polls the slave's flags rather than sleeping, so the key is typed as soon as the terminal is
    // raw; it gives up after five seconds.
    std::thread typist([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        termios now{};
        while (std::chrono::steady_clock::now() < deadline) {
            if (::tcgetattr(slave, &now) == 0 && !(now.c_lflag & (ICANON | ECHO))) {
                sawRaw = true;
                break;
            }
            std::this_thread::yield();
        }
        // Still line-buffered: a whole line lets the read return so the test fails instead of hanging.
        [[maybe_unused]] const auto written = sawRaw ? ::write(master, "k", 1) : ::write(master, "k\n", 2);
    });

    LinuxConsole console(slave, stdout);
    console.WaitForKey();
    typist.join();
    EXPECT_TRUE(sawRaw);

    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    // Comparing all of c_lflag and VMIN shows the saved settings came back, not just ICANON and
    // ECHO.
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);

    // Nothing was echoed back to the terminal.
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    char echoed = 0;
    // With O_NONBLOCK set, an empty master makes read return -1 instead of blocking, so any echoed
    // byte makes this fail.
    EXPECT_LE(::read(master, &echoed, 1), 0);
    ::close(slave);
    ::close(master);
}

}  // namespace
