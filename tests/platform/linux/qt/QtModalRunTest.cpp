// The Qt front end's modal run: initialisation, the one-shot timer on the
// run's clock, the close request in each state of the run, and the wait of a
// parked dialog.

#include "host/VirtualClock.h"
#include "qt/QtModalRun.h"

#include <QTimer>

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Records what the run called, in order, with the clock's time of each tick.
struct Recorder {
    std::vector<std::string> calls;
    std::vector<std::uint64_t> tickTimes;
    int shows = 0;
    int userWaits = 0;
};

QtModalRun::Handlers Handlers(Recorder& recorder, VirtualClock& clock, std::function<void()> init,
                              std::function<void(std::uint32_t)> tick) {
    QtModalRun::Handlers handlers;
    handlers.init = [&recorder, init] {
        recorder.calls.emplace_back("init");
        if (init) init();
    };
    handlers.timer = [&recorder, &clock, tick](std::uint32_t id) {
        recorder.calls.push_back("tick " + std::to_string(id));
        recorder.tickTimes.push_back(clock.NowMs());
        if (tick) tick(id);
    };
    handlers.destroy = [&recorder] { recorder.calls.emplace_back("destroy"); };
    return handlers;
}

TEST(QtModalRunTest, OneShotTickFiresOnceWhenItsPeriodHasPassed) {
    struct Case {
        TimerPace pace;
        std::uint32_t periodMs;
    };
    // Real time is only tried with a period of 0: no test waits for real.
    for (const Case c :
         {Case{TimerPace::ClockSteps, 2000}, Case{TimerPace::ClockSteps, 1}, Case{TimerPace::RealTime, 0}}) {
        VirtualClock clock;
        clock.Advance(500);
        QtModalRun run(clock, c.pace);
        Recorder recorder;
        run.Run(
            Handlers(
                recorder, clock, [&] { run.StartTimer(1, c.periodMs); },
                [&](std::uint32_t id) {
                    run.StopTimer(id);
                    run.RequestClose();
                }),
            [&] { ++recorder.shows; }, [&] { return ++recorder.userWaits, true; });
        EXPECT_EQ(recorder.calls, (std::vector<std::string>{"init", "tick 1", "destroy"})) << c.periodMs;
        EXPECT_EQ(recorder.tickTimes, (std::vector<std::uint64_t>{500 + c.periodMs}));
        EXPECT_EQ(recorder.shows, 1);
        EXPECT_EQ(recorder.userWaits, 0);
        EXPECT_FALSE(run.TimerPending());
    }
}

TEST(QtModalRunTest, TimerLeftRunningFiresAgainOnePeriodLater) {
    VirtualClock clock;
    QtModalRun run(clock, TimerPace::ClockSteps);
    Recorder recorder;
    run.Run(Handlers(
                recorder, clock, [&] { run.StartTimer(7, 300); },
                [&](std::uint32_t) {
                    if (recorder.tickTimes.size() == 3) run.RequestClose();
                }),
            {}, {});
    EXPECT_EQ(recorder.tickTimes, (std::vector<std::uint64_t>{300, 600, 900}));
}

TEST(QtModalRunTest, StoppingTheTimerBeforeItsTickKeepsTheTickAway) {
    struct Case {
        std::uint32_t stopId;
        bool ticks;
    };
    for (const Case c : {Case{1, false}, Case{2, true}}) {
        VirtualClock clock;
        QtModalRun run(clock, TimerPace::ClockSteps);
        Recorder recorder;
        run.Run(Handlers(
                    recorder, clock,
                    [&] {
                        run.StartTimer(1, 2000);
                        run.StopTimer(c.stopId);
                    },
                    [&](std::uint32_t id) { run.StopTimer(id); }),
                {}, [&] { return ++recorder.userWaits, true; });
        EXPECT_EQ(recorder.tickTimes.size(), c.ticks ? 1u : 0u) << c.stopId;
        // Either way the dialog ends up waiting for its user, who closes it.
        EXPECT_EQ(recorder.userWaits, 1);
        EXPECT_EQ(recorder.calls.back(), "destroy");
    }
}

