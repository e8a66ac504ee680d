/*
 * Carries control transfers through libusb to devices of one vendor that no kernel driver holds.
 * UsbDriverRoute owns the libusb context. VisitFreeDevices walks the bus list, opens each matching
 * device and offers its handle to a visitor, which either records the device's number or wraps the
 * handle in a LibusbDeviceLink inside a UsbDeviceChannel. Each link keeps a shared reference to
 * the route, so the context outlives every open handle. A channel turns each Write into one
 * control transfer, claiming the interface it needs once, and keeps a device-to-host data stage
 * for the next Read.
 */
#include "linux/io/UsbDriverRoute.h"

#include "linux/io/PortPath.h"

#include <algorithm>
#include <functional>

#include <libusb.h>

// ---- Channel logic -------------------------------------------------------

UsbDeviceChannel::UsbDeviceChannel(std::unique_ptr<UsbDeviceLink> link) : link_(std::move(link)) {}

// Releases each interface a Write claimed; the destructor body runs before any member is
// destroyed, so link_ and its handle are still open here.
UsbDeviceChannel::~UsbDeviceChannel() {
    for (const std::uint8_t number : claimed_) {
        link_->ReleaseInterface(number);
    }
}

bool UsbDeviceChannel::Write(std::span<const std::uint8_t> data, std::uint32_t* transferred) {
    // Cleared first, so a reply left unread is gone even when this Write fails at planning,
    // claiming or transfer.
    reply_.reset();
    const std::optional<TransferPlan> plan = PlanControlTransfer(data);
    if (!plan) {
        return false;
    }
    // An interface is claimed at most once per channel, and a later request to it skips the claim;
    // a failed claim returns before any transfer and leaves claimed_ unchanged.
    if (plan->claimInterface && std::find(claimed_.begin(), claimed_.end(), *plan->claimInterface) == claimed_.end()) {
        if (!link_->ClaimInterface(*plan->claimInterface)) {
            return false;
        }
        claimed_.push_back(*plan->claimInterface);
    }

    if (plan->direction == TransferDirection::HostToDevice) {
        // The transfer call takes a writable buffer even for sending.
        std::vector<std::uint8_t> stage(plan->outData.begin(), plan->outData.end());
        const int sent = link_->ControlTransfer(plan->packet, stage, UsbControlTimeoutMs);
        if (sent < 0) {
            return false;
        }
        // For a 3-byte data stage fully sent, transferred is SetupPacketSize + 3; the min keeps a
        // link that reports more than the stage from inflating the count.
        if (transferred != nullptr) {
            *transferred = static_cast<std::uint32_t>(SetupPacketSize + std::min<std::size_t>(sent, stage.size()));
        }
        return true;
    }

    // Sized to the length the plan asks for; the device may send fewer bytes.
    std::vector<std::uint8_t> stage(plan->inLength);
    const int received = link_->ControlTransfer(plan->packet, stage, UsbControlTimeoutMs);
    if (received < 0) {
        return false;
    }
    // Trims to what arrived: inLength 64 and received 18 leave 18 bytes; an empty reply still
    // counts as waiting, so the next Read succeeds with 0 bytes.
    stage.resize(std::min<std::size_t>(static_cast<std::size_t>(received), stage.size()));
    reply_ = std::move(stage);
    // Only the setup packet counts as carried; the data stage comes back through Read.
    if (transferred != nullptr) {
        *transferred = static_cast<std::uint32_t>(SetupPacketSize);
    }
    return true;
}

bool UsbDeviceChannel::Read(std::span<std::uint8_t> buffer, std::uint32_t* transferred) {
    if (!reply_) {
        return false;
    }
    // A shorter buffer truncates: an 18-byte reply read into 8 bytes copies 8, and the other 10
    // are dropped with the reply.
    const std::size_t count = std::min(buffer.size(), reply_->size());
    std::copy_n(reply_->begin(), count, buffer.begin());
    // A reply is read at most once; a second Read with no Write between them fails.
    reply_.reset();
    if (transferred != nullptr) {
        *transferred = static_cast<std::uint32_t>(count);
    }
    return true;
}

