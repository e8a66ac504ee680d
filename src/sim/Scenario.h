#pragma once
// A simulation scenario: which controllers the computer seems to have, how
// they behave, and optionally the payload and the user's answers. Read from a
// JSON file; every failure comes back as one line "FILE: FIELD: FAULT" (or
// "FILE: FAULT" when no field is to blame), never as an exception.
//
// Numbers are JSON numbers or strings ("0x053F" hexadecimal, "1024" decimal).
// Byte strings are hex digits. Paths are relative to the scenario file's folder.
// Comments (// and /* */) are allowed. Unknown fields are errors.

#include "sim/ControllerConfig.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Where the run's FIRMWARE resource comes from.
enum class ResourceChoice {
    Build,        // the build's own (field absent)
    File,         // a payload file (24-byte header + image): `resourcePath`
    Placeholder,  // the placeholder resource
    Missing,      // no resource at all
};

struct Answers {
    std::vector<bool> confirm;            // successive Yes (true) / No answers; "no" once they run out
    std::optional<std::string> openFile;  // the open-file dialog's choice (resolved); none: cancelled
    bool closeWhenParked = true;
};

inline constexpr std::uint32_t DefaultTransferLatencyUs = 1000;
inline constexpr std::uint32_t MaxTransferLatencyUs = 1'000'000;

struct Scenario {
    std::string file;  // the scenario file as named
    double timeScale = 0.0;
    ResourceChoice resource = ResourceChoice::Build;
    std::string resourcePath;
    bool driver = false;
    std::uint32_t foreignHidInterfaces = 0;
    bool trace = false;
    AddressMode addresses = AddressMode::Reuse;
    // What each transfer to a controller costs in virtual time: a full-speed
    // control transfer by default; 0 makes transfers free.
    std::uint32_t transferLatencyUs = DefaultTransferLatencyUs;
    bool portPaths = true;           // false: the computer cannot tell where anything is plugged in
    std::optional<Answers> answers;  // present: boxes, question, open-file dialog and Close answered from here
    std::vector<ControllerConfig> controllers;
};

inline constexpr std::uint32_t MaxForeignHidInterfaces = 256;
inline constexpr std::size_t MaxScenarioControllers = 256;

struct ScenarioResult {
    std::optional<Scenario> scenario;
    std::string error;  // set when `scenario` is none
};

// Reads and checks the scenario file at `path`.
ScenarioResult LoadScenario(const std::string& path);
// Checks scenario text; `path` names the file in messages and anchors relative paths.
ScenarioResult ParseScenario(std::string_view text, const std::string& path);

}  // namespace sim
