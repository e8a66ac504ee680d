#pragma once
// Where the controller behind a HID interface is plugged in, from the device
// tree: the interface is opened by its path in a device information set of
// its own (SetupDiCreateDeviceInfoList, SetupDiOpenDeviceInterfaceA, and its
// detail record for the device it belongs to), then the configuration
// manager's tree is walked up to the USB device and its location is read
// (UsbPortLocation.h says how the text is made).
//
// The walk goes up exactly one USB level: the HID device's parent must be
// the USB device, or one interface of a composite USB device whose own parent
// is the USB device. So the whole controller has one place whichever
// interfaces its firmware (or its bootloader) has, and a HID device on
// another bus is never given the place of some USB device above it (a
// Bluetooth keyboard is not where its radio is plugged in).

#include "win32/WindowsApi.h"
#include "win32/WindowsHidWalk.h"

#include <optional>
#include <string>

// The Setup API and configuration manager calls, replaceable in tests.
struct DeviceTreeCalls {
    SetupApiCalls setup;  // the detail record's calls and memory, and the set's release
    HDEVINFO(WINAPI* createList)(const GUID*, HWND) = nullptr;
    BOOL(WINAPI* openInterface)(HDEVINFO, PCSTR, DWORD, PSP_DEVICE_INTERFACE_DATA) = nullptr;
    CONFIGRET(WINAPI* parent)(PDEVINST, DEVINST, ULONG) = nullptr;
    CONFIGRET(WINAPI* deviceId)(DEVINST, PCHAR, ULONG, ULONG) = nullptr;
    CONFIGRET(WINAPI* property)(DEVINST, ULONG, PULONG, PVOID, PULONG, ULONG) = nullptr;
};
DeviceTreeCalls RealDeviceTree();

// The device node of the HID interface at `interfacePath`; none when the
// interface cannot be opened or its detail read.
std::optional<DEVINST> DeviceOfInterface(const std::string& interfacePath, const DeviceTreeCalls& calls);

// The place of the USB device behind the HID interface at `interfacePath`;
// empty when any step fails or the place cannot be told safely.
std::string WindowsPortPath(const std::string& interfacePath, const DeviceTreeCalls& calls);
