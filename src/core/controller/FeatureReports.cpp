/*
 * Builds every report, setup packet and vendor request in zeroed fixed-size arrays, and decodes
 * the identity and device-descriptor replies. Command reports share MakeCommand, which fills bytes
 * 0, 1, 2, 4 and 6. Data reports share MakeData, which refuses more than 64 bytes. A class
 * SET_REPORT request is the report prefixed by a setup packet from Setup, joined by WithSetup.
 * Setup fields go out low byte first, while the identity's firmware version is read high byte
 * first.
 */
#include "controller/FeatureReports.h"

#include <algorithm>

namespace report {
namespace {

// Low and High split a 16-bit field into its two bytes. Example: 0x0140 gives Low 0x40 and High
// 0x01.
constexpr std::uint8_t Low(std::uint32_t value) { return static_cast<std::uint8_t>(value & 0xFFu); }
constexpr std::uint8_t High(std::uint32_t value) { return static_cast<std::uint8_t>((value >> 8) & 0xFFu); }

// Bytes 3, 5 and 7 are never written, so they stay 0.
CommandReport MakeCommand(Command command, std::uint8_t byte2, std::uint8_t byte4, std::uint8_t byte6) {
    CommandReport out{};
    out[0] = CommandId;
    out[1] = static_cast<std::uint8_t>(command);
    out[2] = byte2;
    out[4] = byte4;
    out[6] = byte6;
    return out;
}

std::optional<DataReport> MakeData(Command command, std::uint8_t byte4, std::uint8_t byte5,
                                   std::span<const std::uint8_t> data) {
    // Checked before any copy, so the copy below can never run past the 72-byte report.
    if (data.size() > DataRoom) return std::nullopt;
    DataReport out{};
    out[0] = DataId;
    out[1] = static_cast<std::uint8_t>(command);
    out[4] = byte4;
    out[5] = byte5;
    // The size fits in one byte because it is at most 64 here. Data room past the given bytes
    // stays zero.
    out[6] = Low(static_cast<std::uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), out.begin() + DataHead);
    return out;
}

// N is a compile-time size, so the result for an 8-byte report is 16 bytes and for a 72-byte one
// 80.
template <std::size_t N>
std::array<std::uint8_t, SetupSize + N> WithSetup(const SetupPacket& setup, const std::array<std::uint8_t, N>& stage) {
    std::array<std::uint8_t, SetupSize + N> out{};
    std::copy(setup.begin(), setup.end(), out.begin());
    std::copy(stage.begin(), stage.end(), out.begin() + SetupSize);
    return out;
}

}  // namespace

CommandReport BlockRequest(std::uint8_t block, std::uint32_t length) {
    // Only the low byte of length goes into byte 6. For example, 64 becomes 0x40.
    return MakeCommand(Command::BlockRequest, 0, block, Low(length));
}
CommandReport Reset(std::uint8_t argument) { return MakeCommand(Command::Reset, 0, argument, 0); }
// SetMode carries its argument in byte 2, while Reset and SetPage use byte 4.
CommandReport SetMode(std::uint8_t mode) { return MakeCommand(Command::SetMode, mode, 0, 0); }
CommandReport RestoreDefaults() { return MakeCommand(Command::RestoreDefaults, 0, 0, 0); }
CommandReport SetPage(std::uint8_t page) { return MakeCommand(Command::SetPage, 0, page, 0); }
CommandReport Commit() { return MakeCommand(Command::Commit, 0, 0, 0); }

// These read requests are sized like the reply they ask for, with the report ID in byte 0.
IdentityReport IdentityRequest() {
    IdentityReport out{};
    out[0] = IdentityId;
    return out;
}

StatusReport StatusRequest() {
    StatusReport out{};
    out[0] = StatusId;
    return out;
}

DataReport DataRequest() {
    DataReport out{};
    out[0] = DataId;
    return out;
}

std::optional<DataReport> PageData(std::span<const std::uint8_t> data, std::uint16_t offset) {
    // The offset is split over bytes 4 (low) and 5 (high). Example: 0x0140 gives 0x40, then 0x01.
    return MakeData(Command::PageData, Low(offset), High(offset), data);
}

std::optional<DataReport> BlockData(std::uint8_t block, std::span<const std::uint8_t> data) {
    return MakeData(Command::BlockData, block, 0, data);
}

// The fixed-extent span guarantees 24 bytes, so indexes 2 to 21 are in range.
Identity DecodeIdentity(std::span<const std::uint8_t, IdentitySize> reply) {
    Identity identity;
    // Byte 2 is compared with the character '0' (0x30), not with a zero byte.
    identity.inBootloader = reply[2] == '0' ? 1 : 0;
    // Big-endian. Example: bytes 0x01, 0x23 give version 0x0123.
    identity.firmwareVersion = static_cast<std::uint16_t>((reply[3] << 8) | reply[4]);
    identity.capabilityFlag = reply[5] & 0x80;
    identity.kindBit = reply[19] == 0 ? 1 : 0;
    // A page size is whole 256-byte units. Example: byte 21 = 2 gives 512.
    identity.pageSize = static_cast<std::uint16_t>(reply[21] << 8);
    return identity;
}

