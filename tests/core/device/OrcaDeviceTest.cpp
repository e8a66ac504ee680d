/*
 * Drives ZQ_Orca_Device's controller search against a scripted fake driver. Constructing the
 * device opens the control device (number 0), sends one list request, then opens each listed
 * number to ask its class and identity; FakeScript hands out the queued replies in order and
 * records every call. The tests check which controllers were kept, in what order and with what
 * fields, and that every handle was closed. TearDown makes sure each queued reply was consumed and
 * no script problem was logged.
 */
#include "device/ZQ_Orca_Device.h"

#include "controller/ZQ_Orca_HID_Controller.h"
#include "controller/ZQ_Vendor_Controller.h"
#include "base/ControllerVendorId.h"
#include "support/FakeDeviceOwner.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fake::Bytes;
using fake::Op;

constexpr std::uint16_t kProduct = 0x0502;
// XOR with a nonzero constant always yields a vendor id different from ControllerVendorId.
constexpr std::uint16_t kOtherVendor = ControllerVendorId ^ 0x1111;

// The driver's list: 4 bytes of its own, then 16-bit little-endian numbers.
Bytes DeviceList(std::initializer_list<std::uint16_t> numbers) {
    // Only the bytes after these four are read as numbers: a header-only reply lists nothing.
    Bytes out = {0xDE, 0xAD, 0xBE, 0xEF};
    for (std::uint16_t n : numbers) {
        // Low byte first, so number 0x0105 becomes 05 01.
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
    }
    return out;
}

Bytes DeviceDescriptor(std::uint16_t vendorId, std::uint16_t productId) {
    // An 18-byte reply carrying the vendor id in bytes 8 and 9 and the product id in bytes 10 and
    // 11, low byte first.
    return fake::BytesAt(18, {{8, static_cast<std::uint8_t>(vendorId)},
                              {9, static_cast<std::uint8_t>(vendorId >> 8)},
                              {10, static_cast<std::uint8_t>(productId)},
                              {11, static_cast<std::uint8_t>(productId >> 8)}});
}

// What a controller behind a number answers during the search.
void HidInterface(fake::FakeScript& s, std::uint16_t vendorId, std::uint16_t productId) {
    // Two query-and-answer rounds: the class byte at offset 14 decides the controller type, then
    // the identity decides whether it is kept.
    s.Written();
    s.Reply(fake::BytesAt(18, {{14, 3}}));  // class query: HID
    s.Written();
    s.Reply(DeviceDescriptor(vendorId, productId));
}
void VendorInterface(fake::FakeScript& s, std::uint16_t vendorId, std::uint16_t productId) {
    s.Written();
    s.Reply(fake::BytesAt(18, {{14, 0xFF}}));  // class query: vendor-defined class
    s.Written();
    s.Reply(DeviceDescriptor(vendorId, productId));
}

class OrcaDevice : public testing::Test {
protected:
    fake::FakeDeviceOwner owner;
    fake::FakeScript& script = *owner.script;

    void TearDown() override {
        // The message after << is evaluated only when the expectation fails, so front() is reached
        // only when problems is not empty.
        EXPECT_TRUE(script.problems.empty()) << script.problems.front();
        // Every queued reply must have been consumed; a leftover one means the search stopped
        // early or took a different path.
        EXPECT_EQ(script.Remaining(), 0u);
    }
};

