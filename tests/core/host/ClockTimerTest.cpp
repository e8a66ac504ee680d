/*
 * Tests ClockTimer over a VirtualClock. It holds one pending timer with an id and a period and is
 * due one period after Start. RemainingMs and CatchUp measure and sleep the clock up to that time,
 * and Tick calls a handler and then rearms from whatever the handler left.
 */
#include "host/ClockTimer.h"

#include "host/VirtualClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace {

TEST(ClockTimer, IsDueOnePeriodAfterItsStartAndCatchUpSleepsUntilThen) {
    VirtualClock clock;
    clock.Advance(500);
    // Nothing started: no timer pending and 0 ms remaining.
    ClockTimer timer(clock);
    EXPECT_FALSE(timer.Pending());
    EXPECT_EQ(timer.RemainingMs(), 0u);

    // Started at 500 ms with a 2000 ms period, so due at 2500; after 300 more ms, 1700 remain.
    timer.Start(1, 2000);
    clock.Advance(300);
    EXPECT_TRUE(timer.Pending(1));
    EXPECT_FALSE(timer.Pending(2));
    EXPECT_EQ(timer.RemainingMs(), 1700u);

    // CatchUp sleeps exactly the 1700 ms left, moving the clock to 2500.
    timer.CatchUp();
    EXPECT_EQ(clock.NowMs(), 2500u);
    EXPECT_EQ(clock.SleptMs(), 1700u);
    // Past the due time nothing is slept and nothing is left.
    clock.Advance(40);
    timer.CatchUp();
    EXPECT_EQ(clock.SleptMs(), 1700u);
    EXPECT_EQ(timer.RemainingMs(), 0u);
}

TEST(ClockTimer, StopsOnlyTheTimerItNames) {
    VirtualClock clock;
    ClockTimer timer(clock);
    timer.Start(1, 100);
    // Stop with a different id leaves timer 1 running.
    timer.Stop(2);
    EXPECT_TRUE(timer.Pending(1));
    timer.Stop(1);
    EXPECT_FALSE(timer.Pending());
    // A start replaces the timer pending before.
    timer.Start(1, 100);
    // Only one timer is held, so starting 3 drops 1.
    timer.Start(3, 50);
    EXPECT_FALSE(timer.Pending(1));
    EXPECT_EQ(timer.RemainingMs(), 50u);
}

struct TickCase {
    const char* name;
    std::uint32_t periodMs;
    std::function<void(ClockTimer&, std::uint32_t id)> handler;
    std::optional<std::uint32_t> pendingAfter;  // the timer left, if any
    // RemainingMs expected right after Tick.
    std::uint64_t remainingAfter;
};

TEST(ClockTimer, TickLeavesWhatTheHandlerLeft) {
    // Left running, the timer is due one period later, or 1 ms later with period 0; Stop inside
    // the handler leaves nothing, and a Start inside it wins over the old period or id.
    const TickCase cases[] = {
        {"left running: due one period later", 2000, [](ClockTimer&, std::uint32_t) {}, 1u, 2000},
        {"left running with no period: due 1 ms later", 0, [](ClockTimer&, std::uint32_t) {}, 1u, 1},
        {"stopped at the tick", 2000, [](ClockTimer& t, std::uint32_t id) { t.Stop(id); }, std::nullopt, 0},
        {"restarted with another period", 2000, [](ClockTimer& t, std::uint32_t id) { t.Start(id, 300); }, 1u, 300},
        {"replaced by another timer", 2000, [](ClockTimer& t, std::uint32_t) { t.Start(7, 900); }, 7u, 900},
    };
    for (const TickCase& c : cases) {
        VirtualClock clock;
        ClockTimer timer(clock);
        timer.Start(1, c.periodMs);
        // CatchUp brings the clock to the due time so that Tick finds timer 1 due.
        timer.CatchUp();
        std::vector<std::uint32_t> ticks;
        timer.Tick([&](std::uint32_t id) {
            ticks.push_back(id);
            c.handler(timer, id);
        });
        // The handler runs once, with the id of the due timer.
        EXPECT_EQ(ticks, std::vector<std::uint32_t>{1}) << c.name;
        if (c.pendingAfter) {
            EXPECT_TRUE(timer.Pending(*c.pendingAfter)) << c.name;
        } else {
            EXPECT_FALSE(timer.Pending()) << c.name;
        }
        EXPECT_EQ(timer.RemainingMs(), c.remainingAfter) << c.name;
    }
}

TEST(ClockTimer, TickWithNoTimerPendingCallsNothing) {
    VirtualClock clock;
    ClockTimer timer(clock);
    bool called = false;
    // With nothing pending, Tick returns without calling the handler.
    timer.Tick([&](std::uint32_t) { called = true; });
    EXPECT_FALSE(called);
}

}  // namespace
