#pragma once
// The owner a device sees in tests: a virtual clock for the controllers'
// pauses, channel objects that all answer from one shared script, and a record
// of the status messages shown and the lines printed.

#include "device/ZQ_DeviceOwner.h"
#include "host/VirtualClock.h"
#include "support/FakeIO.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fake {

class FakeDeviceOwner final : public ZQ_DeviceOwner {
public:
    std::shared_ptr<FakeScript> script = std::make_shared<FakeScript>();
    VirtualClock clock;
    bool failCreateChannel = false;
    std::vector<std::pair<int, int>> statusMessages;  // (title ID, message ID)
    std::vector<std::string> printed;

    std::unique_ptr<ZQ_IO> CreateChannel() override {
        if (failCreateChannel) return nullptr;
        return std::make_unique<FakeIO>(script);
    }
    ZQ_Clock& Clock() override { return clock; }
    void ShowStatusMessage(int titleId, int messageId) override { statusMessages.emplace_back(titleId, messageId); }
    void PrintStdout(std::string_view text) override { printed.emplace_back(text); }
};

}  // namespace fake
