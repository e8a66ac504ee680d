/*
 * Implements the part shared by every controller. The two constructors fix how a controller is
 * reached: by driver number (viaDriver 1) or by a HID path copied into devicePath (viaDriver 0).
 * OpenChannel turns that choice into `handle`. The raw Send and Receive transfers and the
 * descriptor read are what the subclasses build their commands from. Every transfer goes through
 * the borrowed `io` on `handle`, so OpenChannel must have succeeded first, and of these helpers
 * only ModeSent records a result.
 */
#include "controller/ZQ_Controller.h"

#include "base/Products.h"
#include "controller/FeatureReports.h"
#include "host/ZQ_Clock.h"

#include <algorithm>
#include <string>

ZQ_Controller::ZQ_Controller(ZQ_IO& channel, ZQ_Clock& clock, std::int32_t number)
    : deviceNumber(number), viaDriver(1), io(&channel), clock_(clock) {}

ZQ_Controller::ZQ_Controller(ZQ_IO& channel, ZQ_Clock& clock, std::string_view path)
    : deviceNumber(-1), viaDriver(0), io(&channel), clock_(clock) {
    // Never more than 259 characters: the last place always holds the terminator.
    const std::size_t kept = std::min(path.size(), DevicePathCapacity - 1);
    std::copy_n(path.begin(), kept, devicePath.begin());
    // A 10-character path ends with its terminator at index 10, while a 300-character one is cut
    // so the terminator lands at index 259, which DevicePath relies on to find the end.
    devicePath[kept] = '\0';
}

bool ZQ_Controller::OpenChannel() {
    // A handle that is already open is closed first, so calling OpenChannel twice does not leave
    // the first handle open.
    if (handle != ZQ_InvalidHandle) {
        io->Close(handle);
        handle = ZQ_InvalidHandle;
    }
    if (viaDriver == 0) {
        handle = io->OpenDevice(std::string(DevicePath()), IoFlag::HidPath);
    } else {
        handle = io->OpenDriver(deviceNumber, IoFlag::DriverDevice);
    }
    return handle != ZQ_InvalidHandle;
}

bool ZQ_Controller::ModeSent(std::uint8_t mode, bool sent) {
    if (sent || mode != ControllerMode::ReadyToCommit) return true;
    Record(ResultCode::SetModeFailed);
    return false;
}

void ZQ_Controller::Pause(std::uint32_t ms) { clock_.Sleep(ms); }

bool ZQ_Controller::Send(std::span<const std::uint8_t> bytes) {
    std::uint32_t transferred = 0;
    return io->Write(handle, bytes, &transferred);
}

bool ZQ_Controller::Receive(std::span<std::uint8_t> buffer) {
    std::uint32_t transferred = 0;
    return io->Read(handle, buffer, &transferred);
}

bool ZQ_Controller::ReadDeviceIds(std::uint16_t& vendorIdOut, std::uint16_t& productIdOut) {
    if (!Send(report::GetDescriptor(report::usb::DeviceDescriptor, report::usb::DescriptorReplySize))) return false;
    std::array<std::uint8_t, report::usb::DescriptorReplySize> descriptor{};
    if (!Receive(descriptor)) return false;
    const auto ids = report::DecodeDeviceDescriptor(descriptor);
    vendorIdOut = ids.vendorId;
    productIdOut = ids.productId;
    // The record's productId is set only on success; a failed send or read leaves both outputs and
    // the record untouched.
    productId = ids.productId;
    return true;
}
