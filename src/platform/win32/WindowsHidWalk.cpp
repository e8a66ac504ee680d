/*
 * Walks the present HID interfaces one index at a time. OpenWindowsHidWalk gets the Setup API's
 * set of present HID-class interfaces and hands it to a WindowsHidWalk, which owns the set until
 * it is destroyed. Member enumerates the interface at an index and, when one is there, reads its
 * path through ReadInterfaceDetail, which WindowsPortPath also uses to find an interface's device.
 * All Setup API calls and the detail block's memory go through a SetupApiCalls table so tests can
 * replace them; RealSetupApi fills it with the system's functions and malloc and free.
 */
#include "win32/WindowsHidWalk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

SetupApiCalls RealSetupApi() {
    SetupApiCalls calls;
    calls.enumInterfaces = SetupDiEnumDeviceInterfaces;
    calls.interfaceDetail = SetupDiGetDeviceInterfaceDetailA;
    calls.destroyList = SetupDiDestroyDeviceInfoList;
    calls.allocate = std::malloc;
    calls.release = std::free;
    return calls;
}

WindowsHidWalk::WindowsHidWalk(HDEVINFO set, const GUID& interfaceClass, SetupApiCalls calls)
    : set_(set), interfaceClass_(interfaceClass), calls_(calls) {}

// The walk owns the set; copying is deleted, so it is destroyed exactly once.
WindowsHidWalk::~WindowsHidWalk() { calls_.destroyList(set_); }

HidWalkMember ReadInterfaceDetail(const SetupApiCalls& calls, HDEVINFO set, SP_DEVICE_INTERFACE_DATA& interfaceData,
                                  SP_DEVINFO_DATA* device) {
    // Asks for the size only: this call fails by design.
    DWORD required = 0;
    calls.interfaceDetail(set, &interfaceData, nullptr, 0, &required, nullptr);
    // At least the fixed record, so cbSize and the path's first byte have room even when the size
    // query reported 0.
    const std::size_t size = std::max<std::size_t>(required, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A));

    void* block = calls.allocate(size);
    if (!block) return {HidWalkStatus::NoMemory, {}};
    // Unwritten bytes stay zero and end the path search below.
    std::memset(block, 0, size);
    auto* detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(block);
    // The size of the record's fixed part, not of the block.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    // The device record is emptied and its cbSize set before the call fills it.
    if (device) {
        *device = SP_DEVINFO_DATA{};
        device->cbSize = sizeof(SP_DEVINFO_DATA);
    }

    DWORD returned = 0;
    // On failure the block is released and the status is DetailFailed with no path.
    if (!calls.interfaceDetail(set, &interfaceData, detail, static_cast<DWORD>(size), &returned, device)) {
        calls.release(block);
        return {HidWalkStatus::DetailFailed, {}};
    }
    // The path ends at its terminator, and never past the block.
    const std::size_t room = size - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    const char* path = detail->DevicePath;
    // Without a terminator inside the block, the path is cut at the block's end.
    const std::size_t length = static_cast<std::size_t>(std::find(path, path + room, '\0') - path);
    HidWalkMember member{HidWalkStatus::Path, std::string(path, length)};
    // The path has been copied into the string, so the block can go.
    calls.release(block);
    return member;
}

HidWalkMember WindowsHidWalk::Member(std::uint32_t index) {
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof(interfaceData);
    // Any failure of the enumeration, including an index past the last interface, reads as End.
    if (!calls_.enumInterfaces(set_, nullptr, &interfaceClass_, index, &interfaceData)) return {HidWalkStatus::End, {}};
    return ReadInterfaceDetail(calls_, set_, interfaceData, nullptr);
}

std::unique_ptr<ZQ_HID_Walk> OpenWindowsHidWalk(std::uint32_t& error) {
    GUID hidClass{};
    HidD_GetHidGuid(&hidClass);
    HDEVINFO set = SetupDiGetClassDevsA(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        // The system's code for the failed call, read before anything else can change it.
        error = GetLastError();
        return nullptr;
    }
    std::unique_ptr<ZQ_HID_Walk> walk(new (std::nothrow) WindowsHidWalk(set, hidClass, RealSetupApi()));
    // Without a walk nothing owns the set, so it is destroyed here.
    if (!walk) SetupDiDestroyDeviceInfoList(set);
    return walk;
}
