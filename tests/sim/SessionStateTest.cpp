// Simulation sessions one after the other on the same controllers, through
// a state file.

#include "sim/SimulationSession.h"

#include "sim/ModelHosts.h"
#include "sim/StateFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

using sim::FirmwareMode;
using sim::FirmwareState;
using simtest::Bytes;

constexpr const char* Block1 = "0102030405060708090a0b0c0d0e0f101112131415161718191a";

std::string Controller(const std::string& name, const std::string& extra = "") {
    return R"({"name": ")" + name +
           R"(", "productId": "0x053F", "firmwareVersion": "0x0105", "pageSize": 256,)"
           R"( "block1": ")" +
           Block1 + R"(", "block5": "a1b2c3d4")" + extra + "}";
}

class SessionState : public testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        folder = std::filesystem::temp_directory_path() /
                 ("zq_sim_session_" + std::to_string(std::random_device{}()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(folder);
        statePath = (folder / "state.json").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    sim::SimulationSession::LoadResult Start(const std::string& controllers) {
        const std::string text = R"({"driver": true, "controllers": [)" + controllers + "]}";
        sim::ScenarioResult parsed = sim::ParseScenario(text, (folder / "scenario.json").string());
        EXPECT_TRUE(parsed.scenario) << parsed.error;
        if (!parsed.scenario) return {};
        return sim::SimulationSession::FromScenario(std::move(*parsed.scenario), statePath);
    }

    std::filesystem::path folder;
    std::string statePath;
};

TEST_F(SessionState, TheNextSessionStartsFromWhatTheControllersWere) {
    // Per the session's fault entry, C vanishes at its first identity read. Both sessions use this
    // string, so the fault is configured each time.
    const std::string vanishes = R"(, "faults": [{"command": "GetId", "occurrence": 1, "effect": "vanish"}])";
    {
        // Controller B gets the "driver-hid" route only in this first scenario. That is why the
        // second session can show that routes come from the current scenario.
        auto loaded = Start(Controller("A") + "," + Controller("B", R"(, "route": "driver-hid")") + "," +
                            Controller("C", vanishes));
        ASSERT_TRUE(loaded.session) << loaded.error;
        sim::SimBus& bus = loaded.session->Bus();
        // A is left re-enumerating into its bootloader, B gets new settings, C vanishes.
        simtest::FeatureHost a(bus.Model(0));
        ASSERT_TRUE(a.SetMode(3));
        simtest::ClassRequestHost b(bus.Model(1));
        ASSERT_TRUE(b.WriteBlock(5, Bytes{1, 2, 3, 4}));
        simtest::FeatureHost c(bus.Model(2));
        ASSERT_FALSE(c.GetId());
        EXPECT_FALSE(bus.ControllerStates()[0].present);
        EXPECT_FALSE(bus.ControllerStates()[2].present);
        // Nothing saved before the end of the session.
        EXPECT_FALSE(std::filesystem::exists(statePath));
    }
    ASSERT_TRUE(std::filesystem::exists(statePath)) << "the session writes its state when it ends";

    // In another order, and with a controller the state file does not know.
    auto loaded =
        Start(Controller("D") + "," + Controller("C", vanishes) + "," + Controller("B") + "," + Controller("A"));
    ASSERT_TRUE(loaded.session) << loaded.error;
    sim::SimBus& bus = loaded.session->Bus();
    const auto states = bus.ControllerStates();
    // Every controller is present again. A's unfinished re-enumeration, C's vanish and the new D
    // do not keep any of them off the bus.
    for (const auto& state : states) EXPECT_TRUE(state.present) << state.name;
    EXPECT_EQ(states[0].mode, FirmwareMode::Running);
    // D has no entry in the state file, so its block5 holds the scenario's "a1b2c3d4" bytes.
    EXPECT_EQ(states[0].block5, (sim::Block5{0xa1, 0xb2, 0xc3, 0xd4})) << "D starts from the scenario";
    EXPECT_EQ(states[1].mode, FirmwareMode::Running) << "C was plugged in again";
    // B keeps the block5 bytes written in the first session, even though its scenario entry
    // carries the default bytes.
    EXPECT_EQ(states[2].block5, (sim::Block5{1, 2, 3, 4}));
    // A's re-enumeration into the bootloader completes across sessions: it starts in bootloader
    // mode under the bootloader product.
    EXPECT_EQ(states[3].mode, FirmwareMode::Bootloader);
    EXPECT_EQ(states[3].productId, BootloaderProductId);
    // The configuration is this scenario's: B is a HID interface now, and each keeps its scenario entry's port.
    EXPECT_TRUE(bus.PathOf(2));
    // A is the fourth scenario entry, so its port is "sim-1-4", whatever position it had before.
    EXPECT_EQ(bus.PortOf(3), "sim-1-4");
    // The faults too: C vanishes again at its first identity read.
    simtest::FeatureHost c(bus.Model(1));
    EXPECT_FALSE(c.GetId());
}

TEST_F(SessionState, AControllerThatVanishedInItsBootloaderComesBackThere) {
    // The fault hits A's second SetMode. The first SetMode is the move into the bootloader, so A
    // vanishes while it is in the bootloader.
    const std::string vanishes = R"(, "faults": [{"command": "SetMode", "occurrence": 2, "effect": "vanish"}])";
    {
        auto loaded = Start(Controller("A", vanishes));
        ASSERT_TRUE(loaded.session) << loaded.error;
        sim::FirmwareModel& model = loaded.session->Bus().Model(0);
        simtest::FeatureHost a(model);
        ASSERT_TRUE(a.SetMode(3));
        // Sleeping for A's re-enumeration time puts A back on the bus in its bootloader. This must
        // happen before the second SetMode, so that the fault fires there.
        loaded.session->Clock().Sleep(model.Config().reenumerateMs);
        ASSERT_TRUE(model.OnBus(loaded.session->Clock().NowMs()));
        ASSERT_FALSE(a.SetMode(5));
        std::string error;
        // The state is saved explicitly while A is vanished and its recorded mode is still the
        // bootloader.
        ASSERT_TRUE(loaded.session->SaveState(error)) << error;
    }
    auto loaded = Start(Controller("A"));
    ASSERT_TRUE(loaded.session) << loaded.error;
    const auto state = loaded.session->Bus().ControllerStates()[0];
    EXPECT_TRUE(state.present);
    EXPECT_EQ(state.mode, FirmwareMode::Bootloader);
    // A never received an image, so the restored state reports none installed.
    EXPECT_FALSE(state.imageInstalled);
}

TEST_F(SessionState, AStateTheScenarioCannotTakeIsRefusedWithOneLine) {
    // A default FirmwareState is enough. The refusal comes from the name "Z", which is missing
    // from the scenario, and not from the state's contents.
    FirmwareState z;
    ASSERT_TRUE(sim::WriteFileAtomically(statePath, sim::RenderStateFile({{"A", z}, {"Z", z}})));
    auto loaded = Start(Controller("A"));
    EXPECT_FALSE(loaded.session);
    // The error is a single line: the state file's path, then the JSON location of the offending
    // field, then the reason.
    EXPECT_EQ(loaded.error, statePath + ": controllers[1].name: no controller \"Z\" in the scenario");

    // The file is overwritten with hand-written JSON whose mode is outside the three accepted
    // words.
    std::ofstream(statePath) << R"({"controllers": [{"name": "A", "mode": "off"}]})";
    loaded = Start(Controller("A"));
    EXPECT_FALSE(loaded.session);
    EXPECT_EQ(loaded.error,
              statePath + ": controllers[0].mode: must be \"running\", \"readyToCommit\" or \"bootloader\"");
}

TEST_F(SessionState, WithoutAStateFileNothingIsWritten) {
    const std::string text = R"({"controllers": [)" + Controller("A") + "]}";
    sim::ScenarioResult parsed = sim::ParseScenario(text, (folder / "scenario.json").string());
    ASSERT_TRUE(parsed.scenario);
    {
        auto loaded = sim::SimulationSession::FromScenario(std::move(*parsed.scenario));
        ASSERT_TRUE(loaded.session);
        std::string error;
        EXPECT_TRUE(loaded.session->SaveState(error));
    }
    // The folder is still empty. So a session with no state path saves nothing, and the scenario
    // path passed to ParseScenario only names the text and creates no file there.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
