// Which presentation a run gets, from the environment and the run flags.

#include "qt/DesktopChoice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Any of DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM yields a window unless Silent is among the
// flags; the other flags do not change the result.
TEST(DesktopChoiceTest, WindowOnlyWithADisplayAndNotSilent) {
    struct Case {
        std::map<std::string, std::string> environment;
        RunFlags flags;
        bool window;
    };
    using namespace RunFlag;
    const Case cases[] = {
        {{{"DISPLAY", ":0"}}, 0, true},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, 0, true},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, 0, true},
        {{}, 0, false},
        {{{"DISPLAY", ""}}, 0, false},  // set but empty: no display
        {{{"DISPLAY", ":0"}}, Silent, false},
        {{{"DISPLAY", ":0"}}, PayloadFile | AutoDetect | DiscardSettings | Silent, false},
        {{{"DISPLAY", ":0"}}, AutoDetect | DiscardSettings, true},
        {{{"DISPLAY", ":0"}}, ShowHelp, true},  // help in message boxes
        {{}, AutoDetect | DiscardSettings, false},
    };
    for (const Case& c : cases) {
        // Unset names give nullptr; a returned pointer stays valid while the case lives, which
        // covers the call.
        const EnvironmentLookup lookup = [&c](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        std::string where;
        // Each failure prints the case's environment, so the failing case can be told apart.
        for (const auto& [name, value] : c.environment) where += name + "=" + value + " ";
        EXPECT_EQ(UseDesktopWindow(c.flags, lookup), c.window) << where << "flags " << c.flags;
    }
}

}  // namespace
