#include "common/StateFolder.h"

#include <exception>
#include <string_view>

namespace {

// A folder named by UTF-8 text, as the Windows program reads its environment:
// there a path made from narrow text would take it in another encoding; on
// Linux the bytes are the name as they are. Text that is not UTF-8 names no
// folder on Windows.
std::filesystem::path PathOfText(const char* text) {
    try {
        return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text)));
    } catch (const std::exception&) {
        return {};
    }
}

// Set, non-empty and absolute: relative values are ignored, as XDG asks.
const char* AbsoluteValue(const EnvironmentValue& environment, const char* name) {
    const char* value = environment(name);
    if (!value || !*value) return nullptr;
    return std::filesystem::path(value).is_absolute() || value[0] == '/' ? value : nullptr;
}

}  // namespace

std::filesystem::path LinuxStateFolder(const EnvironmentValue& environment, bool root) {
    if (const char* chosen = environment("ZQ_STATE_DIR"); chosen && *chosen) return chosen;
    if (root) return "/var/lib/zq-uefi-capsule";
    if (const char* state = AbsoluteValue(environment, "XDG_STATE_HOME")) {
        return std::filesystem::path(state) / "zq-uefi-capsule";
    }
    if (const char* home = AbsoluteValue(environment, "HOME")) {
        return std::filesystem::path(home) / ".local" / "state" / "zq-uefi-capsule";
    }
    return {};
}

std::filesystem::path WindowsStateFolder(const EnvironmentValue& environment) {
    if (const char* chosen = environment("ZQ_STATE_DIR"); chosen && *chosen) return PathOfText(chosen);
    if (const char* local = environment("LOCALAPPDATA"); local && *local) {
        return PathOfText(local) / "ZQ_UEFI_Capsule";
    }
    return {};
}

std::filesystem::path SimulatedStateFolder(const EnvironmentValue& environment) {
    if (const char* chosen = environment("ZQ_STATE_DIR"); chosen && *chosen) return PathOfText(chosen);
    if (const char* state = environment("ZQ_SIM_STATE"); state && *state) {
        const std::filesystem::path folder = PathOfText(state).parent_path();
        return folder.empty() ? std::filesystem::path(".") : folder;
    }
    return {};
}
