// The fault sweep: the reference update (232 pages of 1 KiB) on every route
// and path, with one fault injected at one transfer, then the program run
// again on the same controllers without faults, as a user would after a
// failure. Every run must end with a documented exit status, in bounded
// virtual time, and report success only with the new image installed; after
// the rerun the new firmware must run and hold the user's settings.
//
// Usage: zq_fault_sweep [--full | --quick] [--stride N] [--jobs N] [--latency-us N] [--path NAME]...
//   default: every occurrence of every command but WritePage and GetStatus,
//            and of those two the first, the last and every Nth (default 97)
//   --full:  every occurrence of every command
//   --quick: of every command the first, the last and a few between (for
//            the slower debug and sanitizer builds)
//   --latency-us N: every transfer takes N microseconds of virtual time
//            (default 0, so the figures compare with earlier sweeps)
// Prints a table of outcomes; exits 1 when any run broke a rule.

#include "e2e/SimRun.h"
#include "host/MemoryStateStore.h"
#include "sim/ControllerConfig.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The reference image is 232 × 1024 = 237568 bytes; PayloadFor keeps that total for every page
// size.
constexpr std::uint32_t ReferencePages = 232;
constexpr std::uint32_t ReferencePageSize = 1024;
// 30 minutes of virtual time, 1800000 ms; a first run that takes longer breaks a rule.
constexpr std::uint64_t VirtualTimeBoundMs = 30ull * 60 * 1000;
// A first-run exit status outside this set counts as a broken rule.
const std::set<int> DocumentedStatuses{0, 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1009};

// Written into the scenario as the controller's block1; Original1 holds the same bytes as numbers,
// to compare after the rerun.
const std::string Block1Hex = "0102030405060708090a0b0c0d0e0f101112131415161718191a";
const sim::Block1 Original1{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                            14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
// Bytes 0-9 and 21-24 are the user's; the rest is the new firmware's (0xFF).
const sim::Block1 Restored1{1,    2,    3,    4,    5,    6,    7,    8,    9,  10, 0xFF, 0xFF, 0xFF,
                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 22, 23, 24,   25,   0xFF};
// Given to the scenario as "a1b2c3d4"; every path must still hold it after the rerun.
const sim::Block5 Original5{0xa1, 0xb2, 0xc3, 0xd4};

// inPlace picks product 0x052F instead of 0x053F and expects block1 unchanged; driver turns the
// touch driver on in the scenario.
struct Path {
    std::string name;
    std::string route;
    bool inPlace = false;
    bool driver = false;
    std::uint32_t pageSize = ReferencePageSize;
};

const std::vector<Path> Paths{
    {"hid/bootloader", "hid", false, false},
    {"hid/in-place", "hid", true, false},
    {"driver-hid/bootloader", "driver-hid", false, true},
    {"driver-hid/in-place", "driver-hid", true, true},
    {"driver-vendor/bootloader", "driver-vendor", false, true, 64},
};

// Builds the scenario JSON by concatenation; `fault` is one JSON object or empty, and when empty
// no "faults" key is written. The closing "}]}" ends the controller, the array and the root.
std::string ScenarioFor(const Path& path, const std::string& fault, std::uint32_t latencyUs) {
    const std::string product = path.inPlace ? "0x052F" : "0x053F";
    std::string json = R"({"resource":"payload.bin","transferLatencyUs":)" + std::to_string(latencyUs) +
                       R"(,"driver":)" + std::string(path.driver ? "true" : "false") +
                       R"(,"controllers":[{"name":"A","route":")" + path.route + R"(","productId":")" + product +
                       R"(","firmwareVersion":"0x0105","pageSize":)" + std::to_string(path.pageSize) +
                       R"(,"block1":")" + Block1Hex + R"(","block5":"a1b2c3d4")";
    if (!fault.empty()) json += R"(,"faults":[)" + fault + "]";
    return json + "}]}";
}

