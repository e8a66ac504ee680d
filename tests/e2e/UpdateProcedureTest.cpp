// The whole update, from the command line to the exit status, against
// simulated controllers on the virtual clock.

#include "e2e/SimRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>

namespace {

// The closing status of a run that ends well: several tests compare the last status line with it,
// and the GetIdRecoversAfterARestart row uses it as the line a recovered run must show.
const std::string Updated = "Controller Firmware has been updated.";
// 26 bytes in hex, 0x01 up to 0x1a, so each byte's value is its position plus one; this is what
// lets the typical run tell the saved bytes of block 1 from the new firmware's 0xFF.
const std::string Block1 = "0102030405060708090a0b0c0d0e0f101112131415161718191a";

// One controller's JSON object. Its firmwareVersion 0x0105 sits below the default payload's
// 0x0106, so a plain run is an upgrade and asks nothing. `extra` is pasted after block5 and must
// begin with a comma; a key it repeats appears twice in the object.
std::string Controller(const std::string& name, const std::string& extra = "") {
    return R"({"name":")" + name +
           R"(","route":"hid","productId":"0x053F","firmwareVersion":"0x0105",)"
           R"("pageSize":1024,"block1":")" +
           Block1 + R"(","block5":"a1b2c3d4")" + extra + "}";
}

// Wraps a comma-separated controller list, which may be empty, in a scenario with tracing on and
// no confirm answers. With no answers a question is answered "no", as the equal-version test
// shows. `extra` adds top-level keys and must begin with a comma.
std::string Scenario(const std::string& controllers, const std::string& extra = "") {
    return R"({"resource":"payload.bin","trace":true,"answers":{"confirm":[]},"controllers":[)" + controllers + "]" +
           extra + "}";
}

// The status line of a failed download, with its double space kept. Every use here passes 0 for
// the scenario's first controller and gives `code` as the program prints it.
std::string ErrorLine(int position, const std::string& code) {
    return "Firmware Download - Error downloading firmware to device " + std::to_string(position) + ".  Error code " +
           code + ".";
}

