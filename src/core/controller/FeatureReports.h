#pragma once
// Byte layouts of everything the controllers send and decode: the feature
// reports 3 to 6, USB setup packets (class requests carrying those reports,
// descriptor requests) and the vendor requests. Every buffer starts as zeros,
// so a byte not set here is 0. Builders that take caller data return nothing
// when the data does not fit, so no copy ever runs past a report.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace report {

// Feature report IDs and sizes.
inline constexpr std::uint8_t CommandId = 3;
inline constexpr std::uint8_t IdentityId = 4;
inline constexpr std::uint8_t DataId = 5;
inline constexpr std::uint8_t StatusId = 6;

inline constexpr std::size_t CommandSize = 8;
inline constexpr std::size_t IdentitySize = 24;
inline constexpr std::size_t DataSize = 72;
inline constexpr std::size_t DataHead = 8;                    // data bytes start here
inline constexpr std::size_t DataRoom = DataSize - DataHead;  // 64
inline constexpr std::size_t StatusSize = 8;
inline constexpr std::size_t StatusByte = 2;

// Command codes: byte 1 of the command report and of the data report.
enum class Command : std::uint8_t {
    BlockData = 0x01,
    BlockRequest = 0x02,
    Reset = 0x05,
    SetMode = 0x07,
    RestoreDefaults = 0x08,
    PageData = 0x11,
    SetPage = 0x12,
    Commit = 0x13,
};

using CommandReport = std::array<std::uint8_t, CommandSize>;
using IdentityReport = std::array<std::uint8_t, IdentitySize>;
using DataReport = std::array<std::uint8_t, DataSize>;
using StatusReport = std::array<std::uint8_t, StatusSize>;

// Command report 3.
CommandReport BlockRequest(std::uint8_t block, std::uint32_t length);
CommandReport Reset(std::uint8_t argument);
CommandReport SetMode(std::uint8_t mode);
CommandReport RestoreDefaults();
CommandReport SetPage(std::uint8_t page);
CommandReport Commit();

// Read requests: the report ID followed by zeros.
IdentityReport IdentityRequest();
StatusReport StatusRequest();
DataReport DataRequest();

// Data report 5 carrying page data or block data; none when more than 64 bytes are given.
std::optional<DataReport> PageData(std::span<const std::uint8_t> data, std::uint16_t offset);
std::optional<DataReport> BlockData(std::uint8_t block, std::span<const std::uint8_t> data);

// The identity reply (report 4) as the controller record keeps it.
struct Identity {
    std::uint16_t firmwareVersion = 0;  // bytes 3 (high) and 4 (low)
    std::uint16_t pageSize = 0;         // byte 21 x 256
    std::int32_t capabilityFlag = 0;    // byte 5 bit 7, kept as 0 or 0x80
    std::int32_t inBootloader = 0;      // byte 2 is '0'
    std::int32_t kindBit = 0;           // byte 19 is 0
};
Identity DecodeIdentity(std::span<const std::uint8_t, IdentitySize> reply);

// USB setup packets.
inline constexpr std::size_t SetupSize = 8;
using SetupPacket = std::array<std::uint8_t, SetupSize>;

namespace usb {
inline constexpr std::uint8_t StandardIn = 0x80;  // standard, device-to-host, device
inline constexpr std::uint8_t ClassOut = 0x21;    // class, host-to-device, interface
inline constexpr std::uint8_t ClassIn = 0xA1;     // class, device-to-host, interface
inline constexpr std::uint8_t VendorOut = 0x40;   // vendor, host-to-device, device
inline constexpr std::uint8_t VendorIn = 0xC0;    // vendor, device-to-host, device

inline constexpr std::uint8_t GetReport = 0x01;
inline constexpr std::uint8_t GetDescriptor = 0x06;
inline constexpr std::uint8_t SetReport = 0x09;

inline constexpr std::uint16_t DeviceDescriptor = 0x0100;
inline constexpr std::uint16_t ConfigurationDescriptor = 0x0200;
inline constexpr std::uint16_t InterfaceDescriptor = 0x0400;
inline constexpr std::uint8_t FeatureReportType = 0x03;
inline constexpr std::uint8_t HidClass = 0x03;

inline constexpr std::size_t DescriptorReplySize = 18;
inline constexpr std::size_t InterfaceReplySize = 9;
}  // namespace usb

SetupPacket Setup(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                  std::uint16_t length);

// Standard GET_DESCRIPTOR, index 0, interface 0.
SetupPacket GetDescriptor(std::uint16_t value, std::uint16_t length);
// Class GET_REPORT of a feature report.
SetupPacket GetFeature(std::uint8_t reportId, std::uint16_t length);

// Class SET_REPORT of a feature report: the setup packet, then the report as data stage.
using SetCommandRequest = std::array<std::uint8_t, SetupSize + CommandSize>;
using SetDataRequest = std::array<std::uint8_t, SetupSize + DataSize>;
SetCommandRequest SetFeature(const CommandReport& command);
SetDataRequest SetFeature(const DataReport& data);

// Vendor ID (bytes 8-9) and product ID (bytes 10-11) of a device descriptor.
struct DescriptorIds {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};
DescriptorIds DecodeDeviceDescriptor(std::span<const std::uint8_t, usb::DescriptorReplySize> descriptor);

// Vendor requests.
namespace vendor {
inline constexpr std::uint8_t ReadBlockCode = 2;
inline constexpr std::uint8_t WriteCode = 3;  // page (wValue 0x0020) or block (wValue 0)
inline constexpr std::uint8_t StatusCode = 6;
inline constexpr std::uint8_t ModeCode = 7;
inline constexpr std::uint8_t IdentityCode = 10;

inline constexpr std::uint16_t PageSelector = 0x0020;
inline constexpr std::size_t IdentityReplySize = 16;
inline constexpr std::size_t StatusReplySize = 28;
inline constexpr std::size_t PageRoom = 64;
inline constexpr std::size_t BlockRoom = 50;
inline constexpr std::uint32_t PageSize = 64;
}  // namespace vendor

SetupPacket VendorIdentity();
SetupPacket VendorStatus();
SetupPacket VendorSetMode(std::uint8_t mode);
SetupPacket VendorReadBlock(std::uint8_t block, std::uint16_t length);

using VendorPageRequest = std::array<std::uint8_t, SetupSize + vendor::PageRoom>;
// Always 64 data bytes whatever the length; none when more than 64 are given.
std::optional<VendorPageRequest> VendorWritePage(std::span<const std::uint8_t> data, std::uint16_t offset);

// Setup packet and exactly the data given (at most 50 bytes).
struct VendorBlockRequest {
    std::array<std::uint8_t, SetupSize + vendor::BlockRoom> bytes{};
    std::size_t size = 0;
    std::span<const std::uint8_t> View() const { return std::span(bytes).first(size); }
};
std::optional<VendorBlockRequest> VendorWriteBlock(std::uint8_t block, std::span<const std::uint8_t> data);

}  // namespace report
