#include "bench/BenchRun.h"
#include "bench/Figures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace {

TEST(BenchFigures, FloorLoaderCpuAndRatio) {
    struct Case {
        std::uint64_t waitsMs, transfers;
        std::uint32_t latencyUs;
        double floorMs;
    };
    for (const Case& c : {Case{16'000, 8'100, 1000, 24'100}, Case{16'000, 8'100, 0, 16'000}, Case{0, 3, 250, 0.75},
                          Case{5'000, 0, 1000, 5'000}}) {
        EXPECT_DOUBLE_EQ(bench::FloorMs(c.waitsMs, c.transfers, c.latencyUs), c.floorMs)
            << c.waitsMs << " ms, " << c.transfers << " transfers at " << c.latencyUs << " us";
    }
    // A replay of 3 ms of which 0.5 ms were its own bookkeeping, in a run of 10 ms.
    const double simulatorMs = bench::SimulatorCpuMs(3'000'000, 500'000);
    EXPECT_DOUBLE_EQ(simulatorMs, 2.5);
    EXPECT_DOUBLE_EQ(bench::LoaderCpuMs(10'000'000, simulatorMs), 7.5);
    // A run that took its floor exactly, plus the loader's CPU.
    EXPECT_DOUBLE_EQ(bench::FloorRatio(24'100, 24.1, 24'100), 1.001);
    EXPECT_DOUBLE_EQ(bench::OverLinear(2, 72, 36), 1.0);
    EXPECT_DOUBLE_EQ(bench::OverLinear(2, 144, 36), 2.0);
}

// A small update as a bench row: faultless, recording leaves it as it was,
// and the replay gets every answer the run got.
TEST(BenchRun, RecordedRunReplaysFaithfully) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("zq_bench_test_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    const bench::RowSetup row{"small", 4, 1024, 2, 3};
    bench::WritePayload(row, folder.string());

    const bench::RunFigures free = bench::RunRow(row, 0, folder.string());
    const bench::RunFigures plain = bench::RunRow(row, 1000, folder.string());
    const bench::RunFigures recorded = bench::RunRow(row, 1000, folder.string(), true);
    ASSERT_TRUE(free.faultless) << free.error;
    ASSERT_TRUE(plain.faultless) << plain.error;
    ASSERT_TRUE(recorded.faultless) << recorded.error;
    ASSERT_TRUE(recorded.calls);
    const bench::ReplayFigures replay = bench::Replay(row, 1000, folder.string(), *recorded.calls);
    std::filesystem::remove_all(folder);

    EXPECT_EQ(replay.error, "");
    EXPECT_GT(replay.simulatorNs, 0);
    EXPECT_GT(plain.transfers, 0u);
    EXPECT_EQ(recorded.transfers, plain.transfers);
    EXPECT_EQ(recorded.virtualMs, plain.virtualMs);
    EXPECT_EQ(free.transfers, plain.transfers);
    // Every transfer costs its latency on top of the waits, and nothing else does.
    EXPECT_EQ(static_cast<double>(plain.virtualMs), bench::FloorMs(free.virtualMs, plain.transfers, 1000));
}

}  // namespace
