/*
 * Tests ParseScenario and LoadScenario on scenario JSON. A full document shows each field landing
 * in the Scenario, and a minimal one shows each default. Table tests cover resource choices, the
 * forms a 16-bit number may take, and the exact one-line error for each rejected field, always as
 * file, field path, message. A fixture writes real files into a temporary folder to show relative
 * paths are anchored at the file's folder. A seeded fuzz loop mutates valid documents to show the
 * parser either accepts or answers with one prefixed line.
 */
#include "sim/Scenario.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

using sim::FaultCommand;
using sim::FaultEffect;
using sim::ResourceChoice;
using sim::Route;
using sim::Scenario;

// Uses the looser inputs too: a // comment, numbers as strings in decimal or hex ("4000", "0x1"),
// a plain decimal version (262 is 0x0106), and block bytes separated by spaces. It also has a
// fault without times and a second controller with no name and no pageSize.
const char* const FullExample = R"({
  // Everything a scenario can say.
  "timeScale": 0.1,
  "resource": "payload.bin",
  "driver": true,
  "foreignHidInterfaces": 2,
  "trace": true,
  "addresses": "unique",
  "transferLatencyUs": 125,
  "portPaths": false,
  "answers": {
    "confirm": ["yes", "no", "yes"],
    "openFile": "fw/file.bin",
    "closeWhenParked": false
  },
  "controllers": [ {
    "name": "A",
    "route": "driver-hid",
    "vendorId": "0x2E5A",
    "productId": "0x053F",
    "firmwareVersion": "0x0105",
    "pageSize": 512,
    "capability": true,
    "asic": true,
    "inBootloader": true,
    "featureValueCaps": 3,
    "block1": "000102030405060708090a0b0c0d0e0f10111213141516171819",
    "block5": "DE AD BE EF",
    "updated": { "productId": "0x0540", "firmwareVersion": 262, "block1": "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766" },
    "reenumerateMs": "4000",
    "busyPolls": 3,
    "keepsPageBuffer": true,
    "faults": [ { "command": "SetPage", "occurrence": 3, "times": 2, "effect": "busy" },
                { "command": "Open", "occurrence": "0x1", "effect": "vanish" } ]
  }, {
    "route": "driver-vendor",
    "vendorId": "foreign",
    "productId": 1343,
    "firmwareVersion": 0,
    "pageProgramMs": 8,
    "arrivesAtMs": "90000",
    "leavesAtMs": 120000
  } ]
})";

// Paths compared element by element, so either separator matches.
std::filesystem::path Path(const std::string& text) { return std::filesystem::path(text).lexically_normal(); }

