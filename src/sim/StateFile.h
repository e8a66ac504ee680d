#pragma once
// The simulated controllers' state across runs (ZQ_SIM_STATE): what each
// controller is, by name, in a JSON file the session reads at the start of a
// run and writes back at its end.
//
//   { "controllers": [ {
//       "name": "A",
//       "mode": "running",             // "running", "readyToCommit" or "bootloader"
//       "productId": "0x053F",         // of the installed firmware
//       "firmwareVersion": "0x0106",
//       "busProductId": "0x053F",      // what the running firmware enumerated under; default productId
//       "imageInstalled": true,        // default false
//       "flashStarted": true,          // the flash holds an image that was started; default: not in bootloader
//       "block1": "hex", "block5": "hex",
//       "flash": { "0": "hex", "1": "hex" },   // pages by number, each page's bytes; default none
//       "staging": { } } ] }                   // the same for the staging area
//
// Numbers are JSON numbers or strings ("0x0106" hexadecimal, "262" decimal).
// Unknown fields are errors. Every failure comes back as one line "FILE:
// FIELD: FAULT" (or "FILE: FAULT"), never as an exception.

#include "sim/ControllerConfig.h"
#include "sim/FirmwareModel.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct NamedState {
    std::string name;
    FirmwareState state;
};

struct StateFileResult {
    bool found = false;  // the file exists and holds something
    std::vector<NamedState> controllers;
    std::string error;  // set when the file cannot be read as a state file
};

// Reads the state file at `path`. A file that does not exist, or is empty,
// holds no state yet: not found, no error.
StateFileResult LoadStateFile(const std::string& path);
// Checks state text; `path` names the file in messages.
StateFileResult ParseStateFile(std::string_view text, const std::string& path);

std::string RenderStateFile(const std::vector<NamedState>& controllers);
// Writes `text` to a temporary file beside `path`, then renames it over
// `path`: a reader sees the old file or the new one, never a part.
bool WriteFileAtomically(const std::string& path, std::string_view text);

// What each of `controllers` starts from: the saved state of its name (several
// controllers of one name take that name's saved states in order), none when
// nothing is saved for it. An error line naming `path` and the entry when a
// saved state names no controller of the scenario.
struct StartStates {
    std::vector<std::optional<FirmwareState>> states;
    std::string error;
};
StartStates MatchStates(const std::vector<ControllerConfig>& controllers, const std::vector<NamedState>& saved,
                        const std::string& path);

}  // namespace sim
