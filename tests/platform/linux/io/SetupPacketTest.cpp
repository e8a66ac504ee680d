/*
 * Checks how the bytes written for a USB control transfer become a transfer plan.
 * PlanControlTransfer reads the 8-byte setup packet at the front of the buffer and decodes
 * bmRequestType into direction, kind and recipient. For a request to an interface, it claims the
 * interface named by the low byte of wIndex. A host-to-device request takes exactly wLength bytes
 * after the packet as its data stage, pointing into the caller's buffer, and is refused when fewer
 * bytes follow; a device-to-host request takes its wLength as inLength instead. The remaining
 * tests cover little-endian field parsing, device numbers of the form bus × 256 + address and
 * their inverse, and /dev/bus/usb node paths.
 */
#include "linux/io/SetupPacket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends dataBytes filler bytes counting up from 0xA0 after the packet; the count would wrap past
// 0xFF after 96 bytes, but no case here reaches that.
Bytes WithData(Bytes packet, std::size_t dataBytes) {
    for (std::size_t i = 0; i < dataBytes; ++i) {
        packet.push_back(static_cast<std::uint8_t>(0xA0 + i));
    }
    return packet;
}

// One expected plan: claim is the interface to claim or nullopt, and inLength is the number of
// bytes asked of the device.
struct PlanCase {
    std::string name;
    Bytes written;
    TransferDirection direction;
    RequestKind kind;
    RequestRecipient recipient;
    std::uint16_t value;
    std::optional<std::uint8_t> claim;
    std::size_t outBytes;  // host to device: data-stage bytes sent
    std::uint16_t inLength;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class ControlTransferPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ControlTransferPlan, FollowsTheSetupPacket) {
    const PlanCase& c = GetParam();
    // The plan's outData points into c.written, which GetParam keeps alive for the whole test
    // body.
    const std::optional<TransferPlan> plan = PlanControlTransfer(c.written);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->direction, c.direction);
    EXPECT_EQ(plan->kind, c.kind);
    EXPECT_EQ(plan->recipient, c.recipient);
    // The raw bmRequestType and bRequest bytes must pass through unchanged, alongside the decoded
    // enums.
    EXPECT_EQ(plan->packet.requestType, c.written[0]);
    EXPECT_EQ(plan->packet.request, c.written[1]);
    // wValue is little-endian bytes 2 and 3: GetIdentityReport's 0x04, 0x03 gives 0x0304.
    EXPECT_EQ(plan->packet.value, c.value);
    EXPECT_EQ(plan->claimInterface, c.claim);
    // Example: GetDeviceDescriptor's wLength bytes 0x12, 0x00 give 18.
    EXPECT_EQ(plan->inLength, c.inLength);
    // This is an ASSERT because the pointer check below only makes sense once the size matches.
    ASSERT_EQ(plan->outData.size(), c.outBytes);
    // The data stage is the bytes right after the packet, in place.
    if (c.outBytes > 0) {
        // Pointer equality shows that the data stage is a view into the written buffer, starting
        // at offset SetupPacketSize, and not a copy.
        EXPECT_EQ(plan->outData.data(), c.written.data() + SetupPacketSize);
    }
}

