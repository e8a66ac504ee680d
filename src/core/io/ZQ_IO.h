#pragma once
// The I/O channel: the one place where controllers and devices touch the
// operating system's handles. Stateless; each platform (and the simulator)
// implements it. The first six operations are the channel proper; the HID
// operations and the HID interface walk keep the controllers and devices
// free of any OS header.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

using ZQ_Handle = std::intptr_t;
inline constexpr ZQ_Handle ZQ_InvalidHandle = -1;

// Open-flags word taken by OpenDriver and OpenDevice.
namespace IoFlag {
inline constexpr std::uint32_t IoRead = 0x001;
inline constexpr std::uint32_t IoWrite = 0x002;
inline constexpr std::uint32_t DispositionMask = 0x0F0;
inline constexpr std::uint32_t IoCreateNew = 0x010;
inline constexpr std::uint32_t IoCreateAlways = 0x020;
inline constexpr std::uint32_t IoOpenExisting = 0x030;
inline constexpr std::uint32_t IoOpenAlways = 0x040;
inline constexpr std::uint32_t IoTruncateExisting = 0x050;
inline constexpr std::uint32_t IoShareRead = 0x100;
inline constexpr std::uint32_t IoShareWrite = 0x200;

// The three values the program uses.
inline constexpr std::uint32_t DriverControl = 0x31;  // control device: read, exclusive, open existing
inline constexpr std::uint32_t DriverDevice = 0x33;   // numbered device: read+write, exclusive, open existing
inline constexpr std::uint32_t HidPath = 0x330;       // HID interface: no access, shared read+write, open existing
}  // namespace IoFlag

// Decoded open flags, as a platform maps them onto its own open call.
struct OpenMode {
    bool read = false;
    bool write = false;
    bool shareRead = false;
    bool shareWrite = false;
    // 1 create new, 2 create always, 3 open existing, 4 open always, 5 truncate existing; 0 invalid.
    std::uint32_t disposition = 0;
};
OpenMode DecodeOpenFlags(std::uint32_t flags);

// Request kinds of Control.
inline constexpr int ListDevices = 2;
inline constexpr std::uint32_t ListDevicesIoctl = 0x001A6008;

struct HidAttributes {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t versionNumber = 0;
};

// One member of the HID interface walk.
enum class HidWalkStatus {
    Path,          // `path` holds the interface path
    End,           // no member at this index: the walk is over
    NoMemory,      // the detail block could not be allocated
    DetailFailed,  // the interface detail could not be read
};

struct HidWalkMember {
    HidWalkStatus status = HidWalkStatus::End;
    std::string path;
};

// The set of present HID interfaces; destroying it releases the set.
class ZQ_HID_Walk {
public:
    virtual ~ZQ_HID_Walk() = default;
    virtual HidWalkMember Member(std::uint32_t index) = 0;
};

class ZQ_IO {
public:
    virtual ~ZQ_IO() = default;

    // Driver number 0 is the control device, n the numbered device n.
    virtual ZQ_Handle OpenDriver(int number, std::uint32_t flags) = 0;
    virtual ZQ_Handle OpenDevice(const std::string& path, std::uint32_t flags) = 0;
    // Closing the invalid handle returns true and does nothing.
    virtual bool Close(ZQ_Handle handle) = 0;
    virtual bool Read(ZQ_Handle handle, std::span<std::uint8_t> buffer, std::uint32_t* transferred) = 0;
    virtual bool Write(ZQ_Handle handle, std::span<const std::uint8_t> data, std::uint32_t* transferred) = 0;
    // Only ListDevices is defined; every other kind returns false and touches nothing.
    virtual bool Control(ZQ_Handle handle, int kind, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                         std::uint32_t* returned) = 0;

    // HID class operations on a handle opened with OpenDevice.
    virtual bool HidGetAttributes(ZQ_Handle handle, HidAttributes& attributes) = 0;
    // Number of feature value capabilities of the interface (preparsed data and
    // capabilities read and released); false when they cannot be had.
    virtual bool HidGetFeatureValueCaps(ZQ_Handle handle, std::uint16_t& count) = 0;
    // buffer[0] holds the report ID wanted; the call fills the buffer.
    virtual bool HidGetFeature(ZQ_Handle handle, std::span<std::uint8_t> buffer) = 0;
    virtual bool HidSetFeature(ZQ_Handle handle, std::span<const std::uint8_t> report) = 0;

    // The present HID interfaces; null when the set cannot be had, with the
    // system's error code in `error`.
    virtual std::unique_ptr<ZQ_HID_Walk> OpenHidWalk(std::uint32_t& error) = 0;
    // The line printed when OpenHidWalk failed with `error`, line end
    // included. By default the set of present interfaces is named as the
    // Windows setup API has it, with the error code in hex.
    virtual std::string HidWalkFailureLine(std::uint32_t error) const;

    // Where a controller is plugged in, as stable as the platform can tell:
    // the same whichever firmware (and so whichever product) it runs and
    // whichever address it was given when it came back. Empty when the
    // platform cannot tell; callers then fall back to the address.
    virtual std::string PortPathOfDevice(const std::string& /*path*/) { return {}; }
    virtual std::string PortPathOfDriverDevice(int /*number*/) { return {}; }
};
