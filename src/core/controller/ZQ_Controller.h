#pragma once
// The command interface of a touch controller. The update procedure speaks
// to controllers only through this class and never knows the transport.

#include "base/ResultCode.h"
#include "io/ZQ_IO.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

class ZQ_Clock;

inline constexpr std::size_t DevicePathCapacity = 260;  // 259 characters and the terminator

class ZQ_Controller {
public:
    virtual ~ZQ_Controller() = default;  // does not close `handle`: the owner does
    ZQ_Controller(const ZQ_Controller&) = delete;
    ZQ_Controller& operator=(const ZQ_Controller&) = delete;

    // The twelve commands, in slot order. A success flag is true on success.
    virtual bool GetIdentity(std::uint16_t& vendorId, std::uint16_t& productId) = 0;
    virtual bool IsHidClass() = 0;
    virtual std::uint32_t GetId() = 0;  // page size in bytes; 0 = failure
    virtual bool SetMode(std::uint8_t mode) = 0;
    virtual bool WritePage(const std::uint8_t* data, std::uint32_t length, std::uint16_t offset) = 0;
    virtual bool SetPage(std::uint8_t page) = 0;
    virtual bool Commit() = 0;
    virtual std::uint8_t GetStatus() = 0;  // 0 on failure
    virtual bool Reset(std::uint8_t argument) = 0;
    virtual bool ReadBlock(std::uint8_t block, std::uint32_t length, std::uint8_t* buffer) = 0;
    virtual bool WriteBlock(std::uint8_t block, std::uint32_t length, const std::uint8_t* data) = 0;
    virtual bool RestoreDefaults() = 0;

    // Closes an open handle, then opens by path (viaDriver 0, flags 0x330) or by
    // driver number (viaDriver 1, flags 0x33). True when `handle` is valid. Records nothing.
    bool OpenChannel();

    // How many pages SetPage can name; 0 when it sends no page number (the
    // controller counts the pages itself). Pages past it would program over
    // the first ones again.
    virtual std::uint32_t PageLimit() const { return 256; }
    // Whether GetId tells that the controller runs its bootloader (`inBootloader`).
    virtual bool ReportsBootloader() const { return true; }

    std::string_view DevicePath() const { return devicePath.data(); }

    // The controller record.
    std::int32_t deviceNumber = -1;
    ResultCode lastResult = ResultCode::Success;
    std::uint16_t firmwareVersion = 0;
    std::uint16_t productId = 0;
    std::uint16_t pageSize = 0;
    std::int32_t viaDriver = 0;
    ZQ_IO* io = nullptr;  // borrowed from the owning device
    ZQ_Handle handle = ZQ_InvalidHandle;
    std::int32_t capabilityFlag = 0;  // 0 or 0x80
    std::int32_t inBootloader = 0;
    std::int32_t kindBit = 0;
    std::array<char, DevicePathCapacity> devicePath{};

protected:
    // Driver controller reached through numbered device `number`.
    ZQ_Controller(ZQ_IO& channel, ZQ_Clock& clock, std::int32_t number);
    // HID controller reached by interface path (copied with the 260-character bound).
    ZQ_Controller(ZQ_IO& channel, ZQ_Clock& clock, std::string_view path);

    void Record(ResultCode code) { lastResult = code; }
    // `ok`, after recording `failure` when it is false.
    bool Checked(bool ok, ResultCode failure) {
        if (!ok) Record(failure);
        return ok;
    }
    // The outcome of a SetMode request: only a failed switch to ReadyToCommit
    // counts; a failed switch to any other mode is taken as done.
    bool ModeSent(std::uint8_t mode, bool sent);
    // Runs `attempt` up to `attempts` times, pausing `pauseMs` after each
    // failure (the last one too); true at the first success.
    template <class Attempt>
    bool Retried(int attempts, std::uint32_t pauseMs, Attempt attempt) {
        for (int i = 0; i < attempts; ++i) {
            if (attempt()) return true;
            Pause(pauseMs);
        }
        return false;
    }
    // Whether the caller's `length` bytes at `data` can be taken into a request
    // or reply with `room` bytes: present (or none asked for) and not too many.
    static bool Fits(const std::uint8_t* data, std::uint32_t length, std::size_t room) {
        return (data != nullptr || length == 0) && length <= room;
    }
    void Pause(std::uint32_t ms);
    // One request written to / one reply read from `handle`; the count transferred is not examined.
    bool Send(std::span<const std::uint8_t> bytes);
    bool Receive(std::span<std::uint8_t> buffer);
    // Driver controllers: reads the USB device descriptor on `handle` and takes
    // its vendor and product IDs (the product also into `productId`).
    bool ReadDeviceIds(std::uint16_t& vendorIdOut, std::uint16_t& productIdOut);

    ZQ_Clock& clock_;
};
