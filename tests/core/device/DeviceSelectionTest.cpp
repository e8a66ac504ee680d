// The list, selection and result handling shared by both device kinds, on a
// device whose search lists a given number of driver controllers.

#include "device/ZQ_Device.h"

#include "support/FakeDeviceOwner.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fake::Op;

// What a controller saw of its channel when it was deleted.
struct Deletion {
    // Number of the controller that was deleted.
    std::int32_t number;
    // Handle still stored in the controller at deletion, expected to be invalid by then.
    ZQ_Handle handle;
    // Close calls recorded before this deletion, used to show that closing comes first.
    std::size_t closesBefore;
    // Channel destructions recorded before this deletion, expected to be 0 so controllers go
    // before their channel.
    std::size_t channelsDestroyedBefore;
};

// Controller whose commands all fail, so the tests exercise only the device's list, selection and
// result logic and can trace deletion order.
class ProbeController final : public ZQ_Controller {
public:
    ProbeController(ZQ_IO& channel, ZQ_Clock& clock, std::int32_t number, fake::FakeScript& script,
                    std::vector<Deletion>& deletions)
        : ZQ_Controller(channel, clock, number), script_(script), deletions_(deletions) {}
    // Takes a snapshot of the script counters at destruction, which lets the tests check what
    // happened before each controller was deleted.
    ~ProbeController() override {
        deletions_.push_back(
            {deviceNumber, handle, script_.CallsOf(Op::Close).size(), script_.CallsOf(Op::DestroyChannel).size()});
    }

    bool GetIdentity(std::uint16_t&, std::uint16_t&) override { return false; }
    bool IsHidClass() override { return false; }
    std::uint32_t GetId() override { return 0; }
    bool SetMode(std::uint8_t) override { return false; }
    bool WritePage(const std::uint8_t*, std::uint32_t, std::uint16_t) override { return false; }
    bool SetPage(std::uint8_t) override { return false; }
    bool Commit() override { return false; }
    std::uint8_t GetStatus() override { return 0; }
    bool Reset(std::uint8_t) override { return false; }
    bool ReadBlock(std::uint8_t, std::uint32_t, std::uint8_t*) override { return false; }
    bool WriteBlock(std::uint8_t, std::uint32_t, const std::uint8_t*) override { return false; }
    bool RestoreDefaults() override { return false; }

private:
    fake::FakeScript& script_;
    std::vector<Deletion>& deletions_;
};

// Lists `found` controllers numbered 1, 2, ... (all of them offered to the list).
class ListDevice final : public ZQ_Device {
public:
    ListDevice(fake::FakeDeviceOwner& deviceOwner, std::uint32_t found, std::vector<Deletion>& deletions)
        : ZQ_Device(deviceOwner), found_(found), fakeOwner_(deviceOwner), deletions_(deletions) {
        // Runs the search during construction, so the device already holds its list and
        // construction-time result on return.
        DiscoverAtConstruction(0xFFFF);
    }

    std::uint32_t Discover(std::int32_t, std::int32_t) override {
        // Every search gets a fresh channel object from the owner;
        // ClearClosesDeletesAndDropsTheChannel checks that a second search yields channel id 2.
        io = owner->CreateChannel();
        // The count is reset before appending because Append raises it and the return value
        // reports it.
        controllerCount = 0;
        // Without a channel no controller can be built, so the search reports 0 and
        // NoChannelObjectMeansNothingFound expects ControllerNotFound.
        if (!io) return 0;
        // Numbers are index plus one, so list index 1 holds controller number 2 and index 2 holds
        // number 3.
        for (std::uint32_t i = 0; i < found_; ++i) {
            Append(std::make_unique<ProbeController>(*io, fakeOwner_.clock, static_cast<std::int32_t>(i + 1),
                                                     *fakeOwner_.script, deletions_));
        }
        return controllerCount;
    }
    std::unique_ptr<ZQ_Device> Clone() const override { return nullptr; }

    // Public so a test can change how many controllers the next Discover lists.
    std::uint32_t found_;

private:
    fake::FakeDeviceOwner& fakeOwner_;
    std::vector<Deletion>& deletions_;
};

class DeviceSelection : public testing::Test {
protected:
    fake::FakeDeviceOwner owner;
    fake::FakeScript& script = *owner.script;
    std::vector<Deletion> deletions;

