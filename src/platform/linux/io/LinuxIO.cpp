/*
 * Implements the ZQ_IO handle interface on Linux over a table of entries, where a handle is the
 * index of its entry. Each entry is empty, a hidraw descriptor, a control handle, or a USB device
 * channel. Hidraw paths are opened directly and served with read, write and hidraw ioctls. Driver
 * numbers go through a UsbDriverRoute created on first use and kept in LinuxIoShared, which also
 * remembers the first node whose opening was refused. LinuxControllerAccess gives every channel it
 * creates the same shared state, so a refusal seen by any channel shows up in its permission hint.
 */
#include "linux/io/LinuxIO.h"

#include "base/ControllerVendorId.h"
#include "linux/io/ReportDescriptor.h"
#include "linux/io/RetryOnInterrupt.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Used only to name the rule file in the permission hint.
constexpr const char* UdevRuleFile = "70-zq-touch-controllers.rules";

}  // namespace

// A LinuxIO made this way has shared state of its own, not seen by any other instance.
LinuxIO::LinuxIO() : LinuxIO(std::make_shared<LinuxIoShared>()) {}

LinuxIO::LinuxIO(std::shared_ptr<LinuxIoShared> shared) : shared_(std::move(shared)) {}

LinuxIO::~LinuxIO() {
    // Every slot is closed, including empty ones; for those Close returns false, which is ignored
    // here.
    for (std::size_t i = 0; i < table_.size(); ++i) {
        Close(static_cast<ZQ_Handle>(i));
    }
}

// Reuses the first empty slot, so handles stay small. For example, with handles 0, 1 and 2 open
// and 1 closed, the next insert returns 1.
ZQ_Handle LinuxIO::Insert(Entry entry) {
    for (std::size_t i = 0; i < table_.size(); ++i) {
        if (std::holds_alternative<std::monostate>(table_[i])) {
            table_[i] = std::move(entry);
            return static_cast<ZQ_Handle>(i);
        }
    }
    table_.push_back(std::move(entry));
    return static_cast<ZQ_Handle>(table_.size() - 1);
}

LinuxIO::Entry* LinuxIO::Find(ZQ_Handle handle) {
    // Negative, out-of-range and closed handles all give null.
    if (handle < 0 || static_cast<std::size_t>(handle) >= table_.size()) {
        return nullptr;
    }
    Entry& entry = table_[static_cast<std::size_t>(handle)];
    return std::holds_alternative<std::monostate>(entry) ? nullptr : &entry;
}

int LinuxIO::HidrawFd(ZQ_Handle handle) {
    Entry* entry = Find(handle);
    if (entry == nullptr) {
        return -1;
    }
    const HidrawHandle* hidraw = std::get_if<HidrawHandle>(entry);
    // -1 for any handle that is not a hidraw entry, so the Hid calls fail on control and driver
    // handles.
    return hidraw != nullptr ? hidraw->fd : -1;
}

std::shared_ptr<UsbDriverRoute> LinuxIO::UsbRoute() {
    // Created once per shared state; if Create returns null, the next call tries again.
    if (!shared_->usb) {
        shared_->usb = UsbDriverRoute::Create();
    }
    return shared_->usb;
}

void LinuxIO::NoteDenied(const std::string& node) {
    // Only the first refused node is kept, so later refusals do not replace the one the hint
    // names.
    if (!node.empty() && shared_->deniedNode.empty()) {
        shared_->deniedNode = node;
    }
}

ZQ_Handle LinuxIO::OpenDriver(int number, std::uint32_t flags) {
    if (number < 0 || DecodeOpenFlags(flags).disposition == 0) {
        return ZQ_InvalidHandle;
    }
    std::shared_ptr<UsbDriverRoute> route = UsbRoute();
    if (!route) {
        return ZQ_InvalidHandle;
    }
    // Number 0 opens the control handle, which only answers ListDevices; other numbers open a
    // device channel.
    if (number == 0) {
        return Insert(ControlHandle{std::move(route)});
    }
    std::string denied;
    std::unique_ptr<UsbDeviceChannel> channel = route->OpenDevice(number, ControllerVendorId, denied);
    // The route may name a refused node in `denied`; it is recorded only if none was recorded
    // before.
    NoteDenied(denied);
    if (!channel) {
        return ZQ_InvalidHandle;
    }
    return Insert(std::move(channel));
}