TEST(UpdateProcedure, TypicalRunGoesThroughTheBootloaderAndRestoresTheSettings) {
    // Default payload 0x053F at 0x0106 against a controller at 0x0105: no question is asked, so no
    // box is expected.
    const SimRun run = RunSimulation(Scenario(Controller("A")), "");
    ASSERT_EQ(run.loadError, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(run.Boxes().empty());
    ASSERT_FALSE(run.Statuses().empty());
    EXPECT_EQ(run.Statuses().front(), "Downloading Firmware for device 1.");
    // Version 0x0106 is shown as "Revision 106", and the line keeps its trailing space.
    EXPECT_TRUE(run.SawStatus("Successfully Updated the Firmware to Revision 106. "));
    EXPECT_EQ(run.Statuses().back(), Updated);

    const sim::ControllerState& a = run.Controller("A");
    EXPECT_TRUE(a.present);
    EXPECT_EQ(a.mode, sim::FirmwareMode::Running);
    EXPECT_EQ(a.firmwareVersion, 0x0106);
    EXPECT_TRUE(a.imageInstalled);
    // Four pages is the default TestPayload's `pages`.
    EXPECT_EQ(a.pagesProgrammed, 4u);
    // Bytes 0-9 and 21-24 are the saved ones; 10-20 and 25 the new firmware's (0xFF).
    const sim::Block1 expected{1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   0xFF, 0xFF, 0xFF,
                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x16, 0x17, 0x18, 0x19, 0xFF};
    // Bytes 0-9 hold 1-10 and bytes 21-24 hold 0x16-0x19: Block1's values at those positions,
    // carried over from before the update.
    EXPECT_EQ(a.block1, expected);
    EXPECT_EQ(a.block5, (sim::Block5{0xa1, 0xb2, 0xc3, 0xd4}));
    EXPECT_EQ(run.CountTransfers("A", "setFeature", "03070300"), 1u);    // SetMode(3)
    // 4 pages of 1024 bytes in 64-byte pieces are 1024 / 64 = 16 pieces a page, 64 transfers in
    // all.
    EXPECT_EQ(run.CountTransfers("A", "setFeature", "0511"), 4u * 16u);  // 64-byte pieces
}

TEST(UpdateProcedure, InPlaceProductIsCommittedWithoutTheBootloader) {
    // Source and target are both 0x052F, the controller's own product, which is what takes this
    // run down the in-place path.
    const SimRun run =
        RunSimulation(Scenario(Controller("A", R"(,"productId":"0x052F")")), "", {.source = 0x052F, .target = 0x052F});
    // The product above overrides the first one: JSON keeps the last.
    EXPECT_EQ(run.exitStatus, 0);
    // The in-place path is told apart by its trace alone: no transfer starting 03070300, and
    // exactly one each starting 03070600 and 0313.
    EXPECT_EQ(run.CountTransfers("A", "setFeature", "03070300"), 0u);
    EXPECT_EQ(run.CountTransfers("A", "setFeature", "03070600"), 1u);
    EXPECT_EQ(run.CountTransfers("A", "setFeature", "0313"), 1u);
    const sim::ControllerState& a = run.Controller("A");
    EXPECT_EQ(a.firmwareVersion, 0x0106);
    EXPECT_TRUE(a.imageInstalled);
    EXPECT_EQ(a.block5, (sim::Block5{0xa1, 0xb2, 0xc3, 0xd4}));  // an in-place commit keeps the settings
}

TEST(UpdateProcedure, DriverRoutesUpdateHidAndVendorClassControllers) {
    // Two routes through the driver; the vendor route also lowers pageSize to 64, so its pages are
    // split differently.
    for (const std::string extra : {R"(,"route":"driver-hid")", R"(,"route":"driver-vendor","pageSize":64)"}) {
        SCOPED_TRACE(extra);
        // "driver":true is a scenario-level key, next to "controllers", not a controller key.
        const SimRun run = RunSimulation(Scenario(Controller("A", extra), R"(,"driver":true)"), "");
        ASSERT_EQ(run.loadError, "");
        EXPECT_EQ(run.exitStatus, 0);
        const sim::ControllerState& a = run.Controller("A");
        EXPECT_EQ(a.firmwareVersion, 0x0106);
        EXPECT_TRUE(a.imageInstalled);
    }
}

TEST(UpdateProcedure, DriverControllersComeBeforeHidControllers) {
    // Both controllers have the same product and version; only their route differs.
    const std::string controllers = Controller("hid") + "," + Controller("drv", R"(,"route":"driver-hid")");
    const SimRun run = RunSimulation(Scenario(controllers, R"(,"driver":true)"), "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.Controller("drv").firmwareVersion, 0x0106);
    // The HID controller keeps 0x0105, so it was not updated in this run.
    EXPECT_EQ(run.Controller("hid").firmwareVersion, 0x0105);
}

TEST(UpdateProcedure, SearchFallsBackToTheTargetProduct) {
    // No controller has the source product 0x0540, so the search has to find A under the target
    // 0x053F.
    const SimRun run = RunSimulation(Scenario(Controller("A")), "", {.source = 0x0540, .target = 0x053F});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(run.Boxes().empty());  // a cross-product payload is never asked about
    EXPECT_EQ(run.Controller("A").firmwareVersion, 0x0106);
}

TEST(UpdateProcedure, SearchFallsBackToTheBootloaderProduct) {
    // The controller starts in its bootloader; the default payload must still bring it back
    // running under 0x053F.
    const SimRun run = RunSimulation(Scenario(Controller("A", R"(,"inBootloader":true)")), "");
    EXPECT_EQ(run.exitStatus, 0);
    const sim::ControllerState& a = run.Controller("A");
    EXPECT_EQ(a.mode, sim::FirmwareMode::Running);
    EXPECT_EQ(a.productId, 0x053F);
    EXPECT_EQ(a.firmwareVersion, 0x0106);
}

TEST(UpdateProcedure, NoControllerEndsWithStatus1000AndOneBox) {
    // An empty list yields "controllers":[].
    const SimRun interactive = RunSimulation(Scenario(""), "");
    EXPECT_EQ(interactive.exitStatus, 1000);
    ASSERT_EQ(interactive.Boxes().size(), 1u);
    EXPECT_EQ(interactive.Boxes()[0].caption, "Finding Ombrix Touch Device");
    EXPECT_EQ(interactive.Boxes()[0].text, "Error - Unable to find controller.");

    // "/s" keeps the exit status but drops the box.
    const SimRun silent = RunSimulation(Scenario(""), "/s");
    EXPECT_EQ(silent.exitStatus, 1000);
    EXPECT_TRUE(silent.Boxes().empty());
}

TEST(UpdateProcedure, ThreeControllersOfOneProductAreEachAskedAndAllUpdated) {
    // Equal to the payload's version, so each controller is asked before it is updated.
    const std::string version = R"(,"firmwareVersion":"0x0106")";
    const std::string controllers =
        Controller("A", version) + "," + Controller("B", version) + "," + Controller("C", version);
    // Built by hand rather than with Scenario so it can carry three "yes" answers, one per box; it
    // has no "trace" key.
    const SimRun run = RunSimulation(
        R"({"resource":"payload.bin","answers":{"confirm":["yes","yes","yes"]},"controllers":[)" + controllers + "]}",
        "");
    EXPECT_EQ(run.exitStatus, 0);
    ASSERT_EQ(run.Boxes().size(), 3u);
    for (const sim::BoxEvent& box : run.Boxes()) {
        EXPECT_EQ(box.caption, "Confirm Firmware Update");
        // Both versions print as 106, the second from the payload's 0x0106.
        EXPECT_EQ(box.text,
                  "The firmware on the device is version 106.\n  The version of this update is 106.\n"
                  "Press Yes to continue firmware update.\nPress No to Cancel.");
    }
    for (const std::string name : {"A", "B", "C"}) {
        SCOPED_TRACE(name);
        const sim::ControllerState& state = run.Controller(name);
        EXPECT_EQ(state.mode, sim::FirmwareMode::Running);
        EXPECT_TRUE(state.imageInstalled);
        EXPECT_EQ(state.pagesProgrammed, 4u);
    }
}

TEST(UpdateProcedure, CrossProductUpdateOfSeveralControllersReachesEveryOne) {
    const std::string controllers = Controller("A") + "," + Controller("B");
    // The target product differs from the controllers' 0x053F, so each controller must come back
    // under 0x0540.
    const SimRun run = RunSimulation(Scenario(controllers), "", {.source = 0x053F, .target = 0x0540});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.Controller("A").productId, 0x0540);
    EXPECT_EQ(run.Controller("B").productId, 0x0540);
    EXPECT_TRUE(run.Controller("B").imageInstalled);
}

// The good controller after it does not hide the failed one: the run ends
// with the first failure's status.
TEST(UpdateProcedure, AFailingControllerFollowedByAGoodOneFailsTheRun) {
    // Occurrence 1 makes the first WritePage fail.
    const std::string failing = Controller("A", R"(,"faults":[{"command":"WritePage","occurrence":1}])");
    const SimRun run = RunSimulation(Scenario(failing + "," + Controller("B")), "");
    // The exit status is 1003 even though B is then updated.
    EXPECT_EQ(run.exitStatus, 1003);
    // Position 0 is A, the first controller in the list.
    EXPECT_TRUE(run.SawStatus(ErrorLine(0, "800203eb")));
    // Restarted by the recovery, but its flash holds half an image: it stays in its bootloader.
    EXPECT_EQ(run.Controller("A").mode, sim::FirmwareMode::Bootloader);
    EXPECT_FALSE(run.Controller("A").imageInstalled);
    EXPECT_EQ(run.Controller("B").firmwareVersion, 0x0106);
}

TEST(UpdateProcedure, EqualVersionIsAskedInteractivelyAndUpdatedSilently) {
    const std::string equal = Controller("A", R"(,"firmwareVersion":"0x0106")");
    // Scenario gives no confirm answers, so the question is declined.
    const SimRun declined = RunSimulation(Scenario(equal), "");
    EXPECT_EQ(declined.exitStatus, 0);
    ASSERT_EQ(declined.Boxes().size(), 1u);
    EXPECT_EQ(declined.Boxes()[0].answer, "no");
    // A declined update still ends with the success line, and nothing is programmed.
    EXPECT_EQ(declined.Statuses().back(), Updated);
    EXPECT_EQ(declined.Controller("A").pagesProgrammed, 0u);

    const SimRun silent = RunSimulation(Scenario(equal), "/s");
    EXPECT_EQ(silent.exitStatus, 0);
    EXPECT_TRUE(silent.Boxes().empty());
    // Silently, the equal version is updated without a question.
    EXPECT_EQ(silent.Controller("A").pagesProgrammed, 4u);

    // The interactive run reads its verification text for 5 s; the silent run does not.
    const SimRun interactive = RunSimulation(Scenario(Controller("A")), "");
    const SimRun quiet = RunSimulation(Scenario(Controller("A")), "/s");
    // Unsigned difference: exactly 5000 ms separate the two runs, and a quiet run longer than the
    // interactive one would wrap rather than go negative.
    EXPECT_EQ(interactive.virtualMs - quiet.virtualMs, 5000u);
}

TEST(UpdateProcedure, ForcedRunSkipsTheChecksAndTheQuestion) {
    // Version 0x0200 is above the payload's 0x0106, and "asic" is the same setting that the
    // KindMismatch row fails on.
    const std::string newer = Controller("A", R"(,"firmwareVersion":"0x0200","asic":true)");
    // With a payload for any product the controller was listed in its bootloader too, and comes
    // back at that address: it is known by where it is plugged in.
    const SimRun run = RunSimulation(Scenario(newer), "/i", {.source = 0xFFFF, .target = 0xFFFF, .flags = 0x0100});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(run.Boxes().empty());
    EXPECT_TRUE(run.Controller("A").imageInstalled);
}

TEST(UpdateProcedure, AutoDetectParksWithTheClosingMessageUntilClose) {
    // "/a" ends the update but keeps the dialog open until it is closed.
    const SimRun run = RunSimulation(Scenario(Controller("A")), "/a");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.Statuses().back(),
              "Download complete, presss 'Close' to end this program or plug in another controller to update.");
    ASSERT_FALSE(run.events.empty());
    // The last event of the log must be the close.
    EXPECT_TRUE(std::holds_alternative<sim::CloseEvent>(run.events.back()));
    // "/a" also drops the settings carry-over: the new firmware's block 1 stays.
    EXPECT_EQ(run.Controller("A").block1, sim::UpdatedSettings::FilledBlock1());
}

