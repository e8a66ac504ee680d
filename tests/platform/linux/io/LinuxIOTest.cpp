/*
 * Tests LinuxIO, the Linux channel behind the device calls. Handles are small numbers handed out
 * from 0 and given again after close, and the IoFlag bits choose access rights and open
 * disposition. HID, control and port-path calls refuse anything that is not a real hidraw or USB
 * device. Temporary files are opened as device nodes, so most tests run without hardware, while
 * tests that read /sys skip where this machine has no matching device. The permission tests use
 * LinuxControllerAccess, whose shared state and identifyNode hook reach every channel it creates.
 */
#include "linux/io/LinuxIO.h"

#include "base/ControllerVendorId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Read-write open of an existing node with sharing both ways, for handles that must be able to
// write.
constexpr std::uint32_t ReadWriteExisting =
    IoFlag::IoRead | IoFlag::IoWrite | IoFlag::IoOpenExisting | IoFlag::IoShareRead | IoFlag::IoShareWrite;

// A scratch file standing in for a device node.
class ScratchFile {
public:
    // mkstemp fills in the XXXXXX with a unique name and creates the file; the descriptor is
    // closed at once so only the path is kept, and the destructor removes the file.
    explicit ScratchFile(const std::string& content = "") {
        char name[] = "/tmp/zq_linux_io_XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        if (!content.empty()) {
            EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        }
        close(fd);
        path_ = name;
    }
    ~ScratchFile() { std::filesystem::remove(path_); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Each entry of /proc/self/fd is one descriptor this process holds; the directory stream this
// count opens is counted alike in every call, so only differences between calls carry meaning.
std::size_t OpenDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// With 0 and 1 taken and 0 then closed, the next open is handed 0 again.
TEST(LinuxIOHandles, SmallNumbersReusedAfterClose) {
    ScratchFile file;
    LinuxIO io;
    const ZQ_Handle first = io.OpenDevice(file.Path(), IoFlag::HidPath);
    const ZQ_Handle second = io.OpenDevice(file.Path(), IoFlag::HidPath);
    ASSERT_EQ(first, 0);
    ASSERT_EQ(second, 1);
    EXPECT_TRUE(io.Close(first));
    // A closed handle is no longer known, so closing it twice fails.
    EXPECT_FALSE(io.Close(first));  // already closed
    EXPECT_EQ(io.OpenDevice(file.Path(), IoFlag::HidPath), first);
}

TEST(LinuxIOHandles, InvalidAndUnknownHandles) {
    LinuxIO io;
    // Closing ZQ_InvalidHandle counts as success, while every other call below refuses it.
    EXPECT_TRUE(io.Close(ZQ_InvalidHandle));
    std::array<std::uint8_t, 8> buffer{};
    HidAttributes attributes;
    std::uint16_t count = 0;
    // On a fresh LinuxIO, 0 and 7 were never opened and -2 is negative; together with the invalid
    // handle, each one is refused by every call.
    for (const ZQ_Handle handle : {ZQ_InvalidHandle, ZQ_Handle{0}, ZQ_Handle{7}, ZQ_Handle{-2}}) {
        if (handle != ZQ_InvalidHandle) {
            EXPECT_FALSE(io.Close(handle)) << handle;
        }
        EXPECT_FALSE(io.Read(handle, buffer, nullptr)) << handle;
        EXPECT_FALSE(io.Write(handle, buffer, nullptr)) << handle;
        EXPECT_FALSE(io.HidGetAttributes(handle, attributes)) << handle;
        EXPECT_FALSE(io.HidGetFeatureValueCaps(handle, count)) << handle;
        EXPECT_FALSE(io.HidGetFeature(handle, buffer)) << handle;
        EXPECT_FALSE(io.HidSetFeature(handle, buffer)) << handle;
    }
}

TEST(LinuxIOHandles, OpenRefusals) {
    ScratchFile file;
    LinuxIO io;
    // Disposition field 0 is no valid disposition.
    EXPECT_EQ(io.OpenDevice(file.Path(), IoFlag::IoShareRead | IoFlag::IoShareWrite), ZQ_InvalidHandle);
    EXPECT_EQ(io.OpenDevice("", IoFlag::HidPath), ZQ_InvalidHandle);
    EXPECT_EQ(io.OpenDevice(file.Path() + ".missing", IoFlag::HidPath), ZQ_InvalidHandle);
    EXPECT_EQ(io.OpenDriver(-1, IoFlag::DriverDevice), ZQ_InvalidHandle);
    EXPECT_EQ(io.OpenDriver(0, IoFlag::IoRead), ZQ_InvalidHandle);
    EXPECT_EQ(io.OpenDriver(261, IoFlag::IoRead | IoFlag::IoWrite), ZQ_InvalidHandle);
}

TEST(LinuxIOHandles, HidPathHandleNeitherReadsNorWrites) {
    // The HID path flags ask for no access: only the HID operations work there.
    ScratchFile file("report");
    LinuxIO io;
    const ZQ_Handle handle = io.OpenDevice(file.Path(), IoFlag::HidPath);
    ASSERT_NE(handle, ZQ_InvalidHandle);
    std::array<std::uint8_t, 6> buffer{};
    // Preset so the test can see that a refused Read or Write leaves the count untouched.
    std::uint32_t transferred = 77;
    EXPECT_FALSE(io.Read(handle, buffer, &transferred));
    EXPECT_FALSE(io.Write(handle, buffer, &transferred));
    EXPECT_EQ(transferred, 77u);
}

TEST(LinuxIOHandles, AccessRightsFromTheFlags) {
    ScratchFile file;
    LinuxIO io;
    // Two separate opens of one file: the reader starts at offset 0, so it sees what the writer
    // put there.
    const ZQ_Handle writer = io.OpenDevice(file.Path(), ReadWriteExisting);
    const ZQ_Handle reader = io.OpenDevice(file.Path(), IoFlag::IoRead | IoFlag::IoOpenExisting);
    ASSERT_NE(writer, ZQ_InvalidHandle);
    ASSERT_NE(reader, ZQ_InvalidHandle);
    const Bytes data = {1, 2, 3};
    std::uint32_t transferred = 0;
    ASSERT_TRUE(io.Write(writer, data, &transferred));
    EXPECT_EQ(transferred, 3u);
    // The buffer is larger than the file, so the count reports the bytes actually read: an 8-byte
    // buffer over a 3-byte file gives 3.
    Bytes back(8, 0);
    ASSERT_TRUE(io.Read(reader, back, &transferred));
    EXPECT_EQ(transferred, 3u);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 3), data);
    EXPECT_FALSE(io.Write(reader, data, &transferred));  // opened for reading only
}

