#pragma once
// Controllers reached directly over their USB HID interfaces.

#include "device/ZQ_Device.h"

#include <string_view>

class ZQ_USB_Device final : public ZQ_Device {
public:
    ZQ_USB_Device(ZQ_DeviceOwner& owner, std::int32_t wantedProductId);

    std::uint32_t Discover(std::int32_t wantedProductId, std::int32_t pathFilter) override;
    std::unique_ptr<ZQ_Device> Clone() const override;

private:
    struct Empty {};
    ZQ_USB_Device(ZQ_DeviceOwner& owner, Empty);
};

// The decimal number between the last two '&' of an interface path; -1 for an empty path.
std::int32_t PathNumber(std::string_view path);
