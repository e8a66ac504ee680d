#pragma once
// What a device needs from the dialog that owns it: a new channel object for
// each discovery, the clock for the controllers' pauses, the status line for
// the HID walk's failures, and standard output for its one printed line.

#include <cstdint>
#include <memory>
#include <string_view>

class ZQ_IO;
class ZQ_Clock;

class ZQ_DeviceOwner {
public:
    virtual ~ZQ_DeviceOwner() = default;
    // A new channel object; null when memory for it cannot be had.
    virtual std::unique_ptr<ZQ_IO> CreateChannel() = 0;
    virtual ZQ_Clock& Clock() = 0;
    // Status line: string `titleId`, " - ", string `messageId` (0 leaves a part out).
    virtual void ShowStatusMessage(int titleId, int messageId) = 0;
    virtual void PrintStdout(std::string_view text) = 0;
};
