#pragma once
// The I/O channel on Windows: each operation is one file or device I/O call
// (CreateFileA, CloseHandle, ReadFile, WriteFile, DeviceIoControl), the HID
// operations are hid.dll's, and the HID interface walk and where a controller
// is plugged in are the Setup API's and the configuration manager's.
// No state of its own; handles belong to the caller.

#include "io/ZQ_IO.h"

class ZQ_Windows_IO final : public ZQ_IO {
public:
    ZQ_Handle OpenDriver(int number, std::uint32_t flags) override;
    ZQ_Handle OpenDevice(const std::string& path, std::uint32_t flags) override;
    bool Close(ZQ_Handle handle) override;
    bool Read(ZQ_Handle handle, std::span<std::uint8_t> buffer, std::uint32_t* transferred) override;
    bool Write(ZQ_Handle handle, std::span<const std::uint8_t> data, std::uint32_t* transferred) override;
    bool Control(ZQ_Handle handle, int kind, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                 std::uint32_t* returned) override;

    bool HidGetAttributes(ZQ_Handle handle, HidAttributes& attributes) override;
    bool HidGetFeatureValueCaps(ZQ_Handle handle, std::uint16_t& count) override;
    // Both travel in a buffer of the interface's FeatureReportByteLength:
    // shorter reports are padded with zeros, and a reply is copied back as
    // far as the caller's buffer goes.
    bool HidGetFeature(ZQ_Handle handle, std::span<std::uint8_t> buffer) override;
    bool HidSetFeature(ZQ_Handle handle, std::span<const std::uint8_t> report) override;

    std::unique_ptr<ZQ_HID_Walk> OpenHidWalk(std::uint32_t& error) override;

    // The USB device's place in the device tree (WindowsPortPath.h).
    std::string PortPathOfDevice(const std::string& path) override;
    // Always empty: the touch driver's numbered devices say nothing of the
    // port or device node behind them, so their controllers are not placed.
    std::string PortPathOfDriverDevice(int number) override;
};
