// The settings journal across runs: a run that fails leaves the user's
// settings on disk, and the next run gives them back — never to another
// controller, and never in a run that does not carry settings.

#include "e2e/SimRun.h"
#include "host/MemoryStateStore.h"
#include "journal/SettingsJournal.h"
#include "support/TempFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

const std::string Block1Hex = "0102030405060708090a0b0c0d0e0f101112131415161718191a";
// Bytes 0-9 and 21-24 are the user's; the rest is the new firmware's (0xFF).
const sim::Block1 Restored{1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   0xFF, 0xFF, 0xFF,
                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x16, 0x17, 0x18, 0x19, 0xFF};
const sim::Block5 Saved5{0xa1, 0xb2, 0xc3, 0xd4};
const sim::Block5 Defaults5{0, 0, 0, 0};

std::string Controller(const std::string& name, const std::string& extra = "") {
    return R"({"name":")" + name +
           R"(","route":"hid","productId":"0x053F","firmwareVersion":"0x0105",)"
           R"("pageSize":1024,"block1":")" +
           Block1Hex + R"(","block5":"a1b2c3d4")" + extra + "}";
}

std::string Scenario(const std::string& controllers, const std::string& extra = "") {
    return R"({"resource":"payload.bin","trace":true,"answers":{"confirm":[]},"controllers":[)" + controllers + "]" +
           extra + "}";
}

// Two runs on the same controllers: the state file and the journal outlive each run.
struct Reruns : ::testing::Test {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zq_journal_" + std::to_string(std::random_device{}()));
    MemoryStateStore journal;

    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }

    SimRun Run(const std::string& scenario, const std::string& commandLine, const TestPayload& payload = {}) {
        return RunSimulation(scenario, commandLine, payload, (folder / "state.json").string(), &journal);
    }
    std::size_t Entries() const {
        if (!journal.Text()) return 0;
        const JournalParse parsed = ParseJournal(*journal.Text());
        return parsed.entries ? parsed.entries->size() : 999;
    }
};

TEST_F(Reruns, RunCutOffMidDownloadIsRecoveredAndRestoredByAPlainRerun) {
    // The controller leaves the bus for good halfway: it is left in its bootloader.
    const SimRun cut =
        Run(Scenario(Controller("A", R"(,"faults":[{"command":"WritePage","occurrence":30,"effect":"vanish"}])")), "/s",
            {.pages = 8});
    EXPECT_NE(cut.exitStatus, 0);
    EXPECT_EQ(Entries(), 1u) << "the settings wait on disk";

    // Plugged in again: it comes back in its bootloader with a broken image.
    const SimRun rerun = Run(Scenario(Controller("A")), "/s", {.pages = 8});
    EXPECT_EQ(rerun.exitStatus, 0);
    const sim::ControllerState& a = rerun.Controller("A");
    EXPECT_EQ(a.mode, sim::FirmwareMode::Running);
    EXPECT_EQ(a.firmwareVersion, 0x0106);
    EXPECT_EQ(a.block1, Restored);
    EXPECT_EQ(a.block5, Saved5) << "the saved settings, not the defaults it held";
    EXPECT_EQ(Entries(), 0u);
}

TEST_F(Reruns, PayloadFileForAnyProductGoesThroughTheBootloaderAndBack) {
    // A payload file is for any product (and, with no flags, for the ASIC
    // kind); the controller returns at the address it had in its bootloader,
    // as a hidraw node does.
    const TempFile image(std::vector<std::uint8_t>(4 * 1024, 0x3C));
    const std::string scenario = R"({"resource":"placeholder","answers":{"confirm":[]},"controllers":[)" +
                                 Controller("A", R"(,"asic":true)") + "]}";
    const SimRun run = Run(scenario, "/s /f " + image.RelativePath());
    EXPECT_EQ(run.exitStatus, 0) << testing::PrintToString(run.Statuses());
    const sim::ControllerState& a = run.Controller("A");
    EXPECT_TRUE(a.imageInstalled);
    EXPECT_EQ(a.mode, sim::FirmwareMode::Running);
    EXPECT_EQ(a.block1, Restored);
    EXPECT_EQ(a.block5, Saved5);
    EXPECT_EQ(Entries(), 0u);
}