TEST(LinuxIOHandles, HidOperationsOnANodeThatIsNoHidrawFail) {
    ScratchFile file("not a hid device");
    LinuxIO io;
    const ZQ_Handle handle = io.OpenDevice(file.Path(), IoFlag::HidPath);
    // The open succeeds on a plain file, because HidPath asks for no access; only the HID calls
    // that follow must fail.
    ASSERT_NE(handle, ZQ_InvalidHandle);
    HidAttributes attributes;
    std::uint16_t count = 99;
    Bytes report = {4, 0, 0, 0};
    EXPECT_FALSE(io.HidGetAttributes(handle, attributes));
    EXPECT_FALSE(io.HidGetFeatureValueCaps(handle, count));
    // Still 99: a failed call writes nothing into its output.
    EXPECT_EQ(count, 99);
    EXPECT_FALSE(io.HidGetFeature(handle, report));
    EXPECT_FALSE(io.HidSetFeature(handle, report));
    // An empty report span is refused as well.
    EXPECT_FALSE(io.HidGetFeature(handle, std::span<std::uint8_t>{}));
}

TEST(LinuxIOHandles, DestructionClosesWhatIsStillOpen) {
    ScratchFile file;
    // The count rises by 2 while io lives and falls back once its scope ends, so destruction
    // closes both descriptors.
    const std::size_t before = OpenDescriptorCount();
    {
        LinuxIO io;
        ASSERT_NE(io.OpenDevice(file.Path(), IoFlag::HidPath), ZQ_InvalidHandle);
        ASSERT_NE(io.OpenDevice(file.Path(), ReadWriteExisting), ZQ_InvalidHandle);
        EXPECT_EQ(OpenDescriptorCount(), before + 2);
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(LinuxIOControl, OnlyListDevicesOnTheControlDevice) {
    ScratchFile file;
    LinuxIO io;
    const ZQ_Handle hid = io.OpenDevice(file.Path(), IoFlag::HidPath);
    ASSERT_NE(hid, ZQ_InvalidHandle);
    const Bytes in = {1, 2};
    // Each handle here is no control device: a HID handle, the invalid handle and an unknown 9.
    // Every kind is refused on them, including both list-devices values. The 0xAA filling and the
    // 123 stay put, so a refused call writes neither output.
    for (const ZQ_Handle handle : {hid, ZQ_InvalidHandle, ZQ_Handle{9}}) {
        for (const int kind : {0, 1, 3, -1, static_cast<int>(ListDevicesIoctl), ListDevices}) {
            Bytes out(136, 0xAA);
            std::uint32_t returned = 123;
            EXPECT_FALSE(io.Control(handle, kind, in, out, &returned)) << "handle " << handle << " kind " << kind;
            EXPECT_EQ(out, Bytes(136, 0xAA));
            EXPECT_EQ(returned, 123u);
        }
    }
}

// The first line of a sysfs attribute file; none when it cannot be read.
std::optional<std::string> SysfsLine(const std::filesystem::path& file) {
    // Gives none both when the file cannot be opened and when it has no line at all.
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) {
        return std::nullopt;
    }
    return line;
}

TEST(LinuxIOPortPath, NodesThatAreNoHidrawHaveNoPlace) {
    ScratchFile file;
    const std::filesystem::path directory = std::filesystem::temp_directory_path();
    LinuxIO io;
    // /dev/null is a character device, but no hidraw node.
    for (const std::string& path :
         {std::string(), file.Path(), file.Path() + ".missing", directory.string(), std::string("/dev/null")}) {
        // An empty path, a regular file, a missing file, a directory and a character device that
        // is not hidraw all get the empty place.
        EXPECT_EQ(io.PortPathOfDevice(path), "") << path;
    }
}

TEST(LinuxIOPortPath, NumbersThatNameNoDeviceHaveNoPlace) {
    // The shared state is passed in so the test can look at its usb member afterwards.
    auto shared = std::make_shared<LinuxIoShared>();
    LinuxIO io(shared);
    // Number 0 is the control device; bus and address 0 do not exist.
    for (const int number : {0, -1, 255, 256, 0x1200, 0x10000, 0x10101}) {
        EXPECT_EQ(io.PortPathOfDriverDevice(number), "") << number;
    }
    EXPECT_EQ(shared->usb, nullptr) << "libusb was started for numbers that cannot name a device";
    // A well-formed number that no device has (no machine has a bus 255).
    EXPECT_EQ(io.PortPathOfDriverDevice(0xFF7F), "");
}

// Whatever this machine has: each hidraw node with a HID_PHYS is placed by it.
TEST(LinuxIOPortPath, HidrawNodesArePlacedByTheirPhysOnThisMachine) {
    LinuxIO io;
    int checked = 0;
    std::error_code error;
    // The error_code overload leaves the loop empty when the directory is missing instead of
    // throwing, which ends in the skip.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/hidraw", error)) {
        const std::string node = "/dev/" + entry.path().filename().string();
        std::ifstream uevent(entry.path() / "device" / "uevent");
        std::string phys;
        for (std::string line; std::getline(uevent, line);) {
            if (line.rfind("HID_PHYS=", 0) == 0) {
                // The last HID_PHYS line wins; substr(9) drops the nine characters of "HID_PHYS=".
                phys = line.substr(9);
            }
        }
        // A node without a HID_PHYS, or whose /dev entry is absent, is not checked.
        if (phys.empty() || !std::filesystem::exists(node)) {
            continue;
        }
        EXPECT_EQ(io.PortPathOfDevice(node), phys) << node;
        ++checked;
    }
    if (checked == 0) {
        GTEST_SKIP() << "no hidraw node with a HID_PHYS here";
    }
}