// Pages scale with the page size to keep the image total: 64-byte pages give 232 × 1024 / 64 =
// 3712.
TestPayload PayloadFor(const Path& path) {
    TestPayload payload;
    payload.source = payload.target = path.inPlace ? 0x052F : 0x053F;
    payload.pageSize = path.pageSize;
    payload.pages = ReferencePages * ReferencePageSize / path.pageSize;
    return payload;
}

// occurrence counts from 1, the nth transfer of that command, as Occurrences picks it.
struct Fault {
    sim::FaultCommand command;
    std::uint32_t occurrence;
    sim::FaultEffect effect;
    std::string Json() const {
        return R"({"command":")" + std::string(sim::FaultCommandName(command)) + R"(","occurrence":)" +
               std::to_string(occurrence) + R"(,"effect":")" + std::string(sim::FaultEffectName(effect)) + "\"}";
    }
    std::string Name() const {
        return std::string(sim::FaultCommandName(command)) + "#" + std::to_string(occurrence) + ":" +
               std::string(sim::FaultEffectName(effect));
    }
};

// why holds only the first rule broken; the flags are kept apart so the table can count each kind.
struct Outcome {
    int firstExit = 0;
    bool brokeRule = false;
    std::string why;
    bool falseSuccess = false;
    bool settingsLost = false;
    bool stranded = false;
};

// What a success must leave: the new image installed and out of the
// bootloader. A controller that left the bus after that (a last restart that
// never came back) still holds it; the rerun finds it plugged in again.
bool NewFirmwareInstalled(const sim::ControllerState& a) {
    // Presence is not required, so a controller off the bus after installing still passes.
    return a.mode != sim::FirmwareMode::Bootloader && a.imageInstalled && a.firmwareVersion == 0x0106;
}

bool NewFirmwareRuns(const sim::ControllerState& a) {
    return a.present && a.mode == sim::FirmwareMode::Running && NewFirmwareInstalled(a);
}

// Runs the path with the fault, then again without it; both runs share the state file path and the
// journal store, and the rerun must exit 0 with the new firmware running and settings kept.
Outcome RunOne(const Path& path, const Fault& fault, const std::string& folder, std::uint32_t latencyUs) {
    Outcome outcome;
    const std::string state = folder + "/state.json";
    MemoryStateStore journal;
    const TestPayload payload = PayloadFor(path);

    const SimRun first = RunSimulation(ScenarioFor(path, fault.Json(), latencyUs), "/s", payload, state, &journal);
    outcome.firstExit = first.exitStatus;
    // Records only the first reason, but every later check still runs and sets its own flag.
    const auto fail = [&](const std::string& why) {
        outcome.brokeRule = true;
        if (outcome.why.empty()) outcome.why = why;
    };
    if (!first.loadError.empty() || !first.stateError.empty()) fail("first run: " + first.loadError + first.stateError);
    if (!DocumentedStatuses.contains(first.exitStatus)) fail("undocumented exit " + std::to_string(first.exitStatus));
    if (first.virtualMs > VirtualTimeBoundMs) fail("took " + std::to_string(first.virtualMs / 1000) + " s");
    // Only an exit 0 is held to the image check; a failing exit may leave the controller in any
    // state.
    if (first.exitStatus == 0 && !NewFirmwareInstalled(first.Controller("A"))) {
        outcome.falseSuccess = true;
        fail("exit 0 without the new image");
    }

    const SimRun rerun = RunSimulation(ScenarioFor(path, "", latencyUs), "/s", payload, state, &journal);
    if (!rerun.loadError.empty()) fail("rerun: " + rerun.loadError);
    const sim::ControllerState& a = rerun.Controller("A");
    // Stranded and settings lost exclude each other: settings are compared only when the new
    // firmware runs.
    if (!NewFirmwareRuns(a)) {
        outcome.stranded = true;
        fail("after the rerun: not running the new firmware (exit " + std::to_string(rerun.exitStatus) + ")");
    } else if (a.block5 != Original5 || a.block1 != (path.inPlace ? Original1 : Restored1)) {
        outcome.settingsLost = true;
        fail("after the rerun: settings lost");
    }
    if (rerun.exitStatus != 0) fail("rerun exit " + std::to_string(rerun.exitStatus));
    return outcome;
}

