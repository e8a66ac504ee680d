/*
 * Discovers controllers attached through the driver. It asks the driver's control device for a
 * list of device numbers, probes each number, and keeps the controllers whose vendor matches and,
 * when one is wanted, whose product matches too. Each number first becomes an Orca HID controller,
 * which is replaced by a vendor controller on the same number when its interface is not of the HID
 * class. Every controller's handle is closed before it is kept, so kept controllers start closed
 * and SelectController opens them later.
 */
#include "device/ZQ_Orca_Device.h"

#include "controller/ZQ_Orca_HID_Controller.h"
#include "controller/ZQ_Vendor_Controller.h"
#include "base/ControllerVendorId.h"
#include "base/MakeNoThrow.h"
#include "base/Products.h"
#include "device/ZQ_DeviceOwner.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::size_t DeviceListSize = 136;
// The list is read as little-endian 16-bit words: a 136-byte buffer holds 68 words, so words 2 to
// 67 can carry device numbers.
constexpr std::size_t FirstNumberWord = 2;  // words 0 and 1 are the driver's own

void CloseIfOpen(ZQ_IO& io, ZQ_Controller& controller) {
    if (controller.handle == ZQ_InvalidHandle) return;
    io.Close(controller.handle);
    controller.handle = ZQ_InvalidHandle;
}

}  // namespace

ZQ_Orca_Device::ZQ_Orca_Device(ZQ_DeviceOwner& deviceOwner, std::int32_t wantedProductId) : ZQ_Device(deviceOwner) {
    DiscoverAtConstruction(wantedProductId);
}

ZQ_Orca_Device::ZQ_Orca_Device(ZQ_DeviceOwner& deviceOwner, Empty) : ZQ_Device(deviceOwner) {}

std::unique_ptr<ZQ_Device> ZQ_Orca_Device::Clone() const {
    // The copy is empty and only lastResult carries over; nothrow new turns an allocation failure
    // into the null that Clone promises.
    std::unique_ptr<ZQ_Orca_Device> copy(new (std::nothrow) ZQ_Orca_Device(*owner, Empty{}));
    if (copy) copy->lastResult = lastResult;
    return copy;
}

std::uint32_t ZQ_Orca_Device::Discover(std::int32_t wantedProductId, std::int32_t /*pathFilter*/) {
    // Never let a new channel object replace one that listed controllers still borrow.
    Clear();
    io = owner->CreateChannel();
    if (!io) return 0;

    const ZQ_Handle control = io->OpenDriver(0, IoFlag::DriverControl);
    // Without the control device nothing is listed, and io stays in place for the device.
    if (control == ZQ_InvalidHandle) return 0;

    std::array<std::uint8_t, DeviceListSize> list{};
    std::uint32_t returned = 0;
    if (!io->Control(control, ListDevices, {}, list, &returned)) {
        io->Close(control);
        return 0;
    }
    // The count returned bounds the list, and the buffer bounds the count.
    const std::size_t words = std::min<std::size_t>(returned, list.size()) / 2;

    ZQ_Clock& clock = owner->Clock();
    for (std::size_t word = FirstNumberWord; word < words; ++word) {
        const auto number = static_cast<std::int32_t>(list[2 * word] | (list[2 * word + 1] << 8));
        // A zero word names no device and is skipped.
        if (number == 0) continue;

        // The probe only checks that the number can be opened; the controller opens its own handle
        // later.
        const ZQ_Handle probe = io->OpenDriver(number, IoFlag::DriverDevice);
        if (probe == ZQ_InvalidHandle) continue;
        io->Close(probe);

        std::unique_ptr<ZQ_Controller> controller = MakeNoThrow<ZQ_Orca_HID_Controller>(*io, clock, number);
        if (!controller) continue;
        // IsHidClass opened the Orca controller's handle, so it is closed before the replacement,
        // because destroying a controller does not close its handle.
        if (!controller->IsHidClass()) {
            CloseIfOpen(*io, *controller);
            controller = MakeNoThrow<ZQ_Vendor_Controller>(*io, clock, number);
            if (!controller) continue;
        }

        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
        // A vendor controller opens its own channel here, while an Orca controller uses the handle
        // IsHidClass left open.
        const bool identified = controller->GetIdentity(vendorId, productId);
        CloseIfOpen(*io, *controller);

        if (identified && vendorId == ControllerVendorId &&
            (wantedProductId == AnyProductId || wantedProductId == productId)) {
            // Once 36 controllers are listed, Append closes and drops any further match, and the
            // walk continues without adding more.
            Append(std::move(controller));
        }
    }

    io->Close(control);
    return controllerCount;
}
