#pragma once
// The main dialog's window on Windows: the ZQ_Window operations on the dialog
// made from template 102 (status line 1000, progress bar 1001, Close button 2),
// real message boxes and the real open-file dialog, the one-shot timer and
// the message pump. The dialog procedure attaches it to the window when the
// dialog initialises; before that, and after the window is destroyed, the
// window operations do nothing.
//
// The timer's due time is kept on the run's clock as well: when WM_TIMER
// arrives, the clock is brought up to the due time, so that a run on a
// virtual clock sees the same time pass as its timer's period. The real
// timer's period is the period times `timerScale` (a simulated run needn't
// wait in real time), never less than the system's minimum.

#include "host/ClockTimer.h"
#include "ui/ZQ_Window.h"
#include "win32/WindowsApi.h"

#include <cstdint>

class ZQ_Clock;

class WindowsDialogWindow final : public ZQ_Window {
public:
    WindowsDialogWindow(HINSTANCE instance, ZQ_Clock& clock, double timerScale = 1.0);

    void Attach(HWND window) { window_ = window; }
    void Detach() { window_ = nullptr; }
    HWND Handle() const { return window_; }
    HICON Icon() const { return icon_; }

    void InitializeFrame(std::string_view aboutItemText) override;
    void SetStatusText(std::string_view text) override;
    void SetProgressRange(int low, int high) override;
    void SetProgressPos(int pos) override;
    BoxAnswer MessageBox(std::string_view text, std::string_view caption, BoxType type) override;
    std::optional<std::string> OpenFile(const OpenFileRequest& request) override;
    void HideForSilent() override;
    void HideCloseButton() override;
    void RequestClose() override;
    void PumpMessages() override;
    std::uint32_t StartTimer(std::uint32_t id, std::uint32_t periodMs) override;
    void StopTimer(std::uint32_t timerId) override;

    // The program asked to close (RequestClose), as opposed to the user.
    bool CloseRequested() const { return closeRequested_; }
    // The modal loop has been told to end.
    bool Ended() const { return ended_; }
    void EndModal();
    bool TimerPending() const { return timer_.Pending(); }
    // At WM_TIMER of timer `id`: the clock catches up with the timer's due time.
    void CatchUpWithTimer(std::uint32_t id);

private:
    HINSTANCE instance_;
    double timerScale_;
    HWND window_ = nullptr;
    HICON icon_ = nullptr;
    ClockTimer timer_;
    bool closeRequested_ = false;
    bool ended_ = false;
};