struct Options {
    bool full = false;
    bool quick = false;
    std::uint32_t stride = 97;
    std::uint32_t latencyUs = 0;
    // hardware_concurrency may return 0, so at least one job.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    std::set<std::string> paths;  // none: every path
};

// Picks the occurrences to fault. Example: count 232 for WritePage with stride 97 gives 1, 98,
// 195, 232; --quick with count 10 gives stride 10 / 5 = 2 and so 1, 3, 5, 7, 9, 10. A count of 0
// picks nothing.
std::vector<std::uint32_t> Occurrences(sim::FaultCommand command, std::uint32_t count, const Options& options) {
    std::vector<std::uint32_t> picked;
    const bool bulky = command == sim::FaultCommand::WritePage || command == sim::FaultCommand::GetStatus;
    constexpr std::uint32_t QuickBetween = 4;
    // --full overrides --stride; other commands take every occurrence unless --quick.
    std::uint32_t stride = options.full ? 1 : bulky ? options.stride : 1;
    if (options.quick) stride = std::max<std::uint32_t>(1, count / (QuickBetween + 1));
    for (std::uint32_t n = 1; n <= count; ++n) {
        if (n == 1 || n == count || (n - 1) % stride == 0) picked.push_back(n);
    }
    return picked;
}

// One folder per fault index, so parallel runs never share a state file.
std::string Folder(const std::string& base, std::size_t index) { return base + "/" + std::to_string(index); }