TEST(QtModalRunTest, CloseRequestEndsTheRunInEveryState) {
    enum class When { DuringInit, WhileArmed, DuringTick };
    struct Case {
        When when;
        bool shown;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        // Closed while initialising: never shown, no tick.
        {When::DuringInit, false, {"init", "destroy"}},
        // Closed before the tick (the user's close while armed): no tick at all.
        {When::WhileArmed, true, {"init", "destroy"}},
        // Closed during the tick: the tick finishes, then the run ends.
        {When::DuringTick, true, {"init", "tick 1", "tick finished", "destroy"}},
    };
    for (const Case& c : cases) {
        VirtualClock clock;
        QtModalRun run(clock, TimerPace::ClockSteps);
        Recorder recorder;
        auto init = [&] {
            run.StartTimer(1, 2000);
            if (c.when == When::DuringInit) run.RequestClose();
            // A close that arrives as an event, dispatched once the window runs.
            if (c.when == When::WhileArmed) QTimer::singleShot(0, [&run] { run.RequestClose(); });
        };
        auto tick = [&](std::uint32_t id) {
            run.StopTimer(id);
            if (c.when == When::DuringTick) {
                QTimer::singleShot(0, [&run] { run.RequestClose(); });
                run.Pump();  // the cycle's wait dispatches the close
                EXPECT_TRUE(run.CloseRequested());
            }
            recorder.calls.emplace_back("tick finished");
        };
        run.Run(
            Handlers(recorder, clock, init, tick), [&] { ++recorder.shows; },
            [&] { return ++recorder.userWaits, true; });
        EXPECT_EQ(recorder.calls, c.calls) << static_cast<int>(c.when);
        EXPECT_EQ(recorder.shows, c.shown ? 1 : 0) << static_cast<int>(c.when);
        EXPECT_EQ(recorder.userWaits, 0) << static_cast<int>(c.when);
    }
}

TEST(QtModalRunTest, TimerPeriodPassesOnTheClockWithEventsDispatchedMeanwhile) {
    VirtualClock clock;
    QtModalRun run(clock, TimerPace::ClockSteps);
    Recorder recorder;
    // A repeating event counts how often the window got to dispatch during the period.
    int dispatches = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++dispatches; });
    run.Run(Handlers(
                recorder, clock,
                [&] {
                    run.StartTimer(1, 2000);
                    ticker.start(0);
                },
                [&](std::uint32_t id) {
                    ticker.stop();
                    run.StopTimer(id);
                    run.RequestClose();
                }),
            {}, {});
    EXPECT_EQ(recorder.tickTimes, (std::vector<std::uint64_t>{2000}));
    EXPECT_EQ(clock.SleptMs(), 2000u);
    EXPECT_GE(dispatches, 10);  // the window stayed responsive in between
}

TEST(QtModalRunTest, ParkedDialogWaitsForTheUsersClose) {
    VirtualClock clock;
    QtModalRun run(clock, TimerPace::ClockSteps);
    Recorder recorder;
    bool closedByUser = false;
    run.Run(Handlers(
                recorder, clock, [&] { run.StartTimer(1, 2000); }, [&](std::uint32_t id) { run.StopTimer(id); }),
            {}, [&] {
                ++recorder.userWaits;
                // The user clicks Close some time after the dialog parked.
                QTimer::singleShot(0, [&] {
                    closedByUser = true;
                    run.RequestClose();
                });
                return run.WaitForClose();
            });
    EXPECT_TRUE(closedByUser);
    EXPECT_EQ(recorder.userWaits, 1);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"init", "tick 1", "destroy"}));
}

TEST(QtModalRunTest, ParkedDialogThatNoCloseWillReachEndsTheRun) {
    VirtualClock clock;
    QtModalRun run(clock, TimerPace::ClockSteps);
    Recorder recorder;
    run.Run(Handlers(
                recorder, clock, [&] { run.StartTimer(1, 10); }, [&](std::uint32_t id) { run.StopTimer(id); }),
            {}, [&] { return ++recorder.userWaits, false; });
    EXPECT_EQ(recorder.userWaits, 1);
    EXPECT_EQ(recorder.calls.back(), "destroy");
}

// While parked, the wait watches a descriptor for arrivals: one the dialog
// does not take leaves it waiting; one it takes ends the wait without a close,
// the dialog's timer runs its cycle, and the dialog parks again.
TEST(QtModalRunTest, ParkedDialogGoesOnWhenItTakesAnArrival) {
    VirtualClock clock;
    QtModalRun run(clock, TimerPace::ClockSteps);
    Recorder recorder;
    int ends[2] = {-1, -1};
    ASSERT_EQ(pipe(ends), 0);
    std::string seen;
    // 'n': not a device of ours; 'y': one the dialog takes (it starts its timer).
    const ArrivalWatch watch{ends[0], [&] {
                                 char c = 0;
                                 if (read(ends[0], &c, 1) != 1) return false;
                                 seen.push_back(c);
                                 if (c != 'y') return false;
                                 run.StartTimer(2, 2000);
                                 return true;
                             }};
    std::vector<bool> waits;
    run.Run(Handlers(
                recorder, clock, [&] { run.StartTimer(1, 2000); }, [&](std::uint32_t id) { run.StopTimer(id); }),
            {}, [&] {
                ++recorder.userWaits;
                QTimer::singleShot(0, [&] {
                    if (recorder.userWaits == 1) {
                        ASSERT_EQ(write(ends[1], "ny", 2), 2);
                    } else {
                        run.RequestClose();
                    }
                });
                const bool closed = run.WaitForClose(&watch);
                waits.push_back(closed);
                return closed;
            });
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(seen, "ny");
    EXPECT_EQ(waits, (std::vector<bool>{false, true}));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"init", "tick 1", "tick 2", "destroy"}));
    EXPECT_EQ(recorder.tickTimes, (std::vector<std::uint64_t>{2000, 4000}));
}

}  // namespace
