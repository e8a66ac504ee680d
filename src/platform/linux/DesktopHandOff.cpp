#include "linux/DesktopHandOff.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

std::vector<std::string> DesktopProgramPlaces(const std::string& programFile) {
    const std::filesystem::path folder = std::filesystem::path(programFile).parent_path();
    return {(folder / DesktopProgramName).lexically_normal().string(),
            (folder / ".." / "lib" / "zq-uefi-capsule" / DesktopProgramName).lexically_normal().string()};
}

std::string HandOffToDesktop(char* const argv[]) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "cannot tell where this program is: " + error.message();

    const std::vector<std::string> places = DesktopProgramPlaces(self.string());
    for (const std::string& place : places) {
        if (::access(place.c_str(), F_OK) != 0) continue;
        ::execv(place.c_str(), argv);
        return "cannot start " + place + ": " + std::strerror(errno);
    }
    std::string searched;
    for (const std::string& place : places) searched += (searched.empty() ? "" : " nor ") + place;
    return "there is no " + searched;
}