// A random suffix keeps sweeps started at the same time apart.
std::string TempRoot(const std::string& tag) {
    const auto path =
        std::filesystem::temp_directory_path() / ("zq_" + tag + "_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path);
    return path.string();
}

std::string FreshDirectory(const std::string& path) {
    std::filesystem::create_directories(path);
    return path;
}

// Errors are ignored; a leftover directory does not fail the sweep.
void RemoveDirectory(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace

// Parses options, then sweeps each chosen path: a faultless run counts each command's transfers,
// the faults are built from those counts, run across worker threads, and tallied into one table
// row.
int main(int argc, char** argv) {
    Options options;
    // An unknown option or one missing its value prints usage and exits 2; atoi yields 0 for a
    // non-number.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--full")
            options.full = true;
        else if (arg == "--quick")
            options.quick = true;
        else if (arg == "--stride" && i + 1 < argc)
            options.stride = static_cast<std::uint32_t>(std::atoi(argv[++i]));
        else if (arg == "--jobs" && i + 1 < argc)
            options.jobs = static_cast<unsigned>(std::atoi(argv[++i]));
        else if (arg == "--latency-us" && i + 1 < argc)
            options.latencyUs = static_cast<std::uint32_t>(std::atoi(argv[++i]));
        else if (arg == "--path" && i + 1 < argc)
            options.paths.insert(argv[++i]);
        else {
            std::fprintf(stderr,
                         "usage: %s [--full | --quick] [--stride N] [--jobs N] [--latency-us N] [--path NAME]...\n",
                         argv[0]);
            return 2;
        }
    }
    // A stride of 0 would be a modulus by zero in Occurrences, and 0 jobs would start no worker;
    // both exit 2 without a message.
    if (options.stride == 0 || options.jobs == 0) return 2;
    const auto started = std::chrono::steady_clock::now();

    bool allGood = true;
    std::printf("%-26s %6s %8s %6s %6s %6s %8s  %s\n", "path", "runs", "exit 0", "false", "lost", "strand", "broken",
                "exit statuses of the faulted runs");
    for (const Path& path : Paths) {
        if (!options.paths.empty() && !options.paths.contains(path.name)) continue;
        // A faultless run counts the transfers of each command.
        MemoryStateStore journal;
        // No state path here; this run's counts decide which faults are tried.
        const SimRun clean =
            RunSimulation(ScenarioFor(path, "", options.latencyUs), "/s", PayloadFor(path), {}, &journal);
        // Without a good faultless run there are no counts to sweep, so the path is reported and
        // marked as failing.
        if (clean.exitStatus != 0 || !NewFirmwareRuns(clean.Controller("A"))) {
            std::printf("%-26s the faultless run failed (exit %d)\n", path.name.c_str(), clean.exitStatus);
            allGood = false;
            continue;
        }
        std::vector<Fault> faults;
        const auto& counts = clean.Controller("A").commandCounts;
        std::string perCommand;
        for (std::size_t c = 0; c < sim::FaultCommandCount; ++c) {
            if (counts[c] == 0) continue;
            perCommand += std::string(sim::FaultCommandName(static_cast<sim::FaultCommand>(c))) + " " +
                          std::to_string(counts[c]) + ", ";
        }
        for (std::size_t c = 0; c < sim::FaultCommandCount; ++c) {
            const auto command = static_cast<sim::FaultCommand>(c);
            for (const std::uint32_t n : Occurrences(command, counts[c], options)) {
                // Four effects per picked occurrence, so the run count is four times the
                // occurrences picked.
                for (const auto effect : {sim::FaultEffect::Fail, sim::FaultEffect::Busy, sim::FaultEffect::Zero,
                                          sim::FaultEffect::Vanish}) {
                    faults.push_back({command, n, effect});
                }
            }
        }

        std::vector<Outcome> outcomes(faults.size());
        // Each worker takes the next index by atomic increment, so each fault runs once; each
        // outcomes slot is written by one thread and read only after the joins.
        std::atomic<std::size_t> next{0};
        const std::string base = TempRoot("sweep");
        std::vector<std::thread> workers;
        for (unsigned j = 0; j < options.jobs; ++j) {
            // Captures by reference; everything captured outlives the threads because they are
            // joined below.
            workers.emplace_back([&] {
                for (std::size_t i = next++; i < faults.size(); i = next++) {
                    outcomes[i] = RunOne(path, faults[i], FreshDirectory(Folder(base, i)), options.latencyUs);
                }
            });
        }
        for (std::thread& worker : workers) worker.join();
        // Only after every join, since workers write into these folders.
        RemoveDirectory(base);

        std::map<int, int> statuses;
        int succeeded = 0, falseSuccess = 0, lost = 0, stranded = 0, broken = 0;
        for (std::size_t i = 0; i < faults.size(); ++i) {
            const Outcome& o = outcomes[i];
            ++statuses[o.firstExit];
            succeeded += o.firstExit == 0;
            falseSuccess += o.falseSuccess;
            lost += o.settingsLost;
            stranded += o.stranded;
            if (o.brokeRule) {
                ++broken;
                std::fprintf(stderr, "  %s %s: %s\n", path.name.c_str(), faults[i].Name().c_str(), o.why.c_str());
            }
        }
        std::string histogram;
        for (const auto& [status, n] : statuses) histogram += std::to_string(status) + ":" + std::to_string(n) + " ";
        std::printf("%-26s %6zu %8d %6d %6d %6d %8d  %s\n", path.name.c_str(), faults.size(), succeeded, falseSuccess,
                    lost, stranded, broken, histogram.c_str());
        std::printf("%-26s transfers of a faultless run: %s%llu virtual s\n", "", perCommand.c_str(),
                    static_cast<unsigned long long>(clean.virtualMs / 1000));
        std::fflush(stdout);
        // A path counts as good only when no faulted run broke a rule.
        allGood = allGood && broken == 0;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("fault sweep: %s in %.0f s (%s)\n", allGood ? "every run kept the rules" : "RULES BROKEN", seconds,
                options.full    ? "full"
                : options.quick ? "quick"
                                : "sample");
    // 0 when every run kept the rules, 1 otherwise; bad options gave 2 above.
    return allGood ? 0 : 1;
}