    std::unique_ptr<ListDevice> Make(std::uint32_t found) {
        return std::make_unique<ListDevice>(owner, found, deletions);
    }
};

TEST_F(DeviceSelection, ConstructionWithNothingFoundRecordsControllerNotFound) {
    auto device = Make(0);
    EXPECT_EQ(device->controllerCount, 0u);
    // TakeResult returns the recorded code and clears it, so the second call gives Success.
    EXPECT_EQ(device->TakeResult(), ResultCode::ControllerNotFound);
    EXPECT_EQ(device->TakeResult(), ResultCode::Success);

    auto found = Make(2);
    EXPECT_EQ(found->controllerCount, 2u);
    EXPECT_EQ(found->current, -1);
    EXPECT_EQ(found->TakeResult(), ResultCode::Success);
}

TEST_F(DeviceSelection, SelectOpensTheChosenControllerOnly) {
    auto device = Make(3);
    ASSERT_TRUE(device->SelectController(1));
    EXPECT_EQ(device->current, 1);
    EXPECT_EQ(device->CurrentController(), device->Controller(1));
    const auto opens = script.CallsOf(Op::OpenDriver);
    ASSERT_EQ(opens.size(), 1u);
    // Index 1 opens controller number 2 with these flags, and only that controller gets a handle.
    EXPECT_EQ(opens[0].number, 2);
    EXPECT_EQ(opens[0].flags, 0x33u);
    EXPECT_EQ(device->Controller(1)->handle, opens[0].handle);
    EXPECT_EQ(device->Controller(0)->handle, ZQ_InvalidHandle);
    EXPECT_EQ(device->TakeResult(), ResultCode::Success);
}

TEST_F(DeviceSelection, SelectReleasesThePreviousSelectionEvenWhenTheNewOneFails) {
    auto device = Make(3);
    ASSERT_TRUE(device->SelectController(0));
    const ZQ_Handle first = device->Controller(0)->handle;

    // Number 3 sits at index 2, so this selection fails to open after index 0 has already been
    // closed.
    script.failingDriverNumbers.insert(3);
    EXPECT_FALSE(device->SelectController(2));
    EXPECT_EQ(device->current, -1);
    EXPECT_EQ(device->CurrentController(), nullptr);
    EXPECT_EQ(device->Controller(0)->handle, ZQ_InvalidHandle);
    const auto closes = script.CallsOf(Op::Close);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].handle, first);
    // The earlier handle was closed and nothing stays open, even though the new selection failed
    // and current is back to -1.
    EXPECT_TRUE(script.OpenHandles().empty());
    EXPECT_EQ(device->TakeResult(), ResultCode::ControllerAccess);
    EXPECT_EQ(device->TakeResult(), ResultCode::Success);
}

TEST_F(DeviceSelection, IndexWithoutAControllerFailsWithoutOpening) {
    auto device = Make(3);
    // Every index from 3 up has no entry in a three-item list, including 35 to 36 inside the
    // 36-slot capacity and 0xFFFF.
    for (const int index : {3, 35, 36, 37, 0xFFFF}) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(device->SelectController(0));
        EXPECT_FALSE(device->SelectController(static_cast<std::uint16_t>(index)));
        EXPECT_EQ(device->current, -1);
        EXPECT_EQ(device->TakeResult(), ResultCode::ControllerAccess);
    }
    // Each pass opens entry 0 once; the bad index adds no open but still closes entry 0, which
    // leaves no handles open.
    EXPECT_EQ(script.CallsOf(Op::OpenDriver).size(), 5u);  // only the selections of entry 0
    EXPECT_TRUE(script.OpenHandles().empty());
    EXPECT_EQ(device->Controller(36), nullptr);
    EXPECT_EQ(device->Controller(3), nullptr);
}