ZQ_Handle LinuxIO::OpenDevice(const std::string& path, std::uint32_t flags) {
    const OpenMode mode = DecodeOpenFlags(flags);
    if (mode.disposition == 0 || path.empty()) {
        return ZQ_InvalidHandle;
    }
    // The node is always opened read-write; the flags only decide whether Read and Write are
    // allowed on the handle afterwards.
    const int fd = RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDWR | O_CLOEXEC); });
    if (fd < 0) {
        // A refused open is recorded only when the node, identified without opening it, carries
        // the controller's vendor id, so other devices' refusals never produce the hint.
        if (errno == EACCES || errno == EPERM) {
            const std::optional<HidIdentity> identity =
                shared_->identifyNode ? shared_->identifyNode(path) : std::nullopt;
            if (identity && identity->vendorId == ControllerVendorId) {
                NoteDenied(path);
            }
        }
        return ZQ_InvalidHandle;
    }
    return Insert(HidrawHandle{fd, mode.read, mode.write});
}

bool LinuxIO::Close(ZQ_Handle handle) {
    if (handle == ZQ_InvalidHandle) {
        return true;
    }
    Entry* entry = Find(handle);
    if (entry == nullptr) {
        return false;
    }
    bool closed = true;
    if (const HidrawHandle* hidraw = std::get_if<HidrawHandle>(entry)) {
        // A close interrupted by a signal has released the descriptor all the
        // same on Linux; retrying could close a descriptor opened meanwhile.
        closed = ::close(hidraw->fd) == 0 || errno == EINTR;
    }
    *entry = std::monostate{};
    return closed;
}

bool LinuxIO::Read(ZQ_Handle handle, std::span<std::uint8_t> buffer, std::uint32_t* transferred) {
    Entry* entry = Find(handle);
    if (entry == nullptr) {
        return false;
    }
    // Channel entries do their own transfers; a control handle, or a hidraw entry opened without
    // read, fails.
    if (auto* channel = std::get_if<std::unique_ptr<UsbDeviceChannel>>(entry)) {
        return (*channel)->Read(buffer, transferred);
    }
    if (const HidrawHandle* hidraw = std::get_if<HidrawHandle>(entry); hidraw != nullptr && hidraw->canRead) {
        const ssize_t count = RetryOnInterrupt([&] { return ::read(hidraw->fd, buffer.data(), buffer.size()); });
        if (count < 0) {
            return false;
        }
        // The byte count is optional, and short reads are reported as success with their count.
        if (transferred != nullptr) {
            *transferred = static_cast<std::uint32_t>(count);
        }
        return true;
    }
    return false;
}

bool LinuxIO::Write(ZQ_Handle handle, std::span<const std::uint8_t> data, std::uint32_t* transferred) {
    Entry* entry = Find(handle);
    if (entry == nullptr) {
        return false;
    }
    if (auto* channel = std::get_if<std::unique_ptr<UsbDeviceChannel>>(entry)) {
        return (*channel)->Write(data, transferred);
    }
    if (const HidrawHandle* hidraw = std::get_if<HidrawHandle>(entry); hidraw != nullptr && hidraw->canWrite) {
        const ssize_t count = RetryOnInterrupt([&] { return ::write(hidraw->fd, data.data(), data.size()); });
        if (count < 0) {
            return false;
        }
        if (transferred != nullptr) {
            *transferred = static_cast<std::uint32_t>(count);
        }
        return true;
    }
    return false;
}

