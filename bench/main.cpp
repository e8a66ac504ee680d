// The bench: how close the loader comes to the floor the controllers and its
// own timing table set, what it costs in CPU and memory, and the whole
// program timed as processes beside /bin/true. docs/PERFORMANCE.md explains
// every figure.
//
// Usage: zq_bench [--short] [--reps N] [--process-runs N] [--program PATH]
//   --short           the reference update and 36 controllers only, fewer
//                     process runs (the CI stage)
//   --reps N          least runs and replays per row (default 5; short rows
//                     more); the least CPU of each counts
//   --process-runs N  runs of each whole process; the figures are medians
//   --program PATH    the program to time as a whole process
// Exits 1 when a row's run is not faultless or a check fails.

#include "bench/BenchRun.h"
#include "bench/Figures.h"
#include "bench/Processes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint32_t LatencyUs = 1000;
// The reference update may take at most this much longer than its floor.
constexpr double ReferenceRatioLimit = 1.005;
constexpr unsigned ManyControllers = 36;
// Loader CPU at 36 controllers over 36 times that at one: measured 0.45 to 0.7
// on the 2-core development machine (docs/PERFORMANCE.md); 1.3 to 2.1 while
// every mode switch still cost a search over every interface.
constexpr double GrowthLimit = 3.0;
// Rows repeat at least --reps times, short rows more often, up to MostReps
// times or until the repetitions used this much CPU.
constexpr int MostReps = 50;
constexpr std::int64_t RepsBudgetNs = 500'000'000;

// What a row's child process hands back.
struct RowResult {
    bool ok = false;
    char error[240] = {};
    std::uint64_t transfers = 0;
    std::uint64_t transfersFree = 0;  // of the run with transfers free
    std::uint64_t virtualMs = 0;
    std::uint64_t waitsMs = 0;
    std::int64_t threadCpuNs = 0;    // a run's
    std::int64_t replayNs = 0;       // the calls played into a simulator
    std::int64_t emptyReplayNs = 0;  // the calls played into nothing
};

struct Row {
    bench::RowSetup setup;
    RowResult result;
    long peakRssKiB = 0;
    std::int64_t threadCpuNs = 0;  // a run's, the least of the rounds
    double simulatorCpuMs = 0;     // from the least replays
    double loaderCpuMs = 0;
    double floorMs = 0;
    double ratio = 0;
};

struct Options {
    bool shortMode = false;
    int reps = 5;
    int processRuns = 11;
    std::string program = ZQ_BENCH_PROGRAM;
};

