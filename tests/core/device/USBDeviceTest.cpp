/*
 * Exercises ZQ_USB_Device's search over HID interfaces: it walks the members of an interface set
 * scripted in FakeScript, opens each path, reads its attributes and feature capabilities, and
 * keeps only the maker's wanted product. A walk error is reported to the owner as a status message
 * or a printed line, and what was already listed stays. PathNumber, tested last, extracts the
 * number from a path that Discover can filter by. TearDown requires every scripted reply consumed,
 * no problem logged and no handle left open.
 */
#include "device/ZQ_USB_Device.h"

#include "controller/ZQ_HID_Controller.h"
#include "base/ControllerVendorId.h"
#include "support/FakeDeviceOwner.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using fake::Op;

constexpr std::uint16_t kProduct = 0x0502;
// XOR with a nonzero constant always gives a vendor id other than ControllerVendorId.
constexpr std::uint16_t kOtherVendor = ControllerVendorId ^ 0x0F0F;

// Puts n between the last two ampersands, where PathNumber reads it; PathOf(12) contains
// "&2f1c&12&0000".
std::string PathOf(int n) { return "\\\\?\\hid#vid_x&pid_y&mi_00#7&2f1c&" + std::to_string(n) + "&0000#{guid}"; }

class USBDevice : public testing::Test {
protected:
    fake::FakeDeviceOwner owner;
    fake::FakeScript& script = *owner.script;

    // An interface that opens and answers the identity query.
    void Interface(const std::string& path, std::uint16_t vendorId, std::uint16_t productId,
                   std::uint16_t featureValueCaps = 1) {
        script.AddInterface(path);
        script.Attributes(vendorId, productId);
        script.FeatureValueCaps(featureValueCaps);
    }

    std::vector<std::string> ListedPaths(const ZQ_Device& device) const {
        std::vector<std::string> out;
        // Collects each listed controller's path in list order.
        for (std::uint32_t i = 0; i < device.controllerCount; ++i) out.emplace_back(device.Controller(i)->DevicePath());
        return out;
    }

    void TearDown() override {
        EXPECT_TRUE(script.problems.empty()) << script.problems.front();
        EXPECT_EQ(script.Remaining(), 0u);
        // Beyond the shared checks, every handle opened during the search must be closed.
        EXPECT_TRUE(script.OpenHandles().empty());
    }
};

TEST_F(USBDevice, NoInterfaceMeansNothingFound) {
    ZQ_USB_Device device(owner, kProduct);
    EXPECT_EQ(device.controllerCount, 0u);
    EXPECT_EQ(device.TakeResult(), ResultCode::ControllerNotFound);
    // With no interface scripted, the walk asks for member 0, finds the set empty and releases the
    // walk once.
    const auto members = script.CallsOf(Op::WalkMember);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].number, 0);
    EXPECT_EQ(script.CallsOf(Op::ReleaseWalk).size(), 1u);
}

// Interfaces that are not the wanted controller are passed over silently and the walk goes on.
TEST_F(USBDevice, ListsOnlyMatchingInterfacesInWalkOrder) {
    Interface(PathOf(1), ControllerVendorId, kProduct);
    Interface(PathOf(2), kOtherVendor, kProduct);
    // Matches on ids but has no feature values, so it is not listed.
    Interface(PathOf(3), ControllerVendorId, kProduct, 0);  // no feature values
    script.AddInterface(PathOf(4));                         // does not open
    script.failingPaths.insert(PathOf(4));
    Interface(PathOf(5), ControllerVendorId, 0x0777);
    script.AddInterface(PathOf(6));  // attributes unreadable
    // False makes the attribute read fail.
    script.Attributes(0, 0, false);
    Interface(PathOf(7), ControllerVendorId, kProduct);

    ZQ_USB_Device device(owner, kProduct);

    // Of the seven interfaces only 1 and 7 pass every check; order follows the walk.
    EXPECT_EQ(ListedPaths(device), (std::vector<std::string>{PathOf(1), PathOf(7)}));
    for (std::uint32_t i = 0; i < device.controllerCount; ++i) {
        const ZQ_Controller* c = device.Controller(i);
        EXPECT_NE(dynamic_cast<const ZQ_HID_Controller*>(c), nullptr);
        // Controllers found this way carry no driver number (-1) and viaDriver 0, unlike the
        // driver-based search.
        EXPECT_EQ(c->deviceNumber, -1);
        EXPECT_EQ(c->viaDriver, 0);
        EXPECT_EQ(c->io, device.io.get());
        EXPECT_EQ(c->handle, ZQ_InvalidHandle);
    }
    EXPECT_EQ(device.current, -1);
    EXPECT_EQ(device.TakeResult(), ResultCode::Success);
    // Rejected interfaces produce no status messages.
    EXPECT_TRUE(owner.statusMessages.empty());
    // 0x330 decodes to no read or write access, shared reading and writing, disposition 3.
    for (const auto& open : script.CallsOf(Op::OpenDevice)) EXPECT_EQ(open.flags, 0x330u);
    // Seven members plus the one that ends the walk.
    EXPECT_EQ(script.CallsOf(Op::WalkMember).size(), 8u);
}

