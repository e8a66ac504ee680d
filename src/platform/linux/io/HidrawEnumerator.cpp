/*
 * Reaches hidraw devices through libudev and the hidraw ioctls. OpenHidrawWalk collects the device
 * node of each hidraw device udev reports, sorts them with DevnodeLess, and hands the list to
 * HidrawWalk, which serves it by index. The node lookups stat a path and resolve it by device
 * number, then climb to the hid and usb parents for HID_ID, the port attributes and the release
 * number. Each udev object the code creates is held by a unique_ptr with UdevDeleter, while parent
 * devices are borrowed from their child. The descriptor and feature requests act on an already
 * open descriptor and are retried on EINTR.
 */
#include "linux/io/HidrawEnumerator.h"

#include "linux/io/PortPath.h"
#include "linux/io/RetryOnInterrupt.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include <libudev.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace {

// One deleter with an overload per udev object type; each drops the single reference the owning
// pointer holds.
struct UdevDeleter {
    void operator()(udev* handle) const { udev_unref(handle); }
    void operator()(udev_enumerate* handle) const { udev_enumerate_unref(handle); }
    void operator()(udev_device* handle) const { udev_device_unref(handle); }
};
using UdevPtr = std::unique_ptr<udev, UdevDeleter>;
using UdevEnumeratePtr = std::unique_ptr<udev_enumerate, UdevDeleter>;
using UdevDevicePtr = std::unique_ptr<udev_device, UdevDeleter>;

// Uses errno only if the failed call set it. The caller clears errno beforehand, so a stale value
// is not reported, and the fallback covers calls that fail without setting it.
std::uint32_t ErrorOr(std::uint32_t fallback) { return errno != 0 ? static_cast<std::uint32_t>(errno) : fallback; }

// The largest length the request numbers of the feature ioctls can carry.
constexpr std::size_t MaxFeatureLength = (1u << _IOC_SIZEBITS) - 1;

// Reads the usb_device parent's bcdDevice attribute as hex; for example "0112" gives 0x0112. None
// when there is no such parent or attribute, or the text is not hex within 16 bits.
std::optional<std::uint16_t> UsbReleaseNumber(udev_device* hidraw) {
    // Borrowed from `hidraw`: the parent is not unreferenced separately.
    udev_device* usbDevice = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device");
    if (usbDevice == nullptr) {
        return std::nullopt;
    }
    const char* text = udev_device_get_sysattr_value(usbDevice, "bcdDevice");
    if (text == nullptr) {
        return std::nullopt;
    }
    std::uint16_t value = 0;
    const std::string_view view(text);
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value, 16);
    if (error != std::errc{} || end == view.data()) {
        return std::nullopt;
    }
    return value;
}

