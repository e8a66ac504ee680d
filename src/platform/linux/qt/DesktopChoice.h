#pragma once
// Which presentation a run gets: the desktop window when there is a display
// to show it on and the run is interactive, the terminal otherwise. A silent
// run (/s) creates no window at all.

#include "base/RunFlags.h"

#include <functional>

// Looks up an environment variable; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// `commandLineFlags`: the run flags of the parsed command line.
bool UseDesktopWindow(RunFlags commandLineFlags, const EnvironmentLookup& environment);
