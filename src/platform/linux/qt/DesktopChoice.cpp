/*
 * Chooses the desktop window from the display variables and the silent flag.
 */
#include "qt/DesktopChoice.h"

namespace {

bool IsSet(const EnvironmentLookup& environment, const char* name) {
    // A null lookup or an empty value counts as unset.
    const char* value = environment ? environment(name) : nullptr;
    return value != nullptr && *value != '\0';
}

}  // namespace

bool UseDesktopWindow(RunFlags commandLineFlags, const EnvironmentLookup& environment) {
    // QT_QPA_PLATFORM names a display of Qt's own choosing (offscreen, vnc, ...).
    const bool display =
        IsSet(environment, "DISPLAY") || IsSet(environment, "WAYLAND_DISPLAY") || IsSet(environment, "QT_QPA_PLATFORM");
    // With no display the window is never chosen, whatever the flags.
    if (!display) return false;
    return (commandLineFlags & RunFlag::Silent) == 0;
}
