#include "device/ZQ_USB_Device.h"

#include "controller/ZQ_HID_Controller.h"
#include "base/ControllerVendorId.h"
#include "base/MakeNoThrow.h"
#include "base/Products.h"
#include "device/ZQ_DeviceOwner.h"

#include <algorithm>

namespace {

constexpr std::size_t MaxPathLength = DevicePathCapacity - 1;  // 259

// Status line texts (string table IDs).
constexpr int FindingTitle = 102;
constexpr int NoMemoryText = 103;
constexpr int DetailFailedText = 104;

// The number text between the last two '&': at most 11 characters.
constexpr std::size_t PathNumberDigits = 11;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

ZQ_USB_Device::ZQ_USB_Device(ZQ_DeviceOwner& deviceOwner, std::int32_t wantedProductId) : ZQ_Device(deviceOwner) {
    DiscoverAtConstruction(wantedProductId);
}

ZQ_USB_Device::ZQ_USB_Device(ZQ_DeviceOwner& deviceOwner, Empty) : ZQ_Device(deviceOwner) {}

std::unique_ptr<ZQ_Device> ZQ_USB_Device::Clone() const {
    std::unique_ptr<ZQ_USB_Device> copy(new (std::nothrow) ZQ_USB_Device(*owner, Empty{}));
    if (copy) copy->lastResult = lastResult;
    return copy;
}

std::uint32_t ZQ_USB_Device::Discover(std::int32_t wantedProductId, std::int32_t pathFilter) {
    // Never let a new channel object replace one that listed controllers still borrow.
    Clear();
    io = owner->CreateChannel();
    if (!io) return 0;

    std::uint32_t error = 0;
    const std::unique_ptr<ZQ_HID_Walk> walk = io->OpenHidWalk(error);
    if (!walk) {
        owner->PrintStdout(io->HidWalkFailureLine(error));
        // Nothing was listed, so the search does not count as successful.
        return 0;
    }

    ZQ_Clock& clock = owner->Clock();
    for (std::uint32_t index = 0;; ++index) {
        const HidWalkMember member = walk->Member(index);
        if (member.status == HidWalkStatus::End) break;
        if (member.status == HidWalkStatus::NoMemory) {
            owner->ShowStatusMessage(FindingTitle, NoMemoryText);
            break;
        }
        if (member.status == HidWalkStatus::DetailFailed) {
            owner->ShowStatusMessage(FindingTitle, DetailFailedText);
            break;
        }
        // A longer path cannot be held whole; a cut one could name another interface.
        if (member.path.size() > MaxPathLength) continue;

        auto controller = MakeNoThrow<ZQ_HID_Controller>(*io, clock, member.path);
        if (!controller) continue;

        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
        const bool identified = controller->GetIdentity(vendorId, productId);
        if (controller->handle != ZQ_InvalidHandle) {
            io->Close(controller->handle);
            controller->handle = ZQ_InvalidHandle;
        }

        if (identified && vendorId == ControllerVendorId &&
            (wantedProductId == AnyProductId || wantedProductId == productId) &&
            (pathFilter == AnyPath || pathFilter == PathNumber(member.path))) {
            Append(std::move(controller));
        }
    }
    return controllerCount;
}

std::int32_t PathNumber(std::string_view path) {
    const std::size_t last = path.rfind('&');
    if (last == std::string_view::npos || last == 0) return -1;
    const std::size_t previous = path.rfind('&', last - 1);
    if (previous == std::string_view::npos) return -1;

    // The text between the two, cut to the conversion buffer.
    std::string_view text = path.substr(previous + 1, last - previous - 1);
    text = text.substr(0, std::min(text.size(), PathNumberDigits));

    std::size_t at = 0;
    while (at < text.size() && IsSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    std::int64_t value = 0;  // at most 11 digits: no overflow here
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) value = value * 10 + (text[at] - '0');
    if (negative) value = -value;
    // Out of range numbers saturate rather than wrap.
    value = std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX);
    return static_cast<std::int32_t>(value);
}
