/*
 * Declares a final ZQ_Device with a product-id constructor, overrides for Discover and Clone, and
 * a private constructor that takes the Empty tag.
 */
#pragma once
// Controllers behind the touch driver's numbered devices.

#include "device/ZQ_Device.h"

class ZQ_Orca_Device final : public ZQ_Device {
public:
    ZQ_Orca_Device(ZQ_DeviceOwner& owner, std::int32_t wantedProductId);

    std::uint32_t Discover(std::int32_t wantedProductId, std::int32_t pathFilter) override;
    std::unique_ptr<ZQ_Device> Clone() const override;

private:
    struct Empty {};
    ZQ_Orca_Device(ZQ_DeviceOwner& owner, Empty);
};
