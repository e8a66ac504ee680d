/*
 * Carries every command as a HID feature report on the handle of the interface path. Sets go
 * through HidSetFeature and reads through HidGetFeature. Identity, status and commit are each
 * tried up to three times with a pause after every failure. GetIdentity opens the channel when
 * needed and rejects interfaces that have no feature values.
 */
#include "controller/ZQ_HID_Controller.h"

ZQ_HID_Controller::ZQ_HID_Controller(ZQ_IO& channel, ZQ_Clock& clock, std::string_view path)
    : ZQ_Feature_Controller(channel, clock, path) {}

bool ZQ_HID_Controller::SendReport(const report::CommandReport& command) { return io->HidSetFeature(handle, command); }

bool ZQ_HID_Controller::SendReport(const report::DataReport& data) { return io->HidSetFeature(handle, data); }

bool ZQ_HID_Controller::ReceiveBlock(std::span<std::uint8_t> reply) { return GetFeature(reply); }

bool ZQ_HID_Controller::GetFeature(std::span<std::uint8_t> buffer) { return io->HidGetFeature(handle, buffer); }

bool ZQ_HID_Controller::GetIdentity(std::uint16_t& vendorIdOut, std::uint16_t& productIdOut) {
    // The channel is opened only when none is open; a handle that is already open is reused.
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
    // With 3 attempts and 600 ms pauses, a controller that never answers costs about 1.8 s,
    // because the pause follows the last failure too.
    const bool read = Retried(GetIdAttempts, GetIdPauseMs, [this] {
        auto reply = report::IdentityRequest();
        if (!GetFeature(reply)) return false;
        // The decoded page size is not checked here: a read counts as success even when it is 0,
        // and GetId then returns that 0 without recording GetIdFailed.
        TakeIdentity(reply);
        return true;
    });
    if (read) return pageSize;
    Record(ResultCode::GetIdFailed);
    return 0;
}

bool ZQ_HID_Controller::Commit() {
    return Checked(Retried(CommitAttempts, CommitPauseMs, [this] { return SendReport(report::Commit()); }),
                   ResultCode::CommitFailed);
}

std::uint8_t ZQ_HID_Controller::GetStatus() {
    std::uint8_t status = 0;
    const bool read = Retried(GetStatusAttempts, GetStatusPauseMs, [&] {
        auto reply = report::StatusRequest();
        if (!GetFeature(reply)) return false;
        status = reply[report::StatusByte];
        return true;
    });
    // status holds the last successful read; when every attempt fails it stays 0, matching the
    // header's 0-on-failure contract.
    return Checked(read, ResultCode::GetStatusFailed) ? status : 0;
}
