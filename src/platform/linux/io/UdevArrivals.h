#pragma once
// Devices of ours plugged in while the program runs, as udev announces them:
// a monitor on udev's netlink socket for the hidraw and usb subsystems. The
// caller polls its descriptor and, when it is readable, takes what came.
// With no udev daemon running (a bare system) the kernel's own announcements
// are watched instead.

#include <cstdint>
#include <optional>
#include <string_view>

struct udev;
struct udev_monitor;

// One announcement, as far as telling an arrival of ours needs it: the
// action ("add", "remove", "bind", …), the subsystem, and the vendor the
// device names (HID_ID of a hidraw node's HID device; idVendor of a USB
// device), empty when it names none.
struct DeviceAnnouncement {
    std::string_view action;
    std::string_view subsystem;
    std::string_view hidId;     // "BBBB:VVVVVVVV:PPPPPPPP"
    std::string_view idVendor;  // "vvvv"
};

// A device of `vendorId` added: a hidraw node or a USB device.
bool IsArrivalOf(const DeviceAnnouncement& announcement, std::uint16_t vendorId);

class UdevArrivals {
public:
    // Watching from now on; Fd() is negative when no monitor could be set up.
    explicit UdevArrivals(std::uint16_t vendorId);
    ~UdevArrivals();
    UdevArrivals(const UdevArrivals&) = delete;
    UdevArrivals& operator=(const UdevArrivals&) = delete;

    int Fd() const;
    // Reads every announcement waiting, without blocking; true when one of
    // them was an arrival of the vendor's.
    bool TakeArrivals();

private:
    std::uint16_t vendorId_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
};