// The bmRequestType values follow the USB layout of bit 7 for direction, bits 5–6 for type and
// bits 0–4 for recipient: 0x80 is an in standard request to a device, 0xA1 an in class request to
// an interface, 0x21 an out class request to an interface, 0x40 an out vendor request to a device,
// 0xC0 an in vendor request to a device, and 0x82 an in standard request to an endpoint.
INSTANTIATE_TEST_SUITE_P(
    ControllerRequests, ControlTransferPlan,
    ::testing::Values(
        // Device descriptor.
        PlanCase{"GetDeviceDescriptor",
                 {0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x12, 0x00},
                 TransferDirection::DeviceToHost,
                 RequestKind::Standard,
                 RequestRecipient::Device,
                 0x0100,
                 std::nullopt,
                 0,
                 18},
        // Identity report read as a class request to interface 0.
        PlanCase{"GetIdentityReport",
                 {0xA1, 0x01, 0x04, 0x03, 0x00, 0x00, 0x18, 0x00},
                 TransferDirection::DeviceToHost,
                 RequestKind::Class,
                 RequestRecipient::Interface,
                 0x0304,
                 std::uint8_t{0},
                 0,
                 24},
        // Command report sent with its 8 bytes.
        PlanCase{"SetCommandReport", WithData({0x21, 0x09, 0x03, 0x03, 0x00, 0x00, 0x08, 0x00}, 8),
                 TransferDirection::HostToDevice, RequestKind::Class, RequestRecipient::Interface, 0x0303,
                 std::uint8_t{0}, 8, 0},
        PlanCase{"SetDataReport", WithData({0x21, 0x09, 0x05, 0x03, 0x00, 0x00, 0x48, 0x00}, 72),
                 TransferDirection::HostToDevice, RequestKind::Class, RequestRecipient::Interface, 0x0305,
                 std::uint8_t{0}, 72, 0},
        // Vendor mode switch: no data stage.
        PlanCase{"VendorSetMode",
                 {0x40, 0x07, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00},
                 TransferDirection::HostToDevice,
                 RequestKind::Vendor,
                 RequestRecipient::Device,
                 0x0000,
                 std::nullopt,
                 0,
                 0},
        // Vendor status: 28 in wValue, wLength 0; the transfer asks no bytes.
        PlanCase{"VendorStatusAsksNoBytes",
                 {0xC0, 0x06, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00},
                 TransferDirection::DeviceToHost,
                 RequestKind::Vendor,
                 RequestRecipient::Device,
                 0x001C,
                 std::nullopt,
                 0,
                 0},
        // Vendor page write: wLength 10 while 64 bytes follow; only 10 go out.
        PlanCase{"VendorPageSendsWLengthBytes", WithData({0x40, 0x03, 0x20, 0x00, 0x00, 0x00, 0x0A, 0x00}, 64),
                 TransferDirection::HostToDevice, RequestKind::Vendor, RequestRecipient::Device, 0x0020, std::nullopt,
                 10, 0},
        // Bytes after a device-to-host packet are not a data stage.
        PlanCase{"InRequestIgnoresTrailingBytes", WithData({0xC0, 0x02, 0x00, 0x00, 0x00, 0x05, 0x04, 0x00}, 5),
                 TransferDirection::DeviceToHost, RequestKind::Vendor, RequestRecipient::Device, 0x0000, std::nullopt,
                 0, 4},
        // The interface is the low byte of wIndex.
        PlanCase{"InterfaceFromLowByteOfIndex",
                 {0xA1, 0x01, 0x06, 0x03, 0x02, 0x01, 0x08, 0x00},
                 TransferDirection::DeviceToHost,
                 RequestKind::Class,
                 RequestRecipient::Interface,
                 0x0306,
                 std::uint8_t{2},
                 0,
                 8},
        // Endpoint requests claim nothing.
        PlanCase{"EndpointClaimsNothing",
                 {0x82, 0x00, 0x00, 0x00, 0x81, 0x00, 0x02, 0x00},
                 TransferDirection::DeviceToHost,
                 RequestKind::Standard,
                 RequestRecipient::Endpoint,
                 0x0000,
                 std::nullopt,
                 0,
                 2}),
    [](const ::testing::TestParamInfo<PlanCase>& param) { return param.param.name; });