TEST_F(OrcaDevice, ListsHidAndVendorControllersInListOrder) {
    // Numbers 3, 0 and 5: the 0 is listed but never probed, so only two interfaces are scripted.
    script.ControlReply(DeviceList({3, 0, 5}));
    HidInterface(script, ControllerVendorId, kProduct);
    VendorInterface(script, ControllerVendorId, kProduct);

    ZQ_Orca_Device device(owner, kProduct);

    ASSERT_EQ(device.controllerCount, 2u);
    EXPECT_NE(dynamic_cast<ZQ_Orca_HID_Controller*>(device.Controller(0)), nullptr);
    EXPECT_NE(dynamic_cast<ZQ_Vendor_Controller*>(device.Controller(1)), nullptr);
    EXPECT_EQ(device.Controller(0)->deviceNumber, 3);
    EXPECT_EQ(device.Controller(1)->deviceNumber, 5);
    for (std::uint32_t i = 0; i < 2; ++i) {
        // Every kept controller shares the device's own channel and is left with no open handle
        // after the search.
        EXPECT_EQ(device.Controller(i)->viaDriver, 1);
        EXPECT_EQ(device.Controller(i)->io, device.io.get());
        EXPECT_EQ(device.Controller(i)->handle, ZQ_InvalidHandle);
        EXPECT_EQ(device.Controller(i)->productId, kProduct);
    }
    // The search leaves no controller current.
    EXPECT_EQ(device.current, -1);
    EXPECT_EQ(device.TakeResult(), ResultCode::Success);
    EXPECT_TRUE(script.OpenHandles().empty());

    // Number 0 is never opened; the control device is opened read-only and closed last.
    std::vector<std::pair<int, std::uint32_t>> opens;
    for (const auto& call : script.CallsOf(Op::OpenDriver)) opens.emplace_back(call.number, call.flags);
    const std::vector<std::pair<int, std::uint32_t>> expected = {
        {0, 0x31}, {3, 0x33}, {3, 0x33}, {5, 0x33}, {5, 0x33}, {5, 0x33}};  // probe, class query, (identity)
    EXPECT_EQ(opens, expected);
    const auto control = script.CallsOf(Op::Control);
    ASSERT_EQ(control.size(), 1u);
    // One list request with a 136-byte output buffer and no input bytes.
    EXPECT_EQ(control[0].number, ListDevices);
    EXPECT_EQ(control[0].size, 136u);
    EXPECT_TRUE(control[0].bytes.empty());
    // The control device's handle, opened first, is the last one closed.
    EXPECT_EQ(script.CallsOf(Op::Close).back().handle, script.CallsOf(Op::OpenDriver).front().handle);
}

struct ReplyCase {
    const char* name;
    Bytes reply;
    std::optional<std::uint32_t> count;
    // Controllers expected in the list, each scripted as a HID interface.
    std::uint32_t listed;
};

