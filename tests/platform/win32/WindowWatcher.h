#pragma once
// Answers the modal windows a test opens on its own thread (message boxes,
// the About box, the open-file dialog): when a dialog window made after the
// watcher started becomes active, a handler sees it and may post it a
// command. Works through a thread-local computer-based-training hook, so no
// real time passes.

#include "win32/WindowsApi.h"

#include <array>
#include <functional>
#include <set>
#include <string>

class WindowWatcher {
public:
    // The handler gets each dialog window as it is activated.
    explicit WindowWatcher(std::function<void(HWND)> handler) {
        current_ = this;
        handler_ = std::move(handler);
        hook_ = SetWindowsHookExA(WH_CBT, &WindowWatcher::Hook, nullptr, GetCurrentThreadId());
    }
    ~WindowWatcher() {
        if (hook_) UnhookWindowsHookEx(hook_);
        current_ = nullptr;
    }
    WindowWatcher(const WindowWatcher&) = delete;
    WindowWatcher& operator=(const WindowWatcher&) = delete;

    bool Hooked() const { return hook_ != nullptr; }

    static std::string TextOf(HWND window) {
        std::array<char, 512> text{};
        GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
        return text.data();
    }
    static std::string ClassOf(HWND window) {
        std::array<char, 64> name{};
        GetClassNameA(window, name.data(), static_cast<int>(name.size()));
        return name.data();
    }
    // Presses a button of a dialog window (once its own loop runs).
    static void Press(HWND window, int command) { PostMessageA(window, WM_COMMAND, static_cast<WPARAM>(command), 0); }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        HWND window = reinterpret_cast<HWND>(wParam);
        if (current_ && code == HCBT_CREATEWND) {
            const auto* create = reinterpret_cast<CBT_CREATEWNDA*>(lParam);
            if (!(create->lpcs->style & WS_CHILD)) current_->fresh_.insert(window);
        }
        if (current_ && code == HCBT_ACTIVATE && current_->fresh_.erase(window) && ClassOf(window) == "#32770") {
            current_->handler_(window);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    inline static WindowWatcher* current_ = nullptr;
    std::set<HWND> fresh_;
    std::function<void(HWND)> handler_;
    HHOOK hook_ = nullptr;
};