// USB setup layout: bmRequestType, bRequest, then wValue, wIndex and wLength, each low byte first.
SetupPacket Setup(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                  std::uint16_t length) {
    return {requestType, request, Low(value), High(value), Low(index), High(index), Low(length), High(length)};
}

SetupPacket GetDescriptor(std::uint16_t value, std::uint16_t length) {
    return Setup(usb::StandardIn, usb::GetDescriptor, value, 0, length);
}

SetupPacket GetFeature(std::uint8_t reportId, std::uint16_t length) {
    // The report type goes in the high byte and the report ID in the low byte. Example: report 4
    // gives wValue 0x0304.
    const auto value = static_cast<std::uint16_t>((usb::FeatureReportType << 8) | reportId);
    return Setup(usb::ClassIn, usb::GetReport, value, 0, length);
}

namespace {
template <std::size_t N>
std::array<std::uint8_t, SetupSize + N> SetFeatureOf(const std::array<std::uint8_t, N>& featureReport) {
    // The report ID comes from the report's own byte 0, so a SET_REPORT always names the report it
    // carries.
    const auto value = static_cast<std::uint16_t>((usb::FeatureReportType << 8) | featureReport[0]);
    // wLength is the report's full size, 8 or 72, whatever part of it holds data.
    return WithSetup(Setup(usb::ClassOut, usb::SetReport, value, 0, static_cast<std::uint16_t>(N)), featureReport);
}
}  // namespace

SetCommandRequest SetFeature(const CommandReport& command) { return SetFeatureOf(command); }
SetDataRequest SetFeature(const DataReport& data) { return SetFeatureOf(data); }

DescriptorIds DecodeDeviceDescriptor(std::span<const std::uint8_t, usb::DescriptorReplySize> descriptor) {
    DescriptorIds ids;
    // Device-descriptor fields are little-endian. Bytes 8, 9 = 0x34, 0x12 give vendor ID 0x1234.
    ids.vendorId = static_cast<std::uint16_t>(descriptor[8] | (descriptor[9] << 8));
    ids.productId = static_cast<std::uint16_t>(descriptor[10] | (descriptor[11] << 8));
    return ids;
}

SetupPacket VendorIdentity() {
    return Setup(usb::VendorIn, vendor::IdentityCode, 0, 0, static_cast<std::uint16_t>(vendor::IdentityReplySize));
}

// The reply size travels in wValue here, with wLength 0.
SetupPacket VendorStatus() {
    return Setup(usb::VendorIn, vendor::StatusCode, static_cast<std::uint16_t>(vendor::StatusReplySize), 0, 0);
}

// The mode goes in wIndex, with wValue 0 and no data stage.
SetupPacket VendorSetMode(std::uint8_t mode) { return Setup(usb::VendorOut, vendor::ModeCode, 0, mode, 0); }

SetupPacket VendorReadBlock(std::uint8_t block, std::uint16_t length) {
    // The block number goes in the high byte of wIndex. Block 2 gives 0x0200, sent as bytes 0x00,
    // 0x02.
    return Setup(usb::VendorIn, vendor::ReadBlockCode, 0, static_cast<std::uint16_t>(block << 8), length);
}

std::optional<VendorPageRequest> VendorWritePage(std::span<const std::uint8_t> data, std::uint16_t offset) {
    if (data.size() > vendor::PageRoom) return std::nullopt;
    VendorPageRequest out{};
    // wLength is the data size, which is at most 64 after the check, while the request stays 72
    // bytes with zeros after the data.
    const auto setup = Setup(usb::VendorOut, vendor::WriteCode, vendor::PageSelector, offset,
                             Low(static_cast<std::uint32_t>(data.size())));
    std::copy(setup.begin(), setup.end(), out.begin());
    std::copy(data.begin(), data.end(), out.begin() + SetupSize);
    return out;
}

std::optional<VendorBlockRequest> VendorWriteBlock(std::uint8_t block, std::span<const std::uint8_t> data) {
    if (data.size() > vendor::BlockRoom) return std::nullopt;
    VendorBlockRequest out;
    const auto setup = Setup(usb::VendorOut, vendor::WriteCode, 0, static_cast<std::uint16_t>(block << 8),
                             static_cast<std::uint16_t>(data.size()));
    std::copy(setup.begin(), setup.end(), out.bytes.begin());
    std::copy(data.begin(), data.end(), out.bytes.begin() + SetupSize);
    // size counts only the setup packet and the data given, so View covers 18 bytes for 10 data
    // bytes.
    out.size = SetupSize + data.size();
    return out;
}

}  // namespace report