// Whatever this machine has: a USB device's sysfs name is "<bus>-<ports>",
// the very place the driver route gives for its number.
TEST(LinuxIOPortPath, UsbDevicesArePlacedByTheirSysfsNameOnThisMachine) {
    auto shared = std::make_shared<LinuxIoShared>();
    LinuxIO io(shared);
    int checked = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/bus/usb/devices", error)) {
        const std::string name = entry.path().filename().string();
        // Interfaces ("1-2:1.0") and root hubs ("usb1") are no plugged-in devices.
        if (name.find(':') != std::string::npos || name.rfind("usb", 0) == 0) {
            continue;
        }
        const std::optional<std::string> bus = SysfsLine(entry.path() / "busnum");
        const std::optional<std::string> address = SysfsLine(entry.path() / "devnum");
        if (!bus || !address) {
            continue;
        }
        // e.g. busnum 1 and devnum 5 give 1 * 256 + 5 = 261.
        const int number = std::stoi(*bus) * 256 + std::stoi(*address);
        const std::string place = io.PortPathOfDriverDevice(number);
        // Checked after the call, because the call is what starts libusb in the shared state; a
        // null usb means it could not start.
        if (!shared->usb) {
            GTEST_SKIP() << "libusb cannot start here";
        }
        // A device whose sysfs name is "1-2" must be placed at "usb-1-2".
        EXPECT_EQ(place, "usb-" + name) << number;
        ++checked;
    }
    if (checked == 0) {
        GTEST_SKIP() << "no USB device here";
    }
}

