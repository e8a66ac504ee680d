/*
 * Checks that VirtualClock's Sleep advances virtual time in full while its real-wait callback gets
 * that time multiplied by the scale.
 */
#include "host/VirtualClock.h"

#include <gtest/gtest.h>

#include <vector>

TEST(VirtualClock, SleepMovesVirtualTimeAndScalesTheRealWait) {
    std::vector<double> realWaits;
    VirtualClock clock(0.1, [&](double ms) { realWaits.push_back(ms); });
    clock.Sleep(2000);
    // Advance moves the clock by 5 ms but counts as neither sleep nor real wait: 2000 + 5 + 300 =
    // 2305, slept 2300.
    clock.Advance(5);
    clock.Sleep(300);
    EXPECT_EQ(clock.NowMs(), 2305u);
    EXPECT_EQ(clock.SleptMs(), 2300u);
    ASSERT_EQ(realWaits.size(), 2u);
    EXPECT_DOUBLE_EQ(realWaits[0], 200.0);
    EXPECT_DOUBLE_EQ(realWaits[1], 30.0);
}

TEST(VirtualClock, TimeScaleZeroNeverWaitsForReal) {
    bool waited = false;
    VirtualClock clock(0.0, [&](double) { waited = true; });
    clock.Sleep(30000);
    EXPECT_EQ(clock.NowMs(), 30000u);
    EXPECT_FALSE(waited);
}
