/*
 * Watches udev's netlink announcements for an added hidraw node or USB device of one vendor. The
 * constructor sets up a filtered monitor, Fd gives its socket for polling, and TakeArrivals drains
 * the queue, judging each device through IsArrivalOf. If any setup step fails there is no monitor,
 * and then Fd gives -1 and TakeArrivals false.
 */
#include "linux/io/UdevArrivals.h"

#include "linux/io/HidrawEnumerator.h"

#include <charconv>
#include <memory>

#include <libudev.h>
#include <unistd.h>

namespace {

std::optional<std::uint16_t> ParseIdVendor(std::string_view text) {
    std::uint16_t value = 0;
    // Four hex digits at most, so the value fits 16 bits.
    if (text.empty() || text.size() > 4) return std::nullopt;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc{} || stop != text.data() + text.size()) return std::nullopt;
    return value;
}

// udev gives null for a missing property or attribute; that becomes an empty view, which
// ParseIdVendor refuses.
std::string_view TextOrEmpty(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// udevd sends its announcements once its rules ran (the node then has its
// permissions); without it only the kernel's come.
const char* AnnouncementSource() { return ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel"; }

}  // namespace

bool IsArrivalOf(const DeviceAnnouncement& announcement, std::uint16_t vendorId) {
    // Only additions count; removals and changes are ignored.
    if (announcement.action != "add") return false;
    if (announcement.subsystem == "hidraw") {
        // A hidraw node's vendor comes from its HID device's HID_ID property, a USB device's from
        // its idVendor attribute.
        const std::optional<HidIdentity> identity = ParseHidId(announcement.hidId);
        return identity && identity->vendorId == vendorId;
    }
    if (announcement.subsystem == "usb") {
        const std::optional<std::uint16_t> vendor = ParseIdVendor(announcement.idVendor);
        return vendor && *vendor == vendorId;
    }
    return false;
}

UdevArrivals::UdevArrivals(std::uint16_t vendorId) : vendorId_(vendorId), udev_(udev_new()) {
    if (!udev_) return;
    monitor_ = udev_monitor_new_from_netlink(udev_, AnnouncementSource());
    if (!monitor_) return;
    // A USB device's interfaces come as devices of their own: the device is enough.
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_device") < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        // A monitor whose filters or receiving could not be set up is dropped rather than kept.
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
    }
}

UdevArrivals::~UdevArrivals() {
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
}

int UdevArrivals::Fd() const { return monitor_ ? udev_monitor_get_fd(monitor_) : -1; }

bool UdevArrivals::TakeArrivals() {
    if (!monitor_) return false;
    bool arrived = false;
    // The socket does not block: a null device is the end of what came.
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        DeviceAnnouncement announcement{
            TextOrEmpty(udev_device_get_action(device)), TextOrEmpty(udev_device_get_subsystem(device)), {}, {}};
        if (announcement.subsystem == "hidraw") {
            // Borrowed from `device`, as is every parent.
            udev_device* hid = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr);
            if (hid) announcement.hidId = TextOrEmpty(udev_device_get_property_value(hid, "HID_ID"));
        } else {
            announcement.idVendor = TextOrEmpty(udev_device_get_sysattr_value(device, "idVendor"));
        }
        // The loop goes on after a match, so the whole queue is drained before the next poll.
        if (IsArrivalOf(announcement, vendorId_)) arrived = true;
        // The announcement is judged before its device is released.
        udev_device_unref(device);
    }
    return arrived;
}
