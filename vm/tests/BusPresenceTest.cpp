/*
 * Checks that BusPresence turns the firmware model's state into Arrive and Leave steps at the
 * right times. Each test builds a FirmwareModel from the hand-built HID controller config and
 * drives it through feature reports or a fault. It then polls Next at chosen times, checking
 * WakeAt and Shown between calls. In every test the first Next returns Arrive. After that, a leave
 * falls LeaveDelay ms after the request, and the return falls the model's re-enumeration time
 * after the request.
 */
#include "vm/guest/BusPresence.h"

#include "ControllerWire.h"

#include <gtest/gtest.h>

namespace {

using vm::BusPresence;
using vm::BusStep;

// LeaveDelay goes to BusPresence and Reenumerate to the model. Reenumerate is larger, so Leave and
// Arrive fall at distinct times.
constexpr std::uint32_t LeaveDelay = 100;
constexpr std::uint32_t Reenumerate = 2500;

TEST(BusPresence, ShowsTheControllerOnceAtTheStart) {
    sim::FirmwareModel model(vmtest::HidController(Reenumerate));
    BusPresence presence(model, LeaveDelay);
    EXPECT_EQ(presence.Next(0), BusStep::Arrive);
    EXPECT_EQ(presence.Next(0), BusStep::None);
    EXPECT_TRUE(presence.Shown());
    EXPECT_FALSE(presence.WakeAt().has_value());
}

struct SwitchCase {
    const char* name;
    bool startInBootloader;
    std::uint8_t mode;
    bool leaves;
    std::uint16_t productAfter;
};
// Makes gtest name a failing parameter by its case name alone.
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class BusPresenceSwitch : public testing::TestWithParam<SwitchCase> {};

// A mode switch takes the device off the bus shortly after the request, and
// brings it back when the model's re-enumeration is over, under the product
// of the new mode; other requests change nothing.
TEST_P(BusPresenceSwitch, FollowsTheModel) {
    const SwitchCase& c = GetParam();
    sim::ControllerConfig config = vmtest::HidController(Reenumerate);
    config.inBootloader = c.startInBootloader;
    sim::FirmwareModel model(config);
    BusPresence presence(model, LeaveDelay);
    ASSERT_EQ(presence.Next(0), BusStep::Arrive);

    // Traced with these numbers: the request comes at 1000, Leave is due at 1100 and Arrive at
    // 3500. Both are counted from the request, not from the Leave.
    constexpr std::uint64_t At = 1000;
    ASSERT_TRUE(model.OnBus(At));
    ASSERT_TRUE(model.SetFeature(vmtest::SetModeReport(c.mode)));
    EXPECT_EQ(presence.Next(At), BusStep::None);
    if (!c.leaves) {
        EXPECT_FALSE(presence.WakeAt().has_value());
        // With no leave, no wake time is set and nothing is due even 100000 ms later.
        EXPECT_EQ(presence.Next(At + 100000), BusStep::None);
        return;
    }
    EXPECT_EQ(presence.WakeAt(), std::optional<std::uint64_t>(At + LeaveDelay));
    EXPECT_EQ(presence.Next(At + LeaveDelay - 1), BusStep::None);
    EXPECT_EQ(presence.Next(At + LeaveDelay), BusStep::Leave);
    EXPECT_FALSE(presence.Shown());
    EXPECT_EQ(presence.WakeAt(), std::optional<std::uint64_t>(At + Reenumerate));
    EXPECT_EQ(presence.Next(At + Reenumerate - 1), BusStep::None);
    EXPECT_EQ(presence.Next(At + Reenumerate), BusStep::Arrive);
    EXPECT_EQ(model.ProductId(), c.productAfter);
}

// In the rows that do not leave, the test returns before reading productAfter, so their product
// value is never checked.
INSTANTIATE_TEST_SUITE_P(Modes, BusPresenceSwitch,
                         testing::Values(SwitchCase{"RunningIntoBootloader", false, 3, true, 0x0502},
                                         SwitchCase{"BootloaderRestartWithoutImage", true, 5, true, 0x0502},
                                         SwitchCase{"RunningReadyToCommit", false, 6, true, 0x053F},
                                         SwitchCase{"ReadyToCommitOutsideRunning", true, 6, false, 0x0502},
                                         SwitchCase{"UnknownMode", false, 9, false, 0x053F}),
                         [](const testing::TestParamInfo<SwitchCase>& param) { return std::string(param.param.name); });

// Re-enumeration (10 ms) ends before the 100 ms leave delay, so both steps are due at 100. Two
// calls at the same time return Leave and then Arrive, and the Leave is not skipped.
TEST(BusPresence, ReenumerationShorterThanTheLeaveDelayLeavesAndArrivesAtOnce) {
    sim::FirmwareModel model(vmtest::HidController(10));
    BusPresence presence(model, LeaveDelay);
    ASSERT_EQ(presence.Next(0), BusStep::Arrive);
    ASSERT_TRUE(model.SetFeature(vmtest::SetModeReport(3)));
    EXPECT_EQ(presence.Next(0), BusStep::None);
    EXPECT_EQ(presence.Next(LeaveDelay), BusStep::Leave);
    EXPECT_EQ(presence.Next(LeaveDelay), BusStep::Arrive);
    EXPECT_EQ(model.ProductId(), 0x0502);
}

TEST(BusPresence, AVanishedControllerNeverComesBack) {
    sim::ControllerConfig config = vmtest::HidController(Reenumerate);
    // With this fault, the report-4 read below fails and the controller leaves after LeaveDelay.
    // WakeAt then stays empty, so no Arrive comes even at 1000000.
    config.faults.push_back({sim::FaultCommand::GetId, 1, 1, sim::FaultEffect::Vanish});
    sim::FirmwareModel model(config);
    BusPresence presence(model, LeaveDelay);
    ASSERT_EQ(presence.Next(0), BusStep::Arrive);
    std::vector<std::uint8_t> identity(24, 0);
    identity[0] = 4;
    EXPECT_FALSE(model.GetFeature(4, identity));
    EXPECT_EQ(presence.Next(0), BusStep::None);
    EXPECT_EQ(presence.Next(LeaveDelay), BusStep::Leave);
    EXPECT_FALSE(presence.WakeAt().has_value());
    EXPECT_EQ(presence.Next(1000000), BusStep::None);
}

}  // namespace
