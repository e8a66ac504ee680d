// The dialog's side of a device arrival, without any controller: which runs
// take it, and when the wait before the next cycle starts.

#include "support/DialogHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class DeviceArrival : public testing::Test {
protected:
    // A dialog of an auto-detect run with a payload, as start-up leaves it.
    std::unique_ptr<CZQ_UEFI_CapsuleDlg> Dialog(bool autoDetect, bool silent) {
        auto dialog = harness.MakeDialog(std::string());
        dialog->autoDetect = autoDetect;
        dialog->silent = silent;
        dialog->payload = std::make_unique<PayloadImage>();
        return dialog;
    }

    // Arrival timers started so far.
    std::size_t ArrivalTimers() const {
        std::size_t count = 0;
        for (const FakeWindow::Timer& timer : harness.window.timersStarted) {
            if (timer.id == ArrivalTimerId) {
                EXPECT_EQ(timer.periodMs, ArrivalSettleMs);
                ++count;
            }
        }
        return count;
    }

    DialogHarness harness;
};

TEST_F(DeviceArrival, OnlyAParkedAutoDetectRunThatIsNotSilentWaitsForANextCycle) {
    struct Case {
        const char* label;
        bool autoDetect;
        bool silent;
        bool closed;
        bool takes;
    };
    const Case cases[] = {
        {"auto-detect", true, false, false, true},
        {"not auto-detect", false, false, false, false},
        {"silent auto-detect", true, true, false, false},
        {"auto-detect, closing", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        harness.window.timersStarted.clear();
        auto dialog = Dialog(c.autoDetect, c.silent);
        dialog->OnTimer(UpdateTimerId);  // the update cycle, then the park where the run waits
        if (c.closed) dialog->Close();
        EXPECT_EQ(dialog->OnDeviceArrival(), c.takes);
        EXPECT_EQ(ArrivalTimers(), c.takes ? 1u : 0u);
    }
}

TEST_F(DeviceArrival, AnArrivalDuringTheCycleStartsTheWaitOnlyOnceParked) {
    auto dialog = Dialog(true, false);
    EXPECT_TRUE(dialog->OnDeviceArrival()) << "kept";
    EXPECT_TRUE(dialog->OnDeviceArrival());
    EXPECT_EQ(ArrivalTimers(), 0u) << "not while the run works";
    dialog->OnTimer(UpdateTimerId);
    EXPECT_EQ(ArrivalTimers(), 1u) << "one wait for the burst";
    // Each arrival after it starts the wait again: the timer is due a whole period after the last.
    EXPECT_TRUE(dialog->OnDeviceArrival());
    EXPECT_EQ(ArrivalTimers(), 2u);
}

}  // namespace
