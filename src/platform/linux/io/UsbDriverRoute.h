#pragma once
// The driver route on Linux: libusb-1.0 stands in for the touch driver. Its
// control device is a libusb context; the device list names the USB devices
// of a vendor that no kernel driver has bound (interfaces bound to usbhid are
// the hidraw route's); a numbered device carries control transfers written
// as a setup packet followed by the data stage. No kernel driver is ever
// detached: a request to an interface that a kernel driver holds fails.

#include "linux/io/SetupPacket.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct libusb_context;

// One open USB device, as the channel logic below uses it.
class UsbDeviceLink {
public:
    virtual ~UsbDeviceLink() = default;
    virtual bool ClaimInterface(std::uint8_t number) = 0;
    virtual void ReleaseInterface(std::uint8_t number) = 0;
    // The number of data-stage bytes transferred, or a negative value on failure.
    virtual int ControlTransfer(const SetupPacket& packet, std::span<std::uint8_t> data, unsigned timeoutMs) = 0;
};

// A numbered device's handle: a Write carries out the control transfer that
// it starts with; after a device-to-host transfer the next Read returns the
// data stage (see TransferPlan for the exact rules). Interfaces claimed for
// interface requests stay claimed until the channel is destroyed.
class UsbDeviceChannel {
public:
    explicit UsbDeviceChannel(std::unique_ptr<UsbDeviceLink> link);
    ~UsbDeviceChannel();
    UsbDeviceChannel(const UsbDeviceChannel&) = delete;
    UsbDeviceChannel& operator=(const UsbDeviceChannel&) = delete;

    // Every Write discards a reply that was not read. `transferred` gets the
    // number of written bytes carried: the packet plus the data stage sent.
    bool Write(std::span<const std::uint8_t> data, std::uint32_t* transferred);
    // Fails when no reply is waiting; otherwise copies as much of the reply as
    // fits, discards the rest and reports the number copied.
    bool Read(std::span<std::uint8_t> buffer, std::uint32_t* transferred);

private:
    std::unique_ptr<UsbDeviceLink> link_;
    std::vector<std::uint8_t> claimed_;
    std::optional<std::vector<std::uint8_t>> reply_;
};

// The device-list reply: 4 leading zero bytes, then the device numbers as
// 16-bit little-endian words, at most 66 of them and as many as fit in
// `out`; the rest of `out` is zeroed. The number of bytes filled, or none
// when `out` cannot hold even the leading bytes.
inline constexpr std::size_t DeviceListHeaderSize = 4;
inline constexpr std::size_t MaxListedDevices = 66;
std::optional<std::uint32_t> FillDeviceListReply(std::span<const std::uint16_t> numbers, std::span<std::uint8_t> out);

class UsbDriverRoute : public std::enable_shared_from_this<UsbDriverRoute> {
public:
    // Null when libusb cannot start (for example, no usbfs on this system).
    static std::shared_ptr<UsbDriverRoute> Create();
    ~UsbDriverRoute();
    UsbDriverRoute(const UsbDriverRoute&) = delete;
    UsbDriverRoute& operator=(const UsbDriverRoute&) = delete;

    // Numbers of the devices of `vendorId` with no kernel driver on interface
    // 0, ascending, at most MaxListedDevices; none when the bus cannot be
    // listed. A device of the vendor that cannot be opened for lack of
    // permission is left out and its node is put into `deniedNode`.
    std::optional<std::vector<std::uint16_t>> ListFreeDevices(std::uint16_t vendorId, std::string& deniedNode);

    // Opens listed device `number`; null when it is not (or no longer) such a
    // device or cannot be opened (`deniedNode` as above).
    std::unique_ptr<UsbDeviceChannel> OpenDevice(int number, std::uint16_t vendorId, std::string& deniedNode);

    // Where device `number` is plugged in, whatever its vendor and whether a
    // kernel driver has it ("usb-<bus>-<ports>", see PortPath.h); empty when
    // no device has that number now.
    std::string PortPathOfNumber(int number);

private:
    explicit UsbDriverRoute(libusb_context* context);
    libusb_context* context_;
};
