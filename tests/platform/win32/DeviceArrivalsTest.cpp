// Arrivals of our controllers: which interface names are ours, the name read
// out of the system's broadcast in either of its forms, and the registration.
#include "win32/DeviceArrivals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(DeviceArrivalNames, OnlyAWholeVendorPartOfOurVendorIsOurs) {
    struct Case {
        const char* name;
        std::uint16_t vendor;
        bool ours;
    };
    const Case cases[] = {
        {R"(\\?\HID#VID_2E5A&PID_053F#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})", 0x2E5A, true},
        {R"(\\?\hid#vid_2e5a&pid_053f#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})", 0x2E5A, true},
        {R"(\\?\HID#Vid_2e5A&PID_053F&MI_00#8&2&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})", 0x2E5A, true},
        {R"(USB\VID_2E5A&PID_0502\0123)", 0x2E5A, true},
        {"VID_2E5A", 0x2E5A, true},
        {R"(\\?\HID#VID_04B4&PID_0001#1#{guid})", 0x04B4, true},
        {R"(\\?\HID#VID_045E&PID_0040#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})", 0x2E5A, false},
        {R"(\\?\HID#VID_2E5A0&PID_053F#1#{guid})", 0x2E5A, false},
        {R"(\\?\HID#VID_2E5&PID_053F#1#{guid})", 0x2E5A, false},
        {R"(\\?\HID#XVID_2E5A&PID_053F#1#{guid})", 0x2E5A, false},
        {R"(\\?\HID#VID_045E&PID_2E5A#1#{guid})", 0x2E5A, false},
        {R"(\\?\HID#{00001124-0000-1000-8000-00805f9b34fb}_VID&00022E5A_PID&053F#1#{guid})", 0x2E5A, false},
        {"", 0x2E5A, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NamesVendorDevice(c.name, c.vendor), c.ours);
    }
}

// A broadcast record as the system lays it out: the fixed part, then the
// name's code units, `size` bytes in all (0: up to and with the terminator).
std::vector<std::uint8_t> Record(const std::string& name, bool wide, std::size_t size = 0) {
    const std::size_t offset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
    const std::size_t unit = wide ? 2 : 1;
    std::vector<std::uint8_t> bytes(offset + (name.size() + 1) * unit, 0);
    for (std::size_t i = 0; i < name.size(); ++i) bytes[offset + i * unit] = static_cast<std::uint8_t>(name[i]);
    if (size != 0) bytes.resize(size);
    DEV_BROADCAST_DEVICEINTERFACE_A fixed{};
    fixed.dbcc_size = static_cast<DWORD>(bytes.size());
    fixed.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    std::memcpy(bytes.data(), &fixed, std::min(offset, bytes.size()));
    return bytes;
}

TEST(DeviceArrivalBroadcasts, TheNameIsReadInEitherFormAndNoFurtherThanTheRecord) {
    const std::string name = R"(\\?\HID#VID_2E5A&PID_053F#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";
    const std::size_t offset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
    EXPECT_EQ(BroadcastInterfaceName(Record(name, false)), name);
    EXPECT_EQ(BroadcastInterfaceName(Record(name, true)), name);
    // Cut short, with no terminator: what the record holds.
    EXPECT_EQ(BroadcastInterfaceName(Record(name, false, offset + 12)), name.substr(0, 12));
    EXPECT_EQ(BroadcastInterfaceName(Record(name, true, offset + 12)), name.substr(0, 6));
    EXPECT_EQ(BroadcastInterfaceName(Record(name, true, offset + 13)), name.substr(0, 6)) << "half a code unit";
    EXPECT_EQ(BroadcastInterfaceName(Record(name, false, offset)), "");
    EXPECT_EQ(BroadcastInterfaceName(Record(name, false, 12)), "");
    // Anything outside printable ASCII is no character of a name of ours.
    std::vector<std::uint8_t> wideOdd = Record("HID#VID_2E5A", true);
    wideOdd[offset + 3] = 0x20;  // U+2049 in place of the I
    EXPECT_EQ(BroadcastInterfaceName(wideOdd), "H?D#VID_2E5A");
    std::vector<std::uint8_t> ansiOdd = Record("HID#VID_2E5A", false);
    ansiOdd[offset + 1] = 0xC9;
    ansiOdd[offset + 2] = 0x7F;
    EXPECT_EQ(BroadcastInterfaceName(ansiOdd), "H??#VID_2E5A");

    // WM_DEVICECHANGE's arrival of one of ours, in either form; nothing else.
    const auto arrival = [](WPARAM event, const std::vector<std::uint8_t>& record) {
        return IsVendorArrival(event, reinterpret_cast<LPARAM>(record.data()), 0x2E5A);
    };
    EXPECT_TRUE(arrival(DBT_DEVICEARRIVAL, Record(name, false)));
    EXPECT_TRUE(arrival(DBT_DEVICEARRIVAL, Record(name, true)));
    EXPECT_FALSE(arrival(DBT_DEVICEREMOVECOMPLETE, Record(name, true)));
    EXPECT_FALSE(arrival(DBT_DEVICEARRIVAL, Record(R"(\\?\HID#VID_045E&PID_0040#1#{guid})", true)));
    std::vector<std::uint8_t> port = Record(name, false);
    reinterpret_cast<DEV_BROADCAST_HDR*>(port.data())->dbch_devicetype = DBT_DEVTYP_PORT;
    EXPECT_FALSE(arrival(DBT_DEVICEARRIVAL, port));
    EXPECT_FALSE(IsVendorArrival(DBT_DEVICEARRIVAL, 0, 0x2E5A));
}

TEST(DeviceArrivalRegistration, AWindowIsRegisteredUntilItEnds) {
    const HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    DeviceArrivalNotifications notifications;
    EXPECT_FALSE(notifications.Active());
    ASSERT_TRUE(notifications.Begin(window)) << GetLastError();
    EXPECT_TRUE(notifications.Active());
    // The registration goes with a move, and is ended once.
    DeviceArrivalNotifications moved(std::move(notifications));
    EXPECT_TRUE(moved.Active());
    EXPECT_FALSE(notifications.Active());
    moved.End();
    EXPECT_FALSE(moved.Active());
    moved.End();
    DestroyWindow(window);
}

}  // namespace
