/*
 * Named byte values and sizes that the simulated controllers compare incoming requests against,
 * grouped by protocol. They cover HID feature report IDs and their fixed lengths, the command byte
 * carried at offset 1 of command and data reports, status values, the fields of USB control setup
 * packets, and the requests of the vendor-class route. Every value is inline constexpr, so each
 * includer sees the same constant without a separate definition.
 */
#pragma once
// Byte values of the controller protocols as the simulated firmware reads
// them: feature reports, USB control requests and the vendor requests.

#include <cstddef>
#include <cstdint>

namespace sim::wire {

// Feature reports.
inline constexpr std::uint8_t CommandReportId = 3;
inline constexpr std::uint8_t IdentityReportId = 4;
inline constexpr std::uint8_t DataReportId = 5;
inline constexpr std::uint8_t StatusReportId = 6;
inline constexpr std::size_t CommandReportSize = 8;
inline constexpr std::size_t IdentityReportSize = 24;
inline constexpr std::size_t DataReportSize = 72;
inline constexpr std::size_t DataHead = 8;
// Payload bytes a data report carries after its header: 72 - 8 = 64.
inline constexpr std::size_t DataRoom = DataReportSize - DataHead;
inline constexpr std::size_t StatusReportSize = 8;

// Commands: byte 1 of the command and data reports.
inline constexpr std::uint8_t CmdBlockData = 0x01;
inline constexpr std::uint8_t CmdBlockRequest = 0x02;
inline constexpr std::uint8_t CmdReset = 0x05;
inline constexpr std::uint8_t CmdSetMode = 0x07;
inline constexpr std::uint8_t CmdRestoreDefaults = 0x08;
inline constexpr std::uint8_t CmdPageData = 0x11;
inline constexpr std::uint8_t CmdSetPage = 0x12;
inline constexpr std::uint8_t CmdCommit = 0x13;

// Status values.
inline constexpr std::uint8_t StatusBusy = 1;
inline constexpr std::uint8_t StatusDone = 2;

// USB control requests.
inline constexpr std::uint8_t DirectionIn = 0x80;
// Selects bits 5 and 6 of bmRequestType: (requestType & TypeMask) is compared with TypeStandard,
// TypeClass or TypeVendor, while bit 7 (DirectionIn) marks device-to-host transfers.
inline constexpr std::uint8_t TypeMask = 0x60;
inline constexpr std::uint8_t TypeStandard = 0x00;
inline constexpr std::uint8_t TypeClass = 0x20;
inline constexpr std::uint8_t TypeVendor = 0x40;
inline constexpr std::uint8_t ReqGetReport = 0x01;
inline constexpr std::uint8_t ReqGetDescriptor = 0x06;
inline constexpr std::uint8_t ReqSetReport = 0x09;
inline constexpr std::uint8_t FeatureReportType = 0x03;
// These wValues carry the descriptor type in the high byte and the index in the low byte, as USB
// GET_DESCRIPTOR uses them.
inline constexpr std::uint16_t DeviceDescriptorValue = 0x0100;
inline constexpr std::uint16_t ConfigurationDescriptorValue = 0x0200;
inline constexpr std::uint16_t InterfaceDescriptorValue = 0x0400;
inline constexpr std::uint8_t HidInterfaceClass = 0x03;
inline constexpr std::uint8_t VendorInterfaceClass = 0xFF;

// Vendor requests of the vendor-class controller.
inline constexpr std::uint8_t VendorReadBlock = 2;
inline constexpr std::uint8_t VendorWrite = 3;
inline constexpr std::uint8_t VendorStatus = 6;
inline constexpr std::uint8_t VendorSetMode = 7;
inline constexpr std::uint8_t VendorGetId = 10;
inline constexpr std::uint16_t VendorWritePageValue = 0x0020;
inline constexpr std::size_t VendorIdReplySize = 16;
inline constexpr std::size_t VendorStatusReplySize = 28;

}  // namespace sim::wire
