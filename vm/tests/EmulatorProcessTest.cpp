#include "vm/guest/EmulatorProcess.h"

#include <gtest/gtest.h>

namespace {

TEST(EmulatorOptions, TakesTheEmulatorsCommandLine) {
    std::string error;
    const std::optional<vm::EmulatorOptions> options = vm::ParseEmulatorOptions(
        {"--state", "/tmp/s", "--class", "vendor", "--controller", "2", "--scenario", "c.json"}, error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_EQ(options->scenario, "c.json");
    EXPECT_EQ(options->stateFile, "/tmp/s");
    EXPECT_EQ(options->controller, 2u);
    EXPECT_TRUE(options->vendorClass);

    const std::optional<vm::EmulatorOptions> defaults =
        vm::ParseEmulatorOptions({"--scenario", "c.json", "--state", "s"}, error);
    ASSERT_TRUE(defaults.has_value()) << error;
    EXPECT_EQ(defaults->controller, 0u);
    EXPECT_FALSE(defaults->vendorClass);
}

TEST(EmulatorOptions, RefusesWhatItCannotTake) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--scenario", "c.json"}, "--state"},
        {{"--state", "s"}, "--scenario"},
        {{"--scenario", "c.json", "--state"}, "--state: value missing"},
        {{"--scenario", "c.json", "--state", "s", "--controller", "1x"}, "not a number"},
        {{"--scenario", "c.json", "--state", "s", "--controller", "-1"}, "not a number"},
        {{"--scenario", "c.json", "--state", "s", "--class", "audio"}, "hid or vendor"},
        {{"--scenario", "c.json", "--state", "s", "--speed", "high"}, "unknown option --speed"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(vm::ParseEmulatorOptions(c.args, error).has_value()) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

}  // namespace
