// Which of udev's announcements are controllers of ours arriving.

#include "linux/io/UdevArrivals.h"

#include <gtest/gtest.h>

namespace {

// The vendor ID under test, which HID_ID carries as "00001A2B" and idVendor as "1a2b" or "1A2B".
constexpr std::uint16_t Ours = 0x1A2B;

// Each announcement is given as action, subsystem, HID_ID, idVendor. Only "add" counts. For
// hidraw, the vendor is read from HID_ID, whatever its bus field: 0003 and 0005 both pass. For
// usb, idVendor must be exactly four hex digits in either case. Any other subsystem, or a missing
// or malformed field, is not an arrival.
TEST(UdevArrivals, OnlyAddsOfTheVendorsDevicesAreArrivals) {
    struct Case {
        const char* name;
        DeviceAnnouncement announcement;
        bool arrival;
    };
    const Case cases[] = {
        {"hidraw node of ours", {"add", "hidraw", "0003:00001A2B:0000053F", ""}, true},
        {"hidraw node over Bluetooth", {"add", "hidraw", "0005:00001A2B:0000053F", ""}, true},
        {"hidraw node of another vendor", {"add", "hidraw", "0003:0000046D:0000C077", ""}, false},
        {"hidraw node removed", {"remove", "hidraw", "0003:00001A2B:0000053F", ""}, false},
        {"hidraw node with no HID device", {"add", "hidraw", "", ""}, false},
        {"hidraw node with a broken HID_ID", {"add", "hidraw", "0003:1A2B", ""}, false},
        {"USB device of ours", {"add", "usb", "", "1a2b"}, true},
        {"USB device of ours, upper case", {"add", "usb", "", "1A2B"}, true},
        {"USB device of another vendor", {"add", "usb", "", "1d6b"}, false},
        {"USB device bound to its driver", {"bind", "usb", "", "1a2b"}, false},
        {"USB device with no idVendor", {"add", "usb", "", ""}, false},
        {"USB device with a broken idVendor", {"add", "usb", "", "1a2b3"}, false},
        {"another subsystem", {"add", "input", "0003:00001A2B:0000053F", "1a2b"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsArrivalOf(c.announcement, Ours), c.arrival) << c.name;
}

}  // namespace