std::optional<std::uint32_t> FillDeviceListReply(std::span<const std::uint16_t> numbers, std::span<std::uint8_t> out) {
    if (out.size() < DeviceListHeaderSize) {
        return std::nullopt;
    }
    // Zeroing the whole buffer first leaves the header and everything after the last number at
    // zero.
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    std::size_t at = DeviceListHeaderSize;
    std::size_t listed = 0;
    for (const std::uint16_t number : numbers) {
        // Stops at 66 numbers or when fewer than two bytes remain, so an odd last byte stays zero;
        // 3 numbers into 16 bytes fill bytes 4 to 9 and return 10, with 0x0102 stored as 0x02,
        // 0x01.
        if (listed == MaxListedDevices || out.size() - at < 2) {
            break;
        }
        out[at] = static_cast<std::uint8_t>(number & 0xFF);
        out[at + 1] = static_cast<std::uint8_t>(number >> 8);
        at += 2;
        ++listed;
    }
    // With no numbers this is 4, the header alone.
    return static_cast<std::uint32_t>(at);
}

// ---- libusb --------------------------------------------------------------

namespace {

// Closing the handle in the destructor body happens before route_ is released, so libusb_exit on
// the context can only follow this close.
class LibusbDeviceLink final : public UsbDeviceLink {
public:
    LibusbDeviceLink(std::shared_ptr<UsbDriverRoute> route, libusb_device_handle* handle)
        : route_(std::move(route)), handle_(handle) {}
    ~LibusbDeviceLink() override { libusb_close(handle_); }
    LibusbDeviceLink(const LibusbDeviceLink&) = delete;
    LibusbDeviceLink& operator=(const LibusbDeviceLink&) = delete;

    bool ClaimInterface(std::uint8_t number) override { return libusb_claim_interface(handle_, number) == 0; }
    void ReleaseInterface(std::uint8_t number) override { libusb_release_interface(handle_, number); }

    int ControlTransfer(const SetupPacket& packet, std::span<std::uint8_t> data, unsigned timeoutMs) override {
        // Returns libusb's byte count or its negative error code as is; an empty span goes as a
        // null buffer.
        return libusb_control_transfer(handle_, packet.requestType, packet.request, packet.value, packet.index,
                                       data.empty() ? nullptr : data.data(), static_cast<std::uint16_t>(data.size()),
                                       timeoutMs);
    }

private:
    std::shared_ptr<UsbDriverRoute> route_;  // keeps the context alive while the device is open
    libusb_device_handle* handle_;
};

// Frees the bus list on every return path, unreferencing the devices in it.
struct DeviceList {
    libusb_device** devices = nullptr;
    ssize_t count = 0;
    ~DeviceList() {
        if (devices != nullptr) {
            libusb_free_device_list(devices, 1);
        }
    }
};

struct Candidate {
    std::uint16_t number = 0;
    libusb_device_handle* handle = nullptr;  // open; the visitor takes it or closes it
};

// Opens each device of `vendorId` (at `only`, when given) with no kernel
// driver on interface 0 and hands it to `visit`, which returns false to stop.
// False when the bus cannot be listed.
bool VisitFreeDevices(libusb_context* context, std::uint16_t vendorId, std::optional<UsbBusAddress> only,
                      std::string& deniedNode, const std::function<bool(Candidate&)>& visit) {
    DeviceList list;
    list.count = libusb_get_device_list(context, &list.devices);
    if (list.count < 0) {
        // Leaves the destructor nothing to free when listing failed.
        list.devices = nullptr;
        return false;
    }
    for (ssize_t i = 0; i < list.count; ++i) {
        libusb_device* device = list.devices[i];
        libusb_device_descriptor descriptor{};
        // A device whose descriptor cannot be read, or of another vendor, is skipped.
        if (libusb_get_device_descriptor(device, &descriptor) != 0 || descriptor.idVendor != vendorId) {
            continue;
        }
        const UsbBusAddress location{libusb_get_bus_number(device), libusb_get_device_address(device)};
        const std::optional<std::uint16_t> number = UsbDeviceNumber(location);
        // Skips devices UsbDeviceNumber gives no number, and every device but the one at `only`
        // when it is set.
        if (!number || (only && *only != location)) {
            continue;
        }
        libusb_device_handle* handle = nullptr;
        const int opened = libusb_open(device, &handle);
        // Only assigned, never cleared: after several denials deniedNode names the last, and with
        // none it keeps what the caller passed in.
        if (opened == LIBUSB_ERROR_ACCESS) {
            deniedNode = UsbDeviceNode(location);
            continue;
        }
        if (opened != 0) {
            continue;
        }
        // A nonzero result covers both a bound kernel driver and a failed query; either way the
        // device is skipped.
        if (libusb_kernel_driver_active(handle, 0) != 0) {
            libusb_close(handle);
            continue;
        }
        Candidate candidate{*number, handle};
        const bool goOn = visit(candidate);
        // The visitor takes the handle by setting it to null; otherwise it is closed here, so no
        // handle stays open.
        if (candidate.handle != nullptr) {
            libusb_close(candidate.handle);
        }
        if (!goOn) {
            break;
        }
    }
    // True even when no device matched.
    return true;
}

}  // namespace