// The hidraw device of a character device node, as the node is now: looked
// up by its device number, so a node name that another device took over
// names that device. Null for anything else.
UdevDevicePtr HidrawDeviceOfNode(udev* context, const std::string& devnode) {
    struct stat status {};
    // stat follows symbolic links, so a link to a hidraw node is accepted; anything that is not a
    // character device is rejected.
    if (stat(devnode.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) {
        return nullptr;
    }
    UdevDevicePtr device(udev_device_new_from_devnum(context, 'c', status.st_rdev));
    if (!device) {
        return nullptr;
    }
    const char* subsystem = udev_device_get_subsystem(device.get());
    // A character device of another subsystem, such as a tty, is refused here.
    if (subsystem == nullptr || std::string_view(subsystem) != "hidraw") {
        return nullptr;
    }
    return device;
}

// An absent property or attribute becomes an empty field instead of a null pointer.
std::string TextOrEmpty(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

}  // namespace

HidrawWalk::HidrawWalk(std::vector<std::string> paths) : paths_(std::move(paths)) {}

// An index past the list leaves the member default-constructed; within the list it is a Path
// member carrying the node name.
HidWalkMember HidrawWalk::Member(std::uint32_t index) {
    HidWalkMember member;
    if (index < paths_.size()) {
        member.status = HidWalkStatus::Path;
        member.path = paths_[index];
    }
    return member;
}

std::unique_ptr<ZQ_HID_Walk> OpenHidrawWalk(std::uint32_t& error) {
    // Both are cleared first, so the error reported is the one from this call.
    error = 0;
    errno = 0;
    UdevPtr context(udev_new());
    if (!context) {
        error = ErrorOr(ENOMEM);
        return nullptr;
    }
    UdevEnumeratePtr enumerate(udev_enumerate_new(context.get()));
    if (!enumerate) {
        error = ErrorOr(ENOMEM);
        return nullptr;
    }
    int result = udev_enumerate_add_match_subsystem(enumerate.get(), "hidraw");
    if (result >= 0) {
        result = udev_enumerate_scan_devices(enumerate.get());
    }
    if (result < 0) {
        // libudev returns negative errno values on failure; negating them gives the system error
        // number.
        error = static_cast<std::uint32_t>(-result);
        return nullptr;
    }

    std::vector<std::string> nodes;
    for (udev_list_entry* entry = udev_enumerate_get_list_entry(enumerate.get()); entry != nullptr;
         entry = udev_list_entry_get_next(entry)) {
        // A device that vanished between the scan and this lookup is skipped, and so is one
        // without a device node.
        UdevDevicePtr device(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!device) {
            continue;
        }
        if (const char* node = udev_device_get_devnode(device.get()); node != nullptr) {
            nodes.emplace_back(node);
        }
    }
    // Sorting numerically puts /dev/hidraw10 after /dev/hidraw2, where a plain string sort would
    // put it before.
    std::sort(nodes.begin(), nodes.end(), [](const std::string& a, const std::string& b) { return DevnodeLess(a, b); });
    return std::make_unique<HidrawWalk>(std::move(nodes));
}

// Walks both names together: non-digits are compared as unsigned bytes, and digit runs by value.
// When one name runs out first, the shorter remainder sorts first, so a prefix precedes its
// extensions and equal names give false.
bool DevnodeLess(std::string_view left, std::string_view right) {
    std::size_t i = 0;
    std::size_t j = 0;
    const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    while (i < left.size() && j < right.size()) {
        if (isDigit(left[i]) && isDigit(right[j])) {
            std::size_t leftEnd = i;
            std::size_t rightEnd = j;
            while (leftEnd < left.size() && isDigit(left[leftEnd])) ++leftEnd;
            while (rightEnd < right.size() && isDigit(right[rightEnd])) ++rightEnd;
            // Compare the runs as numbers: leading zeros aside, the longer run is larger.
            std::string_view a = left.substr(i, leftEnd - i);
            std::string_view b = right.substr(j, rightEnd - j);
            const auto trim = [](std::string_view s) {
                const std::size_t first = s.find_first_not_of('0');
                // A run of only zeros trims to empty, so "0" and "00" have the same value and only
                // the run length decides between them.
                return first == std::string_view::npos ? std::string_view{} : s.substr(first);
            };
            const std::string_view ta = trim(a);
            const std::string_view tb = trim(b);
            if (ta.size() != tb.size()) return ta.size() < tb.size();
            if (ta != tb) return ta < tb;
            // Equal values with different zero padding still get an order, shorter run first, so
            // "2" sorts before "02".
            if (a.size() != b.size()) return a.size() < b.size();
            i = leftEnd;
            j = rightEnd;
            continue;
        }
        if (left[i] != right[j]) {
            return static_cast<unsigned char>(left[i]) < static_cast<unsigned char>(right[j]);
        }
        ++i;
        ++j;
    }
    return left.size() - i < right.size() - j;
}

// Three hex fields: the first two end at ':', and the last runs to the end of the text. For
// example "0003:00001234:00005678" gives bus 3, vendor 0x1234, product 0x5678.
std::optional<HidIdentity> ParseHidId(std::string_view text) {
    std::uint32_t fields[3] = {0, 0, 0};
    std::size_t at = 0;
    for (int field = 0; field < 3; ++field) {
        const std::size_t end = field < 2 ? text.find(':', at) : text.size();
        // Rejects a missing colon, an empty field, or a field longer than eight digits.
        if (end == std::string_view::npos || end == at || end - at > 8) {
            return std::nullopt;
        }
        const auto [stop, error] = std::from_chars(text.data() + at, text.data() + end, fields[field], 16);
        // A field must parse to its end, so "0x12" or a fourth ':' part fails, and values above
        // 0xFFFF are refused because they do not fit the 16-bit identity.
        if (error != std::errc{} || stop != text.data() + end || fields[field] > 0xFFFF) {
            return std::nullopt;
        }
        at = end + 1;
    }
    return HidIdentity{static_cast<std::uint16_t>(fields[0]), static_cast<std::uint16_t>(fields[1]),
                       static_cast<std::uint16_t>(fields[2])};
}

std::optional<HidIdentity> HidIdentityOfNode(const std::string& devnode) {
    UdevPtr context(udev_new());
    UdevDevicePtr hidraw = context ? HidrawDeviceOfNode(context.get(), devnode) : nullptr;
    if (!hidraw) {
        return std::nullopt;
    }
    // The hid parent is borrowed from hidraw, and its property is parsed before hidraw and the
    // context are released.
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(hidraw.get(), "hid", nullptr);
    if (hid == nullptr) {
        return std::nullopt;
    }
    const char* property = udev_device_get_property_value(hid, "HID_ID");
    if (property == nullptr) {
        return std::nullopt;
    }
    return ParseHidId(property);
}

std::string PortPathOfNode(const std::string& devnode) {
    UdevPtr context(udev_new());
    UdevDevicePtr hidraw = context ? HidrawDeviceOfNode(context.get(), devnode) : nullptr;
    if (!hidraw) {
        return {};
    }
    // The parents are borrowed from `hidraw`: none is unreferenced separately.
    HidNodePlace place;
    if (udev_device* hid = udev_device_get_parent_with_subsystem_devtype(hidraw.get(), "hid", nullptr)) {
        place.hidPhys = TextOrEmpty(udev_device_get_property_value(hid, "HID_PHYS"));
    }
    if (udev_device* usbInterface =
            udev_device_get_parent_with_subsystem_devtype(hidraw.get(), "usb", "usb_interface")) {
        place.interfaceNumber = TextOrEmpty(udev_device_get_sysattr_value(usbInterface, "bInterfaceNumber"));
    }
    if (udev_device* usbDevice = udev_device_get_parent_with_subsystem_devtype(hidraw.get(), "usb", "usb_device")) {
        place.usbBusNumber = TextOrEmpty(udev_device_get_sysattr_value(usbDevice, "busnum"));
        place.usbDevpath = TextOrEmpty(udev_device_get_sysattr_value(usbDevice, "devpath"));
    }
    return HidPortPath(place);
}

bool HidrawGetAttributes(int fd, HidAttributes& attributes) {
    hidraw_devinfo info{};
    if (RetryOnInterrupt([&] { return ioctl(fd, HIDIOCGRAWINFO, &info); }) < 0) {
        return false;
    }
    // The casts keep the 16 bits of the kernel's vendor and product fields.
    attributes.vendorId = static_cast<std::uint16_t>(info.vendor);
    attributes.productId = static_cast<std::uint16_t>(info.product);
    // Stays 0 whenever udev cannot supply the release number; that lookup never fails the call.
    attributes.versionNumber = 0;

    // The release number is not part of the hidraw information; the USB
    // device's descriptor has it, when udev can tell which device it is.
    struct stat status {};
    // The open descriptor, not a path, is resolved, so the release number belongs to the device
    // actually opened.
    if (fstat(fd, &status) == 0) {
        UdevPtr context(udev_new());
        if (context) {
            UdevDevicePtr hidraw(udev_device_new_from_devnum(context.get(), 'c', status.st_rdev));
            if (hidraw) {
                attributes.versionNumber = UsbReleaseNumber(hidraw.get()).value_or(0);
            }
        }
    }
    return true;
}

bool HidrawGetReportDescriptor(int fd, std::vector<std::uint8_t>& descriptor) {
    int size = 0;
    // The size is asked for first, and the second request reads exactly that many bytes.
    if (RetryOnInterrupt([&] { return ioctl(fd, HIDIOCGRDESCSIZE, &size); }) < 0) {
        return false;
    }
    hidraw_report_descriptor raw{};
    // A size that would not fit the fixed buffer of the kernel structure is refused instead of
    // truncated.
    if (size < 0 || static_cast<std::size_t>(size) > sizeof raw.value) {
        return false;
    }
    raw.size = static_cast<std::uint32_t>(size);
    if (RetryOnInterrupt([&] { return ioctl(fd, HIDIOCGRDESC, &raw); }) < 0) {
        return false;
    }
    // Clamps in case the kernel changed raw.size, so the copy never reads past the buffer.
    const std::size_t length = std::min<std::size_t>(raw.size, sizeof raw.value);
    descriptor.assign(raw.value, raw.value + length);
    return true;
}

bool HidrawGetFeature(int fd, std::span<std::uint8_t> buffer) {
    // The length is encoded in the request number, so an empty buffer or one longer than that
    // field can carry is refused.
    if (buffer.empty() || buffer.size() > MaxFeatureLength) {
        return false;
    }
    return RetryOnInterrupt([&] { return ioctl(fd, HIDIOCGFEATURE(buffer.size()), buffer.data()); }) >= 0;
}

bool HidrawSetFeature(int fd, std::span<const std::uint8_t> report) {
    if (report.empty() || report.size() > MaxFeatureLength) {
        return false;
    }
    // The kernel only reads the buffer; the request takes a non-const pointer.
    std::vector<std::uint8_t> copy(report.begin(), report.end());
    return RetryOnInterrupt([&] { return ioctl(fd, HIDIOCSFEATURE(copy.size()), copy.data()); }) >= 0;
}
