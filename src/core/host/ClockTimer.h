#pragma once
// The dialog's one timer (ZQ_Window::StartTimer) kept on the run's clock:
// when it is due, and what a tick leaves of it. Each front end delivers the
// tick its own way (the terminal's loop sleeps until then, the desktop window
// and the Windows dialog get it from their toolkit's timer); before the tick
// the clock catches up with the due time, so that a run on a virtual clock
// sees as much time pass as the timer's period.

#include <cstdint>
#include <functional>
#include <optional>

class ZQ_Clock;

class ClockTimer {
public:
    explicit ClockTimer(ZQ_Clock& clock) : clock_(clock) {}

    // Timer `id` is due `periodMs` from now, replacing any timer pending.
    void Start(std::uint32_t id, std::uint32_t periodMs);
    // Stops timer `id`; another pending timer stays.
    void Stop(std::uint32_t id);
    void Clear() { pending_.reset(); }

    bool Pending() const { return pending_.has_value(); }
    bool Pending(std::uint32_t id) const { return pending_ && pending_->id == id; }
    // Clock time until the pending timer is due; 0 once it is, or with none pending.
    std::uint64_t RemainingMs() const;

    // Sleeps on the clock until the pending timer is due.
    void CatchUp();
    // Calls `onTimer` with the pending timer's id. A timer that the call left
    // running as it was is due again one period (at least 1 ms) later.
    void Tick(const std::function<void(std::uint32_t id)>& onTimer);

private:
    struct Timer {
        std::uint32_t id = 0;
        std::uint64_t dueMs = 0;
        std::uint32_t periodMs = 0;
    };
    ZQ_Clock& clock_;
    std::optional<Timer> pending_;
};