std::string TempFolder() {
    const auto path = std::filesystem::temp_directory_path() / ("zq_bench_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path);
    return path.string();
}

void SetError(RowResult& result, const std::string& text) {
    std::snprintf(result.error, sizeof result.error, "%s", text.c_str());
}

// The run with transfers free, then one at the latency: the row's virtual
// times and transfers (and, alone in their process, its peak resident set).
RowResult MeasureRuns(const bench::RowSetup& setup, const std::string& folder) {
    RowResult result;
    const bench::RunFigures free = bench::RunRow(setup, 0, folder);
    if (!free.faultless) {
        SetError(result, "run with free transfers: " + free.error);
        return result;
    }
    result.waitsMs = free.virtualMs;
    result.transfersFree = free.transfers;
    const bench::RunFigures run = bench::RunRow(setup, LatencyUs, folder);
    if (!run.faultless) {
        SetError(result, "run at " + std::to_string(LatencyUs) + " us a transfer: " + run.error);
        return result;
    }
    result.virtualMs = run.virtualMs;
    result.transfers = run.transfers;
    result.ok = true;
    return result;
}

// Two runs at the latency: the second's thread CPU. The first leaves the
// process's heap as the recorded run leaves it before a replay, so neither
// figure pays for memory the process touches for the first time.
RowResult MeasureRunCpu(const bench::RowSetup& setup, const std::string& folder) {
    RowResult result;
    bench::RunRow(setup, LatencyUs, folder);
    const bench::RunFigures run = bench::RunRow(setup, LatencyUs, folder);
    if (!run.faultless) {
        SetError(result, "run at " + std::to_string(LatencyUs) + " us a transfer: " + run.error);
        return result;
    }
    result.threadCpuNs = run.threadCpuNs;
    result.ok = true;
    return result;
}

// One recorded run at the latency, its calls played again into a simulator
// and into nothing: the CPU of both replays.
RowResult MeasureReplayCpu(const bench::RowSetup& setup, const std::string& folder) {
    RowResult result;
    const bench::RunFigures recorded = bench::RunRow(setup, LatencyUs, folder, true);
    if (!recorded.faultless) {
        SetError(result, "recorded run: " + recorded.error);
        return result;
    }
    const bench::ReplayFigures replay = bench::Replay(setup, LatencyUs, folder, *recorded.calls);
    if (!replay.error.empty()) {
        SetError(result, "replay: " + replay.error);
        return result;
    }
    result.replayNs = replay.simulatorNs;
    result.emptyReplayNs = replay.emptyNs;
    result.ok = true;
    return result;
}

// Runs `measure` in a child process of its own, so the peak resident set
// wait4 reports is that of the child's work alone.
template <typename Measure>
RowResult InChild(Measure measure, long& peakRssKiB) {
    RowResult result;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        SetError(result, "pipe failed");
        return result;
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const RowResult measured = measure();
        const bool written = write(pipeEnds[1], &measured, sizeof measured) == static_cast<ssize_t>(sizeof measured);
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    const bool read = child > 0 && ::read(pipeEnds[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    if (child > 0) wait4(child, &status, 0, &usage);
    peakRssKiB = usage.ru_maxrss;
    if (!read) SetError(result, "the row's process ended without its figures");
    return result;
}

// The row's runs in a child process of their own (so its peak resident set
// is the row's), then rounds of the CPU figures, each run and each replay in
// a fresh child too: at least `reps` rounds, short rows more, until they used
// RepsBudgetNs of CPU. Runs and replays alternate, so both see the same load
// on the machine; of each kind the least CPU counts (other work on the
// machine only ever adds to it). The payload file is written here first.
Row RunRowInChildren(const bench::RowSetup& setup, int reps) {
    Row row{setup, {}, 0, 0, 0, 0, 0};
    const std::string folder = TempFolder();
    bench::WritePayload(setup, folder);
    row.result = InChild([&] { return MeasureRuns(setup, folder); }, row.peakRssKiB);
    std::vector<std::int64_t> runs, replays, empty;
    std::int64_t spent = 0;
    long ignoredRss = 0;
    for (int i = 0; row.result.ok && (i < reps || (i < MostReps && spent < RepsBudgetNs)); ++i) {
        const RowResult run = InChild([&] { return MeasureRunCpu(setup, folder); }, ignoredRss);
        const RowResult replay = InChild([&] { return MeasureReplayCpu(setup, folder); }, ignoredRss);
        if (!run.ok || !replay.ok) {
            row.result = run.ok ? replay : run;
            break;
        }
        runs.push_back(run.threadCpuNs);
        replays.push_back(replay.replayNs);
        empty.push_back(replay.emptyReplayNs);
        spent += run.threadCpuNs + replay.replayNs + replay.emptyReplayNs;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (!row.result.ok) return row;
    row.threadCpuNs = *std::min_element(runs.begin(), runs.end());
    row.simulatorCpuMs = bench::SimulatorCpuMs(*std::min_element(replays.begin(), replays.end()),
                                               *std::min_element(empty.begin(), empty.end()));
    row.loaderCpuMs = bench::LoaderCpuMs(row.threadCpuNs, row.simulatorCpuMs);
    row.floorMs = bench::FloorMs(row.result.waitsMs, row.result.transfers, LatencyUs);
    row.ratio = bench::FloorRatio(row.result.virtualMs, row.loaderCpuMs, row.floorMs);
    return row;
}

std::string ImageText(const bench::RowSetup& setup) {
    const std::uint64_t bytes = std::uint64_t{setup.pages} * setup.pageSize;
    char text[64];
    if (bytes % (1024 * 1024) == 0)
        std::snprintf(text, sizeof text, "%llu MiB", static_cast<unsigned long long>(bytes >> 20));
    else if (bytes % 1024 == 0)
        std::snprintf(text, sizeof text, "%llu KiB", static_cast<unsigned long long>(bytes >> 10));
    else
        std::snprintf(text, sizeof text, "%.2f MiB", static_cast<double>(bytes) / (1024 * 1024));
    return text;
}

void PrintRowHeader() {
    std::printf("%-20s %9s %5s %7s %10s %10s %10s %9s %9s %8s %9s %8s\n", "row", "image", "ctrl", "foreign",
                "transfers", "virtual s", "floor s", "ratio", "loader ms", "us/xfer", "sim ms", "RSS MiB");
}

void PrintRow(const Row& row) {
    const bench::RowSetup& s = row.setup;
    if (!row.result.ok) {
        std::printf("%-20s FAILED: %s\n", s.name.c_str(), row.result.error);
        return;
    }
    const RowResult& r = row.result;
    std::printf("%-20s %9s %5u %7u %10llu %10.3f %10.3f %9.6f %9.2f %8.3f %9.2f %8.1f\n", s.name.c_str(),
                ImageText(s).c_str(), s.controllers, s.foreignHidInterfaces,
                static_cast<unsigned long long>(r.transfers), static_cast<double>(r.virtualMs) / 1000,
                row.floorMs / 1000, row.ratio, row.loaderCpuMs,
                row.loaderCpuMs * 1000 / static_cast<double>(r.transfers), row.simulatorCpuMs,
                static_cast<double>(row.peakRssKiB) / 1024);
    if (r.transfers != r.transfersFree)
        std::printf("%-20s note: %llu transfers with transfers free\n", "",
                    static_cast<unsigned long long>(r.transfersFree));
    std::fflush(stdout);
}

std::vector<bench::RowSetup> Rows(bool shortMode) {
    const bench::RowSetup reference{"reference", 232, 1024, 1, 0};
    if (shortMode) return {reference, {"36 controllers", 232, 1024, ManyControllers, 0}};
    return {
        reference,
        {"image 64 KiB", 64, 1024, 1, 0},
        {"image 1 MiB", 256, 4096, 1, 0},
        {"image largest", 256, 65280, 1, 0},
        {"4 controllers", 232, 1024, 4, 0},
        {"16 controllers", 232, 1024, 16, 0},
        {"36 controllers", 232, 1024, ManyControllers, 0},
        {"100 foreign HID", 232, 1024, 1, 100},
        {"256 foreign HID", 232, 1024, 1, 256},
    };
}

// The whole program as processes: an information run and the reference
// update, silent and simulated, beside /bin/true.
bool TimeProcesses(const Options& options) {
    const std::string folder = TempFolder();
    const bench::RowSetup reference{"reference", 232, 1024, 1, 0};
    bench::WritePayload(reference, folder);
    const std::string scenario = folder + "/scenario.json";
    std::ofstream(scenario) << bench::ScenarioFor(reference, LatencyUs);

    const std::vector<std::string> plain{"PATH=/usr/bin:/bin"};
    const std::vector<std::string> simulated{"PATH=/usr/bin:/bin", "ZQ_SIMULATE=" + scenario};
    struct Case {
        std::string name;
        std::vector<std::string> argv;
        std::vector<std::string> environment;
    };
    const std::vector<Case> cases{
        {"/bin/true", {"/bin/true"}, plain},
        {"--version", {options.program, "--version"}, plain},
        {"--help", {options.program, "--help"}, plain},
        {"/s, reference update", {options.program, "/s"}, simulated},
    };
    std::printf("\nwhole processes (%s), medians of %d runs\n", options.program.c_str(), options.processRuns);
    std::printf("%-22s %9s %12s %9s\n", "process", "wall ms", "user+sys ms", "RSS MiB");
    bool allGood = true;
    for (const Case& c : cases) {
        const bench::ProcessFigures f = bench::MedianOfRuns(c.argv, c.environment, 0, options.processRuns);
        if (!f.ok) {
            std::printf("%-22s FAILED: exit status %d\n", c.name.c_str(), f.exitStatus);
            allGood = false;
            continue;
        }
        std::printf("%-22s %9.2f %12.2f %9.1f\n", c.name.c_str(), f.wallMs, f.cpuMs,
                    static_cast<double>(f.peakRssKiB) / 1024);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return allGood;
}

bool Check(bool holds, const std::string& what) {
    std::printf("check: %s: %s\n", holds ? "ok" : "FAILED", what.c_str());
    return holds;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--short") {
            options.shortMode = true;
            options.processRuns = 5;
        } else if (arg == "--reps" && i + 1 < argc) {
            options.reps = std::atoi(argv[++i]);
        } else if (arg == "--process-runs" && i + 1 < argc) {
            options.processRuns = std::atoi(argv[++i]);
        } else if (arg == "--program" && i + 1 < argc) {
            options.program = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--short] [--reps N] [--process-runs N] [--program PATH]\n", argv[0]);
            return 2;
        }
    }
    if (options.reps < 1 || options.processRuns < 1) return 2;
    const auto started = std::chrono::steady_clock::now();

    std::printf("bench: silent runs on the simulator, %u us a transfer, faultless%s\n", LatencyUs,
                options.shortMode ? " (short)" : "");
    PrintRowHeader();
    std::vector<Row> rows;
    bool allGood = true;
    for (const bench::RowSetup& setup : Rows(options.shortMode)) {
        rows.push_back(RunRowInChildren(setup, options.reps));
        PrintRow(rows.back());
        allGood = allGood && rows.back().result.ok;
    }
    allGood = TimeProcesses(options) && allGood;

    std::printf("\n");
    const auto find = [&](const std::string& name) -> const Row* {
        for (const Row& row : rows)
            if (row.setup.name == name && row.result.ok) return &row;
        return nullptr;
    };
    if (const Row* reference = find("reference")) {
        char what[160];
        std::snprintf(what, sizeof what, "reference update: loader time / floor %.6f <= %.3f", reference->ratio,
                      ReferenceRatioLimit);
        allGood = Check(reference->ratio <= ReferenceRatioLimit, what) && allGood;
        for (const Row& row : rows) {
            if (row.setup.foreignHidInterfaces != 0 || row.setup.controllers == 1 || !row.result.ok) continue;
            std::printf("loader CPU at %u controllers: %.2f times linear from one\n", row.setup.controllers,
                        bench::OverLinear(reference->loaderCpuMs, row.loaderCpuMs, row.setup.controllers));
        }
        if (const Row* many = find(std::to_string(ManyControllers) + " controllers")) {
            const double growth = bench::OverLinear(reference->loaderCpuMs, many->loaderCpuMs, ManyControllers);
            std::snprintf(what, sizeof what, "loader CPU from 1 to %u controllers: %.2f times linear <= %.1f",
                          ManyControllers, growth, GrowthLimit);
            allGood = Check(growth <= GrowthLimit, what) && allGood;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("bench: %s in %.0f s\n", allGood ? "every row faultless, every check held" : "FAILED", seconds);
    return allGood ? 0 : 1;
}
