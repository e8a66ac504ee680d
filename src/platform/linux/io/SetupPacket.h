#pragma once
// USB control requests as the driver route carries them: the 8-byte setup
// packet that starts a written buffer, the transfer that it asks for, and the
// numbers under which the route lists USB devices. Pure code: no OS header.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

inline constexpr std::size_t SetupPacketSize = 8;

// Every control transfer of the driver route gives up after this long.
inline constexpr unsigned UsbControlTimeoutMs = 1000;

struct SetupPacket {
    std::uint8_t requestType = 0;  // bmRequestType
    std::uint8_t request = 0;      // bRequest
    std::uint16_t value = 0;       // wValue
    std::uint16_t index = 0;       // wIndex
    std::uint16_t length = 0;      // wLength
};

enum class TransferDirection { HostToDevice, DeviceToHost };
enum class RequestKind { Standard, Class, Vendor, Reserved };
enum class RequestRecipient { Device, Interface, Endpoint, Other, Reserved };

// The first 8 bytes as a setup packet (multi-byte fields little-endian);
// none when fewer than 8 bytes are given.
std::optional<SetupPacket> ParseSetupPacket(std::span<const std::uint8_t> bytes);

TransferDirection DirectionOf(const SetupPacket& packet);
RequestKind KindOf(const SetupPacket& packet);
RequestRecipient RecipientOf(const SetupPacket& packet);

// What one written buffer asks the route to do.
//
// - Host to device: the data stage is the first wLength bytes after the
//   packet. Bytes beyond wLength are not sent (the packet decides the
//   transfer); a buffer holding fewer than wLength bytes after the packet is
//   refused, so nothing is ever read past the caller's buffer.
// - Device to host: the bytes after the packet are ignored; the transfer
//   reads up to wLength bytes, which the next Read hands back. wLength 0 is
//   a transfer without a data stage, and the Read after it returns 0 bytes.
// - Requests to an interface claim interface (wIndex & 0xFF) first.
struct TransferPlan {
    SetupPacket packet;
    TransferDirection direction = TransferDirection::HostToDevice;
    RequestKind kind = RequestKind::Standard;
    RequestRecipient recipient = RequestRecipient::Device;
    std::optional<std::uint8_t> claimInterface;
    std::span<const std::uint8_t> outData;  // host to device only; points into the written buffer
    std::uint16_t inLength = 0;             // device to host only
};

std::optional<TransferPlan> PlanControlTransfer(std::span<const std::uint8_t> written);

// Device numbers of the driver route: bus × 256 + address. Buses and
// addresses start at 1, so a number is never 0 and always fits 16 bits.
struct UsbBusAddress {
    std::uint8_t bus = 0;
    std::uint8_t address = 0;
    bool operator==(const UsbBusAddress&) const = default;
};

std::optional<std::uint16_t> UsbDeviceNumber(UsbBusAddress location);
std::optional<UsbBusAddress> UsbLocationOfNumber(int number);

// The usbfs node of a device, for example "/dev/bus/usb/001/005".
std::string UsbDeviceNode(UsbBusAddress location);
