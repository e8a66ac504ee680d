/*
 * Tests the simulator's state file, which saves named firmware states as JSON. States are rendered
 * to text, parsed back, and then assigned to the scenario's controllers by name. The file is
 * loaded from disk and replaced with an atomic write. Every parse fault is reported as one line of
 * the form "file: field path: fault", and a fault returns no controllers at all.
 */
#include "sim/StateFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

using sim::FirmwareMode;
using sim::FirmwareState;
using sim::NamedState;

// Sets every field away from its default value, so a round trip that drops or mangles any field
// makes the state comparison fail. block1 holds i*9 truncated to a byte, so byte 29 would wrap to
// 5.
FirmwareState Everything() {
    FirmwareState state;
    state.mode = FirmwareMode::ReadyToCommit;
    state.productId = 0x0540;
    state.firmwareVersion = 0x0106;
    state.busProductId = 0x053F;
    state.imageInstalled = true;
    state.flashStarted = true;
    for (std::size_t i = 0; i < state.block1.size(); ++i) state.block1[i] = static_cast<std::uint8_t>(i * 9);
    state.block5 = {0xA1, 0xB2, 0xC3, 0xD4};
    state.flash[0] = std::vector<std::uint8_t>(256, 0x5A);
    state.flash[7] = {0x00, 0xFF, 0x10};
    state.staging[300] = std::vector<std::uint8_t>(64, 0xC3);
    return state;
}

TEST(StateFile, WhatIsWrittenIsReadBack) {
    FirmwareState bootloader;
    bootloader.mode = FirmwareMode::Bootloader;
    bootloader.productId = 0x053F;
    bootloader.busProductId = 0x053F;
    // The list repeats the name "A" and includes an all-default state, to show that duplicate
    // names and entry order both survive the round trip.
    const std::vector<NamedState> written = {{"A", Everything()}, {"B", FirmwareState{}}, {"A", bootloader}};

    const std::string text = sim::RenderStateFile(written);
    const sim::StateFileResult read = sim::ParseStateFile(text, "s.json");
    ASSERT_EQ(read.error, "");
    EXPECT_TRUE(read.found);
    ASSERT_EQ(read.controllers.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(read.controllers[i].name, written[i].name) << i;
        EXPECT_TRUE(read.controllers[i].state == written[i].state) << i;
    }
    // The mode is written as its name and the product id as a four-digit hex string, not as
    // numbers.
    EXPECT_NE(text.find(R"("mode": "readyToCommit")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("productId": "0x0540")"), std::string::npos) << text;
}

TEST(StateFile, OptionalFieldsTakeTheirDefaults) {
    // Numbers may be given as JSON numbers, hex strings or decimal strings: 1343 is 0x053F and
    // "261" is 261.
    const auto read = sim::ParseStateFile(R"({"controllers": [
        {"name": "R", "mode": "running", "productId": 1343, "firmwareVersion": "0x0105",
         "block1": "0102030405060708090a0b0c0d0e0f101112131415161718191a", "block5": "a1b2c3d4"},
        {"name": "L", "mode": "bootloader", "productId": "0x053F", "firmwareVersion": "261",
         "block1": "0102030405060708090a0b0c0d0e0f101112131415161718191a", "block5": "a1b2c3d4"}]})",
                                          "s.json");
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.controllers.size(), 2u);
    const FirmwareState& running = read.controllers[0].state;
    EXPECT_EQ(running.productId, 0x053F);
    // With busProductId absent, it takes the value of productId.
    EXPECT_EQ(running.busProductId, 0x053F);
    EXPECT_EQ(running.firmwareVersion, 0x0105);
    EXPECT_FALSE(running.imageInstalled);
    EXPECT_TRUE(running.flashStarted) << "a running controller's flash holds what it started";
    EXPECT_TRUE(running.flash.empty());
    EXPECT_TRUE(running.staging.empty());
    EXPECT_EQ(read.controllers[1].state.firmwareVersion, 261);
    // flashStarted defaults by mode: true for the running controller above, false for this
    // bootloader one.
    EXPECT_FALSE(read.controllers[1].state.flashStarted);

    // An empty controllers array is valid and gives no states.
    const auto empty = sim::ParseStateFile(R"({"controllers": []})", "s.json");
    EXPECT_EQ(empty.error, "");
    EXPECT_TRUE(empty.controllers.empty());
}

