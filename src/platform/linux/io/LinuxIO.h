#pragma once
// The I/O channel on Linux. Two routes behind one table of handles (small
// numbers from 0 up; -1 is the invalid handle):
// - HID interfaces are hidraw nodes: OpenDevice opens the node read/write
//   (the feature-report requests need it, whatever access the flags ask
//   for), and the HID operations map onto the hidraw requests.
// - The driver route is libusb (UsbDriverRoute): OpenDriver(0) is its
//   control device, OpenDriver(n) the listed USB device n.
// A node of our controllers' vendor that cannot be opened for lack of
// permission is remembered, so that a search that finds nothing can say why.

#include "io/ZQ_IO.h"
#include "linux/io/HidrawEnumerator.h"
#include "linux/io/UsbDriverRoute.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// What every channel of one run shares.
struct LinuxIoShared {
    // The first device node of our vendor that was refused for lack of
    // permission; empty while there is none.
    std::string deniedNode;
    // The libusb side, started by the first OpenDriver that needs it.
    std::shared_ptr<UsbDriverRoute> usb;
    // Tells which HID device a node belongs to without opening it.
    std::function<std::optional<HidIdentity>(const std::string& node)> identifyNode = HidIdentityOfNode;
};

class LinuxIO final : public ZQ_IO {
public:
    LinuxIO();
    explicit LinuxIO(std::shared_ptr<LinuxIoShared> shared);
    ~LinuxIO() override;
    LinuxIO(const LinuxIO&) = delete;
    LinuxIO& operator=(const LinuxIO&) = delete;

    ZQ_Handle OpenDriver(int number, std::uint32_t flags) override;
    ZQ_Handle OpenDevice(const std::string& path, std::uint32_t flags) override;
    bool Close(ZQ_Handle handle) override;
    // On a HID handle, reading and writing need the access that the open
    // flags asked for; the HID path flags ask for none, so both fail there.
    bool Read(ZQ_Handle handle, std::span<std::uint8_t> buffer, std::uint32_t* transferred) override;
    bool Write(ZQ_Handle handle, std::span<const std::uint8_t> data, std::uint32_t* transferred) override;
    bool Control(ZQ_Handle handle, int kind, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                 std::uint32_t* returned) override;

    bool HidGetAttributes(ZQ_Handle handle, HidAttributes& attributes) override;
    bool HidGetFeatureValueCaps(ZQ_Handle handle, std::uint16_t& count) override;
    bool HidGetFeature(ZQ_Handle handle, std::span<std::uint8_t> buffer) override;
    bool HidSetFeature(ZQ_Handle handle, std::span<const std::uint8_t> report) override;

    std::unique_ptr<ZQ_HID_Walk> OpenHidWalk(std::uint32_t& error) override;
    // udev's failure to list the hidraw nodes, with the errno text.
    std::string HidWalkFailureLine(std::uint32_t error) const override;

    // Where a controller is plugged in (PortPath.h has the rules): for a
    // hidraw node, read through udev; for a driver number, through libusb,
    // whatever the vendor and whether the device is free. Both look at the
    // system as it is now: nothing about a node or a number is remembered, so
    // a node or number that another controller took over names that one.
    std::string PortPathOfDevice(const std::string& path) override;
    std::string PortPathOfDriverDevice(int number) override;

    bool PermissionDeniedForOurVendor() const;

private:
    struct HidrawHandle {
        int fd = -1;
        bool canRead = false;
        bool canWrite = false;
    };
    struct ControlHandle {
        std::shared_ptr<UsbDriverRoute> route;
    };
    using Entry = std::variant<std::monostate, HidrawHandle, ControlHandle, std::unique_ptr<UsbDeviceChannel>>;

    ZQ_Handle Insert(Entry entry);
    Entry* Find(ZQ_Handle handle);
    int HidrawFd(ZQ_Handle handle);
    std::shared_ptr<UsbDriverRoute> UsbRoute();
    void NoteDenied(const std::string& node);

    std::shared_ptr<LinuxIoShared> shared_;
    std::vector<Entry> table_;
};

// The text for standard error when a search found no controller while a
// device node of our vendor could not be opened: two lines (the node, and the
// fix), without a line end after the second.
std::string PermissionHintText(std::string_view deviceNode);

// The controller access of one run: every channel it creates shares one
// permission record and one libusb context.
class LinuxControllerAccess {
public:
    LinuxControllerAccess();
    std::unique_ptr<ZQ_IO> CreateChannel();
    bool PermissionDeniedForOurVendor() const;
    // The hint text once some channel was refused a node of our vendor.
    std::optional<std::string> PermissionHint() const;
    // For tests: the state that the channels share.
    LinuxIoShared& Shared() { return *shared_; }

private:
    std::shared_ptr<LinuxIoShared> shared_;
};