UsbDriverRoute::UsbDriverRoute(libusb_context* context) : context_(context) {}

// Runs only after the last LibusbDeviceLink has dropped its reference to the route.
UsbDriverRoute::~UsbDriverRoute() { libusb_exit(context_); }

std::shared_ptr<UsbDriverRoute> UsbDriverRoute::Create() {
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0) {
        return nullptr;
    }
    // The constructor is private, so a route is always owned by a shared_ptr, as OpenDevice's
    // shared_from_this requires.
    return std::shared_ptr<UsbDriverRoute>(new UsbDriverRoute(context));
}

std::optional<std::vector<std::uint16_t>> UsbDriverRoute::ListFreeDevices(std::uint16_t vendorId,
                                                                          std::string& deniedNode) {
    std::vector<std::uint16_t> numbers;
    // Each qualifying device is opened to check its kernel driver, then closed again, since this
    // visitor leaves the handle in place.
    const bool listed = VisitFreeDevices(context_, vendorId, std::nullopt, deniedNode, [&](Candidate& candidate) {
        numbers.push_back(candidate.number);
        return true;
    });
    // Nullopt means the bus could not be listed; an empty vector means no device qualified.
    if (!listed) {
        return std::nullopt;
    }
    // Sorting before truncating keeps the 66 lowest numbers when there are more.
    std::sort(numbers.begin(), numbers.end());
    if (numbers.size() > MaxListedDevices) {
        numbers.resize(MaxListedDevices);
    }
    return numbers;
}

std::unique_ptr<UsbDeviceChannel> UsbDriverRoute::OpenDevice(int number, std::uint16_t vendorId,
                                                             std::string& deniedNode) {
    const std::optional<UsbBusAddress> location = UsbLocationOfNumber(number);
    if (!location) {
        return nullptr;
    }
    std::unique_ptr<UsbDeviceChannel> channel;
    // The visitor takes the handle, nulls it so it is not closed, and stops the walk; the walk's
    // result is ignored, so a list failure leaves channel null, as does a device there of another
    // vendor, held by a kernel driver or failing to open.
    VisitFreeDevices(context_, vendorId, location, deniedNode, [&](Candidate& candidate) {
        channel = std::make_unique<UsbDeviceChannel>(
            std::make_unique<LibusbDeviceLink>(shared_from_this(), candidate.handle));
        candidate.handle = nullptr;
        return false;
    });
    return channel;
}

std::string UsbDriverRoute::PortPathOfNumber(int number) {
    const std::optional<UsbBusAddress> location = UsbLocationOfNumber(number);
    if (!location) {
        return {};
    }
    // Lists the bus without opening anything and matches bus and address alone, whatever the
    // vendor or driver.
    DeviceList list;
    list.count = libusb_get_device_list(context_, &list.devices);
    if (list.count < 0) {
        list.devices = nullptr;
        return {};
    }
    for (ssize_t i = 0; i < list.count; ++i) {
        libusb_device* device = list.devices[i];
        if (libusb_get_bus_number(device) != location->bus || libusb_get_device_address(device) != location->address) {
            continue;
        }
        // A port path is at most 7 deep (USB 3.0); libusb reports a longer
        // one as an error rather than cutting it short.
        std::uint8_t ports[7] = {};
        const int count = libusb_get_port_numbers(device, ports, static_cast<int>(sizeof ports));
        // A failed port query gives an empty path, as an unknown number does.
        if (count < 0) {
            return {};
        }
        return UsbPortPath(location->bus, std::span<const std::uint8_t>(ports, static_cast<std::size_t>(count)));
    }
    return {};
}
