/*
 * Registers a window for arrivals of HID device interfaces and decodes WM_DEVICECHANGE broadcasts:
 * the interface name is read from the record as ANSI or UTF-16, then searched for the vendor ID as
 * a whole token. SendInterfaceBroadcast builds the same kind of record, so a window can be sent an
 * arrival the way the system sends it.
 */
#include "win32/DeviceArrivals.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The name sits at the same offset in the ANSI and the wide record, so one offset serves both
// layouts.
constexpr std::size_t NameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
static_assert(NameOffset == offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name));

GUID HidInterfaceClass() {
    GUID hidClass{};
    HidD_GetHidGuid(&hidClass);
    return hidClass;
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

char Ascii(unsigned value) { return value >= 0x20 && value < 0x7F ? static_cast<char>(value) : '?'; }

}  // namespace

bool DeviceArrivalNotifications::Begin(HWND window) {
    // Any earlier registration is ended first, so one object holds at most one handle.
    End();
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    // The filter limits notifications to interfaces of the HID class.
    filter.dbcc_classguid = HidInterfaceClass();
    handle_ = RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    return handle_ != nullptr;
}

void DeviceArrivalNotifications::End() {
    if (handle_) UnregisterDeviceNotification(handle_);
    handle_ = nullptr;
}

bool NamesVendorDevice(std::string_view name, std::uint16_t vendorId) {
    char wanted[9];
    // Nine bytes hold the eight characters and the terminator; vendor 0x1A2B, for instance, gives
    // "VID_1A2B".
    std::snprintf(wanted, sizeof(wanted), "VID_%04X", static_cast<unsigned>(vendorId));
    const std::string_view part(wanted, 8);
    // Letters compare without regard to case, so "vid_1a2b" matches as well.
    const auto sameLetter = [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    };
    for (std::size_t at = 0; at + part.size() <= name.size(); ++at) {
        if (!std::equal(part.begin(), part.end(), name.begin() + static_cast<std::ptrdiff_t>(at), sameLetter)) continue;
        // A match must not follow a letter, digit or underscore, nor be followed by another hex
        // digit: "#VID_1A2B&PID" matches, "VID_1A2BC" does not.
        const bool startsAPart = at == 0 || !IsWordCharacter(name[at - 1]);
        const std::size_t end = at + part.size();
        const bool endsTheNumber = end == name.size() || !IsHexDigit(name[end]);
        if (startsAPart && endsTheNumber) return true;
    }
    return false;
}

std::string BroadcastInterfaceName(std::span<const std::uint8_t> record) {
    std::string name;
    // A record that ends at or before the name gives an empty name.
    if (record.size() <= NameOffset) return name;
    const std::span<const std::uint8_t> bytes = record.subspan(NameOffset);
    // Every interface name begins with an ASCII character ("\\?\"): in
    // UTF-16 its second byte is zero.
    const bool wide = bytes.size() >= 2 && bytes[0] != 0 && bytes[1] == 0;
    if (wide) {
        // Units are read little-endian, a trailing odd byte is skipped, and reading stops at a
        // zero unit or the end of the record, so a missing terminator reads no further.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const unsigned unit = bytes[i] | (static_cast<unsigned>(bytes[i + 1]) << 8);
            if (unit == 0) break;
            // Units outside printable ASCII become '?'.
            name.push_back(Ascii(unit));
        }
    } else {
        for (const std::uint8_t byte : bytes) {
            if (byte == 0) break;
            name.push_back(Ascii(byte));
        }
    }
    return name;
}

bool IsVendorArrival(WPARAM event, LPARAM data, std::uint16_t vendorId) {
    // Any other event, or a null record, is not an arrival.
    if (event != DBT_DEVICEARRIVAL || data == 0) return false;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE || header->dbch_size < sizeof(DEV_BROADCAST_HDR))
        return false;
    // The record's own dbch_size bounds every later read of the name.
    const std::span<const std::uint8_t> record(reinterpret_cast<const std::uint8_t*>(header), header->dbch_size);
    return NamesVendorDevice(BroadcastInterfaceName(record), vendorId);
}

LRESULT SendInterfaceBroadcast(HWND window, WPARAM event, const std::string& name) {
    // Whole records, so that the broadcast is aligned as the system's is; the
    // name runs on past the first record's one character.
    const std::size_t size = NameOffset + name.size() + 1;
    // The size is rounded up to whole records; the vector zero-fills them, so the bytes past the
    // name are zero and the struct is aligned.
    std::vector<DEV_BROADCAST_DEVICEINTERFACE_A> records((size + sizeof(DEV_BROADCAST_DEVICEINTERFACE_A) - 1) /
                                                         sizeof(DEV_BROADCAST_DEVICEINTERFACE_A));
    DEV_BROADCAST_DEVICEINTERFACE_A& broadcast = records.front();
    broadcast.dbcc_size = static_cast<DWORD>(size);
    broadcast.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    broadcast.dbcc_classguid = HidInterfaceClass();
    // The terminator is copied too, since dbcc_size counts it.
    std::memcpy(reinterpret_cast<char*>(records.data()) + NameOffset, name.c_str(), name.size() + 1);
    // SendMessageA returns only after the window has handled the message, so the records are still
    // alive while it reads them.
    return SendMessageA(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&broadcast));
}
