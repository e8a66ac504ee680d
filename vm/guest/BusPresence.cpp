/*
 * Turns the model's generation and bus state into Leave and Arrive steps. A shown device leaves
 * one delay after Next first sees a new generation; a hidden one arrives once the model is on the
 * bus.
 */
#include "vm/guest/BusPresence.h"

namespace vm {

BusStep BusPresence::Next(std::uint64_t nowMs) {
    if (shown_) {
        if (model_.Generation() == shownGeneration_) return BusStep::None;
        // A new generation first seen at 1000 ms with a 250 ms delay schedules the Leave for 1250.
        if (!leaveAt_) leaveAt_ = nowMs + leaveDelayMs_;
        if (nowMs < *leaveAt_) return BusStep::None;
        leaveAt_.reset();
        shown_ = false;
        return BusStep::Leave;
    }
    if (!model_.OnBus(nowMs)) return BusStep::None;
    shown_ = true;
    shownGeneration_ = model_.Generation();
    return BusStep::Arrive;
}

std::optional<std::uint64_t> BusPresence::WakeAt() const {
    if (shown_) return leaveAt_;
    if (model_.Vanished()) return std::nullopt;
    // No pending return while off the bus: it is due already.
    return model_.ReturnsAt().value_or(0);
}

}  // namespace vm
