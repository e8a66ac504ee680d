#pragma once
// Whether the display the environment names can be reached: an X server that
// accepts our connection (DISPLAY), or a Wayland compositor's socket
// (WAYLAND_DISPLAY). A platform named in QT_QPA_PLATFORM is taken as given.
// A variable left over from elsewhere (an ended SSH forwarding, sudo without
// the user's X authority) then gives the terminal instead of a failed start.

#include "qt/DesktopChoice.h"

bool DisplayReachable(const EnvironmentLookup& environment);
