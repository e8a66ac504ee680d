#pragma once
// The HID route's access to the kernel: the walk over the hidraw nodes
// (libudev), the identity and the place of a node read from sysfs without
// opening it, and the hidraw requests on an open node. Every request is
// retried when a signal interrupts it.

#include "io/ZQ_IO.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The present hidraw nodes ("/dev/hidrawN") in DevnodeLess order; null when
// udev cannot be had, with the system's error number in `error`.
std::unique_ptr<ZQ_HID_Walk> OpenHidrawWalk(std::uint32_t& error);

// A walk over a fixed list of paths (the udev walk's result).
class HidrawWalk final : public ZQ_HID_Walk {
public:
    explicit HidrawWalk(std::vector<std::string> paths);
    HidWalkMember Member(std::uint32_t index) override;

private:
    std::vector<std::string> paths_;
};

// Device nodes ordered by name, with runs of digits compared as numbers, so
// that /dev/hidraw2 comes before /dev/hidraw10.
bool DevnodeLess(std::string_view left, std::string_view right);

// The HID_ID property of a HID device, "BBBB:VVVVVVVV:PPPPPPPP" in hex.
struct HidIdentity {
    std::uint16_t bus = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    bool operator==(const HidIdentity&) const = default;
};
std::optional<HidIdentity> ParseHidId(std::string_view text);

// The identity of the HID device behind a hidraw node, read through udev
// without opening the node; none when it cannot be had.
std::optional<HidIdentity> HidIdentityOfNode(const std::string& devnode);

// Where the HID interface behind a hidraw node is plugged in, read through
// udev without opening the node (the rules are in PortPath.h); empty when it
// cannot be told or the path is no hidraw node.
std::string PortPathOfNode(const std::string& devnode);

// hidraw requests on an open node; false when the kernel refuses them.
bool HidrawGetAttributes(int fd, HidAttributes& attributes);
bool HidrawGetReportDescriptor(int fd, std::vector<std::uint8_t>& descriptor);
bool HidrawGetFeature(int fd, std::span<std::uint8_t> buffer);
bool HidrawSetFeature(int fd, std::span<const std::uint8_t> report);
