#pragma once
// Where a run gets its payload record and its search devices. Both return
// null when memory for them cannot be had; a test injects ones that fail.

#include "device/ZQ_Device.h"
#include "payload/PayloadImage.h"

#include <cstdint>
#include <functional>
#include <memory>

class ZQ_DeviceOwner;

// The two routes of the search: the touch driver's controllers, and HID interfaces.
enum class DeviceRoute { Driver, Hid };

std::unique_ptr<PayloadImage> MakePayloadRecord();
std::unique_ptr<ZQ_Device> MakeSearchDevice(DeviceRoute route, ZQ_DeviceOwner& owner, std::int32_t productId);

struct RunAllocator {
    std::function<std::unique_ptr<PayloadImage>()> payload = MakePayloadRecord;
    std::function<std::unique_ptr<ZQ_Device>(DeviceRoute, ZQ_DeviceOwner&, std::int32_t)> device = MakeSearchDevice;
};
