/*
 * Keeps at most one pending timer as an absolute due time on the injected clock. Start replaces
 * it, CatchUp sleeps until it is due, and Tick fires it and then reschedules it.
 */
#include "host/ClockTimer.h"

#include "host/ZQ_Clock.h"

#include <algorithm>

void ClockTimer::Start(std::uint32_t id, std::uint32_t periodMs) {
    pending_ = Timer{id, clock_.NowMs() + periodMs, periodMs};
}

void ClockTimer::Stop(std::uint32_t id) {
    if (Pending(id)) pending_.reset();
}

std::uint64_t ClockTimer::RemainingMs() const {
    if (!pending_) return 0;
    const std::uint64_t now = clock_.NowMs();
    return pending_->dueMs > now ? pending_->dueMs - now : 0;
}

void ClockTimer::CatchUp() {
    if (const std::uint64_t remaining = RemainingMs(); remaining > 0)
        clock_.Sleep(static_cast<std::uint32_t>(remaining));
}

void ClockTimer::Tick(const std::function<void(std::uint32_t id)>& onTimer) {
    if (!pending_) return;
    const Timer fired = *pending_;
    if (onTimer) onTimer(fired.id);
    // Reschedules only when the callback left the same timer pending, so a Stop or Start inside it
    // stands. With period 500, due 1000 becomes 1500, whenever the tick actually ran.
    if (pending_ && pending_->id == fired.id && pending_->dueMs == fired.dueMs) {
        pending_->dueMs += std::max<std::uint32_t>(fired.periodMs, 1);
    }
}
