#pragma once
// A device owner whose channels reach the simulated bus, with the virtual
// clock for the controllers' pauses; status lines and printed lines go nowhere.

#include "device/ZQ_DeviceOwner.h"
#include "host/VirtualClock.h"
#include "sim/SimBus.h"

class SimBusOwner final : public ZQ_DeviceOwner {
public:
    SimBusOwner(sim::SimBus& bus, VirtualClock& clock) : bus_(bus), clock_(clock) {}
    std::unique_ptr<ZQ_IO> CreateChannel() override { return bus_.CreateChannel(); }
    ZQ_Clock& Clock() override { return clock_; }
    void ShowStatusMessage(int, int) override {}
    void PrintStdout(std::string_view) override {}

private:
    sim::SimBus& bus_;
    VirtualClock& clock_;
};
