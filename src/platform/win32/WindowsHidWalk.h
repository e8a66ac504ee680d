#pragma once
// The walk over the present HID interfaces through the Setup API: one member
// per interface index, with the interface's path read from its detail record
// in a block of the size the Setup API asks for. The set is released when the
// walk is destroyed.

#include "io/ZQ_IO.h"
#include "win32/WindowsApi.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The Setup API calls and the detail block's memory, replaceable in tests.
struct SetupApiCalls {
    BOOL(WINAPI* enumInterfaces)(HDEVINFO, PSP_DEVINFO_DATA, const GUID*, DWORD, PSP_DEVICE_INTERFACE_DATA) = nullptr;
    BOOL(WINAPI* interfaceDetail)
    (HDEVINFO, PSP_DEVICE_INTERFACE_DATA, PSP_DEVICE_INTERFACE_DETAIL_DATA_A, DWORD, PDWORD,
     PSP_DEVINFO_DATA) = nullptr;
    BOOL(WINAPI* destroyList)(HDEVINFO) = nullptr;
    void* (*allocate)(std::size_t) = nullptr;
    void (*release)(void*) = nullptr;
};
SetupApiCalls RealSetupApi();

// One interface's detail record, read in a block of the size the Setup API
// asks for: the interface's path, and the record of the device it belongs to
// in `device` when that is given (its size member is set here).
HidWalkMember ReadInterfaceDetail(const SetupApiCalls& calls, HDEVINFO set, SP_DEVICE_INTERFACE_DATA& interfaceData,
                                  SP_DEVINFO_DATA* device);

class WindowsHidWalk final : public ZQ_HID_Walk {
public:
    WindowsHidWalk(HDEVINFO set, const GUID& interfaceClass, SetupApiCalls calls);
    ~WindowsHidWalk() override;
    WindowsHidWalk(const WindowsHidWalk&) = delete;
    WindowsHidWalk& operator=(const WindowsHidWalk&) = delete;

    HidWalkMember Member(std::uint32_t index) override;

private:
    HDEVINFO set_;
    GUID interfaceClass_;
    SetupApiCalls calls_;
};

// The present HID interfaces (SetupDiGetClassDevsA with DIGCF_PRESENT |
// DIGCF_DEVICEINTERFACE); null, with the system's error code, when the set
// cannot be had.
std::unique_ptr<ZQ_HID_Walk> OpenWindowsHidWalk(std::uint32_t& error);
