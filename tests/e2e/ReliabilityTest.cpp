// What a run must never do, whatever the controller does: leave it worse off
// than it was, lose its settings, or report an update that did not happen.

#include "e2e/SimRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string Block1 = "0102030405060708090a0b0c0d0e0f101112131415161718191a";
const sim::Block1 Restored{1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   0xFF, 0xFF, 0xFF,
                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x16, 0x17, 0x18, 0x19, 0xFF};
const sim::Block5 Saved5{0xa1, 0xb2, 0xc3, 0xd4};

std::string Scenario(const std::string& extra, const std::string& top = "") {
    return R"({"resource":"payload.bin","trace":true,"answers":{"confirm":[]})" + top +
           R"(,"controllers":[{"name":"A","route":"hid","productId":"0x053F","firmwareVersion":"0x0105",)"
           R"("pageSize":1024,"block1":")" +
           Block1 + R"(","block5":"a1b2c3d4")" + extra + "}]}";
}

// The controller as it was before the run: its old firmware, running, its settings.
void ExpectUntouched(const SimRun& run) {
    const sim::ControllerState& a = run.Controller("A");
    EXPECT_EQ(a.mode, sim::FirmwareMode::Running);
    EXPECT_EQ(a.firmwareVersion, 0x0105);
    EXPECT_EQ(a.pagesProgrammed, 0u);
    EXPECT_EQ(run.CountTransfers("A", "setFeature", "03070300"), 0u) << "never sent to its bootloader";
}

TEST(Reliability, ImageTooLargeForSetPageIsRefusedBeforeTheControllerIsTouched) {
    const SimRun run = RunSimulation(Scenario(""), "/s", {.pages = 257});
    EXPECT_EQ(run.exitStatus, 1004);
    ExpectUntouched(run);
    EXPECT_EQ(run.Controller("A").block5, Saved5);
}

TEST(Reliability, VendorClassImageOfManyPagesIsWritten) {
    // SetPage sends no page number on the vendor class: its page count has no byte to fit.
    const SimRun run =
        RunSimulation(Scenario(R"(,"route":"driver-vendor","pageSize":64)", R"(,"driver":true,"trace":false)"), "/s",
                      {.pages = 3712, .pageSize = 64});
    ASSERT_EQ(run.loadError, "");
    EXPECT_EQ(run.exitStatus, 0);
    const sim::ControllerState& a = run.Controller("A");
    EXPECT_TRUE(a.imageInstalled);
    EXPECT_EQ(a.pagesProgrammed, 3712u);
}

TEST(Reliability, SettingsThatCannotBeReadLeaveTheControllerAlone) {
    const SimRun run =
        RunSimulation(Scenario(R"(,"faults":[{"command":"ReadBlock","occurrence":1,"times":50}])"), "/s");
    EXPECT_EQ(run.exitStatus, 1009);
    ExpectUntouched(run);
}

// A transfer that fails once is tried again; the update and the restore go on.
TEST(Reliability, OneFailedSettingsTransferIsTriedAgain) {
    for (const char* command : {"ReadBlock", "WriteBlock"}) {
        for (int occurrence : {1, 2, 3}) {
            SCOPED_TRACE(std::string(command) + " #" + std::to_string(occurrence));
            const SimRun run = RunSimulation(Scenario(std::string(R"(,"faults":[{"command":")") + command +
                                                      R"(","occurrence":)" + std::to_string(occurrence) + "}]"),
                                             "/s");
            EXPECT_EQ(run.exitStatus, 0);
            const sim::ControllerState& a = run.Controller("A");
            EXPECT_EQ(a.firmwareVersion, 0x0106);
            EXPECT_EQ(a.block1, Restored);
            EXPECT_EQ(a.block5, Saved5);
        }
    }
}