TEST(StateFile, EachFaultGivesOneLineNamingFileFieldAndFault) {
    const std::string blocks =
        R"("block1": "0102030405060708090a0b0c0d0e0f101112131415161718191a", "block5": "a1b2c3d4")";
    // Builds one otherwise valid controller entry, so each case below fails on a single field.
    const auto entry = [&](const std::string& fields) {
        return R"({"controllers": [{"name": "A", "mode": "running", "productId": 1, "firmwareVersion": 1, )" + fields +
               "}]}";
    };
    struct Case {
        std::string json;
        std::string error;
    };
    // The expected messages show the order of the checks: name comes before mode, mode before
    // productId, and productId before the blocks. A value of 0x10000 is one past the 16-bit range.
    // block1 must be 52 hex characters, which is 26 bytes. 4294967296 is 2^32, one past a 32-bit
    // page number. A page with no bytes or with a non-hex digit is rejected.
    const Case cases[] = {
        {"{\n\"controllers\": [\n}", "s.json: invalid JSON at line 3"},
        {"[]", "s.json: must be a JSON object"},
        {"{}", "s.json: controllers: required"},
        {R"({"controllers": {}})", "s.json: controllers: must be an array"},
        {R"({"controllers": [], "format": 2})", "s.json: format: unknown field"},
        {R"({"controllers": [3]})", "s.json: controllers[0]: must be an object"},
        {R"({"controllers": [{"mode": "running"}]})", "s.json: controllers[0].name: required"},
        {R"({"controllers": [{"name": 5}]})", "s.json: controllers[0].name: must be a string"},
        {R"({"controllers": [{"name": "A"}]})", "s.json: controllers[0].mode: required"},
        {R"({"controllers": [{"name": "A", "mode": "asleep"}]})",
         "s.json: controllers[0].mode: must be \"running\", \"readyToCommit\" or \"bootloader\""},
        {R"({"controllers": [{"name": "A", "mode": "running", "firmwareVersion": 1}]})",
         "s.json: controllers[0].productId: required"},
        {entry(R"("productId": "0x10000", )" + blocks),
         "s.json: controllers[0].productId: must be a number from 0 to 0xFFFF"},
        {entry(R"("busProductId": -1, )" + blocks),
         "s.json: controllers[0].busProductId: must be a number from 0 to 0xFFFF"},
        {entry(R"("block5": "a1b2c3d4")"), "s.json: controllers[0].block1: required"},
        {entry(R"("block1": "00", "block5": "a1b2c3d4")"), "s.json: controllers[0].block1: must be 26 bytes of hex"},
        {entry(blocks + R"(, "imageInstalled": "yes")"),
         "s.json: controllers[0].imageInstalled: must be true or false"},
        {entry(blocks + R"(, "flash": [])"), "s.json: controllers[0].flash: must be an object of pages"},
        {entry(blocks + R"(, "flash": {"first": "00"})"), "s.json: controllers[0].flash.first: must be a page number"},
        {entry(blocks + R"(, "staging": {"4294967296": "00"})"),
         "s.json: controllers[0].staging.4294967296: must be a page number"},
        {entry(blocks + R"(, "flash": {"2": ""})"), "s.json: controllers[0].flash.2: must be 1 to 65280 bytes of hex"},
        {entry(blocks + R"(, "flash": {"2": "0g"})"),
         "s.json: controllers[0].flash.2: must be 1 to 65280 bytes of hex"},
        {entry(blocks + R"(, "faults": [])"), "s.json: controllers[0].faults: unknown field"},
    };
    for (const Case& c : cases) {
        const auto read = sim::ParseStateFile(c.json, "s.json");
        EXPECT_EQ(read.error, c.error) << c.json;
        // A failed parse returns no partial list.
        EXPECT_TRUE(read.controllers.empty()) << c.json;
    }
}

