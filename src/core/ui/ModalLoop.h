#pragma once
// The modal loop of a dialog hosted by a front end without a message loop of
// its own (the terminal, a simulated run): the one-shot timer fires on the
// injected clock, and the loop ends at the dialog's close request.

#include "host/ClockTimer.h"

#include <cstdint>
#include <functional>

class CZQ_UEFI_CapsuleDlg;
class ZQ_Clock;

class ModalLoop {
public:
    explicit ModalLoop(ZQ_Clock& clock) : timer_(clock) {}

    // The window's timer and close operations delegate here.
    std::uint32_t StartTimer(std::uint32_t id, std::uint32_t periodMs);
    void StopTimer(std::uint32_t timerId);
    void RequestClose() { closeRequested_ = true; }
    bool CloseRequested() const { return closeRequested_; }

    // Initialises the dialog, fires its timer when due, and returns once it
    // closed. When the dialog waits for the user with no timer pending,
    // `waitForUser` is asked: true means the user closed it; false means no
    // close will ever come, and the loop ends as if it had. A wait that gave
    // the dialog something to do instead (a device arrived, and the dialog
    // started its timer) returns false, and the loop goes on.
    void Run(CZQ_UEFI_CapsuleDlg& dialog, const std::function<bool()>& waitForUser);

private:
    ClockTimer timer_;
    bool closeRequested_ = false;
};