TEST(Reliability, GetIdRetryRescuesAControllerWrittenInPlace) {
    const SimRun run = RunSimulation(Scenario(R"(,"productId":"0x052F","faults":[{"command":"GetId","occurrence":1}])"),
                                     "/s", {.source = 0x052F, .target = 0x052F});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.Controller("A").firmwareVersion, 0x0106);
    EXPECT_TRUE(run.Controller("A").imageInstalled);
}

TEST(Reliability, VendorClassControllerInItsBootloaderIsToldAboutLikeTheOthers) {
    // A vendor-class controller never says it runs its bootloader; its product does.
    const SimRun run =
        RunSimulation(Scenario(R"(,"route":"driver-vendor","pageSize":64,"inBootloader":true)", R"(,"driver":true)"),
                      "", {.source = 0xFFFF, .target = 0x053F, .pages = 16, .pageSize = 64});
    EXPECT_EQ(run.exitStatus, 1009);
    bool told = false;
    for (const sim::BoxEvent& box : run.Boxes()) told = told || box.caption == "Controller in Bootloader";
    EXPECT_TRUE(told);
    EXPECT_FALSE(run.SawStatus("Error - Unable to find controller."));
}

TEST(Reliability, APositionWhoseControllerLeftIsNotTakenForAnother) {
    // B leaves the bus while A is updated; C must not be updated in B's place, then again in its own.
    const std::string b = R"({"name":"B","route":"hid","productId":"0x053F","firmwareVersion":"0x0105",)"
                          R"("faults":[{"command":"GetIdentity","occurrence":2,"effect":"vanish"}]})";
    const std::string c = R"({"name":"C","route":"hid","productId":"0x053F","firmwareVersion":"0x0105"})";
    std::string scenario = Scenario("");
    scenario.insert(scenario.size() - 2, "," + b + "," + c);
    const SimRun run = RunSimulation(scenario, "/s");
    ASSERT_EQ(run.loadError, "");
    EXPECT_TRUE(run.SawStatus("Firmware Download - Error downloading firmware to device 1.  Error code 800203e9."));
    EXPECT_EQ(run.CountTransfers("C", "setFeature", "03070300"), 1u) << "C is updated once, at its own position";
    EXPECT_EQ(run.Controller("A").firmwareVersion, 0x0106);
    EXPECT_EQ(run.Controller("C").firmwareVersion, 0x0106);
}

// A controller switched into its bootloader must be found again, and not the
// one that was in its bootloader before (listed first, at the lower address).
// The port path tells them apart; without one, the address that was not
// listed before the switch does.
TEST(Reliability, TheSwitchedControllerIsFoundAgainNotOneAlreadyInItsBootloader) {
    for (const char* route : {"hid", "driver-hid"}) {
        for (const bool ports : {true, false}) {
            const std::string waiting = std::string(R"({"name":"B","route":")") + route +
                                        R"(","productId":"0x053F","firmwareVersion":"0x0105","inBootloader":true},)";
            std::string scenario =
                Scenario("", std::string(R"(,"driver":true,"portPaths":)") + (ports ? "true" : "false"));
            scenario.insert(scenario.find(R"({"name":"A")"), waiting);
            scenario.replace(scenario.find(R"("route":"hid")", scenario.find(R"("name":"A")")), 13,
                             std::string(R"("route":")") + route + "\"");
            const SimRun run = RunSimulation(scenario, "/s");
            const std::string label = std::string(route) + (ports ? " with port paths" : " without port paths");
            ASSERT_EQ(run.loadError, "") << label;
            EXPECT_EQ(run.exitStatus, 0) << label;
            EXPECT_EQ(run.Controller("A").mode, sim::FirmwareMode::Running) << label;
            EXPECT_EQ(run.Controller("A").firmwareVersion, 0x0106) << label;
            EXPECT_EQ(run.Controller("A").block1, Restored) << label;
            EXPECT_EQ(run.Controller("B").mode, sim::FirmwareMode::Bootloader) << label;
            EXPECT_EQ(run.Controller("B").pagesProgrammed, 0u) << label;
        }
    }
}

}  // namespace
