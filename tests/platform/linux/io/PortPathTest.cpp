/*
 * Checks how a device's physical place becomes a port key. HidPortPath has three rules. It returns
 * HID_PHYS as given when that text has no control or delete characters. Failing that, it builds
 * "usb-<bus>-<devpath>/input<interface>" from the sysfs text, reading the interface as hex. If
 * neither works, it returns an empty string, which means there is no key. UsbPortPath builds the
 * same "usb-<bus>-<ports>" stem from numbers, and the last tests check that distinct places never
 * share a key and that the HID fallback is exactly the USB device's key plus "/input<n>".
 */
#include "linux/io/PortPath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// One table row: a name that is used as the test name and in failure output, then the place as raw
// text in the order HID_PHYS, bus number, devpath and interface number, then the key expected
// back, where an empty string means the place is refused.
struct HidPlaceCase {
    const char* name;
    HidNodePlace place;
    std::string expected;
};
// Makes gtest print the case name when a case fails, instead of dumping the struct's bytes.
void PrintTo(const HidPlaceCase& c, std::ostream* os) { *os << c.name; }

class HidPlace : public ::testing::TestWithParam<HidPlaceCase> {};

// Example: {"", "2", "4", "0a"} has no HID_PHYS, so rule 2 applies; interface "0a" read as hex is
// 10, and the result is "usb-2-4/input10".
TEST_P(HidPlace, FollowsTheRules) { EXPECT_EQ(HidPortPath(GetParam().place), GetParam().expected); }

// The name generator turns each case's name into the test's suffix, so every name must be unique
// and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, HidPlace,
    ::testing::Values(
        // Rule 1: HID_PHYS as the kernel gives it, ahead of anything sysfs says.
        HidPlaceCase{"UsbHidPhys", {"usb-0000:00:14.0-2.3/input0", "", "", ""}, "usb-0000:00:14.0-2.3/input0"},
        HidPlaceCase{
            "PhysWinsOverUsbAttributes", {"usb-dummy_hcd.0-1/input0", "3", "1", "00"}, "usb-dummy_hcd.0-1/input0"},
        HidPlaceCase{"UhidPhys", {"uhid-typical", "", "", ""}, "uhid-typical"},
        // Rule 2: the USB device's bus and devpath, the interface in decimal.
        HidPlaceCase{"NoPhys", {"", "1", "2.3", "00"}, "usb-1-2.3/input0"},
        HidPlaceCase{"InterfaceIsHex", {"", "2", "4", "0a"}, "usb-2-4/input10"},
        HidPlaceCase{"UpperCaseHex", {"", "2", "4", "1F"}, "usb-2-4/input31"},
        HidPlaceCase{"LeadingZerosDropped", {"", "003", "01.02", "001"}, "usb-3-1.2/input1"},
        HidPlaceCase{"DeepestTier", {"", "255", "1.2.3.4.5.6.255", "ff"}, "usb-255-1.2.3.4.5.6.255/input255"},
        HidPlaceCase{"PhysWithLineEndFallsBack", {"usb-x-1/input0\n", "1", "2", "00"}, "usb-1-2/input0"},
        // Rule 3: nothing to go by.
        HidPlaceCase{"Nothing", {"", "", "", ""}, ""},
        HidPlaceCase{"PhysWithControlCharacterAndNoUsb", {"uhid-\x01", "", "", ""}, ""},
        HidPlaceCase{"PhysWithDeleteAndNoUsb", {"uhid-\x7f", "", "", ""}, ""},
        HidPlaceCase{"NoBus", {"", "", "2", "00"}, ""}, HidPlaceCase{"NoDevpath", {"", "1", "", "00"}, ""},
        HidPlaceCase{"NoInterface", {"", "1", "2", ""}, ""}, HidPlaceCase{"BusZero", {"", "0", "2", "00"}, ""},
        HidPlaceCase{"BusTooLarge", {"", "256", "2", "00"}, ""},
        HidPlaceCase{"BusNotANumber", {"", "1a", "2", "00"}, ""}, HidPlaceCase{"BusSigned", {"", "+1", "2", "00"}, ""},
        HidPlaceCase{"RootHubDevpath", {"", "1", "0", "00"}, ""}, HidPlaceCase{"PortZero", {"", "1", "2.0", "00"}, ""},
        HidPlaceCase{"PortTooLarge", {"", "1", "2.256", "00"}, ""},
        HidPlaceCase{"EmptyPortInside", {"", "1", "2..3", "00"}, ""},
        HidPlaceCase{"LeadingDot", {"", "1", ".2", "00"}, ""}, HidPlaceCase{"TrailingDot", {"", "1", "2.", "00"}, ""},
        HidPlaceCase{"DevpathWithSpace", {"", "1", "2 ", "00"}, ""},
        HidPlaceCase{"InterfaceTooLarge", {"", "1", "2", "100"}, ""},
        HidPlaceCase{"InterfaceWithPrefix", {"", "1", "2", "0x1"}, ""},
        HidPlaceCase{"InterfaceNotHex", {"", "1", "2", "zz"}, ""}),
    [](const ::testing::TestParamInfo<HidPlaceCase>& param) { return std::string(param.param.name); });