// A failed walk names udev and the error as strerror words it, never the
// Windows call; the core prints the line as the channel gives it.
TEST(LinuxIOWalk, FailureLineNamesUdevAndTheErrnoText) {
    const LinuxIO io;
    const struct {
        std::uint32_t error;
        std::string expected;
    } cases[] = {
        {ENOMEM, std::string("udev enumeration of the hidraw devices failed: ") + std::strerror(ENOMEM) + " (errno " +
                     std::to_string(ENOMEM) + ")\n"},
        {ENOENT, std::string("udev enumeration of the hidraw devices failed: ") + std::strerror(ENOENT) + " (errno " +
                     std::to_string(ENOENT) + ")\n"},
        {0, "udev enumeration of the hidraw devices failed\n"},
    };
    // A nonzero errno adds its strerror text and number after a colon, zero gives the bare line,
    // and each line ends in a newline.
    for (const auto& c : cases) {
        const std::string line = io.HidWalkFailureLine(c.error);
        EXPECT_EQ(line, c.expected);
        EXPECT_EQ(line.find("SetupDi"), std::string::npos);
    }
}

TEST(LinuxIOPermission, HintNamesNodeRuleAndRoot) {
    // Both a hidraw node and a USB bus node get a hint naming the node, the rules file and root,
    // with one newline between its two lines.
    for (const std::string node : {"/dev/hidraw3", "/dev/bus/usb/001/005"}) {
        const std::string hint = PermissionHintText(node);
        EXPECT_NE(hint.find(node), std::string::npos) << hint;
        EXPECT_NE(hint.find("packaging/udev/70-zq-touch-controllers.rules"), std::string::npos) << hint;
        EXPECT_NE(hint.find("root"), std::string::npos) << hint;
        // Two lines; the caller ends the last one.
        ASSERT_FALSE(hint.empty());
        EXPECT_NE(hint.back(), '\n');
        EXPECT_EQ(std::count(hint.begin(), hint.end(), '\n'), 1);
    }
}

