#pragma once
// What both guest emulators share as processes: their command line, the
// controller they bring up, the signal that ends them, the poll timeout until
// the controller's next return to the bus, and the files they leave behind.
//
// Command line: --scenario FILE [--controller N] --state FILE [--class hid|vendor]
//               [--image FILE] [--sim-state FILE]
// The state file gets one line: the controller's summary (SummaryLine), then
// " transfers=N" with the number of requests that reached the firmware.
// --image names the payload file the program under test is given with /f
// (see EmulatedController::Load). --sim-state keeps the controller from one
// emulator run to the next, as a computer keeps what is plugged into it, in
// the simulator's state file form (ZQ_SIM_STATE): when the file has the
// controller's name, it starts as the file says (mode, firmware, settings,
// what its flash holds) instead of from the scenario; at the end what it then
// is goes back to the file. A controller that vanished is written as plugged
// in again: running when its flash holds an image that was started, else in
// its bootloader.

#include "host/ZQ_Clock.h"
#include "sim/FirmwareModel.h"
#include "vm/guest/EmulatedController.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vm {

struct EmulatorOptions {
    std::string scenario;
    std::size_t controller = 0;
    std::string stateFile;
    std::string imageFile;     // empty: the program carries the scenario's payload
    std::string simStateFile;  // empty: nothing carried across runs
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

// The controller the options name, started from the sim-state file when that
// file has it; a null controller and a one-line reason when it cannot be.
EmulatedController::LoadResult LoadController(const EmulatorOptions& options);
// The state file, and the sim-state file when one is named; a one-line reason
// in `error` for the first that cannot be written.
bool SaveController(const EmulatorOptions& options, const sim::FirmwareModel& model, std::uint64_t transfers,
                    std::string& error);

}  // namespace vm
