/*
 * Tests the emulator's command-line parsing and the sim-state file that carries one controller
 * from one emulator run to the next. ParseEmulatorOptions turns an argument list into
 * EmulatorOptions or fills an error. LoadController builds the controller from the scenario, and
 * also from the sim-state file once that holds a kept state. SaveController writes a one-line
 * summary to the state file and keeps the model for the next load. The round-trip test relies on
 * this order: load, drive the model, save, then load again with the same options.
 */
#include "vm/guest/EmulatorProcess.h"

#include "EmulatorFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using vmtest::Bytes;
using vmtest::PageSize;
using vmtest::Text;

// Reads the whole file in binary mode, so the summary's trailing newline comes back as written and
// the tests can match it.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Checks every option given together, then checks that a minimal command line leaves controller 0,
// the HID class and empty image and sim-state paths.
TEST(EmulatorOptions, TakesTheEmulatorsCommandLine) {
    std::string error;
    const std::optional<vm::EmulatorOptions> options =
        vm::ParseEmulatorOptions({"--state", "/tmp/s", "--class", "vendor", "--controller", "2", "--scenario", "c.json",
                                  "--image", "fw.bin", "--sim-state", "/tmp/kept.json"},
                                 error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_EQ(options->scenario, "c.json");
    EXPECT_EQ(options->stateFile, "/tmp/s");
    EXPECT_EQ(options->controller, 2u);
    EXPECT_TRUE(options->vendorClass);
    EXPECT_EQ(options->imageFile, "fw.bin");
    EXPECT_EQ(options->simStateFile, "/tmp/kept.json");

    const std::optional<vm::EmulatorOptions> defaults =
        vm::ParseEmulatorOptions({"--scenario", "c.json", "--state", "s"}, error);
    ASSERT_TRUE(defaults.has_value()) << error;
    EXPECT_EQ(defaults->controller, 0u);
    EXPECT_FALSE(defaults->vendorClass);
    EXPECT_EQ(defaults->imageFile, "");
    EXPECT_EQ(defaults->simStateFile, "");
}

// Each case must fail to parse and must also leave an error containing its fragment, so rewording
// a message breaks this test. The "1x" and "-1" cases show that trailing text and a sign are both
// refused as numbers.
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
        {{"--scenario", "c.json", "--state", "s", "--sim-state"}, "--sim-state: value missing"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh error, so a message left by an earlier case cannot satisfy the
        // search.
        std::string error;
        EXPECT_FALSE(vm::ParseEmulatorOptions(c.args, error).has_value()) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// A controller cut off halfway through its download is plugged in again for
// the next emulator run as the simulator would have it: in its bootloader,
// with the settings it had and the pages it took. That run can update it.
TEST(EmulatorSimState, CarriesTheControllerFromOneRunToTheNext) {
    // Two pages, so the faulted 20th piece falls after page 0 is complete and the cut leaves
    // exactly one page taken.
    const Bytes image = vmtest::Image(2);
    // The payload carries version 0x0106, one above the scenario's 0x0105, so the third load can
    // tell from the version alone whether the image was installed.
    const TempFile payload(vmtest::PayloadFile(image, 0x053F, 0x0106));
    const std::string resource = vmtest::ResourceField(payload);
    const std::string settings = R"(, "block5": "a1b2c3d4")";
    // The 20th page piece, in the second page, takes the controller off the bus for good.
    const TempFile cutOff(Text(vmtest::ScenarioText(
        resource, settings + R"(, "faults": [ { "command": "WritePage", "occurrence": 20, "effect": "vanish" } ])")));
    const TempFile plain(Text(vmtest::ScenarioText(resource, settings)));
    const TempFile summary(Bytes{});
    const TempFile kept(Bytes{});  // empty: nothing kept yet
    vm::EmulatorOptions options;
    options.scenario = cutOff.Path();
    options.stateFile = summary.Path();
    options.simStateFile = kept.Path();
    // These are the bytes of the "a1b2c3d4" block5 field, used to check that the settings survive
    // the save and reload.
    const sim::Block5 settings5{0xa1, 0xb2, 0xc3, 0xd4};
    std::string error;

    {
        // The braces end the first controller before the second load reads the same files.
        vm::EmulatedController::LoadResult first = vm::LoadController(options);
        ASSERT_TRUE(first.controller) << first.error;
        sim::FirmwareModel& model = first.controller->Model();
        EXPECT_EQ(model.Mode(), sim::FirmwareMode::Running) << "as the scenario has it";
        // Mode 3 and a wait of reenumerateMs put the model in its bootloader. Page 0 then goes
        // through and page 1 hits the vanish fault.
        ASSERT_TRUE(model.SetFeature(vmtest::SetModeReport(3)));
        ASSERT_TRUE(model.OnBus(model.Config().reenumerateMs));
        ASSERT_TRUE(vmtest::SendPage(model, image, PageSize, 0));
        EXPECT_FALSE(vmtest::SendPage(model, image, PageSize, 1));
        ASSERT_TRUE(model.Vanished());
        // Saving a vanished model still succeeds; 42 is the transfer count the summary line must
        // show.
        ASSERT_TRUE(vm::SaveController(options, model, 42, error)) << error;
    }
    const std::string line = ReadText(summary.Path());
    // rfind at position 0 checks that the line starts with this text: the bootloader's product,
    // and the old version, since no image was installed.
    EXPECT_EQ(line.rfind("mode=bootloader product=0x0502 version=0x0105 ", 0), 0u) << line;
    EXPECT_NE(line.find(" block5=a1b2c3d4 image=no pages=1 transfers=42\n"), std::string::npos) << line;

    // The second run drops the fault and keeps the same sim-state file. The kept state then wins
    // over the scenario's running mode, as the next checks require.
    options.scenario = plain.Path();
    {
        vm::EmulatedController::LoadResult second = vm::LoadController(options);
        ASSERT_TRUE(second.controller) << second.error;
        sim::FirmwareModel& model = second.controller->Model();
        EXPECT_EQ(model.Mode(), sim::FirmwareMode::Bootloader);
        EXPECT_EQ(model.ProductId(), BootloaderProductId);
        EXPECT_EQ(model.FirmwareVersion(), 0x0105);
        EXPECT_EQ(model.SettingsBlock5(), settings5);
        EXPECT_EQ(model.State().flash.size(), 1u) << "the page it took before the cut";
        // From the kept bootloader state, the second run repeats the first run's steps without the
        // fault and sends both pages.
        ASSERT_TRUE(model.OnBus(0));
        ASSERT_TRUE(model.SetFeature(vmtest::SetModeReport(3)));
        ASSERT_TRUE(model.OnBus(model.Config().reenumerateMs));
        ASSERT_TRUE(vmtest::SendPage(model, image, PageSize, 0));
        ASSERT_TRUE(vmtest::SendPage(model, image, PageSize, 1));
        // Mode 5 with a further wait of reenumerateMs installs the image, which is checked just
        // below.
        ASSERT_TRUE(model.SetFeature(vmtest::SetModeReport(5)));
        ASSERT_TRUE(model.OnBus(2 * model.Config().reenumerateMs));
        EXPECT_TRUE(model.ImageInstalled());
        ASSERT_TRUE(vm::SaveController(options, model, 0, error)) << error;
    }
    // The third load reads what the second save kept: running firmware at the payload's version.
    vm::EmulatedController::LoadResult third = vm::LoadController(options);
    ASSERT_TRUE(third.controller) << third.error;
    EXPECT_EQ(third.controller->Model().Mode(), sim::FirmwareMode::Running);
    EXPECT_EQ(third.controller->Model().FirmwareVersion(), 0x0106);
}

// A sim-state file that names another controller, or that holds broken JSON, stops the load. The
// error must name both the cause and the file's path.
TEST(EmulatorSimState, RefusesAStateFileThatIsNotForItsController) {
    const TempFile payload(vmtest::PayloadFile(vmtest::Image(1), 0x053F, 0x0106));
    const TempFile scenario(Text(vmtest::ScenarioText(vmtest::ResourceField(payload))));
    // block1 is 52 zero hex digits and block5 is eight, so the error expected is about the name
    // "B" against the scenario's "A".
    const std::string other =
        R"({"controllers":[{"name":"B","mode":"bootloader","productId":"0x053F","firmwareVersion":"0x0105",)"
        R"("block1":")" +
        std::string(52, '0') + R"(","block5":"00000000"}]})";
    const TempFile otherController(Text(other));
    const TempFile damaged(Text("{\"controllers\": ["));
    const struct {
        const char* name;
        const TempFile& file;
        std::string error;
    } cases[] = {
        {"another controller's state", otherController, "no controller \"B\""},
        {"not a state file", damaged, "invalid JSON"},
    };
    for (const auto& c : cases) {
        vm::EmulatorOptions options;
        options.scenario = scenario.Path();
        options.stateFile = "unused";
        options.simStateFile = c.file.Path();
        const vm::EmulatedController::LoadResult loaded = vm::LoadController(options);
        EXPECT_FALSE(loaded.controller) << c.name;
        EXPECT_NE(loaded.error.find(c.error), std::string::npos) << c.name << ": " << loaded.error;
        EXPECT_NE(loaded.error.find(c.file.Path()), std::string::npos) << c.name << ": " << loaded.error;
    }
}

}  // namespace
