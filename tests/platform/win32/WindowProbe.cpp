// A helper of the black-box checks: waits until a top-level window with the
// given title shows the given text in one of its controls.
// Usage: zq_win32_probe TITLE CONTROL_ID TEXT SECONDS   (exit 0: shown, 1: not in time)
#include "win32/WindowsApi.h"

#include <array>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const std::string title = argv[1];
    const int control = std::atoi(argv[2]);
    const std::string wanted = argv[3];
    const DWORD deadline = GetTickCount() + static_cast<DWORD>(std::atoi(argv[4])) * 1000u;
    for (;;) {
        if (HWND window = FindWindowA(nullptr, title.c_str())) {
            std::array<char, 512> text{};
            GetDlgItemTextA(window, control, text.data(), static_cast<int>(text.size()));
            if (wanted == text.data()) return 0;
        }
        if (static_cast<LONG>(GetTickCount() - deadline) >= 0) return 1;
        Sleep(100);
    }
}