TEST(ScenarioParse, FullExampleFillsEveryField) {
    // The file path is kept as given and only its folder matters, so the relative "payload.bin"
    // becomes /data/runs/payload.bin.
    const auto result = sim::ParseScenario(std::string(FullExample), "/data/runs/demo.json");
    ASSERT_TRUE(result.scenario) << result.error;
    const Scenario& s = *result.scenario;
    EXPECT_EQ(s.file, "/data/runs/demo.json");
    EXPECT_DOUBLE_EQ(s.timeScale, 0.1);
    EXPECT_EQ(s.resource, ResourceChoice::File);
    EXPECT_EQ(Path(s.resourcePath), Path("/data/runs/payload.bin"));
    EXPECT_TRUE(s.driver);
    EXPECT_EQ(s.foreignHidInterfaces, 2u);
    EXPECT_TRUE(s.trace);
    EXPECT_EQ(s.addresses, sim::AddressMode::Unique);
    ASSERT_TRUE(s.answers);
    // Confirm answers map "yes" to true and "no" to false, in order.
    EXPECT_EQ(s.answers->confirm, (std::vector<bool>{true, false, true}));
    ASSERT_TRUE(s.answers->openFile);
    EXPECT_EQ(Path(*s.answers->openFile), Path("/data/runs/fw/file.bin"));
    EXPECT_FALSE(s.answers->closeWhenParked);

    ASSERT_EQ(s.controllers.size(), 2u);
    const auto& a = s.controllers[0];
    EXPECT_EQ(a.name, "A");
    EXPECT_EQ(a.route, Route::DriverHid);
    EXPECT_EQ(a.vendorId, 0x2E5A);
    EXPECT_EQ(a.productId, 0x053F);
    EXPECT_EQ(a.firmwareVersion, 0x0105);
    EXPECT_EQ(a.pageSize, 512u);
    EXPECT_TRUE(a.capability);
    EXPECT_TRUE(a.asic);
    EXPECT_TRUE(a.inBootloader);
    EXPECT_EQ(a.featureValueCaps, 3);
    // block1 is given as bytes 00 01 ... 19, so each byte equals its index.
    for (std::size_t i = 0; i < a.block1.size(); ++i) EXPECT_EQ(a.block1[i], i);
    EXPECT_EQ(a.block5, (sim::Block5{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(a.updated.productId, 0x0540);
    EXPECT_EQ(a.updated.firmwareVersion, 262);
    EXPECT_EQ(a.updated.block1[0], 0xFF);
    // Byte 25 is the last of the 26, the 0x66 at the end of the updated string.
    EXPECT_EQ(a.updated.block1[25], 0x66);
    EXPECT_EQ(a.reenumerateMs, 4000u);
    EXPECT_EQ(a.busyPolls, 3u);
    EXPECT_TRUE(a.keepsPageBuffer);
    ASSERT_EQ(a.faults.size(), 2u);
    EXPECT_EQ(a.faults[0].command, FaultCommand::SetPage);
    EXPECT_EQ(a.faults[0].occurrence, 3u);
    EXPECT_EQ(a.faults[0].times, 2u);
    EXPECT_EQ(a.faults[0].effect, FaultEffect::Busy);
    EXPECT_EQ(a.faults[1].command, FaultCommand::Open);
    EXPECT_EQ(a.faults[1].occurrence, 1u);
    // This fault omitted times, which defaults to 1, and its occurrence came as the string "0x1".
    EXPECT_EQ(a.faults[1].times, 1u);
    EXPECT_EQ(a.faults[1].effect, FaultEffect::Vanish);

    const auto& b = s.controllers[1];
    // An unnamed controller is named "c" plus its index in the array.
    EXPECT_EQ(b.name, "c1");
    EXPECT_EQ(b.route, Route::DriverVendor);
    EXPECT_EQ(b.vendorId, sim::ForeignVendorId);
    EXPECT_NE(b.vendorId, ControllerVendorId);
    // 1343, given as a JSON number, is 0x053F.
    EXPECT_EQ(b.productId, 0x053F);
    // No pageSize was given, and the driver-vendor route takes 64, where the hid default is 1024.
    EXPECT_EQ(b.pageSize, 64u);
    EXPECT_EQ(b.pageProgramMs, 8u);
    EXPECT_EQ(b.arrivesAtMs, 90000u);
    EXPECT_EQ(b.leavesAtMs, 120000u);
    EXPECT_EQ(s.transferLatencyUs, 125u);
    EXPECT_FALSE(s.portPaths);
}

TEST(ScenarioParse, AbsentFieldsTakeTheirDefaults) {
    const auto result = sim::ParseScenario(R"({"controllers": [{"productId": "0x053F", "firmwareVersion": "0x0105"}],
                                             "answers": {}})",
                                           "min.json");
    ASSERT_TRUE(result.scenario) << result.error;
    const Scenario& s = *result.scenario;
    // Each controller needs only productId and firmwareVersion, and every other field here falls
    // to its default.
    EXPECT_EQ(s.timeScale, 0.0);
    EXPECT_EQ(s.resource, ResourceChoice::Build);
    EXPECT_FALSE(s.driver);
    EXPECT_EQ(s.foreignHidInterfaces, 0u);
    EXPECT_FALSE(s.trace);
    EXPECT_EQ(s.addresses, sim::AddressMode::Reuse);
    EXPECT_EQ(s.transferLatencyUs, 1000u) << "a full-speed control transfer";
    EXPECT_TRUE(s.portPaths);
    // An empty answers object still yields answers, with confirm empty, no openFile and
    // closeWhenParked true. The "{}" document below shows that leaving answers out yields none.
    ASSERT_TRUE(s.answers);
    EXPECT_TRUE(s.answers->confirm.empty());
    EXPECT_FALSE(s.answers->openFile);
    EXPECT_TRUE(s.answers->closeWhenParked);

    const auto& c = s.controllers.at(0);
    EXPECT_EQ(c.name, "c0");
    EXPECT_EQ(c.route, Route::Hid);
    EXPECT_EQ(c.vendorId, ControllerVendorId);
    EXPECT_EQ(c.pageSize, 1024u);
    EXPECT_FALSE(c.capability);
    EXPECT_FALSE(c.asic);
    EXPECT_FALSE(c.inBootloader);
    EXPECT_EQ(c.featureValueCaps, 1);
    EXPECT_EQ(c.block1, sim::Block1{});
    EXPECT_EQ(c.block5, sim::Block5{});
    EXPECT_FALSE(c.updated.productId);
    EXPECT_FALSE(c.updated.firmwareVersion);
    // Unlike block1, which defaults to all zeros, updated.block1 defaults to what FilledBlock1
    // returns.
    EXPECT_EQ(c.updated.block1, sim::UpdatedSettings::FilledBlock1());
    EXPECT_EQ(c.reenumerateMs, 2500u);
    EXPECT_EQ(c.busyPolls, 1u);
    EXPECT_FALSE(c.pageProgramMs);
    EXPECT_FALSE(c.keepsPageBuffer);
    EXPECT_TRUE(c.faults.empty());
    EXPECT_FALSE(c.arrivesAtMs) << "there from the start";
    EXPECT_FALSE(c.leavesAtMs) << "and for good";

    const auto empty = sim::ParseScenario("{}", "empty.json");
    ASSERT_TRUE(empty.scenario) << empty.error;
    EXPECT_TRUE(empty.scenario->controllers.empty());
    EXPECT_FALSE(empty.scenario->answers);
}

TEST(ScenarioParse, ResourceAndOpenFileChoices) {
    struct Case {
        const char* json;
        ResourceChoice resource;
        std::string path;
    };
    // "placeholder" and "missing" are keywords with no path. Any other string is a file, taken
    // relative to the folder of runs/s.json unless it is already absolute.
    const Case cases[] = {
        {R"({"resource": "placeholder"})", ResourceChoice::Placeholder, ""},
        {R"({"resource": "missing"})", ResourceChoice::Missing, ""},
        {R"({"resource": "p.bin"})", ResourceChoice::File, "runs/p.bin"},
        {R"({"resource": "/abs/p.bin"})", ResourceChoice::File, "/abs/p.bin"},
    };
    for (const Case& c : cases) {
        const auto result = sim::ParseScenario(c.json, "runs/s.json");
        ASSERT_TRUE(result.scenario) << c.json << " " << result.error;
        EXPECT_EQ(result.scenario->resource, c.resource) << c.json;
        EXPECT_EQ(Path(result.scenario->resourcePath), Path(c.path)) << c.json;
    }
    // A null openFile gives answers with no file, which differs from giving a path.
    const auto cancelled = sim::ParseScenario(R"({"answers": {"openFile": null}})", "s.json");
    ASSERT_TRUE(cancelled.scenario);
    EXPECT_FALSE(cancelled.scenario->answers->openFile);
}

TEST(ScenarioParse, NumbersAsJsonNumbersOrStrings) {
    struct Case {
        const char* value;
        std::optional<std::uint16_t> product;  // none: rejected
    };
    // Accepted: a JSON integer, an integral float such as 1343.0, and strings in decimal or in
    // 0x/0X hex of any letter case, up to 0xFFFF. Rejected: signs, fractions, values past 0xFFFF,
    // booleans, null, empty hex, trailing letters and leading spaces.
    const Case cases[] = {
        {"1343", 0x053F},
        {"\"0x053F\"", 0x053F},
        {"\"0X53f\"", 0x053F},
        {"\"1343\"", 0x053F},
        {"1343.0", 0x053F},
        {"65535", 0xFFFF},
        {"0", 0},
        {"-1", {}},
        {"\"0x\"", {}},
        {"\"12a\"", {}},
        {"1.5", {}},
        {"\"0x10000\"", {}},
        {"65536", {}},
        {"true", {}},
        {"null", {}},
        {"\" 12\"", {}},
        {"\"-0x5\"", {}},
        {"1e400", {}},
        {"\"99999999999999999999999\"", {}},
    };
    for (const Case& c : cases) {
        const std::string text =
            std::string(R"({"controllers": [{"firmwareVersion": 1, "productId": )") + c.value + "}]}";
        const auto result = sim::ParseScenario(text, "n.json");
        if (c.product) {
            ASSERT_TRUE(result.scenario) << c.value << ": " << result.error;
            EXPECT_EQ(result.scenario->controllers[0].productId, *c.product) << c.value;
        } else if (!result.scenario) {
            EXPECT_TRUE(result.error == "n.json: controllers[0].productId: must be a number from 0 to 0xFFFF" ||
                        result.error.rfind("n.json: invalid JSON", 0) == 0)
                << c.value << ": " << result.error;
        } else {
            ADD_FAILURE() << c.value << " accepted";
        }
    }
}

TEST(ScenarioParse, EachFaultGivesOneLineNamingFileFieldAndFault) {
    struct Case {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {"{\n  \"driver\": true,\n  \"trace\": tru\n}", "x.json: invalid JSON at line 3"},
        {"", "x.json: invalid JSON at line 1"},
        {"[1, 2]", "x.json: must be a JSON object"},
        {R"({"timeScale": -1})", "x.json: timeScale: must be a number >= 0"},
        {R"({"timeScale": "fast"})", "x.json: timeScale: must be a number >= 0"},
        {R"({"timeSkale": 1})", "x.json: timeSkale: unknown field"},
        {R"({"driver": 1})", "x.json: driver: must be true or false"},
        {R"({"trace": "yes"})", "x.json: trace: must be true or false"},
        {R"({"addresses": "windows"})", "x.json: addresses: must be \"reuse\" or \"unique\""},
        {R"({"addresses": 1})", "x.json: addresses: must be \"reuse\" or \"unique\""},
        {R"({"resource": 5})", "x.json: resource: must be a string"},
        {R"({"resource": ""})", "x.json: resource: must not be empty"},
        {R"({"foreignHidInterfaces": 257})", "x.json: foreignHidInterfaces: must be a number from 0 to 256"},
        {R"({"transferLatencyUs": 1000001})", "x.json: transferLatencyUs: must be a number from 0 to 1000000"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "busyPolls": 2, "pageProgramMs": 5}]})",
         "x.json: controllers[0].pageProgramMs: must not be given together with busyPolls"},
        {R"({"answers": []})", "x.json: answers: must be an object"},
        {R"({"answers": {"confirm": ["yes", "maybe"]}})", "x.json: answers.confirm[1]: must be \"yes\" or \"no\""},
        {R"({"answers": {"openFile": 3}})", "x.json: answers.openFile: must be a string"},
        {R"({"answers": {"close": true}})", "x.json: answers.close: unknown field"},
        {R"({"controllers": {}})", "x.json: controllers: must be an array"},
        {R"({"controllers": [7]})", "x.json: controllers[0]: must be an object"},
        {R"({"controllers": [{"firmwareVersion": 1}]})", "x.json: controllers[0].productId: required"},
        {R"({"controllers": [{"productId": 1}]})", "x.json: controllers[0].firmwareVersion: required"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1}, {"productId": 1, "firmwareVersion": 1, "pageSise": 256}]})",
         "x.json: controllers[1].pageSise: unknown field"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "pageSize": 1000}]})",
         "x.json: controllers[0].pageSize: must be a positive multiple of 256 up to 65280"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "pageSize": 0}]})",
         "x.json: controllers[0].pageSize: must be a positive multiple of 256 up to 65280"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "pageSize": 65536}]})",
         "x.json: controllers[0].pageSize: must be a positive multiple of 256 up to 65280"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "route": "driver-vendor", "pageSize": 256}]})",
         "x.json: controllers[0].pageSize: must be 64 on the driver-vendor route"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "route": "usb"}]})",
         "x.json: controllers[0].route: must be \"hid\", \"driver-hid\" or \"driver-vendor\""},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "vendorId": "other"}]})",
         "x.json: controllers[0].vendorId: must be a number from 0 to 0xFFFF or \"foreign\""},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "name": 4}]})",
         "x.json: controllers[0].name: must be a string"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "block1": "00ff"}]})",
         "x.json: controllers[0].block1: must be 26 bytes of hex"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "block5": "0011223"}]})",
         "x.json: controllers[0].block5: must be 4 bytes of hex"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "block5": "001122zz"}]})",
         "x.json: controllers[0].block5: must be 4 bytes of hex"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "keepsPageBuffer": "no"}]})",
         "x.json: controllers[0].keepsPageBuffer: must be true or false"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "featureValueCaps": 70000}]})",
         "x.json: controllers[0].featureValueCaps: must be a number from 0 to 65535"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "reenumerateMs": -5}]})",
         "x.json: controllers[0].reenumerateMs: must be a number from 0 to 4294967295"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "updated": {"block1": "ff"}}]})",
         "x.json: controllers[0].updated.block1: must be 26 bytes of hex"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "updated": {"version": 2}}]})",
         "x.json: controllers[0].updated.version: unknown field"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "faults": [{"command": "Reset", "occurrence": 1}]}]})",
         "x.json: controllers[0].faults[0].command: must be one of GetIdentity, IsHidClass, GetId, SetMode, "
         "WritePage, SetPage, Commit, GetStatus, ReadBlock, WriteBlock, Open"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "faults": [{"occurrence": 1}]}]})",
         "x.json: controllers[0].faults[0].command: required"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "faults": [{"command": "GetId"}]}]})",
         "x.json: controllers[0].faults[0].occurrence: required"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "faults": [{"command": "GetId", "occurrence": 0}]}]})",
         "x.json: controllers[0].faults[0].occurrence: must be a number >= 1"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "faults": [{"command": "GetId", "occurrence": 1, "times": 0}]}]})",
         "x.json: controllers[0].faults[0].times: must be a number >= 1"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "faults": [{"command": "GetId", "occurrence": 1, "effect": "explode"}]}]})",
         "x.json: controllers[0].faults[0].effect: must be \"fail\", \"busy\", \"zero\" or \"vanish\""},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "arrivesAtMs": -5}]})",
         "x.json: controllers[0].arrivesAtMs: must be a number from 0 to 4294967295"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "leavesAtMs": "soon"}]})",
         "x.json: controllers[0].leavesAtMs: must be a number from 0 to 4294967295"},
        {R"({"controllers": [{"productId": 1, "firmwareVersion": 1, "arrivesAtMs": 500, "leavesAtMs": 500}]})",
         "x.json: controllers[0].leavesAtMs: must be later than arrivesAtMs"},
        {"{\"controllers\": [{\"productId\": 1, \"firmwareVersion\": 1, \"a\\nb\": 1}]}",
         "x.json: controllers[0].a?b: unknown field"},
    };
    for (const Case& c : cases) {
        const auto result = sim::ParseScenario(c.json, "x.json");
        // Both halves are checked: no scenario at all, and the exact message text.
        EXPECT_FALSE(result.scenario) << c.json;
        EXPECT_EQ(result.error, c.error) << c.json;
    }
}

