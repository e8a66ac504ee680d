#include "qt/DesktopChoice.h"

#include "base/CommandLine.h"

namespace {

bool IsSet(const EnvironmentLookup& environment, const char* name) {
    const char* value = environment ? environment(name) : nullptr;
    return value != nullptr && *value != '\0';
}

}  // namespace

bool UseDesktopWindow(std::string_view commandLineText, const EnvironmentLookup& environment) {
    // QT_QPA_PLATFORM names a display of Qt's own choosing (offscreen, vnc, ...).
    const bool display =
        IsSet(environment, "DISPLAY") || IsSet(environment, "WAYLAND_DISPLAY") || IsSet(environment, "QT_QPA_PLATFORM");
    if (!display) return false;
    return (ParseCommandLine(commandLineText).flags & RunFlag::Silent) == 0;
}
