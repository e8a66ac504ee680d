#pragma once
// Where the program keeps its state (the settings journal), from the
// environment. ZQ_STATE_DIR overrides the folder on every platform.
//   Linux: root: /var/lib/zq-uefi-capsule; others: $XDG_STATE_HOME/zq-uefi-capsule,
//          else $HOME/.local/state/zq-uefi-capsule (XDG base directories).
//   Windows: %LOCALAPPDATA%\ZQ_UEFI_Capsule.
// Empty when none of them can be had: the journal is then kept for the run only.
// The Windows program gives its environment's values as UTF-8 text.
// A simulated run never touches the real journal: it uses ZQ_STATE_DIR, else
// the folder of the simulated controllers' state file (ZQ_SIM_STATE), else none.

#include <filesystem>
#include <functional>

using EnvironmentValue = std::function<const char*(const char* name)>;

inline constexpr const char* StateJournalFileName = "settings-journal";

std::filesystem::path LinuxStateFolder(const EnvironmentValue& environment, bool root);
std::filesystem::path WindowsStateFolder(const EnvironmentValue& environment);
std::filesystem::path SimulatedStateFolder(const EnvironmentValue& environment);
