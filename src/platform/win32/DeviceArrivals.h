#pragma once
// Controllers plugged in while the dialog runs: the dialog window registers
// for the arrivals of HID interfaces, and a WM_DEVICECHANGE arrival whose
// interface name carries our vendor ID (ControllerVendorId, as "VID_2E5A" in
// any case) goes to the dialog's OnDeviceArrival. Without the registration
// the run goes on, with no hot-plug.

#include "win32/WindowsApi.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The device-interface notifications of the HID class for `window`, ended by
// the destructor or End. A registration that fails leaves nothing to end.
class DeviceArrivalNotifications {
public:
    DeviceArrivalNotifications() = default;
    ~DeviceArrivalNotifications() { End(); }
    DeviceArrivalNotifications(DeviceArrivalNotifications&& other) noexcept : handle_(other.handle_) {
        other.handle_ = nullptr;
    }
    DeviceArrivalNotifications& operator=(DeviceArrivalNotifications&& other) noexcept {
        if (this != &other) {
            End();
            handle_ = other.handle_;
            other.handle_ = nullptr;
        }
        return *this;
    }

    // False when the system refused (the error is GetLastError's).
    bool Begin(HWND window);
    void End();
    bool Active() const { return handle_ != nullptr; }

private:
    HDEVNOTIFY handle_ = nullptr;
};

// True when `name` carries "VID_xxxx" with `vendorId`'s four hex digits, in
// any case, as a whole part of the name: not inside a longer word or number.
bool NamesVendorDevice(std::string_view name, std::uint16_t vendorId);

// The interface name in a DBT_DEVTYP_DEVICEINTERFACE broadcast (`record`:
// its dbcc_size bytes), ANSI or UTF-16 as the system sent it, read no further
// than the record, in ASCII (other characters as '?').
std::string BroadcastInterfaceName(std::span<const std::uint8_t> record);

// WM_DEVICECHANGE's arrival of a device interface of `vendorId`.
bool IsVendorArrival(WPARAM event, LPARAM data, std::uint16_t vendorId);

// Sends `window` the WM_DEVICECHANGE broadcast of `event` (DBT_DEVICEARRIVAL,
// ...) for a HID interface named `name`, as the system sends it; the window's
// answer (for an arrival: TRUE when the dialog took it).
LRESULT SendInterfaceBroadcast(HWND window, WPARAM event, const std::string& name);