// Each buffer is refused: it is empty, shorter than a packet, or an out request whose data stage
// is shorter than wLength, such as wLength 26 with nothing after the packet.
TEST(ControlTransferPlanRefusal, RefusesWhatCannotBeCarried) {
    const Bytes cases[] = {
        {},                                                             // nothing written
        {0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x12},                     // 7 bytes: no whole packet
        WithData({0x21, 0x09, 0x03, 0x03, 0x00, 0x00, 0x08, 0x00}, 7),  // data stage one byte short
        {0x40, 0x03, 0x00, 0x00, 0x00, 0x01, 0x1A, 0x00},               // wLength 26, no data at all
    };
    for (const Bytes& written : cases) {
        // The cases have no names, so the buffer size identifies which one failed.
        EXPECT_FALSE(PlanControlTransfer(written).has_value()) << "size " << written.size();
    }
}

TEST(SetupPacketFields, LittleEndianWords) {
    const Bytes bytes = {0xC0, 0x02, 0x34, 0x12, 0x00, 0x05, 0x04, 0x01, 0xEE};
    // The trailing 0xEE shows that a buffer longer than a packet is still parsed, and its extra
    // byte is ignored.
    const std::optional<SetupPacket> packet = ParseSetupPacket(bytes);
    ASSERT_TRUE(packet.has_value());
    // The words are low byte first: 0x34, 0x12 gives 0x1234, 0x00, 0x05 gives 0x0500, and 0x04,
    // 0x01 gives 0x0104.
    EXPECT_EQ(packet->value, 0x1234);
    EXPECT_EQ(packet->index, 0x0500);
    EXPECT_EQ(packet->length, 0x0104);
}

// An expected number of nullopt means the location has no number.
struct NumberCase {
    UsbBusAddress location;
    std::optional<std::uint16_t> number;
};

// Example: bus 1, address 5 gives 1 × 256 + 5 = 261, and bus 255, address 127 gives 65280 + 127 =
// 65407; bus 0 or address 0 gives nullopt.
TEST(UsbDeviceNumbering, BusTimes256PlusAddress) {
    const NumberCase cases[] = {
        {{1, 5}, 261},       {{1, 1}, 257},          {{2, 1}, 513},
        {{255, 127}, 65407}, {{0, 5}, std::nullopt}, {{1, 0}, std::nullopt},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(UsbDeviceNumber(c.location), c.number)
            << "bus " << int{c.location.bus} << " address " << int{c.location.address};
    }
}

// Covers every bus from 1 to 255 and every address from 1 to 127, 32385 pairs in all; ASSERT stops
// at the first failure so one bug does not flood the output, and no number may be 0.
TEST(UsbDeviceNumbering, NumbersMapBackToTheirDevice) {
    for (int bus = 1; bus <= 255; ++bus) {
        for (int address = 1; address <= 127; ++address) {
            const UsbBusAddress location{static_cast<std::uint8_t>(bus), static_cast<std::uint8_t>(address)};
            const std::optional<std::uint16_t> number = UsbDeviceNumber(location);
            ASSERT_TRUE(number.has_value());
            ASSERT_NE(*number, 0);
            ASSERT_EQ(UsbLocationOfNumber(*number), location);
        }
    }
}

// UsbLocationOfNumber takes an int here, so it must reject values out of range: 5 and 255 fall on
// bus 0, while 256 and 512 are bus 1 and bus 2 with address 0.
TEST(UsbDeviceNumbering, NumbersThatNameNoDevice) {
    // 0, negatives, above 16 bits, bus 0 (numbers below 256), address 0.
    for (const int number : {0, -1, -261, 0x10000, 5, 255, 256, 512}) {
        EXPECT_FALSE(UsbLocationOfNumber(number).has_value()) << number;
    }
}

// The bus and address are written in decimal and padded to three digits under /dev/bus/usb.
TEST(UsbDeviceNumbering, DeviceNodePath) {
    EXPECT_EQ(UsbDeviceNode({1, 5}), "/dev/bus/usb/001/005");
    EXPECT_EQ(UsbDeviceNode({12, 127}), "/dev/bus/usb/012/127");
    EXPECT_EQ(UsbDeviceNode({255, 100}), "/dev/bus/usb/255/100");
}

}  // namespace