// Only the bytes the driver says it returned count, and never more than the buffer.
TEST_F(OrcaDevice, ReplyLengthBoundsTheList) {
    // Worked bounds: 5 bytes leave the header plus one byte, too few for a 16-bit number, so
    // nothing is listed; 6 bytes of a two-number list give only number 7; a claimed 100000 bytes
    // over a 6-byte reply still yields only number 7.
    const ReplyCase cases[] = {
        {"empty", {}, std::nullopt, 0},
        {"header only", DeviceList({}), std::nullopt, 0},
        {"five bytes", DeviceList({7}), 5, 0},
        {"six bytes", DeviceList({7, 8}), 6, 1},
        {"count past the buffer", DeviceList({7}), 100000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh owner and script per row, so one row's leftover replies cannot leak into the
        // next.
        fake::FakeDeviceOwner local;
        local.script->ControlReply(c.reply, c.count);
        for (std::uint32_t i = 0; i < c.listed; ++i) HidInterface(*local.script, ControllerVendorId, kProduct);
        // 0xFFFF asks for any product, so only the vendor id filters.
        ZQ_Orca_Device device(local, 0xFFFF);
        EXPECT_EQ(device.controllerCount, c.listed);
        // An empty list reports ControllerNotFound; one controller or more reports Success.
        EXPECT_EQ(device.TakeResult(), c.listed == 0 ? ResultCode::ControllerNotFound : ResultCode::Success);
        EXPECT_EQ(local.script->Remaining(), 0u);
        EXPECT_TRUE(local.script->problems.empty());
    }
}

// A full 136-byte reply names 66 devices; the words after it are never read.
TEST_F(OrcaDevice, AtMost66NumbersAreRead) {
    // 4 header bytes plus 66 numbers make 136 bytes, the size of the list request's buffer.
    Bytes reply = DeviceList({});
    for (std::uint16_t n = 1; n <= 66; ++n) {
        reply.push_back(static_cast<std::uint8_t>(n));
        reply.push_back(0);
        // Every probe fails to open, so no class or identity replies need scripting.
        script.failingDriverNumbers.insert(n);
    }
    // The driver claims 400 bytes; the search still stops after the 66th number.
    script.ControlReply(reply, 400);
    ZQ_Orca_Device device(owner, 0xFFFF);
    EXPECT_EQ(script.CallsOf(Op::OpenDriver).size(), 67u);  // control device and 66 probes
    EXPECT_EQ(device.controllerCount, 0u);
}

TEST_F(OrcaDevice, NoDriverMeansNothingFound) {
    // With number 0 failing, the control device never opens and no list request is sent.
    script.failingDriverNumbers.insert(0);
    ZQ_Orca_Device device(owner, kProduct);
    EXPECT_EQ(device.controllerCount, 0u);
    EXPECT_TRUE(script.CallsOf(Op::Control).empty());
    EXPECT_EQ(device.TakeResult(), ResultCode::ControllerNotFound);
}

TEST_F(OrcaDevice, FailedListRequestClosesTheControlDevice) {
    // The third argument makes the list request itself fail, so its reply is never used.
    script.ControlReply(DeviceList({3}), std::nullopt, false);
    ZQ_Orca_Device device(owner, kProduct);
    EXPECT_EQ(device.controllerCount, 0u);
    EXPECT_EQ(script.CallsOf(Op::OpenDriver).size(), 1u);
    EXPECT_TRUE(script.OpenHandles().empty());
    EXPECT_EQ(device.TakeResult(), ResultCode::ControllerNotFound);
}

TEST_F(OrcaDevice, NumberThatDoesNotOpenIsSkipped) {
    script.ControlReply(DeviceList({4, 6}));
    // Number 4 fails to open and is passed over; only 6 gets the scripted HID answers.
    script.failingDriverNumbers.insert(4);
    HidInterface(script, ControllerVendorId, kProduct);
    ZQ_Orca_Device device(owner, kProduct);
    ASSERT_EQ(device.controllerCount, 1u);
    EXPECT_EQ(device.Controller(0)->deviceNumber, 6);
}

struct FilterCase {
    const char* name;
    // Product to search for; 0xFFFF accepts any product id from the maker.
    std::int32_t wanted;
    std::uint16_t vendorId;
    std::uint16_t productId;
    // False makes the identity read fail.
    bool identified;
    // Whether the single scripted number 9 should end up listed.
    bool listed;
};

TEST_F(OrcaDevice, KeepsOnlyTheMakersControllersOfTheWantedProduct) {
    const FilterCase cases[] = {
        {"wanted product", kProduct, ControllerVendorId, kProduct, true, true},
        {"other product", kProduct, ControllerVendorId, 0x0503, true, false},
        {"other vendor", kProduct, kOtherVendor, kProduct, true, false},
        {"any product", 0xFFFF, ControllerVendorId, 0x1234, true, true},
        {"any product, other vendor", 0xFFFF, kOtherVendor, 0x1234, true, false},
        {"identity unreadable", 0xFFFF, ControllerVendorId, kProduct, false, false},
    };
    for (const auto& c : cases) {
        // Each row runs once with a HID class answer and once with a vendor-defined one, since the
        // two classes make different controller types.
        for (const bool hidClass : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (hidClass ? ", HID class" : ", vendor class"));
            fake::FakeDeviceOwner local;
            auto& s = *local.script;
            s.ControlReply(DeviceList({9}));
            s.Written();
            s.Reply(fake::BytesAt(18, {{14, static_cast<std::uint8_t>(hidClass ? 3 : 0xFF)}}));
            s.Written();
            if (c.identified) {
                s.Reply(DeviceDescriptor(c.vendorId, c.productId));
            } else {
                // A failing identity read drops the controller, and its handle must still be
                // closed.
                s.FailRead();
            }
            ZQ_Orca_Device device(local, c.wanted);
            EXPECT_EQ(device.controllerCount, c.listed ? 1u : 0u);
            EXPECT_EQ(device.TakeResult(), c.listed ? ResultCode::Success : ResultCode::ControllerNotFound);
            EXPECT_TRUE(s.OpenHandles().empty());
            EXPECT_TRUE(s.problems.empty());
            EXPECT_EQ(s.Remaining(), 0u);
        }
    }
}