TEST_F(Reruns, FailedRestoreIsReportedAndTheNextRunRestores) {
    const SimRun first =
        Run(Scenario(Controller("A", R"(,"faults":[{"command":"WriteBlock","occurrence":1,"times":10}])")), "/s");
    EXPECT_EQ(first.exitStatus, 1009) << "no success without the settings";
    EXPECT_EQ(first.Controller("A").firmwareVersion, 0x0106);
    EXPECT_EQ(first.Controller("A").block5, Defaults5);
    EXPECT_EQ(Entries(), 1u);

    const SimRun rerun = Run(Scenario(Controller("A")), "/s");
    EXPECT_EQ(rerun.exitStatus, 0);
    EXPECT_EQ(rerun.Controller("A").block1, Restored);
    EXPECT_EQ(rerun.Controller("A").block5, Saved5);
    EXPECT_EQ(Entries(), 0u);
}

TEST_F(Reruns, DeclinedUpdateStillGetsItsSettingsBack) {
    Run(Scenario(Controller("A", R"(,"faults":[{"command":"WriteBlock","occurrence":1,"times":10}])")), "/s");
    ASSERT_EQ(Entries(), 1u);
    // The controller runs the payload's version now: the user is asked, and says No.
    const SimRun declined = Run(Scenario(Controller("A"), R"(,"answers":{"confirm":["no"]})"), "");
    EXPECT_EQ(declined.exitStatus, 0);
    EXPECT_EQ(declined.Controller("A").block1, Restored);
    EXPECT_EQ(declined.Controller("A").block5, Saved5);
    EXPECT_EQ(declined.CountTransfers("A", "setFeature", "03070300"), 0u) << "not updated again";
    EXPECT_EQ(Entries(), 0u);
}

TEST_F(Reruns, RunWithoutSettingsLeavesTheEntryForOneWithThem) {
    Run(Scenario(Controller("A", R"(,"faults":[{"command":"WriteBlock","occurrence":1,"times":10}])")), "/s");
    ASSERT_EQ(Entries(), 1u);
    const SimRun discard = Run(Scenario(Controller("A")), "/s /b");
    EXPECT_EQ(discard.exitStatus, 0);
    EXPECT_EQ(discard.Controller("A").block5, Defaults5);
    EXPECT_EQ(Entries(), 1u);
    const SimRun carry = Run(Scenario(Controller("A")), "/s");
    EXPECT_EQ(carry.Controller("A").block5, Saved5);
    EXPECT_EQ(Entries(), 0u);
}

TEST_F(Reruns, AnEntryReachesOnlyItsOwnController) {
    // B fails its restore; A, plugged in beside it, has settings of its own.
    const std::string b5 = R"(,"block5":"0b0b0b0b")";
    Run(Scenario(Controller("A") + "," +
                 Controller("B", b5 + R"(,"faults":[{"command":"WriteBlock","occurrence":1,"times":10}])")),
        "/s");
    ASSERT_EQ(Entries(), 1u);
    const SimRun rerun = Run(Scenario(Controller("A") + "," + Controller("B", b5)), "/s");
    EXPECT_EQ(rerun.exitStatus, 0);
    EXPECT_EQ(rerun.Controller("A").block5, Saved5);
    EXPECT_EQ(rerun.Controller("B").block5, (sim::Block5{0x0b, 0x0b, 0x0b, 0x0b}));
    EXPECT_EQ(Entries(), 0u);
}

TEST_F(Reruns, DamagedJournalIsSetAsideAndTheRunGoesOn) {
    journal.Put("zq-settings-journal 1\nport=x nonsense\n");
    const SimRun run = Run(Scenario(Controller("A")), "/s");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.Controller("A").block5, Saved5);
    EXPECT_TRUE(journal.setAside);
    bool reported = false;
    for (const sim::Event& event : run.events) {
        if (const auto* line = std::get_if<sim::ConsoleEvent>(&event)) {
            reported = reported || line->text.find("damaged") != std::string::npos;
        }
    }
    EXPECT_TRUE(reported);
}

TEST_F(Reruns, VendorClassControllerLeftInItsBootloaderIsRecovered) {
    const std::string vendor = R"(,"route":"driver-vendor","pageSize":64)";
    const TestPayload payload{.pages = 64, .pageSize = 64};
    const SimRun cut = Run(
        Scenario(Controller("A", vendor + R"(,"faults":[{"command":"WritePage","occurrence":20,"effect":"vanish"}])"),
                 R"(,"driver":true)"),
        "/s", payload);
    EXPECT_NE(cut.exitStatus, 0);
    const SimRun rerun = Run(Scenario(Controller("A", vendor), R"(,"driver":true)"), "/s", payload);
    EXPECT_EQ(rerun.exitStatus, 0);
    EXPECT_EQ(rerun.Controller("A").mode, sim::FirmwareMode::Running);
    EXPECT_EQ(rerun.Controller("A").block5, Saved5);
}

}  // namespace
