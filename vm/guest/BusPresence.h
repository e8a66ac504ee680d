#pragma once
// Keeps a kernel transport's device in step with the firmware model's
// presence: the model decides when the controller leaves the bus (a mode
// switch, a restart, vanishing) and when it comes back; the transport has to
// remove its device and create it again, under the product of the new mode.
//
// A device leaves the bus a little after the model did (`leaveDelayMs`), as a
// real controller finishes the request that restarts it before it drops off:
// the kernel must have handed that request's answer to its caller before the
// device goes, or the caller sees the request fail. Requests in between find
// the model off the bus and fail.
//
// Call Next after creating the model, after every transfer, and whenever the
// time in WakeAt has come; carry out each step it returns and call it again
// until it returns None (a controller that re-enumerates at once leaves and
// arrives in two consecutive steps).

#include "sim/FirmwareModel.h"

#include <cstdint>
#include <optional>

namespace vm {

enum class BusStep {
    None,
    Leave,   // remove the device from the bus
    Arrive,  // create the device with the model's current vendor and product
};

// Ample for the kernel to wake the request's caller, even in a slow guest;
// the program waits a second or more before it looks for a switched controller.
inline constexpr std::uint32_t DefaultLeaveDelayMs = 250;

class BusPresence {
public:
    explicit BusPresence(sim::FirmwareModel& model, std::uint32_t leaveDelayMs = DefaultLeaveDelayMs)
        : model_(model), leaveDelayMs_(leaveDelayMs) {}

    BusStep Next(std::uint64_t nowMs);
    // When Next has the next step to take without a transfer in between: the
    // device's delayed leaving, or the controller's return (a time already
    // past when it is due). None when only a transfer can change anything, or
    // when the controller has vanished for good.
    std::optional<std::uint64_t> WakeAt() const;
    bool Shown() const { return shown_; }

private:
    sim::FirmwareModel& model_;
    std::uint32_t leaveDelayMs_;
    bool shown_ = false;
    std::uint32_t shownGeneration_ = 0;
    std::optional<std::uint64_t> leaveAt_;
};

}  // namespace vm
