/*
 * Implements the I/O channel with synchronous Win32 calls. A ZQ_Handle is the Windows HANDLE cast
 * to the channel's handle type and back. Opens turn the channel's flags into CreateFileA's access,
 * sharing and disposition through CreateFileArgumentsFor, and each read, write or control call
 * reports the system's byte count through an optional out pointer. Feature reports are padded to
 * the interface's own report length before hid.dll sees them. The HID walk and the port placement
 * go to WindowsHidWalk and WindowsPortPath with the real Setup API and configuration manager
 * calls.
 */
#include "win32/ZQ_Windows_IO.h"

#include "win32/FeatureBuffer.h"
#include "win32/OpenArguments.h"
#include "win32/WindowsApi.h"
#include "win32/WindowsHidWalk.h"
#include "win32/WindowsPortPath.h"

#include <limits>
#include <vector>

// These system constants are pinned to the numbers the flag translation is checked against; a
// header that defined them otherwise stops the build.
static_assert(GENERIC_READ == 0x80000000u && GENERIC_WRITE == 0x40000000u);
static_assert(FILE_SHARE_READ == 1 && FILE_SHARE_WRITE == 2);
static_assert(CREATE_NEW == 1 && CREATE_ALWAYS == 2 && OPEN_EXISTING == 3 && OPEN_ALWAYS == 4 &&
              TRUNCATE_EXISTING == 5);
// The code sent to the driver is pinned to its CTL_CODE parts.
static_assert(ListDevicesIoctl == CTL_CODE(0x1A, 0x802, METHOD_BUFFERED, FILE_READ_ACCESS));

namespace {

HANDLE ToHandle(ZQ_Handle handle) { return reinterpret_cast<HANDLE>(handle); }
ZQ_Handle FromHandle(HANDLE handle) { return reinterpret_cast<ZQ_Handle>(handle); }

ZQ_Handle Open(const char* name, std::uint32_t flags) {
    const CreateFileArguments arguments = CreateFileArgumentsFor(flags);
    return FromHandle(
        CreateFileA(name, arguments.desiredAccess, arguments.shareMode, nullptr, arguments.disposition, 0, nullptr));
}

// Windows transfers at most 4 GiB - 1 bytes in one call; our transfers are a few dozen.
DWORD Length(std::size_t size) {
    // A size of 5 GiB becomes 4 GiB - 1; the call then moves no more than that and its count says
    // how much.
    return size > std::numeric_limits<DWORD>::max() ? std::numeric_limits<DWORD>::max() : static_cast<DWORD>(size);
}

// The interface's feature-report length; 0 when its capabilities cannot be read.
std::size_t FeatureReportLength(HANDLE handle) {
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!HidD_GetPreparsedData(handle, &preparsed)) return 0;
    HIDP_CAPS caps{};
    const bool ok = HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
    // Freed whether or not the capabilities could be read.
    HidD_FreePreparsedData(preparsed);
    return ok ? caps.FeatureReportByteLength : 0;
}

}  // namespace

ZQ_Handle ZQ_Windows_IO::OpenDriver(int number, std::uint32_t flags) {
    return Open(DriverObjectName(number).c_str(), flags);
}

ZQ_Handle ZQ_Windows_IO::OpenDevice(const std::string& path, std::uint32_t flags) { return Open(path.c_str(), flags); }

bool ZQ_Windows_IO::Close(ZQ_Handle handle) {
    // Closing the invalid handle counts as success, so callers can close whatever they hold.
    if (handle == ZQ_InvalidHandle) return true;
    return CloseHandle(ToHandle(handle)) != FALSE;
}

bool ZQ_Windows_IO::Read(ZQ_Handle handle, std::span<std::uint8_t> buffer, std::uint32_t* transferred) {
    DWORD count = 0;
    // No OVERLAPPED structure: the call blocks until it completes, and the count is reported even
    // when it fails.
    const BOOL ok = ReadFile(ToHandle(handle), buffer.data(), Length(buffer.size()), &count, nullptr);
    if (transferred) *transferred = count;
    return ok != FALSE;
}

bool ZQ_Windows_IO::Write(ZQ_Handle handle, std::span<const std::uint8_t> data, std::uint32_t* transferred) {
    DWORD count = 0;
    const BOOL ok = WriteFile(ToHandle(handle), data.data(), Length(data.size()), &count, nullptr);
    if (transferred) *transferred = count;
    return ok != FALSE;
}

bool ZQ_Windows_IO::Control(ZQ_Handle handle, int kind, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                            std::uint32_t* returned) {
    // Only the device list is supported; any other kind fails without a system call.
    if (kind != ListDevices) return false;
    DWORD count = 0;
    // DeviceIoControl takes a writable input pointer but does not write through it.
    const BOOL ok = DeviceIoControl(ToHandle(handle), ListDevicesIoctl, const_cast<std::uint8_t*>(in.data()),
                                    Length(in.size()), out.data(), Length(out.size()), &count, nullptr);
    if (returned) *returned = count;
    return ok != FALSE;
}

bool ZQ_Windows_IO::HidGetAttributes(ZQ_Handle handle, HidAttributes& attributes) {
    HIDD_ATTRIBUTES read{};
    // hid.dll requires the record's size to be set before the call.
    read.Size = sizeof(read);
    if (!HidD_GetAttributes(ToHandle(handle), &read)) return false;
    attributes.vendorId = read.VendorID;
    attributes.productId = read.ProductID;
    attributes.versionNumber = read.VersionNumber;
    return true;
}

bool ZQ_Windows_IO::HidGetFeatureValueCaps(ZQ_Handle handle, std::uint16_t& count) {
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!HidD_GetPreparsedData(ToHandle(handle), &preparsed)) return false;
    HIDP_CAPS caps{};
    const bool ok = HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
    HidD_FreePreparsedData(preparsed);
    // On failure `count` is left as it was.
    if (ok) count = caps.NumberFeatureValueCaps;
    return ok;
}

bool ZQ_Windows_IO::HidGetFeature(ZQ_Handle handle, std::span<std::uint8_t> buffer) {
    // The report length is read again from the interface on every call.
    std::vector<std::uint8_t> padded = PaddedFeatureReport(buffer, FeatureReportLength(ToHandle(handle)));
    if (!HidD_GetFeature(ToHandle(handle), padded.data(), Length(padded.size()))) return false;
    // The reply reaches the caller only when the transfer succeeded.
    CopyFeatureReply(padded, buffer);
    return true;
}

bool ZQ_Windows_IO::HidSetFeature(ZQ_Handle handle, std::span<const std::uint8_t> report) {
    std::vector<std::uint8_t> padded = PaddedFeatureReport(report, FeatureReportLength(ToHandle(handle)));
    return HidD_SetFeature(ToHandle(handle), padded.data(), Length(padded.size())) != FALSE;
}

std::unique_ptr<ZQ_HID_Walk> ZQ_Windows_IO::OpenHidWalk(std::uint32_t& error) { return OpenWindowsHidWalk(error); }

std::string ZQ_Windows_IO::PortPathOfDevice(const std::string& path) { return WindowsPortPath(path, RealDeviceTree()); }

// The number is not used.
std::string ZQ_Windows_IO::PortPathOfDriverDevice(int /*number*/) { return {}; }