TEST_F(OrcaDevice, ThirtySevenMatchingControllersListThirtySix) {
    Bytes reply = DeviceList({});
    for (std::uint16_t n = 1; n <= 37; ++n) {
        reply.push_back(static_cast<std::uint8_t>(n));
        reply.push_back(0);
    }
    script.ControlReply(reply);
    // TearDown's Remaining check shows all 37 are still probed and identified.
    for (int n = 1; n <= 37; ++n) HidInterface(script, ControllerVendorId, kProduct);

    ZQ_Orca_Device device(owner, kProduct);
    // The list stops at MaxControllers, which the test expects to be 36, so number 37 is dropped.
    EXPECT_EQ(device.controllerCount, MaxControllers);
    // Index 35 is the 36th entry and holds number 36, so list order follows the driver's order up
    // to the cap.
    EXPECT_EQ(device.Controller(35)->deviceNumber, 36);
    EXPECT_TRUE(script.OpenHandles().empty());
}

TEST_F(OrcaDevice, CloneIsAnEmptyDeviceOfTheSameKindAndOwner) {
    script.ControlReply(DeviceList({3}));
    HidInterface(script, ControllerVendorId, kProduct);
    ZQ_Orca_Device device(owner, kProduct);
    ASSERT_EQ(device.controllerCount, 1u);

    // Even from a device that still holds controllers, the copy owns nothing of them.
    const auto copy = device.Clone();
    ASSERT_NE(dynamic_cast<ZQ_Orca_Device*>(copy.get()), nullptr);
    EXPECT_EQ(copy->owner, device.owner);
    EXPECT_EQ(copy->controllerCount, 0u);
    EXPECT_EQ(copy->io, nullptr);
    EXPECT_EQ(copy->current, -1);
    // Controller on an empty list returns null.
    EXPECT_EQ(copy->Controller(0), nullptr);

    // CloseCurrent then Clear empties the device before it is cloned again.
    device.CloseCurrent();
    device.Clear();
    const auto callsBefore = script.calls.size();
    const auto empty = device.Clone();
    ASSERT_NE(dynamic_cast<ZQ_Orca_Device*>(empty.get()), nullptr);
    EXPECT_EQ(empty->owner, &static_cast<ZQ_DeviceOwner&>(owner));
    EXPECT_EQ(empty->controllerCount, 0u);
    EXPECT_EQ(script.calls.size(), callsBefore);  // cloning searches nothing
}

TEST_F(OrcaDevice, ClearThenDiscoverFindsAgainOnANewChannel) {
    script.ControlReply(DeviceList({3}));
    HidInterface(script, ControllerVendorId, kProduct);
    ZQ_Orca_Device device(owner, kProduct);
    // A selected controller before clearing checks that Clear still leaves no handle open.
    ASSERT_TRUE(device.SelectController(0));

    device.CloseCurrent();
    device.Clear();
    script.ControlReply(DeviceList({8, 9}));
    HidInterface(script, ControllerVendorId, 0x0502);
    HidInterface(script, ControllerVendorId, 0x0502);
    // Discover with AnyPath returns how many controllers it listed; here numbers 8 and 9 both
    // match.
    EXPECT_EQ(device.Discover(0x0502, AnyPath), 2u);
    EXPECT_EQ(device.Controller(0)->deviceNumber, 8);
    // Channel id 2 shows Discover made a new channel; the single DestroyChannel call shows the
    // first one was torn down exactly once.
    EXPECT_EQ(static_cast<fake::FakeIO*>(device.io.get())->ChannelId(), 2);
    EXPECT_EQ(script.CallsOf(Op::DestroyChannel).size(), 1u);
    EXPECT_TRUE(script.OpenHandles().empty());
}

}  // namespace
