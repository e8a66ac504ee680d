#include "controller/ZQ_HID_Controller.h"

#include "controller/FeatureReports.h"

#include <algorithm>

namespace {
// Mode whose failure counts; a failed switch to any other mode is taken as done.
constexpr std::uint8_t CheckedMode = 6;
}  // namespace

ZQ_HID_Controller::ZQ_HID_Controller(ZQ_IO& channel, ZQ_Clock& clock, std::string_view path)
    : ZQ_Controller(channel, clock, path) {}

bool ZQ_HID_Controller::SetFeature(std::span<const std::uint8_t> featureReport) {
    return io->HidSetFeature(handle, featureReport);
}

bool ZQ_HID_Controller::GetFeature(std::span<std::uint8_t> buffer) { return io->HidGetFeature(handle, buffer); }

bool ZQ_HID_Controller::GetIdentity(std::uint16_t& vendorIdOut, std::uint16_t& productIdOut) {
    if (handle == ZQ_InvalidHandle && !OpenChannel()) return false;
    HidAttributes attributes;
    if (!io->HidGetAttributes(handle, attributes)) return false;
    std::uint16_t featureValueCaps = 0;
    if (!io->HidGetFeatureValueCaps(handle, featureValueCaps)) return false;
    // An interface without feature values is not a controller's.
    if (featureValueCaps == 0) return false;
    vendorIdOut = attributes.vendorId;
    productIdOut = attributes.productId;
    productId = attributes.productId;
    return true;
}

bool ZQ_HID_Controller::IsHidClass() { return true; }

std::uint32_t ZQ_HID_Controller::GetId() {
    for (int attempt = 0; attempt < GetIdAttempts; ++attempt) {
        auto reply = report::IdentityRequest();
        if (GetFeature(reply)) {
            const auto identity = report::DecodeIdentity(reply);
            firmwareVersion = identity.firmwareVersion;
            pageSize = identity.pageSize;
            capabilityFlag = identity.capabilityFlag;
            inBootloader = identity.inBootloader;
            kindBit = identity.kindBit;
            return pageSize;
        }
        Pause(GetIdPauseMs);
    }
    Record(ResultCode::GetIdFailed);
    return 0;
}

bool ZQ_HID_Controller::SetMode(std::uint8_t mode) {
    if (SetFeature(report::SetMode(mode))) return true;
    if (mode != CheckedMode) return true;
    Record(ResultCode::SetModeFailed);
    return false;
}

bool ZQ_HID_Controller::WritePage(const std::uint8_t* data, std::uint32_t length, std::uint16_t offset) {
    const auto pageData =
        (data != nullptr || length == 0) && length <= report::DataRoom
            ? report::PageData(std::span(data, length), offset)
            : std::nullopt;
    if (!pageData || !SetFeature(*pageData)) {
        Record(ResultCode::WritePageFailed);
        return false;
    }
    return true;
}

bool ZQ_HID_Controller::SetPage(std::uint8_t page) {
    if (SetFeature(report::SetPage(page))) return true;
    Record(ResultCode::SetPageFailed);
    return false;
}

bool ZQ_HID_Controller::Commit() {
    for (int attempt = 0; attempt < CommitAttempts; ++attempt) {
        if (SetFeature(report::Commit())) return true;
        Pause(CommitPauseMs);
    }
    Record(ResultCode::CommitFailed);
    return false;
}

std::uint8_t ZQ_HID_Controller::GetStatus() {
    for (int attempt = 0; attempt < GetStatusAttempts; ++attempt) {
        auto reply = report::StatusRequest();
        if (GetFeature(reply)) return reply[report::StatusByte];
        Pause(GetStatusPauseMs);
    }
    Record(ResultCode::GetStatusFailed);
    return 0;
}

bool ZQ_HID_Controller::Reset(std::uint8_t argument) {
    if (SetFeature(report::Reset(argument))) return true;
    Record(ResultCode::ResetFailed);
    return false;
}

bool ZQ_HID_Controller::ReadBlock(std::uint8_t block, std::uint32_t length, std::uint8_t* buffer) {
    // A block longer than the report's data room cannot be read into the caller's buffer.
    if (length > report::DataRoom || (buffer == nullptr && length != 0)) {
        Record(ResultCode::ReadBlockFailed);
        return false;
    }
    if (!SetFeature(report::BlockRequest(block, length))) return false;
    auto reply = report::DataRequest();
    if (!GetFeature(reply)) {
        Record(ResultCode::ReadBlockFailed);
        return false;
    }
    std::copy_n(reply.begin() + report::DataHead, length, buffer);
    return true;
}

bool ZQ_HID_Controller::WriteBlock(std::uint8_t block, std::uint32_t length, const std::uint8_t* data) {
    const auto blockData = (data != nullptr || length == 0) && length <= report::DataRoom
                               ? report::BlockData(block, std::span(data, length))
                               : std::nullopt;
    if (!blockData) {
        Record(ResultCode::WriteBlockFailed);
        return false;
    }
    if (!SetFeature(report::BlockRequest(block, length))) return false;
    if (!SetFeature(*blockData)) {
        Record(ResultCode::WriteBlockFailed);
        return false;
    }
    return true;
}

bool ZQ_HID_Controller::RestoreDefaults() {
    if (SetFeature(report::RestoreDefaults())) return true;
    Record(ResultCode::RestoreDefaultsFailed);
    return false;
}
