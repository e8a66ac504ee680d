// Waits that keep the window responsive: they sleep in steps on the injected
// clock and dispatch the waiting messages between the steps.

#include "host/ZQ_Clock.h"
#include "update/UpdateReporter.h"
#include "update/UpdateRun.h"
#include "update/UpdateTiming.h"

using namespace UpdateTiming;

void UpdateRun::WaitSeconds(std::int32_t seconds) {
    for (std::int32_t n = 0; n < seconds; ++n) {
        clock_.Sleep(SecondStepMs);
        PumpMessages();
    }
}

bool UpdateRun::WaitForController(ZQ_Device& onDevice, std::uint16_t position) {
    for (int attempt = 0; attempt < ReopenAttempts; ++attempt) {
        clock_.Sleep(ReopenPauseMs);
        PumpMessages();
        if (onDevice.SelectController(position)) return true;
    }
    return false;
}

void UpdateRun::PumpMessages() { reporter_.PumpMessages(); }
