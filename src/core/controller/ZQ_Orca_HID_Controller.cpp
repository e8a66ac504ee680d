#include "controller/ZQ_Orca_HID_Controller.h"

#include "controller/FeatureReports.h"

#include <algorithm>
#include <array>

namespace {
constexpr std::uint8_t CheckedMode = 6;
constexpr std::size_t ConfigurationInterfaceClass = 14;  // bInterfaceClass of the first interface
}  // namespace

ZQ_Orca_HID_Controller::ZQ_Orca_HID_Controller(ZQ_IO& channel, ZQ_Clock& clock, std::int32_t number)
    : ZQ_Controller(channel, clock, number) {}

// Does not open the channel: on a closed handle the request simply fails.
bool ZQ_Orca_HID_Controller::GetIdentity(std::uint16_t& vendorIdOut, std::uint16_t& productIdOut) {
    return ReadDeviceIds(vendorIdOut, productIdOut);
}

bool ZQ_Orca_HID_Controller::IsHidClass() {
    if (handle == ZQ_InvalidHandle && !OpenChannel()) return false;
    if (!Send(report::GetDescriptor(report::usb::ConfigurationDescriptor, report::usb::DescriptorReplySize))) {
        return false;
    }
    // The configuration descriptor and the start of the first interface descriptor.
    std::array<std::uint8_t, report::usb::DescriptorReplySize> reply{};
    if (!Receive(reply)) return false;
    return reply[ConfigurationInterfaceClass] == report::usb::HidClass;
}

std::uint32_t ZQ_Orca_HID_Controller::GetId() {
    auto reply = report::IdentityRequest();
    if (!Send(report::GetFeature(report::IdentityId, report::IdentitySize)) || !Receive(reply)) {
        Record(ResultCode::GetIdFailed);
        return 0;
    }
    const auto identity = report::DecodeIdentity(reply);
    firmwareVersion = identity.firmwareVersion;
    pageSize = identity.pageSize;
    capabilityFlag = identity.capabilityFlag;
    inBootloader = identity.inBootloader;
    kindBit = identity.kindBit;
    return pageSize;
}

bool ZQ_Orca_HID_Controller::SetMode(std::uint8_t mode) {
    if (Send(report::SetFeature(report::SetMode(mode)))) return true;
    if (mode != CheckedMode) return true;
    Record(ResultCode::SetModeFailed);
    return false;
}

bool ZQ_Orca_HID_Controller::WritePage(const std::uint8_t* data, std::uint32_t length, std::uint16_t offset) {
    const auto pageData = (data != nullptr || length == 0) && length <= report::DataRoom
                              ? report::PageData(std::span(data, length), offset)
                              : std::nullopt;
    if (!pageData || !Send(report::SetFeature(*pageData))) {
        Record(ResultCode::WritePageFailed);
        return false;
    }
    return true;
}

bool ZQ_Orca_HID_Controller::SetPage(std::uint8_t page) {
    if (Send(report::SetFeature(report::SetPage(page)))) return true;
    Record(ResultCode::SetPageFailed);
    return false;
}

bool ZQ_Orca_HID_Controller::Commit() {
    if (Send(report::SetFeature(report::Commit()))) return true;
    Record(ResultCode::CommitFailed);
    return false;
}

std::uint8_t ZQ_Orca_HID_Controller::GetStatus() {
    if (!Send(report::GetFeature(report::StatusId, report::StatusSize))) {
        Record(ResultCode::GetStatusFailed);
        return 0;
    }
    for (int attempt = 0; attempt < GetStatusReads; ++attempt) {
        auto reply = report::StatusRequest();
        if (Receive(reply)) return reply[report::StatusByte];
        Pause(GetStatusPauseMs);
    }
    Record(ResultCode::GetStatusFailed);
    return 0;
}

bool ZQ_Orca_HID_Controller::Reset(std::uint8_t argument) {
    if (Send(report::SetFeature(report::Reset(argument)))) return true;
    Record(ResultCode::ResetFailed);
    return false;
}

bool ZQ_Orca_HID_Controller::ReadBlock(std::uint8_t block, std::uint32_t length, std::uint8_t* buffer) {
    if (length > ReadBlockRoom || (buffer == nullptr && length != 0)) {
        Record(ResultCode::ReadBlockFailed);
        return false;
    }
    std::array<std::uint8_t, BlockReplySize> reply{};
    reply[0] = report::DataId;
    if (!Send(report::SetFeature(report::BlockRequest(block, length))) ||
        !Send(report::GetFeature(report::DataId, static_cast<std::uint16_t>(BlockReplySize))) || !Receive(reply)) {
        Record(ResultCode::ReadBlockFailed);
        return false;
    }
    std::copy_n(reply.begin() + report::DataHead, length, buffer);
    return true;
}

bool ZQ_Orca_HID_Controller::WriteBlock(std::uint8_t block, std::uint32_t length, const std::uint8_t* data) {
    const auto blockData = (data != nullptr || length == 0) && length <= report::DataRoom
                               ? report::BlockData(block, std::span(data, length))
                               : std::nullopt;
    if (!blockData || !Send(report::SetFeature(report::BlockRequest(block, length))) ||
        !Send(report::SetFeature(*blockData))) {
        Record(ResultCode::WriteBlockFailed);
        return false;
    }
    return true;
}

bool ZQ_Orca_HID_Controller::RestoreDefaults() {
    if (Send(report::SetFeature(report::RestoreDefaults()))) return true;
    Record(ResultCode::RestoreDefaultsFailed);
    return false;
}
