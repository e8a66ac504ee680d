#pragma once
// The arithmetic of a bench row: the floor a run cannot go below, the
// loader's own CPU, and how a figure grows with the number of controllers
// against linear growth.

#include <cstdint>

namespace bench {

// The least a faultless run can take: the waits its timing table makes it
// wait (the virtual time of the same run with transfers free) plus every
// transfer at the bus's latency.
inline double FloorMs(std::uint64_t mandatedWaitsMs, std::uint64_t transfers, std::uint32_t latencyUs) {
    return static_cast<double>(mandatedWaitsMs) + static_cast<double>(transfers) * latencyUs / 1000.0;
}

// The simulator's CPU: its calls played alone, less the replay's own
// bookkeeping (the same replay into a channel that does nothing).
inline double SimulatorCpuMs(std::int64_t replayNs, std::int64_t emptyReplayNs) {
    return static_cast<double>(replayNs - emptyReplayNs) / 1e6;
}

// The run's thread CPU less the simulator's.
inline double LoaderCpuMs(std::int64_t runThreadNs, double simulatorCpuMs) {
    return static_cast<double>(runThreadNs) / 1e6 - simulatorCpuMs;
}

// Loader time over the floor: 1 means the loader added nothing to what the
// controllers and the timing table demand.
inline double FloorRatio(std::uint64_t virtualMs, double loaderCpuMs, double floorMs) {
    return (static_cast<double>(virtualMs) + loaderCpuMs) / floorMs;
}

// `atMany` (a figure at `many` controllers) over `many` times `atOne`: 1 is
// linear growth, above 1 faster than linear.
inline double OverLinear(double atOne, double atMany, unsigned many) { return atMany / (atOne * many); }

}  // namespace bench
