/*
 * Decodes the 8-byte setup packet that starts a buffer written to the driver route and turns it
 * into a TransferPlan. Direction, kind and recipient come from bit fields of bmRequestType, and
 * the data stage is either cut from the bytes after the packet or sized for the following read. It
 * also maps between bus/address pairs, device numbers and usbfs node names.
 */
#include "linux/io/SetupPacket.h"

#include <cstdio>

namespace {

std::uint16_t Little16(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Low byte first: bytes 0x34, 0x12 give 0x1234.
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// For bmRequestType 0xC1 these give device to host, kind 2 (Vendor) and recipient 1 (Interface).
constexpr std::uint8_t DirectionBit = 0x80;
constexpr std::uint8_t KindMask = 0x60;
constexpr std::uint8_t RecipientMask = 0x1F;

}  // namespace

std::optional<SetupPacket> ParseSetupPacket(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < SetupPacketSize) {
        return std::nullopt;
    }
    SetupPacket packet;
    packet.requestType = bytes[0];
    packet.request = bytes[1];
    packet.value = Little16(bytes, 2);
    packet.index = Little16(bytes, 4);
    packet.length = Little16(bytes, 6);
    return packet;
}

TransferDirection DirectionOf(const SetupPacket& packet) {
    return (packet.requestType & DirectionBit) != 0 ? TransferDirection::DeviceToHost : TransferDirection::HostToDevice;
}

RequestKind KindOf(const SetupPacket& packet) {
    switch ((packet.requestType & KindMask) >> 5) {
        case 0: return RequestKind::Standard;
        case 1: return RequestKind::Class;
        case 2: return RequestKind::Vendor;
        default: return RequestKind::Reserved;
    }
}

RequestRecipient RecipientOf(const SetupPacket& packet) {
    switch (packet.requestType & RecipientMask) {
        case 0: return RequestRecipient::Device;
        case 1: return RequestRecipient::Interface;
        case 2: return RequestRecipient::Endpoint;
        case 3: return RequestRecipient::Other;
        default: return RequestRecipient::Reserved;
    }
}

std::optional<TransferPlan> PlanControlTransfer(std::span<const std::uint8_t> written) {
    const std::optional<SetupPacket> packet = ParseSetupPacket(written);
    if (!packet) {
        return std::nullopt;
    }
    TransferPlan plan;
    plan.packet = *packet;
    plan.direction = DirectionOf(*packet);
    plan.kind = KindOf(*packet);
    plan.recipient = RecipientOf(*packet);
    if (plan.recipient == RequestRecipient::Interface) {
        // Only the low byte of wIndex names the interface.
        plan.claimInterface = static_cast<std::uint8_t>(packet->index & 0xFF);
    }
    if (plan.direction == TransferDirection::HostToDevice) {
        // ParseSetupPacket already refused buffers shorter than 8, so this subspan is in range.
        const std::span<const std::uint8_t> after = written.subspan(SetupPacketSize);
        if (after.size() < packet->length) {
            return std::nullopt;
        }
        plan.outData = after.first(packet->length);
    } else {
        plan.inLength = packet->length;
    }
    return plan;
}

std::optional<std::uint16_t> UsbDeviceNumber(UsbBusAddress location) {
    if (location.bus == 0 || location.address == 0) {
        return std::nullopt;
    }
    // Bus 1, address 5 gives 261; both are at most 255, so the result fits 16 bits.
    return static_cast<std::uint16_t>(location.bus * 256 + location.address);
}

std::optional<UsbBusAddress> UsbLocationOfNumber(int number) {
    if (number <= 0 || number > 0xFFFF) {
        return std::nullopt;
    }
    // 261 splits back into bus 1 and address 5; 256 (address 0) and 5 (bus 0) are refused below.
    const UsbBusAddress location{static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number & 0xFF)};
    if (location.bus == 0 || location.address == 0) {
        return std::nullopt;
    }
    return location;
}

std::string UsbDeviceNode(UsbBusAddress location) {
    char node[32];
    // The longest text, bus and address 255, is 20 characters, within the 32-byte buffer.
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", static_cast<unsigned>(location.bus),
                  static_cast<unsigned>(location.address));
    return node;
}
