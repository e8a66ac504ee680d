// Waits that keep the window responsive: they sleep in steps on the injected
// clock and dispatch the waiting messages between the steps.

#include "host/ZQ_Clock.h"
#include "ui/CZQ_UEFI_CapsuleDlg.h"

namespace {
constexpr int ReopenAttempts = 15;
constexpr std::uint32_t ReopenPauseMs = 2000;
}  // namespace

void CZQ_UEFI_CapsuleDlg::WaitSeconds(std::int32_t seconds) {
    for (std::int32_t n = 0; n < seconds; ++n) {
        host_.clock.Sleep(1000);
        PumpMessages();
    }
}

bool CZQ_UEFI_CapsuleDlg::WaitForController(ZQ_Device& onDevice, std::uint16_t position) {
    for (int attempt = 0; attempt < ReopenAttempts; ++attempt) {
        host_.clock.Sleep(ReopenPauseMs);
        PumpMessages();
        if (onDevice.SelectController(position)) return true;
    }
    return false;
}

void CZQ_UEFI_CapsuleDlg::PumpMessages() { host_.window.PumpMessages(); }
