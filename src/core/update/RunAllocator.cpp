/*
 * Default factories that return null on allocation failure. The Driver route builds
 * ZQ_Orca_Device, and any other route builds ZQ_USB_Device.
 */
#include "update/RunAllocator.h"

#include "base/MakeNoThrow.h"
#include "device/ZQ_Orca_Device.h"
#include "device/ZQ_USB_Device.h"

std::unique_ptr<PayloadImage> MakePayloadRecord() { return MakeNoThrow<PayloadImage>(); }

std::unique_ptr<ZQ_Device> MakeSearchDevice(DeviceRoute route, ZQ_DeviceOwner& owner, std::int32_t productId) {
    if (route == DeviceRoute::Driver) return MakeNoThrow<ZQ_Orca_Device>(owner, productId);
    return MakeNoThrow<ZQ_USB_Device>(owner, productId);
}
