#pragma once
// What both guest emulators share as processes: their command line, the
// signal that ends them, the poll timeout until the controller's next return
// to the bus, and the state file they leave behind.
//
// Command line: --scenario FILE [--controller N] --state FILE [--class hid|vendor]
// The state file gets one line: the controller's summary (SummaryLine), then
// " transfers=N" with the number of requests that reached the firmware.

#include "host/ZQ_Clock.h"
#include "sim/FirmwareModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vm {

struct EmulatorOptions {
    std::string scenario;
    std::size_t controller = 0;
    std::string stateFile;
    bool vendorClass = false;  // USB gadget only
};

// None, with a one-line reason in `error`, for a command line it cannot take.
std::optional<EmulatorOptions> ParseEmulatorOptions(const std::vector<std::string>& args, std::string& error);

// Blocks SIGTERM and SIGINT and returns a descriptor that becomes readable
// when one arrives; -1 on failure.
int TerminationSignalDescriptor();

// The poll timeout in milliseconds until `wakeAt` (-1: wait without end).
int PollTimeout(std::optional<std::uint64_t> wakeAt, std::uint64_t nowMs);

bool WriteStateFile(const std::string& path, const sim::FirmwareModel& model, std::uint64_t transfers);

}  // namespace vm
