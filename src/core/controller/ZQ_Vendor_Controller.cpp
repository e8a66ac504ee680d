#include "controller/ZQ_Vendor_Controller.h"

#include "controller/FeatureReports.h"

#include <array>
#include <limits>

namespace {
constexpr std::size_t InterfaceClass = 5;  // bInterfaceClass of the interface descriptor
}  // namespace

ZQ_Vendor_Controller::ZQ_Vendor_Controller(ZQ_IO& channel, ZQ_Clock& clock, std::int32_t number)
    : ZQ_Controller(channel, clock, number) {}

bool ZQ_Vendor_Controller::GetIdentity(std::uint16_t& vendorIdOut, std::uint16_t& productIdOut) {
    if (handle == ZQ_InvalidHandle && !OpenChannel()) return false;
    return ReadDeviceIds(vendorIdOut, productIdOut);
}

// Does not open the channel: on a closed handle the request simply fails.
bool ZQ_Vendor_Controller::IsHidClass() {
    if (!Send(report::GetDescriptor(report::usb::InterfaceDescriptor, report::usb::InterfaceReplySize))) return false;
    std::array<std::uint8_t, report::usb::InterfaceReplySize> reply{};
    if (!Receive(reply)) return false;
    return reply[InterfaceClass] == report::usb::HidClass;
}

std::uint32_t ZQ_Vendor_Controller::GetId() {
    std::array<std::uint8_t, report::vendor::IdentityReplySize> reply{};
    if (!Send(report::VendorIdentity()) || !Receive(reply)) {
        Record(ResultCode::GetIdFailed);
        return 0;
    }
    firmwareVersion = static_cast<std::uint16_t>((reply[3] << 8) | reply[4]);
    return report::vendor::PageSize;
}

bool ZQ_Vendor_Controller::SetMode(std::uint8_t mode) { return ModeSent(mode, Send(report::VendorSetMode(mode))); }

bool ZQ_Vendor_Controller::WritePage(const std::uint8_t* data, std::uint32_t length, std::uint16_t offset) {
    const auto request = Fits(data, length, report::vendor::PageRoom)
                             ? report::VendorWritePage(std::span(data, length), offset)
                             : std::nullopt;
    return Checked(request && Send(*request), ResultCode::WritePageFailed);
}

bool ZQ_Vendor_Controller::SetPage(std::uint8_t) { return false; }

bool ZQ_Vendor_Controller::Commit() { return false; }

std::uint8_t ZQ_Vendor_Controller::GetStatus() {
    std::array<std::uint8_t, report::vendor::StatusReplySize> reply{};
    if (!Send(report::VendorStatus()) || !Receive(reply)) {
        Record(ResultCode::GetStatusFailed);
        return 0;
    }
    return reply[report::StatusByte];
}

bool ZQ_Vendor_Controller::Reset(std::uint8_t) { return true; }

// A transfer failure records nothing. A length that the request cannot carry
// (wLength is 16 bits) is refused before any transfer, with the command's code.
bool ZQ_Vendor_Controller::ReadBlock(std::uint8_t block, std::uint32_t length, std::uint8_t* buffer) {
    if (!Fits(buffer, length, std::numeric_limits<std::uint16_t>::max())) {
        Record(ResultCode::ReadBlockFailed);
        return false;
    }
    if (!Send(report::VendorReadBlock(block, static_cast<std::uint16_t>(length)))) return false;
    return Receive(std::span(buffer, length));
}

// A transfer failure records nothing; more data than the request carries (50
// bytes) is refused before any transfer, with the command's code.
bool ZQ_Vendor_Controller::WriteBlock(std::uint8_t block, std::uint32_t length, const std::uint8_t* data) {
    const auto request = Fits(data, length, report::vendor::BlockRoom)
                             ? report::VendorWriteBlock(block, std::span(data, length))
                             : std::nullopt;
    if (!request) {
        Record(ResultCode::WriteBlockFailed);
        return false;
    }
    return Send(request->View());
}

bool ZQ_Vendor_Controller::RestoreDefaults() { return false; }