TEST(StateFile, SavedStatesGoToTheScenarioControllersOfTheirNames) {
    std::vector<sim::ControllerConfig> scenario(4);
    scenario[0].name = "A";
    scenario[1].name = "B";
    scenario[2].name = "A";
    scenario[3].name = "C";
    FirmwareState first;
    first.firmwareVersion = 1;
    FirmwareState second;
    second.firmwareVersion = 2;
    FirmwareState forB;
    forB.firmwareVersion = 3;

    // Entries are paired with the scenario by name, in order of occurrence. The first saved "A"
    // goes to scenario slot 0 and the second to slot 2.
    const auto matched = sim::MatchStates(scenario, {{"A", first}, {"B", forB}, {"A", second}}, "s.json");
    ASSERT_EQ(matched.error, "");
    ASSERT_EQ(matched.states.size(), 4u);
    EXPECT_EQ(matched.states[0]->firmwareVersion, 1);
    EXPECT_EQ(matched.states[1]->firmwareVersion, 3);
    EXPECT_EQ(matched.states[2]->firmwareVersion, 2);
    // A scenario controller with no saved entry gets an empty state, meaning it keeps its scenario
    // setup.
    EXPECT_FALSE(matched.states[3]) << "nothing saved for C: it starts from the scenario";

    // The newline in "Z\n" is shown as '?' in the message, so the error stays on one line.
    const auto unknown = sim::MatchStates(scenario, {{"A", first}, {"Z\n", first}}, "s.json");
    EXPECT_EQ(unknown.error, "s.json: controllers[1].name: no controller \"Z?\" in the scenario");
    // The scenario has only one "B", so the second "B" entry, at index 1, is the one reported.
    const auto tooMany = sim::MatchStates(scenario, {{"B", first}, {"B", second}}, "s.json");
    EXPECT_EQ(tooMany.error, "s.json: controllers[1].name: more controllers \"B\" than the scenario has");
}

TEST(StateFile, AFullImageStaysCompact) {
    // 232 pages of 1 KiB that do not compress.
    FirmwareState state;
    // A fixed seed makes the test repeatable, and the random bytes keep the pages from
    // compressing.
    std::mt19937 random(7);
    for (std::uint32_t page = 0; page < 232; ++page) {
        std::vector<std::uint8_t>& bytes = state.flash[page];
        for (int i = 0; i < 1024; ++i) bytes.push_back(static_cast<std::uint8_t>(random()));
    }
    const std::string text = sim::RenderStateFile({{"A", state}});
    // The limit is 232*1024*2 + 16384 = 491520 characters. That is two hex characters per flash
    // byte plus 16 KiB for everything else.
    EXPECT_LT(text.size(), 232u * 1024u * 2u + 16u * 1024u) << "about two characters a byte";
    const auto read = sim::ParseStateFile(text, "s.json");
    ASSERT_EQ(read.controllers.size(), 1u);
    EXPECT_TRUE(read.controllers[0].state.flash == state.flash);
}

class StateFileOnDisk : public testing::Test {
protected:
    void SetUp() override {
        // A random value plus a static counter give each test its own folder, so runs that repeat
        // or overlap do not collide.
        static std::atomic<int> counter{0};
        folder = std::filesystem::temp_directory_path() /
                 ("zq_sim_state_" + std::to_string(std::random_device{}()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(folder);
    }
    // Deletes the folder with everything the test wrote in it.
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        // Binary mode keeps the bytes exactly as they are on disk, so the comparison with the
        // rendered text is exact.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path folder;
};

TEST_F(StateFileOnDisk, NoFileOrAnEmptyOneHoldsNoStateYet) {
    const std::filesystem::path file = folder / "state.json";
    // A missing file is not an error: found stays false.
    auto read = sim::LoadStateFile(file.string());
    EXPECT_FALSE(read.found);
    EXPECT_EQ(read.error, "");
    // Creates an empty file, which is treated like a missing one.
    std::ofstream(file).close();
    read = sim::LoadStateFile(file.string());
    EXPECT_FALSE(read.found);
    EXPECT_EQ(read.error, "");

    // A directory exists but cannot be read as a file, so it gives an error instead of found being
    // false.
    EXPECT_EQ(sim::LoadStateFile(folder.string()).error, folder.string() + ": cannot read file");
    std::ofstream(file) << "{";
    EXPECT_EQ(sim::LoadStateFile(file.string()).error, file.string() + ": invalid JSON at line 1");
}

TEST_F(StateFileOnDisk, WritingReplacesTheFileWhole) {
    const std::filesystem::path file = folder / "state.json";
    const std::string first = sim::RenderStateFile({{"A", Everything()}});
    ASSERT_TRUE(sim::WriteFileAtomically(file.string(), first));
    EXPECT_EQ(Read(file), first);
    // Even an empty list renders to a file that loads with found set to true.
    const std::string second = sim::RenderStateFile({});
    ASSERT_TRUE(sim::WriteFileAtomically(file.string(), second));
    EXPECT_EQ(Read(file), second);
    const auto read = sim::LoadStateFile(file.string());
    EXPECT_TRUE(read.found);
    EXPECT_EQ(read.error, "");

    // The parent folder does not exist, so the write reports failure.
    EXPECT_FALSE(sim::WriteFileAtomically((folder / "none" / "state.json").string(), first));
    // Only state.json remains, so the failed write left no temporary file behind in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
        << "no temporary file left behind";
}

}  // namespace
