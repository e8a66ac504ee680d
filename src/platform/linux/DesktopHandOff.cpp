/*
 * Finds and starts the desktop program. HandOffToDesktop learns the running program's file from
 * /proc/self/exe, or through ProgramFileFromName from argv[0] and PATH, and asks
 * DesktopProgramPlaces where the desktop program may be. It then execs the first place that
 * exists. It returns words only on failure, since a successful execv does not return.
 */
#include "linux/DesktopHandOff.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

std::vector<std::string> DesktopProgramPlaces(const std::string& programFile) {
    const std::filesystem::path folder = std::filesystem::path(programFile).parent_path();
    // For /usr/bin/zq_uefi_capsule: /usr/bin/zq_uefi_capsule-desktop, then
    // /usr/lib/zq-uefi-capsule/zq_uefi_capsule-desktop once the ".." is removed by lexical
    // normalizing.
    return {(folder / DesktopProgramName).lexically_normal().string(),
            (folder / ".." / "lib" / "zq-uefi-capsule" / DesktopProgramName).lexically_normal().string()};
}

std::optional<std::string> ProgramFileFromName(const std::string& argv0, const char* searchPath) {
    if (argv0.empty()) return std::nullopt;
    // A name holding a slash is taken against the current folder, without looking at PATH.
    if (argv0.find('/') != std::string::npos) {
        std::error_code error;
        const std::filesystem::path file = std::filesystem::absolute(argv0, error);
        return error ? std::nullopt : std::optional<std::string>(file.lexically_normal().string());
    }
    std::istringstream folders(searchPath ? searchPath : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry, as in "a::b" or a leading ':', stands for the current folder.
        const std::filesystem::path file = std::filesystem::path(folder.empty() ? "." : folder) / argv0;
        std::error_code error;
        // Only a folder where that name is executable counts; the others are passed over.
        if (::access(file.c_str(), X_OK) != 0) continue;
        const std::filesystem::path absolute = std::filesystem::absolute(file, error);
        if (!error) return absolute.lexically_normal().string();
    }
    return std::nullopt;
}

std::string HandOffToDesktop(char* const argv[]) {
    // The kernel's word for where this program is; without /proc (a bare
    // chroot), the name it was started by.
    std::error_code error;
    std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error) {
        const std::optional<std::string> named = ProgramFileFromName(argv[0] ? argv[0] : "", std::getenv("PATH"));
        if (!named) return "cannot tell where this program is: /proc/self/exe: " + error.message();
        self = *named;
    }

    const std::vector<std::string> places = DesktopProgramPlaces(self);
    for (const std::string& place : places) {
        // The first place that exists is the one started; if execv fails, the error is returned
        // without trying the next place.
        if (::access(place.c_str(), F_OK) != 0) continue;
        ::execv(place.c_str(), argv);
        return "cannot start " + place + ": " + std::strerror(errno);
    }
    std::string searched;
    // With the two places this gives "there is no A nor B".
    for (const std::string& place : places) searched += (searched.empty() ? "" : " nor ") + place;
    return "there is no " + searched;
}