TEST_F(USBDevice, AnyProductListsEveryInterfaceOfTheMaker) {
    Interface(PathOf(1), ControllerVendorId, 0x0001);
    Interface(PathOf(2), ControllerVendorId, 0x0502);
    Interface(PathOf(3), kOtherVendor, 0x0502);
    Interface(PathOf(4), ControllerVendorId, 0xFFFF);
    ZQ_USB_Device device(owner, 0xFFFF);
    // With 0xFFFF wanted, every product id of the maker is kept, including 0xFFFF itself, while
    // the other vendor is dropped.
    EXPECT_EQ(ListedPaths(device), (std::vector<std::string>{PathOf(1), PathOf(2), PathOf(4)}));
}

// A failing member ends the walk with a status message; what was listed before stays.
TEST_F(USBDevice, WalkFailureEndsTheSearchAndKeepsTheListedControllers) {
    // Each failing status maps to the second number of the status message, NoMemory to 103 and
    // DetailFailed to 104; the first number is 102 in both.
    const std::pair<HidWalkStatus, int> failures[] = {{HidWalkStatus::NoMemory, 103},
                                                      {HidWalkStatus::DetailFailed, 104}};
    for (const auto& [status, message] : failures) {
        SCOPED_TRACE(message);
        fake::FakeDeviceOwner local;
        auto& s = *local.script;
        for (int n = 1; n <= 2; ++n) {
            s.AddInterface(PathOf(n));
            s.Attributes(ControllerVendorId, kProduct);
            s.FeatureValueCaps(1);
        }
        // The third member fails, so PathOf(9) behind it stays unread, as the count of three
        // WalkMember calls confirms.
        s.walkMembers.push_back({status, {}});
        s.AddInterface(PathOf(9));  // never reached

        ZQ_USB_Device device(local, kProduct);
        EXPECT_EQ(device.controllerCount, 2u);
        // Success because two controllers were listed before the failure.
        EXPECT_EQ(device.TakeResult(), ResultCode::Success);
        EXPECT_EQ(local.statusMessages, (std::vector<std::pair<int, int>>{{102, message}}));
        EXPECT_EQ(s.CallsOf(Op::WalkMember).size(), 3u);
        EXPECT_EQ(s.CallsOf(Op::ReleaseWalk).size(), 1u);
        EXPECT_TRUE(s.problems.empty());
    }
}

TEST_F(USBDevice, WalkFailureAtTheFirstMemberFindsNothing) {
    // Failing on the first member lists nothing, so the result is ControllerNotFound while the
    // status message is still sent.
    script.walkMembers.push_back({HidWalkStatus::DetailFailed, {}});
    ZQ_USB_Device device(owner, kProduct);
    EXPECT_EQ(device.TakeResult(), ResultCode::ControllerNotFound);
    EXPECT_EQ(owner.statusMessages, (std::vector<std::pair<int, int>>{{102, 104}}));
}

TEST_F(USBDevice, InterfaceSetUnavailableIsPrintedAndFindsNothing) {
    script.walkFails = true;
    // Printed in lowercase hex with no prefix, as the expected line shows.
    script.walkError = 0x5AB;
    ZQ_USB_Device device(owner, kProduct);
    EXPECT_EQ(owner.printed, (std::vector<std::string>{"SetupDiGetClassDevs failed: 5ab\n"}));
    EXPECT_EQ(device.controllerCount, 0u);
    EXPECT_EQ(device.TakeResult(), ResultCode::ControllerNotFound);
    // An unavailable interface set is printed, not sent as a status message.
    EXPECT_TRUE(owner.statusMessages.empty());
}

TEST_F(USBDevice, WalkFailureIsPrintedAsTheChannelWordsIt) {
    script.walkFails = true;
    script.walkError = 19;
    // When the channel supplies its own failure line, that line is printed as given instead of the
    // hex form.
    script.walkFailureLine = "udev enumeration of the hidraw devices failed: No such device (errno 19)\n";
    ZQ_USB_Device device(owner, kProduct);
    EXPECT_EQ(owner.printed, std::vector<std::string>{*script.walkFailureLine});
    EXPECT_EQ(device.TakeResult(), ResultCode::ControllerNotFound);
}