// The device's own failure comes first; the controller's code is read but never cleared.
TEST_F(DeviceSelection, TakeResultOrderAndClearing) {
    auto device = Make(2);
    ASSERT_TRUE(device->SelectController(1));
    device->Controller(1)->lastResult = ResultCode::GetStatusFailed;

    // The controller's code is reported on every call and not cleared.
    EXPECT_EQ(device->TakeResult(), ResultCode::GetStatusFailed);
    EXPECT_EQ(device->TakeResult(), ResultCode::GetStatusFailed);

    device->lastResult = ResultCode::ControllerNotFound;
    EXPECT_EQ(device->TakeResult(), ResultCode::ControllerNotFound);
    // The device code is reported first and cleared, after which the controller's code appears
    // again.
    EXPECT_EQ(device->TakeResult(), ResultCode::GetStatusFailed);
    EXPECT_EQ(device->Controller(1)->lastResult, ResultCode::GetStatusFailed);

    device->CloseCurrent();
    // With nothing selected the controller's code is no longer consulted, so Success comes back.
    EXPECT_EQ(device->TakeResult(), ResultCode::Success);
}

TEST_F(DeviceSelection, ClearClosesDeletesAndDropsTheChannel) {
    auto device = Make(2);
    ASSERT_TRUE(device->SelectController(1));
    const ZQ_Handle selected = device->Controller(1)->handle;

    device->Clear();
    EXPECT_EQ(device->controllerCount, 0u);
    EXPECT_EQ(device->current, -1);
    EXPECT_EQ(device->io, nullptr);
    for (std::uint32_t i = 0; i < MaxControllers; ++i) EXPECT_EQ(device->Controller(i), nullptr);
    ASSERT_EQ(deletions.size(), 2u);
    for (const auto& d : deletions) {
        // Controllers are deleted with invalid handles and before the channel is destroyed.
        EXPECT_EQ(d.handle, ZQ_InvalidHandle);
        EXPECT_EQ(d.channelsDestroyedBefore, 0u);
    }
    // Only the selected controller had a handle, so exactly one close happens.
    ASSERT_EQ(script.CallsOf(Op::Close).size(), 1u);
    EXPECT_EQ(script.CallsOf(Op::Close)[0].handle, selected);
    EXPECT_EQ(script.CallsOf(Op::DestroyChannel).size(), 1u);

    // A new search gets a new channel object and a new list.
    device->found_ = 1;
    EXPECT_EQ(device->Discover(0xFFFF, AnyPath), 1u);
    ASSERT_NE(device->Controller(0), nullptr);
    EXPECT_EQ(device->Controller(0)->io, device->io.get());
    EXPECT_EQ(static_cast<fake::FakeIO*>(device->io.get())->ChannelId(), 2);
}

TEST_F(DeviceSelection, DestructionClosesTheSelectedChannelBeforeDeletingAnything) {
    auto device = Make(3);
    ASSERT_TRUE(device->SelectController(2));
    device.reset();

    ASSERT_EQ(deletions.size(), 3u);
    for (const auto& d : deletions) {
        SCOPED_TRACE(d.number);
        EXPECT_EQ(d.handle, ZQ_InvalidHandle);
        // Each of the three deletions saw the single close already done, so the selection is
        // closed before any controller is deleted.
        EXPECT_EQ(d.closesBefore, 1u);
        EXPECT_EQ(d.channelsDestroyedBefore, 0u);
    }
    EXPECT_EQ(script.CallsOf(Op::DestroyChannel).size(), 1u);
    EXPECT_TRUE(script.OpenHandles().empty());
    // The fake recorded no misuse during teardown.
    EXPECT_TRUE(script.problems.empty());
}

// The list holds 36: a further controller is dropped, never written past the end.
TEST_F(DeviceSelection, ListStopsAt36) {
    auto device = Make(37);
    EXPECT_EQ(device->controllerCount, MaxControllers);
    // The 36th slot holds number 36, the number-37 controller is deleted straight away, and index
    // 36 cannot be selected.
    EXPECT_EQ(device->Controller(35)->deviceNumber, 36);
    ASSERT_EQ(deletions.size(), 1u);
    EXPECT_EQ(deletions[0].number, 37);
    EXPECT_TRUE(device->SelectController(35));
    EXPECT_FALSE(device->SelectController(36));
}

TEST_F(DeviceSelection, NoChannelObjectMeansNothingFound) {
    owner.failCreateChannel = true;
    auto device = Make(2);
    EXPECT_EQ(device->controllerCount, 0u);
    EXPECT_EQ(device->TakeResult(), ResultCode::ControllerNotFound);
}

}  // namespace
