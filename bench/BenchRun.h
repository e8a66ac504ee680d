#pragma once
// One bench row run in process: the program's whole silent run against the
// simulated controllers, on the virtual clock, with the thread's CPU time
// taken around it. The simulator's share of that CPU is found apart: a run
// records every call into the simulated channel (with the virtual time it
// was made at), and the calls are then played again, alone, into a fresh
// simulator; the replay's CPU less that of the same replay into a channel
// that does nothing is what the simulator spent.

#include <cstdint>
#include <memory>
#include <string>

namespace bench {

struct RowSetup {
    std::string name;
    std::uint32_t pages = 232;
    std::uint32_t pageSize = 1024;
    unsigned controllers = 1;
    std::uint32_t foreignHidInterfaces = 0;
};

// The calls one run made into the simulated channel.
class CallLog;
struct CallLogDeleter {
    void operator()(CallLog* log) const;
};
using CallLogPtr = std::unique_ptr<CallLog, CallLogDeleter>;

struct RunFigures {
    bool faultless = false;  // exit 0 and every controller running the new image
    int exitStatus = -1;
    std::string error;  // the scenario was refused, or why the run was not faultless
    std::uint64_t virtualMs = 0;
    std::uint64_t transfers = 0;  // summed over the controllers
    std::int64_t threadCpuNs = 0;
    CallLogPtr calls;  // when the run was recorded
};

// The HID-route scenario of `row`: every controller a bootloader update of
// `row.pages` pages, each transfer taking `latencyUs` of virtual time.
std::string ScenarioFor(const RowSetup& row, std::uint32_t latencyUs);

// Writes the payload file of `row` into `folder`.
void WritePayload(const RowSetup& row, const std::string& folder);

// Runs `row` once; `folder` must exist and hold the payload file. Recorded,
// every channel call is logged (which costs CPU: the run's CPU figure is
// then not the loader's).
RunFigures RunRow(const RowSetup& row, std::uint32_t latencyUs, const std::string& folder, bool recorded = false);

struct ReplayFigures {
    std::string error;             // the replay did not get the answers the run got
    std::int64_t simulatorNs = 0;  // into a fresh simulator
    std::int64_t emptyNs = 0;      // into a channel that does nothing
};

// Plays `calls` (recorded from a run of `row` at `latencyUs`) again.
ReplayFigures Replay(const RowSetup& row, std::uint32_t latencyUs, const std::string& folder, const CallLog& calls);

}  // namespace bench
