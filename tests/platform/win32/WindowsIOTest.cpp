// The channel's real Windows calls, on files in the temporary folder and on
// the HID interfaces the system lists.
#include "device/ZQ_USB_Device.h"
#include "support/FakeDeviceOwner.h"
#include "win32/ZQ_Windows_IO.h"
#include "win32/WindowsApi.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace {

// Each test gets its own folder in the temporary directory; handles opened through Open are closed
// again in TearDown before the folder is removed.
class WindowsIO : public testing::Test {
protected:
    void SetUp() override {
        // The random value is drawn once per process and the counter grows per test, so test
        // programs running side by side, and successive tests in one of them, use different
        // folders.
        static const unsigned run = std::random_device{}();
        static std::atomic<int> counter{0};
        folder_ = std::filesystem::temp_directory_path() /
                  ("zq_win_io_" + std::to_string(run) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        for (ZQ_Handle handle : opened_) io.Close(handle);
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string PathOf(const char* name) const { return (folder_ / name).string(); }
    void MakeFile(const char* name, const std::string& content) const {
        std::ofstream(folder_ / name, std::ios::binary) << content;
    }
    std::uintmax_t SizeOf(const char* name) const { return std::filesystem::file_size(folder_ / name); }
    // Only handles that actually opened are recorded for TearDown.
    ZQ_Handle Open(const char* name, std::uint32_t flags) {
        const ZQ_Handle handle = io.OpenDevice(PathOf(name), flags);
        if (handle != ZQ_InvalidHandle) opened_.push_back(handle);
        return handle;
    }

    ZQ_Windows_IO io;

private:
    std::filesystem::path folder_;
    std::vector<ZQ_Handle> opened_;
};

TEST_F(WindowsIO, ClosingTheInvalidHandleSucceedsAndARealHandleClosesOnce) {
    // Closing the invalid handle does nothing and reports success.
    EXPECT_TRUE(io.Close(ZQ_InvalidHandle));
    MakeFile("a.bin", "x");
    // Opened directly rather than through Open, so TearDown does not close it again.
    const ZQ_Handle handle = io.OpenDevice(PathOf("a.bin"), 0x31);
    ASSERT_NE(handle, ZQ_InvalidHandle);
    EXPECT_TRUE(io.Close(handle));
    // The same value again is no longer a handle.
    EXPECT_FALSE(io.Close(handle));
}

// Going by the case names, the flags' second hex digit is the disposition: 1 create new, 2 create
// always, 3 open existing, 4 open always, 5 truncate existing; 0 and 6 open nothing.
TEST_F(WindowsIO, TheDispositionFieldDecidesWhetherAFileIsCreatedOpenedOrTruncated) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        bool existsBefore;
        bool opens;
        std::uintmax_t sizeAfter;  // when the file exists afterwards
    };
    const Case cases[] = {
        {"create new, missing", 0x013, false, true, 0},       {"create new, present", 0x013, true, false, 5},
        {"create always, present", 0x023, true, true, 0},     {"open existing, missing", 0x033, false, false, 0},
        {"open existing, present", 0x033, true, true, 5},     {"open always, missing", 0x043, false, true, 0},
        {"truncate existing, present", 0x053, true, true, 0}, {"no disposition", 0x003, true, false, 5},
        {"disposition out of range", 0x063, true, false, 5},
    };
    // A new file name per case, so a file made or kept by one case cannot change the next.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = "d" + std::to_string(n++) + ".bin";
        if (c.existsBefore) MakeFile(file.c_str(), "hello");
        const ZQ_Handle handle = Open(file.c_str(), c.flags);
        EXPECT_EQ(handle != ZQ_InvalidHandle, c.opens);
        if (handle != ZQ_InvalidHandle) io.Close(handle);
        // For a file that exists, the size tells whether it was truncated (0) or kept ("hello", 5
        // bytes); a failed open of a missing file must not have created it.
        if (c.existsBefore || c.opens)
            EXPECT_EQ(SizeOf(file.c_str()), c.sizeAfter);
        else
            EXPECT_FALSE(std::filesystem::exists(PathOf(file.c_str())));
    }
}

TEST_F(WindowsIO, ExclusiveOpensShutOthersOutAndSharedOpensDoNot) {
    MakeFile("x.bin", "data");
    // The driver flags open exclusively: a second open of the same object fails.
    ASSERT_NE(Open("x.bin", 0x31), ZQ_InvalidHandle);
    // A second open of the same file with the same flags fails while the first is held.
    EXPECT_EQ(Open("x.bin", 0x31), ZQ_InvalidHandle);

    // The HID path flags ask for no access and share reading and writing:
    // any number of them open side by side, also beside a read-write open.
    MakeFile("s.bin", "data");
    ASSERT_NE(Open("s.bin", 0x330), ZQ_InvalidHandle);
    EXPECT_NE(Open("s.bin", 0x330), ZQ_InvalidHandle);
    EXPECT_NE(Open("s.bin", 0x333), ZQ_InvalidHandle);
}