// A path is never cut to fit: an over-long one would name some other interface.
TEST_F(USBDevice, OverlongPathIsSkippedWithoutOpening) {
    // 4 + 255 characters give 259, the longest path still accepted; one more character makes the
    // path be skipped before any open.
    const std::string longest = "p&1&" + std::string(255, 'a');
    const std::string tooLong = longest + "b";
    ASSERT_EQ(longest.size(), 259u);
    script.AddInterface(tooLong);
    Interface(longest, ControllerVendorId, kProduct);

    ZQ_USB_Device device(owner, kProduct);
    EXPECT_EQ(ListedPaths(device), (std::vector<std::string>{longest}));
    const auto opens = script.CallsOf(Op::OpenDevice);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].path, longest);
}

TEST_F(USBDevice, ThirtySevenMatchingInterfacesListThirtySix) {
    for (int n = 1; n <= 37; ++n) Interface(PathOf(n), ControllerVendorId, kProduct);
    ZQ_USB_Device device(owner, kProduct);
    EXPECT_EQ(device.controllerCount, MaxControllers);
    // The 36th listed path is PathOf(36); PathOf(37) is still probed, since TearDown requires its
    // replies consumed, but is not kept.
    EXPECT_EQ(std::string(device.Controller(35)->DevicePath()), PathOf(36));
}

TEST_F(USBDevice, PathFilterKeepsTheInterfaceWithThatNumber) {
    ZQ_USB_Device device(owner, kProduct);
    // The first search finds nothing; taking its result and clearing leaves the device ready for a
    // second Discover.
    device.TakeResult();
    device.Clear();
    for (int n = 1; n <= 3; ++n) Interface(PathOf(n), ControllerVendorId, kProduct);
    // Path filter 2 keeps only the interface whose PathNumber is 2.
    EXPECT_EQ(device.Discover(kProduct, 2), 1u);
    EXPECT_EQ(ListedPaths(device), (std::vector<std::string>{PathOf(2)}));
}

TEST_F(USBDevice, NoChannelObjectFindsNothing) {
    owner.failCreateChannel = true;
    ZQ_USB_Device device(owner, kProduct);
    EXPECT_EQ(device.TakeResult(), ResultCode::ControllerNotFound);
    // Without a channel object the search stops before any scripted call.
    EXPECT_TRUE(script.calls.empty());
}

TEST_F(USBDevice, ClearThenDiscoverAndClone) {
    Interface(PathOf(1), ControllerVendorId, kProduct);
    ZQ_USB_Device device(owner, kProduct);
    ASSERT_TRUE(device.SelectController(0));

    device.CloseCurrent();
    device.Clear();
    // Set on the cleared device so Clone can be seen to carry it over.
    device.lastResult = ResultCode::ControllerAccess;  // a pending first error goes with the copy
    const auto copy = device.Clone();
    ASSERT_NE(dynamic_cast<ZQ_USB_Device*>(copy.get()), nullptr);
    EXPECT_EQ(copy->owner, device.owner);
    EXPECT_EQ(copy->controllerCount, 0u);
    EXPECT_EQ(copy->io, nullptr);
    EXPECT_EQ(copy->current, -1);
    // TakeResult returns the pending first error copied from the source.
    EXPECT_EQ(copy->TakeResult(), ResultCode::ControllerAccess);

    script.walkMembers.clear();
    Interface(PathOf(4), ControllerVendorId, kProduct);
    Interface(PathOf(5), ControllerVendorId, kProduct);
    EXPECT_EQ(copy->Discover(kProduct, AnyPath), 2u);
    EXPECT_EQ(ListedPaths(*copy), (std::vector<std::string>{PathOf(4), PathOf(5)}));
    // The copy makes its own channel on Discover, the second one created, while the source keeps
    // none.
    EXPECT_EQ(static_cast<fake::FakeIO*>(copy->io.get())->ChannelId(), 2);
    EXPECT_EQ(device.controllerCount, 0u);
    EXPECT_EQ(device.io, nullptr);
}

TEST(PathNumber, NumberBetweenTheLastTwoAmpersands) {
    // Fewer than two ampersands gives -1. The text between the last two is read as a signed
    // decimal that skips leading whitespace, stops at the first non-digit and gives 0 when no
    // digit is read.
    const std::pair<std::string, std::int32_t> cases[] = {
        {"", -1},
        {"no ampersand", -1},
        {"one&only", -1},
        {"&", -1},
        {"x&12&y", 12},
        {"a&1&2&3", 2},
        {"&3&", 3},
        {"x&&y", 0},
        {"x& \t-5&y", -5},
        {"x&+7zz&y", 7},
        {"x&abc&y", 0},
        {"x&12345678901234&", 2147483647},  // 11 characters taken, then saturated
        {"x&-99999999999999&", -2147483647 - 1},
        {"x&00000000000123&", 0},  // the digits past the 11th are never read
        {"x&2147483647&", 2147483647},
    };
    // Only 11 characters are taken: "12345678901" exceeds the int32 range and saturates to
    // 2147483647, and "00000000000" gives 0 before the 123 is reached.
    for (const auto& [path, number] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(PathNumber(path), number);
    }
}

}  // namespace