TEST(LinuxIOPermission, NoHintWhileNothingWasRefused) {
    LinuxControllerAccess access;
    // Every path is made to identify as the controller vendor, so only the missing node can
    // explain why nothing is recorded.
    access.Shared().identifyNode = [](const std::string&) {
        return std::optional<HidIdentity>(HidIdentity{3, ControllerVendorId, 0x053F});
    };
    auto channel = access.CreateChannel();
    // A node that is missing is no permission problem, whatever its vendor.
    EXPECT_EQ(channel->OpenDevice("/nonexistent/hidraw9", IoFlag::HidPath), ZQ_InvalidHandle);
    EXPECT_FALSE(access.PermissionDeniedForOurVendor());
    EXPECT_FALSE(access.PermissionHint().has_value());
}

// The refused open has to be real: the check runs in a child process that
// gives up root first, against a file nobody may open.
void DropPrivileges() {
    // Only root can open a mode 0 file, so root gives up its supplementary groups, then its gid,
    // then its uid. The gid has to go before the uid, since a process that is no longer root
    // cannot change it. Exit code 3 reports a failed step.
    if (geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            std::_Exit(3);
        }
    }
}

// The name is the test's name, identity is what identifyNode reports for the node, and hint says
// whether the refusal must be recorded.
struct RefusalCase {
    std::string name;
    std::optional<HidIdentity> identity;
    bool hint;
};

// Lets gtest print a case by its name.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class PermissionRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PermissionRefusal, RecordedOnlyForOurVendor) {
    // The threadsafe style runs the child in a freshly started copy of the test binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const RefusalCase& c = GetParam();
    ScratchFile node;
    // Mode 0 leaves nobody but root able to open the file, and the child drops root first.
    ASSERT_EQ(chmod(node.Path().c_str(), 0), 0);
    EXPECT_EXIT(
        {
            DropPrivileges();
            LinuxControllerAccess access;
            access.Shared().identifyNode = [&](const std::string& path) {
                // Only the scratch node gets an identity; every other path gets none.
                return path == node.Path() ? c.identity : std::nullopt;
            };
            auto first = access.CreateChannel();
            const bool refused = first->OpenDevice(node.Path(), IoFlag::HidPath) == ZQ_InvalidHandle;
            // A channel made afterwards by the same access sees the same record.
            auto later = access.CreateChannel();
            const auto* laterIo = dynamic_cast<LinuxIO*>(later.get());
            const std::optional<std::string> hint = access.PermissionHint();
            const bool hintRight = c.hint ? (hint && hint->find(node.Path()) != std::string::npos) : !hint.has_value();
            const bool shared = laterIo != nullptr && laterIo->PermissionDeniedForOurVendor() == c.hint &&
                                access.PermissionDeniedForOurVendor() == c.hint;
            std::_Exit(!refused ? 4 : !hintRight ? 5 : !shared ? 6 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Product 0x053F and product 0x0502 under the controller vendor are both hinted. XOR with 0x1111
// turns the vendor into another one, which gets no hint, and neither does a node with no identity.
// The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Identities, PermissionRefusal,
    ::testing::Values(RefusalCase{"OurVendor", HidIdentity{3, ControllerVendorId, 0x053F}, true},
                      RefusalCase{"OurBootloader", HidIdentity{3, ControllerVendorId, 0x0502}, true},
                      RefusalCase{"OtherVendor",
                                  HidIdentity{3, static_cast<std::uint16_t>(ControllerVendorId ^ 0x1111), 0x053F},
                                  false},
                      RefusalCase{"UnknownIdentity", std::nullopt, false}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return param.param.name; });

}  // namespace