bool LinuxIO::Control(ZQ_Handle handle, int kind, std::span<const std::uint8_t> /*in*/, std::span<std::uint8_t> out,
                      std::uint32_t* returned) {
    // Only ListDevices on a control handle is answered; the input span is not used.
    if (kind != ListDevices) {
        return false;
    }
    Entry* entry = Find(handle);
    const ControlHandle* control = entry != nullptr ? std::get_if<ControlHandle>(entry) : nullptr;
    if (control == nullptr) {
        return false;
    }
    std::string denied;
    const std::optional<std::vector<std::uint16_t>> numbers =
        control->route->ListFreeDevices(ControllerVendorId, denied);
    NoteDenied(denied);
    if (!numbers) {
        return false;
    }
    // FillDeviceListReply decides whether the list fits `out`, and its count becomes the returned
    // size.
    const std::optional<std::uint32_t> filled = FillDeviceListReply(*numbers, out);
    if (!filled) {
        return false;
    }
    if (returned != nullptr) {
        *returned = *filled;
    }
    return true;
}

bool LinuxIO::HidGetAttributes(ZQ_Handle handle, HidAttributes& attributes) {
    const int fd = HidrawFd(handle);
    return fd >= 0 && HidrawGetAttributes(fd, attributes);
}

bool LinuxIO::HidGetFeatureValueCaps(ZQ_Handle handle, std::uint16_t& count) {
    const int fd = HidrawFd(handle);
    std::vector<std::uint8_t> descriptor;
    // The feature capability count is taken by parsing the report descriptor read from the node.
    if (fd < 0 || !HidrawGetReportDescriptor(fd, descriptor)) {
        return false;
    }
    const std::optional<ReportCapabilityCounts> counts = CountReportCapabilities(descriptor);
    if (!counts) {
        return false;
    }
    count = counts->featureValueCaps;
    return true;
}

bool LinuxIO::HidGetFeature(ZQ_Handle handle, std::span<std::uint8_t> buffer) {
    const int fd = HidrawFd(handle);
    return fd >= 0 && HidrawGetFeature(fd, buffer);
}

bool LinuxIO::HidSetFeature(ZQ_Handle handle, std::span<const std::uint8_t> report) {
    const int fd = HidrawFd(handle);
    return fd >= 0 && HidrawSetFeature(fd, report);
}

std::unique_ptr<ZQ_HID_Walk> LinuxIO::OpenHidWalk(std::uint32_t& error) { return OpenHidrawWalk(error); }

std::string LinuxIO::HidWalkFailureLine(std::uint32_t error) const {
    std::string line = "udev enumeration of the hidraw devices failed";
    // Error 0 gives the bare line; for example, error 13 appends ": Permission denied (errno 13)".
    if (error != 0) {
        line += ": ";
        line += std::strerror(static_cast<int>(error));
        line += " (errno " + std::to_string(error) + ")";
    }
    return line + "\n";
}

std::string LinuxIO::PortPathOfDevice(const std::string& path) { return PortPathOfNode(path); }

std::string LinuxIO::PortPathOfDriverDevice(int number) {
    // A number that cannot name a device does not start libusb.
    if (!UsbLocationOfNumber(number)) {
        return {};
    }
    const std::shared_ptr<UsbDriverRoute> route = UsbRoute();
    return route ? route->PortPathOfNumber(number) : std::string();
}

bool LinuxIO::PermissionDeniedForOurVendor() const { return !shared_->deniedNode.empty(); }

// Tells the user where the rule file is in the package and where it goes on the system.
std::string PermissionHintText(std::string_view deviceNode) {
    std::string text = "No permission to open the touch controller at ";
    text += deviceNode;
    text += ".\nInstall packaging/udev/";
    text += UdevRuleFile;
    text += " into /etc/udev/rules.d and reconnect the controller, or run as root.";
    return text;
}

// One shared state, handed to every channel CreateChannel makes.
LinuxControllerAccess::LinuxControllerAccess() : shared_(std::make_shared<LinuxIoShared>()) {}

std::unique_ptr<ZQ_IO> LinuxControllerAccess::CreateChannel() { return std::make_unique<LinuxIO>(shared_); }

bool LinuxControllerAccess::PermissionDeniedForOurVendor() const { return !shared_->deniedNode.empty(); }

std::optional<std::string> LinuxControllerAccess::PermissionHint() const {
    // No hint until some channel has recorded a refused node.
    if (shared_->deniedNode.empty()) {
        return std::nullopt;
    }
    return PermissionHintText(shared_->deniedNode);
}