// The numeric form of the USB rule: the bus and the chain of hub ports are given as numbers, and
// an empty expected string means refusal.
struct UsbPlaceCase {
    std::uint8_t bus;
    std::vector<std::uint8_t> ports;
    std::string expected;
};

// The same limits as the HID fallback hold here: bus 0, an empty port list (a root hub) and any
// port 0 yield "", while bus 255 with seven ports is still accepted.
TEST(UsbPlace, BusThenPortsJoinedWithDots) {
    const UsbPlaceCase cases[] = {
        {1, {2}, "usb-1-2"},   {1, {2, 3}, "usb-1-2.3"},
        {12, {3}, "usb-12-3"}, {255, {1, 2, 3, 4, 5, 6, 255}, "usb-255-1.2.3.4.5.6.255"},
        {0, {2}, ""},     // no bus 0
        {1, {}, ""},      // a root hub
        {1, {2, 0}, ""},  // ports count from 1
        {1, {0}, ""},
    };
    for (const UsbPlaceCase& c : cases) {
        // The array has no names, so the expected string is streamed to show which row failed.
        EXPECT_EQ(UsbPortPath(c.bus, c.ports), c.expected) << c.expected;
    }
}

// Keys of different places must differ, however the numbers split: bus 1
// port 23 is not bus 12 port 3, port 1.2 is not port 12, interface 1 is not
// interface 10.
TEST(PortPlaces, DifferentPlacesNeverShareAValue) {
    // Each pair here would collide if digits were joined without separators: "1.12" against
    // "11.2", bus 11 port 2 against bus 1 port 12, and interface "01" against "10".
    const HidNodePlace hidPlaces[] = {
        {"", "1", "23", "00"}, {"", "12", "3", "00"},   {"", "1", "2.3", "00"},  {"", "1", "1.2", "00"},
        {"", "1", "12", "00"}, {"", "1", "2", "01"},    {"", "1", "2", "10"},    {"", "1", "2", "00"},
        {"", "11", "2", "00"}, {"", "1", "1.12", "00"}, {"", "1", "11.2", "00"},
    };
    // Both loops share one set, so a USB device key that equals any HID key also fails the test.
    std::set<std::string> seen;
    for (const HidNodePlace& place : hidPlaces) {
        const std::string path = HidPortPath(place);
        // Every place here is valid, so an empty key means refusal and not a collision; the test
        // stops there so the message names the refused place.
        ASSERT_FALSE(path.empty()) << place.usbBusNumber << ' ' << place.usbDevpath << ' ' << place.interfaceNumber;
        // insert(...).second is false when the key is already in the set.
        EXPECT_TRUE(seen.insert(path).second) << path;
    }
    const std::vector<std::vector<std::uint8_t>> usbPorts = {{2, 3}, {23}, {1, 2}, {12}, {1, 12}, {11, 2}};
    // Example: bus 1 with ports {2, 3} gives "usb-1-2.3", and bus 12 with {3} gives "usb-12-3";
    // both must be new to the set.
    for (const std::uint8_t bus : {std::uint8_t{1}, std::uint8_t{12}}) {
        for (const std::vector<std::uint8_t>& ports : usbPorts) {
            EXPECT_TRUE(seen.insert(UsbPortPath(bus, ports)).second) << UsbPortPath(bus, ports);
        }
    }
}

// Without HID_PHYS, a HID interface is named after its USB device exactly as
// the driver route names that device.
TEST(PortPlaces, HidFallbackExtendsTheUsbDevicesPath) {
    const std::uint8_t ports[] = {2, 3};
    // Ports {2, 3} on bus 1 give "usb-1-2.3", and interface "02" adds "/input2", so both sides are
    // "usb-1-2.3/input2".
    EXPECT_EQ(HidPortPath({"", "1", "2.3", "02"}), UsbPortPath(1, ports) + "/input2");
}

}  // namespace
