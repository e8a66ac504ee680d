/*
 * Turns the pieces that udev and libusb report about a device's place into the port-path text.
 * HidPortPath takes the kernel's HID_PHYS text when it is usable, and otherwise builds the USB
 * form from the bus number, devpath and interface number, each checked by strict number parsing.
 * UsbPortPath writes that USB form for both routes, so a HID interface and its USB device share
 * the same prefix.
 */
#include "linux/io/PortPath.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// A whole text as a number of `base` from 1 (0 when `allowZero`) to 255;
// none for anything else, signs and spaces included.
std::optional<std::uint8_t> ByteNumber(std::string_view text, int base, bool allowZero) {
    // from_chars takes no sign, space or prefix, and fails on a value too large for unsigned;
    // "0x1" in base 16 stops after "0" and is refused because `end` falls short.
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > 0xFF ||
        (value == 0 && !allowZero)) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

// "2.3" as the ports {2, 3}; none unless every part is a port number.
std::optional<std::vector<std::uint8_t>> DevpathPorts(std::string_view devpath) {
    // An empty or zero part fails ByteNumber, so "2..3", a trailing "2." and "0.1" all give none.
    std::vector<std::uint8_t> ports;
    while (true) {
        const std::size_t dot = devpath.find('.');
        const std::optional<std::uint8_t> port = ByteNumber(devpath.substr(0, dot), 10, false);
        if (!port) {
            return std::nullopt;
        }
        ports.push_back(*port);
        if (dot == std::string_view::npos) {
            return ports;
        }
        devpath.remove_prefix(dot + 1);
    }
}

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

}  // namespace

std::string HidPortPath(const HidNodePlace& place) {
    if (!place.hidPhys.empty() && !HasControlCharacter(place.hidPhys)) {
        return place.hidPhys;
    }
    const std::optional<std::uint8_t> bus = ByteNumber(place.usbBusNumber, 10, false);
    const std::optional<std::vector<std::uint8_t>> ports = DevpathPorts(place.usbDevpath);
    // bInterfaceNumber may be 0 and is hexadecimal, so "0a" becomes "/input10".
    const std::optional<std::uint8_t> interfaceNumber = ByteNumber(place.interfaceNumber, 16, true);
    if (!bus || !ports || !interfaceNumber) {
        return {};
    }
    // Bus and ports are already known to be nonzero, so this is never empty; busnum "1", devpath
    // "2.3" and interface "00" give "usb-1-2.3/input0".
    return UsbPortPath(*bus, *ports) + "/input" + std::to_string(*interfaceNumber);
}

std::string UsbPortPath(std::uint8_t bus, std::span<const std::uint8_t> ports) {
    if (bus == 0 || ports.empty() || std::find(ports.begin(), ports.end(), 0) != ports.end()) {
        return {};
    }
    std::string path = "usb-" + std::to_string(bus) + "-";
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (i > 0) {
            path += '.';
        }
        path += std::to_string(ports[i]);
    }
    return path;
}
