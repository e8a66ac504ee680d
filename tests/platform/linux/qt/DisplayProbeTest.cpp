// Whether the display named by the environment can be reached.

#include "qt/DisplayProbe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

// A folder holding a listening Unix socket (a compositor's) and a plain file.
class RuntimeFolder {
public:
    // The folder name carries the process id, so test processes running at the same time do not
    // share it.
    RuntimeFolder() {
        folder_ = std::filesystem::temp_directory_path() / ("zq_runtime_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "plain-file") << "x";
        // Binding creates a socket file at wayland-test inside the folder, which the compositor
        // cases point at.
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (folder_ / "wayland-test").string();
        // snprintf keeps the path within sun_path and always terminates it.
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
        bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    // Errors during removal are ignored, so cleanup can neither throw from the destructor nor fail
    // the test.
    ~RuntimeFolder() {
        if (fd_ >= 0) close(fd_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    bool Bound() const { return bound_; }
    std::string Path() const { return folder_.string(); }

private:
    std::filesystem::path folder_;
    int fd_ = -1;
    bool bound_ = false;
};

TEST(DisplayProbeTest, ReachableOnlyWhereSomethingAnswers) {
    RuntimeFolder runtime;
    // Stops early if the socket could not be made, so that the socket cases cannot fail for that
    // reason.
    ASSERT_TRUE(runtime.Bound());
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        bool reachable;
    };
    // A relative WAYLAND_DISPLAY is looked up under XDG_RUNTIME_DIR and an absolute one stands
    // alone; a socket must exist there, a plain file does not count, and one reachable display is
    // enough.
    const Case cases[] = {
        {"nothing set", {}, false},
        {"Qt platform named", {{"QT_QPA_PLATFORM", "offscreen"}}, true},
        {"compositor socket", {{"XDG_RUNTIME_DIR", runtime.Path()}, {"WAYLAND_DISPLAY", "wayland-test"}}, true},
        {"compositor socket by path", {{"WAYLAND_DISPLAY", runtime.Path() + "/wayland-test"}}, true},
        {"no such socket", {{"XDG_RUNTIME_DIR", runtime.Path()}, {"WAYLAND_DISPLAY", "wayland-9"}}, false},
        {"a file, not a socket", {{"XDG_RUNTIME_DIR", runtime.Path()}, {"WAYLAND_DISPLAY", "plain-file"}}, false},
        {"socket name without runtime folder", {{"WAYLAND_DISPLAY", "wayland-test"}}, false},
        {"X display nobody serves", {{"DISPLAY", ":997"}}, false},
        {"stale X display, live compositor",
         {{"DISPLAY", ":997"}, {"XDG_RUNTIME_DIR", runtime.Path()}, {"WAYLAND_DISPLAY", "wayland-test"}},
         true},
    };
    for (const Case& c : cases) {
        // Returns nullptr for an unset name, as a real environment lookup does.
        const EnvironmentLookup lookup = [&c](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(DisplayReachable(lookup), c.reachable) << c.name;
    }
}

}  // namespace
