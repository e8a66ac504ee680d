#pragma once
// The desktop window lives in a program of its own, zq_uefi_capsule-desktop,
// so that a run without a window never loads the window's libraries. The
// terminal program hands a run that gets a window over to it whole: the same
// arguments, environment, standard streams and exit status.

#include <optional>
#include <string>
#include <vector>

// The file name of the desktop program.
inline constexpr const char* DesktopProgramName = "zq_uefi_capsule-desktop";

// Where the desktop program may be, in order, for the program file
// `programFile` (an absolute path): beside it (a build tree), then in the
// package's private folder next to its bin folder (an installed system).
std::vector<std::string> DesktopProgramPlaces(const std::string& programFile);

// The program file a program started as `argv0` is, where /proc can't say:
// the name itself when it holds a "/", else the first executable of that name
// in the folders of `searchPath` (PATH). Absolute; none when not found.
std::optional<std::string> ProgramFileFromName(const std::string& argv0, const char* searchPath);

// Replaces this process with the desktop program found beside the running
// program (/proc/self/exe, else argv[0]), passing `argv` and the environment
// unchanged. Returns only when there is none or it can't be started: why, in
// words.
std::string HandOffToDesktop(char* const argv[]);
