/*
 * Puts the silent run's console together: its constructor duplicates the standard input it started
 * with, before Open rebinds stdin, stdout and the screen buffer to a console of the program's own.
 * WaitForKey then reads one byte from that saved input when it is redirected, or waits for a key
 * press on the console. Writes go straight through unbuffered streams and are flushed each time.
 */
#include "win32/WindowsConsole.h"

#include "win32/WindowsApi.h"

#include <cstdio>

namespace {

bool IsConsoleHandle(HANDLE handle) {
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle; a file, a pipe or the null device makes it
    // fail.
    return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// Waits for a key to go down on the console's input; other events are dropped.
void WaitForConsoleKey() {
    HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return;
    for (;;) {
        // The handle is signalled while input is waiting; a failed wait ends the loop rather than
        // blocking for ever.
        if (WaitForSingleObject(input, INFINITE) != WAIT_OBJECT_0) break;
        INPUT_RECORD record{};
        DWORD count = 0;
        if (!ReadConsoleInputA(input, &record, 1, &count) || count == 0) break;
        // Key releases, mouse and focus events are read and dropped.
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
    }
    CloseHandle(input);
}

}  // namespace

WindowsConsole::WindowsConsole() {
    HANDLE start = GetStdHandle(STD_INPUT_HANDLE);
    if (!start || start == INVALID_HANDLE_VALUE) return;
    startInputIsConsole_ = IsConsoleHandle(start);
    HANDLE copy = nullptr;
    // If duplication fails, startInput_ stays null and WaitForKey falls back to the console wait.
    if (DuplicateHandle(GetCurrentProcess(), start, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        startInput_ = copy;
    }
}

WindowsConsole::~WindowsConsole() {
    if (startInput_) CloseHandle(static_cast<HANDLE>(startInput_));
}

void WindowsConsole::Open() {
    // Fails when the program already has a console; it then uses that one.
    AllocConsole();
    HANDLE output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (output != INVALID_HANDLE_VALUE) {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (GetConsoleScreenBufferInfo(output, &info)) {
            // Only the height changes: the buffer keeps its width and gets 500 lines.
            SetConsoleScreenBufferSize(output, COORD{info.dwSize.X, ScreenBufferLines});
        }
        CloseHandle(output);
    }
    FILE* stream = nullptr;
    // Unbuffered streams let text appear at once and be read in order with the console input.
    if (freopen_s(&stream, "CONOUT$", "w", stdout) == 0) std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (freopen_s(&stream, "CONIN$", "r", stdin) == 0) std::setvbuf(stdin, nullptr, _IONBF, 0);
}

void WindowsConsole::Write(std::string_view text) { WriteStdout(text); }

void WindowsConsole::WriteStdout(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void WindowsConsole::WriteStderr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void WindowsConsole::WaitForKey() {
    // When the start input is redirected, a single byte is read; at end of input ReadFile returns
    // at once with a count of 0, so the wait ends.
    if (startInput_ && !startInputIsConsole_) {
        char byte = 0;
        DWORD count = 0;
        ReadFile(static_cast<HANDLE>(startInput_), &byte, 1, &count, nullptr);
        return;
    }
    WaitForConsoleKey();
}