TEST_F(WindowsIO, TransfersNeedTheAccessTheFlagsAskedFor) {
    MakeFile("rw.bin", "");
    // Read-write on an empty file; all 5 request bytes must be written.
    const ZQ_Handle readWrite = Open("rw.bin", 0x33);
    ASSERT_NE(readWrite, ZQ_InvalidHandle);
    const std::array<std::uint8_t, 5> request{0x21, 0x09, 0x03, 0x03, 0x00};
    std::uint32_t written = 0;
    ASSERT_TRUE(io.Write(readWrite, request, &written));
    EXPECT_EQ(written, request.size());
    io.Close(readWrite);

    // 0x31 reopens the same file: the read starts at its beginning and returns the 5 bytes
    // written, while writing through it is refused.
    const ZQ_Handle readOnly = Open("rw.bin", 0x31);
    ASSERT_NE(readOnly, ZQ_InvalidHandle);
    std::array<std::uint8_t, 8> reply{};
    // Starts at 99 so the check shows Read set the count.
    std::uint32_t read = 99;
    ASSERT_TRUE(io.Read(readOnly, reply, &read));
    EXPECT_EQ(read, request.size());
    EXPECT_TRUE(std::equal(request.begin(), request.end(), reply.begin()));
    EXPECT_FALSE(io.Write(readOnly, request, &written));
    io.Close(readOnly);

    // The handle opens, yet reading and writing through it both fail.
    const ZQ_Handle noAccess = Open("rw.bin", 0x330);
    ASSERT_NE(noAccess, ZQ_InvalidHandle);
    EXPECT_FALSE(io.Read(noAccess, reply, &read));
    EXPECT_FALSE(io.Write(noAccess, request, &written));
    // The count may be left out.
    EXPECT_FALSE(io.Write(noAccess, request, nullptr));
}

TEST_F(WindowsIO, OnlyTheDeviceListRequestReachesTheDevice) {
    MakeFile("c.bin", "data");
    const ZQ_Handle handle = Open("c.bin", 0x31);
    ASSERT_NE(handle, ZQ_InvalidHandle);
    std::array<std::uint8_t, 136> out;
    // Kinds other than ListDevices, a negative one among them, are refused without touching the
    // count or the output, as the sentinel 7 and the 0xA5 fill show.
    for (int kind : {0, 1, 3, -1}) {
        SCOPED_TRACE(kind);
        out.fill(0xA5);
        std::uint32_t returned = 7;
        EXPECT_FALSE(io.Control(handle, kind, {}, out, &returned));
        EXPECT_EQ(returned, 7u);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xA5; }));
    }
    // A file is no touch driver: the real request is refused.
    EXPECT_FALSE(io.Control(handle, ListDevices, {}, out, nullptr));
}

TEST_F(WindowsIO, WithoutTheTouchDriverItsDevicesDoNotOpen) {
    // With no touch driver installed, every driver number fails to open whatever the flags.
    for (int number : {0, 1, 3}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(io.OpenDriver(number, number == 0 ? 0x31 : 0x33), ZQ_InvalidHandle);
    }
}

TEST_F(WindowsIO, AFailedWalkIsNamedAfterTheSetupApiCall) {
    // The error is written in lowercase hex with no prefix or padding, ending in a newline.
    EXPECT_EQ(io.HidWalkFailureLine(0x5AB), "SetupDiGetClassDevs failed: 5ab\n");
}

TEST_F(WindowsIO, HidCallsFailOnAHandleThatIsNoHidInterface) {
    MakeFile("h.bin", "data");
    // A plain file opened with the HID path flags: the handle is valid, but each HID query and
    // feature transfer on it fails.
    const ZQ_Handle handle = Open("h.bin", 0x330);
    ASSERT_NE(handle, ZQ_InvalidHandle);
    HidAttributes attributes;
    std::uint16_t caps = 0;
    std::array<std::uint8_t, 24> report{4};
    EXPECT_FALSE(io.HidGetAttributes(handle, attributes));
    EXPECT_FALSE(io.HidGetFeatureValueCaps(handle, caps));
    EXPECT_FALSE(io.HidGetFeature(handle, report));
    EXPECT_FALSE(io.HidSetFeature(handle, report));
}