TEST(UpdateProcedure, APageAnsweredNotDoneIsWrittenAgainBeforeItsSetPage) {
    // The status reads after the first SetPage answer 0 ("not done"): the page is programmed again.
    // A controller that emptied its page buffer at SetPage needs the pieces again first.
    for (const char* keeps : {"true", "false"}) {
        SCOPED_TRACE(keeps);
        // keepsPageBuffer is pasted as a raw JSON literal, true or false.
        const SimRun run = RunSimulation(
            Scenario(Controller("A", std::string(R"(,"keepsPageBuffer":)") + keeps +
                                         R"(,"faults":[{"command":"SetPage","occurrence":1,"effect":"zero"}])")),
            "");
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.CountTransfers("A", "setFeature", "0312000000"), 2u);  // SetPage(0), twice
        // 5 × 16 = 80: the four pages' pieces plus page 0's pieces written again.
        EXPECT_EQ(run.CountTransfers("A", "setFeature", "0511"), 5u * 16u);  // page 0's pieces twice
        EXPECT_TRUE(run.Controller("A").imageInstalled);
    }
}

// Runs one after the other on the same controllers, through a state file.
class UpdateAcrossRuns : public ::testing::Test {
protected:
    // A random number and the test name in the folder name keep runs of these tests from sharing a
    // state file.
    void SetUp() override {
        folder =
            std::filesystem::temp_directory_path() / ("zq_e2e_state_" + std::to_string(std::random_device{}()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        // The file does not exist yet; the first run of each test creates it.
        state = (folder / "state.json").string();
    }
    // Removes the folder with the state file and anything else written there.
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::string state;
};

TEST_F(UpdateAcrossRuns, AControllerLostAfterItsDownloadIsUpdatedFromItsBootloaderNextTime) {
    // It never comes back from the restart after its download.
    const SimRun first = RunSimulation(
        Scenario(Controller("A", R"(,"faults":[{"command":"SetMode","occurrence":2,"effect":"vanish"}])")), "", {},
        state);
    ASSERT_EQ(first.loadError, "");
    // 1000, the same status as the NotBackUnderTheTargetProduct row.
    EXPECT_EQ(first.exitStatus, 1000);
    EXPECT_FALSE(first.Controller("A").present);
    // The state file is written even though the run failed.
    EXPECT_EQ(first.stateError, "");

    // Plugged in again it starts its bootloader: the image in its flash was never started. Its
    // settings are the ones it had, not the scenario's.
    const SimRun second = RunSimulation(Scenario(Controller("A", R"(,"block5":"00000000")")), "", {}, state);
    ASSERT_EQ(second.loadError, "");
    EXPECT_EQ(second.exitStatus, 0);
    // The first getFeature transfer whose first byte is 4; `at(2)` below throws instead of reading
    // past a short entry.
    const auto identity = std::find_if(second.trace.begin(), second.trace.end(), [](const sim::TraceEntry& entry) {
        return entry.op == "getFeature" && !entry.bytes.empty() && entry.bytes[0] == 4;
    });
    ASSERT_NE(identity, second.trace.end());
    EXPECT_EQ(identity->bytes.at(2), '0') << "its first identity is its bootloader's";
    const sim::ControllerState& a = second.Controller("A");
    EXPECT_EQ(a.mode, sim::FirmwareMode::Running);
    EXPECT_EQ(a.firmwareVersion, 0x0106);
    EXPECT_TRUE(a.imageInstalled);
    // Block 5 is the first run's value, not the zeros in this run's scenario.
    EXPECT_EQ(a.block5, (sim::Block5{0xa1, 0xb2, 0xc3, 0xd4}));

    // The third run finds it up to date: the same version is asked about and declined.
    const SimRun third = RunSimulation(Scenario(Controller("A")), "", {}, state);
    EXPECT_EQ(third.exitStatus, 0);
    ASSERT_EQ(third.Boxes().size(), 1u);
    EXPECT_EQ(third.Boxes()[0].answer, "no");
    EXPECT_EQ(third.Controller("A").firmwareVersion, 0x0106);
    EXPECT_EQ(third.Controller("A").pagesProgrammed, 0u);
}

TEST_F(UpdateAcrossRuns, AStateFileNamingAnUnknownControllerIsRefused) {
    // Silent, so the run needs no answers; it leaves A in the state file.
    const SimRun first = RunSimulation(Scenario(Controller("A")), "/s", {}, state);
    ASSERT_EQ(first.exitStatus, 0);
    const SimRun other = RunSimulation(Scenario(Controller("B")), "/s", {}, state);
    // The error names the state file path and the offending entry, controllers[0].name.
    EXPECT_EQ(other.loadError, state + ": controllers[0].name: no controller \"A\" in the scenario");
}

// One row per failure of the procedure: what goes wrong, and how the run ends.
struct FailureCase {
    const char* name;
    std::string controllerExtra;
    std::string commandLine;
    TestPayload payload;
    int exitStatus;
    std::string status;      // a status line the user must see ("" = none checked)
    std::string boxCaption;  // a box the user must see ("" = none)
};

// Makes gtest print a row by its name rather than as raw bytes.
void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

class UpdateFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(UpdateFailures, EndAsSpecified) {
    const FailureCase& row = GetParam();
    // One controller named A with the row's extra keys, so every row's error line is for position
    // 0.
    const SimRun run = RunSimulation(Scenario(Controller("A", row.controllerExtra)), row.commandLine, row.payload);
    ASSERT_EQ(run.loadError, "");
    EXPECT_EQ(run.exitStatus, row.exitStatus);
    if (!row.status.empty()) {
        EXPECT_TRUE(run.SawStatus(row.status)) << testing::PrintToString(run.Statuses());
    }
    // A row with no caption needs no box; otherwise any one box with that caption is enough.
    bool sawBox = row.boxCaption.empty();
    for (const sim::BoxEvent& box : run.Boxes()) sawBox = sawBox || box.caption == row.boxCaption;
    EXPECT_TRUE(sawBox) << row.boxCaption;
    // Every run leaves its controllers where they can still be reached.
    EXPECT_LT(run.virtualMs, 10u * 60u * 1000u);
}

// Source 0xFFFF, for rows whose payload must not be tied to one source product.
const TestPayload AnySource{.source = 0xFFFF, .target = 0x053F};

// Each fault names a command, the occurrence at which it first fails, and optionally "times" and
// an "effect". GetIdRecoversAfterARestart with 3 times ends 0, while GetIdNeverAnswers with 100
// ends 1002. Test names come from `name`, so every name must be unique and usable as a gtest name.
INSTANTIATE_TEST_SUITE_P(
    Rows, UpdateFailures,
    ::testing::Values(FailureCase{"ControllerDoesNotOpen",
                                  R"(,"faults":[{"command":"Open","occurrence":2,"times":100}])",
                                  "",
                                  {},
                                  1001,
                                  ErrorLine(0, "800203e9"),
                                  ""},
                      FailureCase{"GetIdRecoversAfterARestart",
                                  R"(,"faults":[{"command":"GetId","occurrence":1,"times":3}])",
                                  "",
                                  {},
                                  0,
                                  Updated,
                                  ""},
                      FailureCase{"GetIdNeverAnswers",
                                  R"(,"faults":[{"command":"GetId","occurrence":1,"times":100}])",
                                  "",
                                  {},
                                  1002,
                                  ErrorLine(0, "800203ea"),
                                  ""},
                      FailureCase{"FoundOnlyUnderTheBootloaderProductWhileRunning",
                                  R"(,"productId":"0x0502")",
                                  "",
                                  {.source = 0x0540, .target = 0x0541},
                                  1000,
                                  "Error - Unable to find controller.",
                                  ""},
                      FailureCase{"ControllerStaysInItsBootloader", R"(,"inBootloader":true)", "", AnySource, 1009,
                                  ErrorLine(0, "c01e"), "Controller in Bootloader"},
                      FailureCase{"KindMismatch",
                                  R"(,"asic":true)",
                                  "",
                                  {.source = 0xFFFF, .target = 0x053F, .flags = 0x0100},
                                  1009,
                                  ErrorLine(0, "c01f"),
                                  "Discrete vs Asic Mismatch"},
                      FailureCase{"KindMismatchBoxIsShownInSilentRunsToo",
                                  R"(,"asic":true)",
                                  "/s",
                                  {.source = 0xFFFF, .target = 0x053F, .flags = 0x0100},
                                  1009,
                                  "",
                                  "Discrete vs Asic Mismatch"},
                      FailureCase{"BootloaderNeverShowsUp",
                                  R"(,"faults":[{"command":"SetMode","occurrence":1,"effect":"vanish"}])",
                                  "",
                                  {},
                                  1001,
                                  "Downloading Firmware for device 1.",
                                  ""},
                      FailureCase{"WritePageFails",
                                  R"(,"faults":[{"command":"WritePage","occurrence":5}])",
                                  "",
                                  {},
                                  1003,
                                  ErrorLine(0, "800203eb"),
                                  ""},
                      FailureCase{"SetPageFails",
                                  R"(,"faults":[{"command":"SetPage","occurrence":2}])",
                                  "",
                                  {},
                                  1004,
                                  ErrorLine(0, "800203ec"),
                                  ""},
                      FailureCase{"ControllerStaysBusy",
                                  R"(,"faults":[{"command":"SetPage","occurrence":1,"effect":"busy"}])",
                                  "",
                                  {},
                                  1004,
                                  ErrorLine(0, "800203ec"),
                                  ""},
                      FailureCase{"PartialLastPage", "", "", {.extra = 100}, 1009, ErrorLine(0, "8000c01c"), ""},
                      FailureCase{"NotBackUnderTheTargetProduct",
                                  R"(,"faults":[{"command":"SetMode","occurrence":2,"effect":"vanish"}])",
                                  "",
                                  {},
                                  1000,
                                  ErrorLine(0, "800203e8"),
                                  ""},
                      FailureCase{
                          "InPlaceControllerDoesNotReopen",
                          R"(,"productId":"0x052F","faults":[{"command":"SetMode","occurrence":1,"effect":"vanish"}])",
                          "",
                          {.source = 0x052F, .target = 0x052F},
                          1001,
                          ErrorLine(0, "800203e9"),
                          ""},
                      FailureCase{"CommitFails",
                                  R"(,"productId":"0x052F","faults":[{"command":"Commit","occurrence":1,"times":3}])",
                                  "",
                                  {.source = 0x052F, .target = 0x052F},
                                  1009,
                                  ErrorLine(0, "8002c009"),
                                  ""},
                      FailureCase{"VerificationCannotReadTheVersion",
                                  R"(,"faults":[{"command":"GetId","occurrence":3,"times":3}])",
                                  "",
                                  {},
                                  1002,
                                  ErrorLine(0, "800203ea"),
                                  ""},
                      FailureCase{"NewFirmwareReportsAnotherVersion",
                                  R"(,"updated":{"firmwareVersion":"0x0105"})",
                                  "",
                                  {},
                                  1009,
                                  "Device Firmware Update Failed.  Please Run this application again.",
                                  ""}),
    [](const ::testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

}  // namespace
