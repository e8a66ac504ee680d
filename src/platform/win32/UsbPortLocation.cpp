/*
 * Pure string rules that tell what kind of USB node a device instance ID names and build a port
 * key from either the node's location paths or its parent hub's ID plus its location information.
 * The helpers compare ASCII without regard to case and check each piece's shape. A builder gives
 * "win-" and the text only when every check passes; any failed check gives the empty string.
 */
#include "win32/UsbPortLocation.h"

#include <algorithm>
#include <cctype>

namespace {

// A device instance ID is at most this long (MAX_DEVICE_ID_LEN).
constexpr std::size_t MaxDeviceInstanceIdLength = 200;
constexpr std::string_view UsbEnumerator = "USB\\";

// The char goes through unsigned char so that toupper never receives a negative value for bytes
// above 0x7F.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // The size check comes first, so std::equal never reads past the end of `text`.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) { return Upper(a) == Upper(b); });
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char a, char b) { return Upper(a) == Upper(b); }) != text.end();
}

// Printable ASCII, no space: what may key the journal as it is.
bool PlainText(std::string_view text) {
    // Space (0x20) and DEL (0x7F) are refused; bytes from 0x80 up fail one bound or the other,
    // whether char is signed or not.
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

bool AllDigits(std::string_view text) {
    // Empty text is refused, so "USB()" is not a hub port.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// "USB\<device>\<instance>", neither part empty.
bool IsUsbInstanceId(std::string_view id) {
    if (!StartsWithNoCase(id, UsbEnumerator)) return false;
    const std::string_view rest = id.substr(UsbEnumerator.size());
    const std::size_t slash = rest.find('\\');
    // Example: for "USB\ROOT_HUB30\4&2B2D5D3D&0&0" the rest has its slash at 10; "USB\\x" (slash
    // 0) and "USB\dev\" (nothing after the slash) are refused.
    return slash != 0 && slash != std::string_view::npos && slash + 1 < rest.size();
}

// "USB(3)" at the end of a location path: the port on its hub.
bool EndsInHubPort(std::string_view path) {
    // Only the text after the last '#' is checked, and a path with no '#' is checked whole:
    // "…#USB(2)#USB(3)" tests "USB(3)".
    const std::size_t start = path.rfind('#');
    const std::string_view last = start == std::string_view::npos ? path : path.substr(start + 1);
    constexpr std::string_view open = "USB(";
    if (!last.starts_with(open) || !last.ends_with(')')) return false;
    return AllDigits(last.substr(open.size(), last.size() - open.size() - 1));
}

// The port of "Port_#0003.Hub_#0002" as 1 to 255; 0 for any other text.
unsigned PortOfLocationInformation(std::string_view text) {
    constexpr std::string_view port = "Port_#";
    constexpr std::string_view hub = ".Hub_#";
    constexpr std::size_t digits = 4;
    // The text must be exactly 6+4+6+4 = 20 characters, the length of "Port_#0003.Hub_#0002".
    if (text.size() != port.size() + digits + hub.size() + digits || !text.starts_with(port) ||
        text.substr(port.size() + digits, hub.size()) != hub) {
        return 0;
    }
    const std::string_view portDigits = text.substr(port.size(), digits);
    if (!AllDigits(portDigits) || !AllDigits(text.substr(text.size() - digits))) return 0;
    unsigned number = 0;
    // "0003" gives 3. "0300" gives 300, which is over 255, and "0000" gives 0; both are refused
    // with 0.
    for (char c : portDigits) number = number * 10 + static_cast<unsigned>(c - '0');
    return number <= 255 ? number : 0;
}

}  // namespace

DeviceNodeKind KindOfDeviceNode(std::string_view deviceInstanceId) {
    if (!IsUsbInstanceId(deviceInstanceId)) return DeviceNodeKind::Other;
    // The middle part names the device: "VID_2E5A&PID_053F", "&MI_00" for
    // one interface of a composite device, "ROOT_HUB30" for a root hub.
    std::string_view device = deviceInstanceId.substr(UsbEnumerator.size());
    // IsUsbInstanceId has already found a slash after the enumerator, so this keeps only the
    // device part.
    device = device.substr(0, device.find('\\'));
    if (StartsWithNoCase(device, "ROOT_HUB")) return DeviceNodeKind::Other;
    // "&MI_" anywhere in the device part marks one interface of a composite device.
    return ContainsNoCase(device, "&MI_") ? DeviceNodeKind::UsbInterface : DeviceNodeKind::UsbDevice;
}

std::string PortPathFromLocationPaths(std::string_view locationPaths) {
    // Only the first string of the list is used, up to its zero byte; text with no zero byte is
    // taken whole.
    const std::string_view first = locationPaths.substr(0, locationPaths.find('\0'));
    if (first.empty() || first.size() > MaxLocationPathLength || !PlainText(first) ||
        first.find('\\') != std::string_view::npos || !EndsInHubPort(first)) {
        return {};
    }
    return "win-" + std::string(first);
}

std::string PortPathFromHubPort(std::string_view hubInstanceId, std::string_view locationInformation) {
    if (hubInstanceId.size() > MaxDeviceInstanceIdLength || !PlainText(hubInstanceId) ||
        !IsUsbInstanceId(hubInstanceId)) {
        return {};
    }
    const unsigned port = PortOfLocationInformation(locationInformation);
    if (port == 0) return {};
    // Example: hub "USB\ROOT_HUB30\4&2B2D5D3D&0&0" with "Port_#0003.Hub_#0002" gives
    // "win-USB\ROOT_HUB30\4&2B2D5D3D&0&0/port3".
    return "win-" + std::string(hubInstanceId) + "/port" + std::to_string(port);
}
