// Controllers plugged in while an auto-detect run waits for its Close: each
// settled burst of arrivals is a cycle of its own, over the newcomers only,
// and the run's result is the first failure of any cycle.

#include "e2e/SimRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

const std::string Parked =
    "Download complete, presss 'Close' to end this program or plug in another controller to update.";

std::string Controller(const std::string& name, const std::string& extra = "") {
    return R"({"name":")" + name + R"(","route":"hid","productId":"0x053F","firmwareVersion":"0x0105")" + extra + "}";
}

std::string Arriving(const std::string& name, unsigned atMs, const std::string& extra = "") {
    return Controller(name, R"(,"arrivesAtMs":)" + std::to_string(atMs) + extra);
}

std::string Scenario(const std::string& controllers, const std::string& answers = R"({"confirm":[]})") {
    return R"({"resource":"payload.bin","trace":true,"answers":)" + answers + R"(,"controllers":[)" + controllers +
           "]}";
}

std::vector<std::uint32_t> CycleEvents(const SimRun& run) {
    std::vector<std::uint32_t> cycles;
    for (const sim::Event& event : run.events)
        if (const auto* cycle = std::get_if<sim::CycleEvent>(&event)) cycles.push_back(cycle->cycle);
    return cycles;
}

std::size_t CountStatus(const SimRun& run, const std::string& text) {
    std::size_t count = 0;
    for (const std::string& status : run.Statuses()) count += status == text ? 1 : 0;
    return count;
}

// Each controller of the result file: its port and its cycle (0: none given).
std::vector<std::pair<std::string, int>> ResultCycles(const SimRun& run) {
    const Json result = Json::parse(run.resultJson);
    std::vector<std::pair<std::string, int>> cycles;
    for (const Json& controller : result.at("controllers"))
        cycles.emplace_back(controller.at("port").get<std::string>(), controller.value("cycle", 0));
    return cycles;
}

// Commands that change a controller, as it counted them.
std::array<std::uint32_t, 5> WriteCommands(const sim::ControllerState& state) {
    const auto count = [&state](sim::FaultCommand command) {
        return state.commandCounts[static_cast<std::size_t>(command)];
    };
    return {count(sim::FaultCommand::SetMode), count(sim::FaultCommand::WritePage), count(sim::FaultCommand::SetPage),
            count(sim::FaultCommand::Commit), count(sim::FaultCommand::WriteBlock)};
}