class ScenarioFile : public testing::Test {
protected:
    // Each fixture gets its own folder, named from the fixture object's address so two live
    // fixtures do not collide. TearDown removes the folder with all its contents.
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("zq_sim_scenario_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
};

TEST_F(ScenarioFile, ReadsTheFileAndAnchorsPathsAtItsFolder) {
    const auto file = folder / "run.json";
    // The temporary stream is flushed and closed at the end of this statement, before LoadScenario
    // reads the file.
    std::ofstream(file) << R"({"resource": "payload.bin"})";
    const auto result = sim::LoadScenario(file.string());
    ASSERT_TRUE(result.scenario) << result.error;
    // The resource path resolves against the file's own folder, not against the working directory.
    EXPECT_EQ(result.scenario->resourcePath, (folder / "payload.bin").string());
}

TEST_F(ScenarioFile, UnreadableFileIsReportedByName) {
    const std::string missing = (folder / "none.json").string();
    EXPECT_EQ(sim::LoadScenario(missing).error, missing + ": cannot read file");
    // A directory cannot be read as a file either, and gives the same message.
    EXPECT_EQ(sim::LoadScenario(folder.string()).error, folder.string() + ": cannot read file");
}

// Mutated documents never crash the reader, and a rejection is always one line.
TEST(ScenarioFuzz, MutatedDocumentsGiveAScenarioOrOneLine) {
    // Besides the full example, the seeds reach a vendor-route controller, and answers with a null
    // openFile beside a string timeScale.
    const std::vector<std::string> seeds = {
        std::string(FullExample),
        R"({"controllers": [{"productId": "0x053F", "firmwareVersion": "0x0105", "route": "driver-vendor"}]})",
        R"({"answers": {"confirm": ["no"], "openFile": null}, "timeScale": "1e3"})",
    };
    // Replacement characters are JSON punctuation, hex digits, comment and escape characters, and
    // the letters t, n, u and l, so edits often keep the text close to valid JSON.
    const std::string alphabet = "{}[]\":,0x1Ff-.e \n/*\\tnul";
    // A fixed seed makes each run mutate the same way, so any failure can be reproduced.
    std::mt19937 random(20240611);
    int accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text = seeds[random() % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 6);
        // The loop stops on empty text, since the position below takes a remainder by text.size().
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = random() % text.size();
            // The four edits are: replace one character with one from the alphabet, erase up to 8
            // characters (clamped at the end), insert any byte value, or copy a substring of up to
            // 15 characters to another place.
            switch (random() % 4) {
                case 0: text[at] = alphabet[random() % alphabet.size()]; break;
                case 1: text.erase(at, 1 + random() % 8); break;
                case 2: text.insert(at, 1, static_cast<char>(random() % 256)); break;
                case 3: text.insert(at, text.substr(random() % text.size(), random() % 16)); break;
            }
        }
        const auto result = sim::ParseScenario(text, "fz.json");
        if (result.scenario) {
            ++accepted;
            continue;
        }
        // Every rejection starts with the file-name prefix, holds no newline, and is longer than
        // the 9-character prefix, so some message follows it.
        ASSERT_EQ(result.error.rfind("fz.json: ", 0), 0u) << text;
        ASSERT_EQ(result.error.find('\n'), std::string::npos) << result.error;
        ASSERT_GT(result.error.size(), 9u);
    }
    // At least one mutated document must pass, showing the edits reach the field checks rather
    // than all failing in the JSON reader.
    EXPECT_GT(accepted, 0) << "mutations too coarse to reach the field checks";
}

}  // namespace
