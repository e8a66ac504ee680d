/*
 * Builds each feature-report command from the report helpers and hands it to the subclass's
 * SendReport, so the bytes are the same whichever transport carries them. Failures go into the
 * record through Checked, with one code per command. Block reads and writes take two steps: a
 * block request naming the block and length, then a data report that is received through
 * ReceiveBlock for reads or sent for writes. The subclass decides the reply size and whether a
 * refused request is recorded. TakeIdentity is the decoder both subclasses call from GetId.
 */
#include "controller/ZQ_Feature_Controller.h"

#include <algorithm>

bool ZQ_Feature_Controller::SetMode(std::uint8_t mode) { return ModeSent(mode, SendReport(report::SetMode(mode))); }

bool ZQ_Feature_Controller::WritePage(const std::uint8_t* data, std::uint32_t length, std::uint16_t offset) {
    const auto pageData =
        Fits(data, length, report::DataRoom) ? report::PageData(std::span(data, length), offset) : std::nullopt;
    return Checked(pageData && SendReport(*pageData), ResultCode::WritePageFailed);
}

bool ZQ_Feature_Controller::SetPage(std::uint8_t page) {
    return Checked(SendReport(report::SetPage(page)), ResultCode::SetPageFailed);
}

bool ZQ_Feature_Controller::Reset(std::uint8_t argument) {
    return Checked(SendReport(report::Reset(argument)), ResultCode::ResetFailed);
}

bool ZQ_Feature_Controller::RestoreDefaults() {
    return Checked(SendReport(report::RestoreDefaults()), ResultCode::RestoreDefaultsFailed);
}

bool ZQ_Feature_Controller::BlockRequest(std::uint8_t block, std::uint32_t length, ResultCode failure) {
    if (SendReport(report::BlockRequest(block, length))) return true;
    // The HID subclass answers false here, so its refused request returns false and leaves
    // lastResult unchanged.
    if (BlockRequestFailureCounts()) Record(failure);
    return false;
}

bool ZQ_Feature_Controller::ReadBlock(std::uint8_t block, std::uint32_t length, std::uint8_t* buffer) {
    // The room for block bytes is replySize minus DataHead; for example the driver subclass's
    // 68-byte reply leaves 68 - 8 = 60.
    const std::size_t replySize = BlockReplyBytes();
    // A block longer than the reply's data room cannot be read into the caller's buffer.
    if (!Fits(buffer, length, replySize - report::DataHead)) {
        Record(ResultCode::ReadBlockFailed);
        return false;
    }
    if (!BlockRequest(block, length, ResultCode::ReadBlockFailed)) return false;
    auto reply = report::DataRequest();
    // The reply buffer is cut to replySize bytes before the read, so the transport is asked for
    // exactly the subclass's reply size.
    if (!ReceiveBlock(std::span(reply).first(replySize))) {
        Record(ResultCode::ReadBlockFailed);
        return false;
    }
    // length was checked against replySize - DataHead above, so this copy stays inside the part of
    // the reply that was read.
    std::copy_n(reply.begin() + report::DataHead, length, buffer);
    return true;
}

bool ZQ_Feature_Controller::WriteBlock(std::uint8_t block, std::uint32_t length, const std::uint8_t* data) {
    const auto blockData =
        Fits(data, length, report::DataRoom) ? report::BlockData(block, std::span(data, length)) : std::nullopt;
    if (!blockData) {
        Record(ResultCode::WriteBlockFailed);
        return false;
    }
    // The block request goes out only after the data report has been built, so an oversize block
    // is refused before anything reaches the controller.
    if (!BlockRequest(block, length, ResultCode::WriteBlockFailed)) return false;
    return Checked(SendReport(*blockData), ResultCode::WriteBlockFailed);
}

std::uint32_t ZQ_Feature_Controller::TakeIdentity(const report::IdentityReport& reply) {
    const auto identity = report::DecodeIdentity(reply);
    firmwareVersion = identity.firmwareVersion;
    pageSize = identity.pageSize;
    capabilityFlag = identity.capabilityFlag;
    inBootloader = identity.inBootloader;
    kindBit = identity.kindBit;
    // The stored page size is returned unchanged, so a zero from the controller reads as a GetId
    // failure to callers.
    return pageSize;
}