// What the schema checker says of the run's result file; "" when it is valid.
// The Windows build of these tests runs under Wine, where no python3 is at
// hand: the Linux build checks the same runs, made by the same core.
std::string SchemaErrors(const SimRun& run) {
#ifdef _WIN32
    (void)run;
    return {};
#else
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::string tag = std::to_string(std::random_device{}());
    const std::filesystem::path file = folder / ("zq_hotplug_result_" + tag + ".json");
    const std::filesystem::path out = folder / ("zq_hotplug_check_" + tag + ".txt");
    std::ofstream(file) << run.resultJson;
    const std::string command = "python3 \"" ZQ_SOURCE_DIR "/tests/support/validate_results.py\" \"" ZQ_SOURCE_DIR
                                "/docs/result.schema.json\" \"" +
                                file.string() + "\" >\"" + out.string() + "\" 2>&1";
    const int status = std::system(command.c_str());
    std::string errors;
    {
        std::ifstream in(out);
        errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (status != 0 && errors.empty()) errors = "the checker failed with status " + std::to_string(status);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    std::filesystem::remove(out, ignored);
    return status == 0 ? std::string() : errors;
#endif
}

TEST(HotPlug, AControllerPluggedInWhileParkedIsUpdatedInACycleOfItsOwn) {
    const SimRun lone = RunSimulation(Scenario(Controller("A")), "/a");
    const SimRun run = RunSimulation(Scenario(Controller("A") + "," + Arriving("B", 60'000)), "/a");
    ASSERT_EQ(run.loadError, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(run.Boxes().empty());
    EXPECT_EQ(run.Controller("A").firmwareVersion, 0x0106);
    EXPECT_EQ(run.Controller("B").firmwareVersion, 0x0106);
    EXPECT_TRUE(run.Controller("B").imageInstalled);
    // A is read again by the second search, never written to.
    EXPECT_EQ(WriteCommands(run.Controller("A")), WriteCommands(lone.Controller("A")));
    EXPECT_EQ(run.Controller("A").pagesProgrammed, lone.Controller("A").pagesProgrammed);

    // The report: B arrives, a second cycle starts, the run parks again, then the Close.
    EXPECT_EQ(CycleEvents(run), (std::vector<std::uint32_t>{1, 2}));
    std::vector<std::size_t> arrival;
    std::vector<std::size_t> cycle;
    for (std::size_t i = 0; i < run.events.size(); ++i) {
        if (const auto* arrived = std::get_if<sim::ArrivalEvent>(&run.events[i])) {
            EXPECT_EQ(arrived->controller, "B");
            arrival.push_back(i);
        }
        if (std::holds_alternative<sim::CycleEvent>(run.events[i])) cycle.push_back(i);
    }
    ASSERT_EQ(arrival.size(), 1u);
    ASSERT_EQ(cycle.size(), 2u);
    EXPECT_LT(cycle[0], arrival[0]);
    EXPECT_LT(arrival[0], cycle[1]);
    EXPECT_EQ(CountStatus(run, Parked), 2u);
    EXPECT_EQ(run.Statuses().back(), Parked);
    EXPECT_TRUE(std::holds_alternative<sim::CloseEvent>(run.events.back()));
    EXPECT_GE(run.virtualMs, 60'000u + 2'000u);
    EXPECT_NE(run.report.find(R"("cycle": 2)"), std::string::npos);
    EXPECT_NE(run.report.find(R"("arrival": "B")"), std::string::npos);

    // The result file: both controllers, each with its cycle.
    EXPECT_EQ(ResultCycles(run), (std::vector<std::pair<std::string, int>>{{"sim-1-1", 1}, {"sim-1-2", 2}}));
    EXPECT_EQ(SchemaErrors(run), "");
}

// Arrivals closer together than the settling time make one cycle; a later
// one, coming while that cycle runs, gets the cycle after it.
TEST(HotPlug, ArrivalsSettleIntoOneCycle) {
    struct Case {
        unsigned gapMs;
        std::vector<std::pair<std::string, int>> cycles;
    };
    const Case cases[] = {
        {100, {{"sim-1-1", 1}, {"sim-1-2", 2}, {"sim-1-3", 2}}},
        {1'900, {{"sim-1-1", 1}, {"sim-1-2", 2}, {"sim-1-3", 2}}},
        {2'100, {{"sim-1-1", 1}, {"sim-1-2", 2}, {"sim-1-3", 3}}},
    };
    const SimRun lone = RunSimulation(Scenario(Controller("A")), "/a");
    const auto getIds = [](const SimRun& run) {
        return run.Controller("A").commandCounts[static_cast<std::size_t>(sim::FaultCommand::GetId)];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gapMs);
        const SimRun run = RunSimulation(
            Scenario(Controller("A") + "," + Arriving("B", 60'000) + "," + Arriving("C", 60'000 + c.gapMs)), "/a");
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(ResultCycles(run), c.cycles);
        EXPECT_EQ(CycleEvents(run).size(), static_cast<std::size_t>(c.cycles.back().second));
        EXPECT_EQ(run.Controller("B").firmwareVersion, 0x0106);
        EXPECT_EQ(run.Controller("C").firmwareVersion, 0x0106);
        EXPECT_TRUE(run.Boxes().empty()) << "nobody is asked about a controller updated before";
        // Each search after the first reads A once: one search per settled burst.
        EXPECT_EQ(getIds(run), getIds(lone) + CycleEvents(run).size() - 1);
    }
}

// The first search takes what is on the bus when it looks; a controller
// plugged in after it, even while the first cycle still runs, is updated by
// a cycle after the run parked.
TEST(HotPlug, AControllerPluggedInBeforeParkingWaitsForTheNextCycle) {
    struct Case {
        unsigned atMs;
        std::vector<std::pair<std::string, int>> cycles;
    };
    const Case cases[] = {
        {0, {{"sim-1-1", 1}, {"sim-1-2", 1}}},      // there from the start
        {1'000, {{"sim-1-1", 1}, {"sim-1-2", 2}}},  // after the search, before the cycle
        {5'000, {{"sim-1-1", 1}, {"sim-1-2", 2}}},  // while A is being updated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atMs);
        const SimRun run = RunSimulation(Scenario(Controller("A") + "," + Arriving("B", c.atMs)), "/a");
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(ResultCycles(run), c.cycles);
        EXPECT_EQ(run.Controller("A").firmwareVersion, 0x0106);
        EXPECT_EQ(run.Controller("B").firmwareVersion, 0x0106);
        EXPECT_EQ(run.Controller("A").pagesProgrammed, 4u) << "A written once";
        EXPECT_EQ(run.Controller("B").pagesProgrammed, 4u) << "B written once";
        EXPECT_EQ(SchemaErrors(run), "");
    }
}

TEST(HotPlug, NothingNewKeepsTheRunParkedQuietly) {
    // A foreign device arrives, and A leaves: the search after it finds nothing of ours to update.
    const SimRun run = RunSimulation(
        Scenario(Controller("A", R"(,"leavesAtMs":40000)") + "," + Arriving("X", 60'000, R"(,"vendorId":"foreign")")),
        "/a");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_FALSE(run.Controller("A").present);
    EXPECT_TRUE(run.Boxes().empty());
    EXPECT_EQ(CycleEvents(run), std::vector<std::uint32_t>{1});
    EXPECT_EQ(CountStatus(run, Parked), 1u);
    EXPECT_EQ(run.Statuses().back(), Parked);
    EXPECT_EQ(ResultCycles(run), (std::vector<std::pair<std::string, int>>{{"sim-1-1", 1}}));

    // Only the updated A there when B arrives: B is the one newcomer.
    const SimRun withA = RunSimulation(Scenario(Controller("A") + "," + Arriving("B", 60'000)), "/a");
    EXPECT_EQ(ResultCycles(withA).size(), 2u);
}

// A controller that left is gone from the bus; one plugged in after it is
// updated all the same.
TEST(HotPlug, AControllerThatLeftIsGoneAndTheNextArrivalIsUpdated) {
    const SimRun run =
        RunSimulation(Scenario(Controller("A", R"(,"leavesAtMs":30000)") + "," + Arriving("B", 60'000)), "/a");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_FALSE(run.Controller("A").present);
    EXPECT_EQ(run.Controller("A").firmwareVersion, 0x0106) << "updated before it left";
    EXPECT_TRUE(run.Controller("B").present);
    EXPECT_EQ(run.Controller("B").firmwareVersion, 0x0106);
    EXPECT_EQ(ResultCycles(run), (std::vector<std::pair<std::string, int>>{{"sim-1-1", 1}, {"sim-1-2", 2}}));

    // Gone before the run looks: nothing to update.
    const SimRun gone = RunSimulation(Scenario(Controller("A", R"(,"leavesAtMs":0)")), "");
    EXPECT_EQ(gone.exitStatus, 1000);
    EXPECT_FALSE(gone.Controller("A").present);
}

TEST(HotPlug, CloseWhenParkedWaitsForEveryArrivalStillToCome) {
    for (const char* answers : {R"({"confirm":[]})", R"({"confirm":[],"closeWhenParked":true})"}) {
        SCOPED_TRACE(answers);
        const SimRun run = RunSimulation(Scenario(Controller("A") + "," + Arriving("B", 3'600'000), answers), "/a");
        EXPECT_EQ(run.Controller("B").firmwareVersion, 0x0106);
        EXPECT_GT(run.virtualMs, 3'600'000u);
        EXPECT_TRUE(std::holds_alternative<sim::CloseEvent>(run.events.back()));
    }
    // Without a scripted Close the arrivals still come before the run ends.
    const SimRun unclosed = RunSimulation(
        Scenario(Controller("A") + "," + Arriving("B", 90'000), R"({"confirm":[],"closeWhenParked":false})"), "/a");
    EXPECT_EQ(unclosed.Controller("B").firmwareVersion, 0x0106);
    EXPECT_FALSE(std::holds_alternative<sim::CloseEvent>(unclosed.events.back()));
}

// The first failure of any cycle is the run's result, as within one cycle.
TEST(HotPlug, TheFirstFailureOfAnyCycleIsTheRunsResult) {
    const std::string failsWrite = R"(,"faults":[{"command":"WritePage","occurrence":1,"times":1000}])";
    const std::string failsId = R"(,"faults":[{"command":"GetId","occurrence":1,"times":1000}])";
    const SimRun writeAlone = RunSimulation(Scenario(Controller("A", failsWrite)), "/a");
    const SimRun idAlone = RunSimulation(Scenario(Controller("A", failsId)), "/a");
    ASSERT_NE(writeAlone.exitStatus, 0);
    ASSERT_NE(idAlone.exitStatus, 0);
    ASSERT_NE(writeAlone.exitStatus, idAlone.exitStatus);

    struct Case {
        const char* label;
        std::string first;
        std::string second;
        const SimRun* like;  // null: success
    };
    const Case cases[] = {
        {"second cycle fails", "", failsWrite, &writeAlone},
        {"first cycle fails, second succeeds", failsWrite, "", &writeAlone},
        {"both fail: the first's", failsId, failsWrite, &idAlone},
        {"both succeed", "", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const SimRun run =
            RunSimulation(Scenario(Controller("A", c.first) + "," + Arriving("B", 60'000, c.second)), "/a");
        EXPECT_EQ(run.exitStatus, c.like ? c.like->exitStatus : 0);
        EXPECT_EQ(run.result, c.like ? c.like->result : ResultCode::Success);
        EXPECT_EQ(ResultCycles(run).size(), 2u);
        const Json result = Json::parse(run.resultJson);
        EXPECT_EQ(result.at("outcome").at("exitStatus"), run.exitStatus);
        EXPECT_EQ(SchemaErrors(run), "");
    }
}

// A run that does not wait for Close is what it was: no arrival is told, no
// cycle numbered, nothing plugged in later is touched.
TEST(HotPlug, RunsThatDoNotParkIgnoreArrivals) {
    for (const char* switches : {"", "/s", "/s /a"}) {
        SCOPED_TRACE(switches);
        const SimRun run = RunSimulation(Scenario(Controller("A") + "," + Arriving("B", 60'000)), switches);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_TRUE(CycleEvents(run).empty());
        EXPECT_EQ(ResultCycles(run), (std::vector<std::pair<std::string, int>>{{"sim-1-1", 0}}));
        EXPECT_EQ(run.Controller("B").transfers, 0u);
        EXPECT_EQ(run.resultJson.find("\"cycle\""), std::string::npos);
    }
}

}  // namespace
