// Which presentation a run gets, from the environment and the command line.

#include "qt/DesktopChoice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(DesktopChoiceTest, WindowOnlyWithADisplayAndNotSilent) {
    struct Case {
        std::map<std::string, std::string> environment;
        const char* commandLine;
        bool window;
    };
    const Case cases[] = {
        {{{"DISPLAY", ":0"}}, "", true},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, "", true},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, "", true},
        {{}, "", false},
        {{{"DISPLAY", ""}}, "", false},  // set but empty: no display
        {{{"DISPLAY", ":0"}}, "/s", false},
        {{{"DISPLAY", ":0"}}, "/S", false},
        {{{"DISPLAY", ":0"}}, "/silent", false},
        {{{"DISPLAY", ":0"}}, "/f ./fw.bin /a /s", false},
        {{{"DISPLAY", ":0"}}, "/a /b", true},
        {{{"DISPLAY", ":0"}}, "/?", true},  // help in message boxes
        {{{"DISPLAY", ":0"}}, "s", true},   // a stray word, not a switch
        {{}, "/a", false},
    };
    for (const Case& c : cases) {
        const EnvironmentLookup lookup = [&c](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        std::string where;
        for (const auto& [name, value] : c.environment) where += name + "=" + value + " ";
        EXPECT_EQ(UseDesktopWindow(c.commandLine, lookup), c.window) << where << "'" << c.commandLine << "'";
    }
}

}  // namespace