// The system's own HID interfaces: the walk lists each with its path, and
// each opens with the HID path flags and answers the attribute query.
TEST(WindowsHidInterfaces, TheWalkListsOpenableInterfacesUpToItsEnd) {
    ZQ_Windows_IO io;
    std::uint32_t error = 0;
    // On failure the walk is null and error holds the code shown in the message.
    const std::unique_ptr<ZQ_HID_Walk> walk = io.OpenHidWalk(error);
    ASSERT_NE(walk, nullptr) << "error " << error;
    std::uint32_t index = 0;
    // Capped at 256 so a walk that never ends fails the test instead of looping.
    for (; index < 256; ++index) {
        const HidWalkMember member = walk->Member(index);
        if (member.status == HidWalkStatus::End) break;
        SCOPED_TRACE(member.path);
        ASSERT_EQ(member.status, HidWalkStatus::Path);
        // rfind from position 0 is a prefix test: every path starts with \\?\.
        EXPECT_EQ(member.path.rfind(R"(\\?\)", 0), 0u);
        // The HID path flags ask for no access and share both ways, as the shared-open test shows
        // on files.
        const ZQ_Handle handle = io.OpenDevice(member.path, IoFlag::HidPath);
        ASSERT_NE(handle, ZQ_InvalidHandle);
        HidAttributes attributes;
        EXPECT_TRUE(io.HidGetAttributes(handle, attributes));
        std::uint16_t caps = 0;
        EXPECT_TRUE(io.HidGetFeatureValueCaps(handle, caps));
        EXPECT_TRUE(io.Close(handle));
        const std::string place = io.PortPathOfDevice(member.path);
        // A place, when found, starts with "win-"; an empty place is accepted.
        EXPECT_TRUE(place.empty() || place.starts_with("win-")) << place;
    }
    EXPECT_LT(index, 256u) << "the walk never ended";
    // Past the end it stays over.
    EXPECT_EQ(walk->Member(index + 1).status, HidWalkStatus::End);
}

// The device tree's real calls, on interfaces the system does not have: no
// place, and nothing left open (the lookup's own logic is tested on a
// scripted tree in WindowsPortPathTest.cpp).
TEST(WindowsHidInterfaces, AnInterfaceThatIsNotThereHasNoPlace) {
    ZQ_Windows_IO io;
    // A HID interface the system does not have, a plain file, the null device and an empty path
    // all give no place.
    const std::string paths[] = {
        R"(\\?\hid#vid_2e5a&pid_053f#7&1f2e3d4c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})",
        R"(C:\windows\win.ini)",
        "nul",
        "",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(io.PortPathOfDevice(path), "");
    }
    // The touch driver's devices are never placed.
    EXPECT_EQ(io.PortPathOfDriverDevice(1), "");
}

TEST(WindowsHidInterfaces, TheHidRouteListsNoInterfaceOfAnotherVendor) {
    fake::FakeDeviceOwner owner;
    ZQ_Windows_IO* channel = nullptr;
    // Hands the device the real Windows channel but passes clock, status messages and printing to
    // the fake owner, and records the channel's address so the test can see one was made.
    struct RealChannelOwner final : ZQ_DeviceOwner {
        fake::FakeDeviceOwner& inner;
        ZQ_Windows_IO*& made;
        RealChannelOwner(fake::FakeDeviceOwner& o, ZQ_Windows_IO*& m) : inner(o), made(m) {}
        std::unique_ptr<ZQ_IO> CreateChannel() override {
            auto io = std::make_unique<ZQ_Windows_IO>();
            // The device owns the channel; the pointer is only compared with null.
            made = io.get();
            return io;
        }
        ZQ_Clock& Clock() override { return inner.Clock(); }
        void ShowStatusMessage(int titleId, int messageId) override { inner.ShowStatusMessage(titleId, messageId); }
        void PrintStdout(std::string_view text) override { inner.PrintStdout(text); }
    } realOwner(owner, channel);

    // Whatever the system lists, none of it carries our vendor ID.
    ZQ_USB_Device device(realOwner, 0xFFFF);
    EXPECT_NE(channel, nullptr);
    // Whatever the walk lists, no controller is counted, the result is ControllerNotFound, and
    // nothing is shown or printed.
    EXPECT_EQ(device.controllerCount, 0u);
    EXPECT_EQ(device.TakeResult(), ResultCode::ControllerNotFound);
    EXPECT_TRUE(owner.statusMessages.empty());
    EXPECT_TRUE(owner.printed.empty());
}

}  // namespace
