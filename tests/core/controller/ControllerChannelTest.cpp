/*
 * Checks what the three controller kinds store when built, and how OpenChannel drives the fake
 * channel. The HID kind is reached by device path, while the Orca HID and vendor kinds are reached
 * by device number through a driver; the tests read the calls the FakeScript logged.
 */
#include "controller/ZQ_HID_Controller.h"
#include "controller/ZQ_Orca_HID_Controller.h"
#include "controller/ZQ_Vendor_Controller.h"

#include "support/FakeDeviceOwner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// owner supplies the clock and the script that logs calls, and io routes controller calls to that
// same script, so script.calls sees them.
class ControllerChannel : public testing::Test {
protected:
    fake::FakeDeviceOwner owner;
    fake::FakeScript& script = *owner.script;
    fake::FakeIO io{owner.script};
};

// Construction only records the route: a path with deviceNumber -1 and viaDriver 0, or a number
// with viaDriver 1 and an empty path. Every other field starts at zero, the handle is invalid and
// no channel call is made.
TEST_F(ControllerChannel, ConstructionFillsTheRecordForEachRoute) {
    const ZQ_HID_Controller hid(io, owner.clock, "\\\\?\\hid#a&b&7&0");
    const ZQ_Orca_HID_Controller orca(io, owner.clock, 4);
    const ZQ_Vendor_Controller vendor(io, owner.clock, 9);

    EXPECT_EQ(hid.deviceNumber, -1);
    EXPECT_EQ(hid.viaDriver, 0);
    EXPECT_EQ(hid.DevicePath(), "\\\\?\\hid#a&b&7&0");
    const struct {
        const ZQ_Controller& controller;
        std::int32_t number;
    } drivers[] = {{orca, 4}, {vendor, 9}};
    for (const auto& d : drivers) {
        EXPECT_EQ(d.controller.deviceNumber, d.number);
        EXPECT_EQ(d.controller.viaDriver, 1);
        EXPECT_TRUE(d.controller.DevicePath().empty());
    }
    for (const ZQ_Controller* c : {static_cast<const ZQ_Controller*>(&hid), static_cast<const ZQ_Controller*>(&orca),
                                   static_cast<const ZQ_Controller*>(&vendor)}) {
        EXPECT_EQ(c->io, &io);
        EXPECT_EQ(c->handle, ZQ_InvalidHandle);
        EXPECT_EQ(ToValue(c->lastResult), 0u);
        EXPECT_EQ(c->firmwareVersion, 0);
        EXPECT_EQ(c->productId, 0);
        EXPECT_EQ(c->pageSize, 0);
        EXPECT_EQ(c->capabilityFlag, 0);
        EXPECT_EQ(c->inBootloader, 0);
        EXPECT_EQ(c->kindBit, 0);
    }
    EXPECT_TRUE(script.calls.empty());
}

// A 300-character path keeps its first 259 characters, and the stored buffer ends in a NUL.
TEST_F(ControllerChannel, PathIsKeptTo259Characters) {
    const std::string longPath(300, 'x');
    const ZQ_HID_Controller hid(io, owner.clock, longPath);
    EXPECT_EQ(hid.DevicePath(), longPath.substr(0, 259));
    EXPECT_EQ(hid.devicePath.back(), '\0');
}

// Opening closes an open handle first, then opens by path or by device number.
TEST_F(ControllerChannel, OpenChannelReopensByRoute) {
    // The second hid open must close the first handle before opening again; the driver open passes
    // the device number and uses different flags from the path open.
    ZQ_HID_Controller hid(io, owner.clock, "path&1&2");
    ZQ_Orca_HID_Controller orca(io, owner.clock, 7);

    ASSERT_TRUE(hid.OpenChannel());
    const ZQ_Handle first = hid.handle;
    ASSERT_TRUE(hid.OpenChannel());
    ASSERT_TRUE(orca.OpenChannel());

    const auto& calls = script.calls;
    // Four calls in order: open, close of the first handle, open again, then the driver open for
    // orca.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].op, fake::Op::OpenDevice);
    EXPECT_EQ(calls[0].path, "path&1&2");
    EXPECT_EQ(calls[0].flags, 0x330u);
    EXPECT_EQ(calls[1].op, fake::Op::Close);
    EXPECT_EQ(calls[1].handle, first);
    EXPECT_EQ(calls[2].op, fake::Op::OpenDevice);
    EXPECT_EQ(hid.handle, calls[2].handle);
    EXPECT_EQ(calls[3].op, fake::Op::OpenDriver);
    EXPECT_EQ(calls[3].number, 7);
    EXPECT_EQ(calls[3].flags, 0x33u);
    EXPECT_EQ(orca.handle, calls[3].handle);
    EXPECT_TRUE(script.problems.empty());
}

// A failed reopen still closes the old handle first, then leaves the handle invalid with no handle
// open, and lastResult stays 0.
TEST_F(ControllerChannel, FailedOpenLeavesTheChannelClosedAndRecordsNothing) {
    ZQ_Vendor_Controller vendor(io, owner.clock, 5);
    ASSERT_TRUE(vendor.OpenChannel());
    const ZQ_Handle previous = vendor.handle;
    script.failingDriverNumbers.insert(5);
    EXPECT_FALSE(vendor.OpenChannel());
    EXPECT_EQ(vendor.handle, ZQ_InvalidHandle);
    EXPECT_EQ(ToValue(vendor.lastResult), 0u);
    EXPECT_EQ(script.CallsOf(fake::Op::Close).at(0).handle, previous);
    EXPECT_TRUE(script.OpenHandles().empty());
}

}  // namespace
