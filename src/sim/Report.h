#pragma once
// The JSON report of a simulated run: the outcome, what the user was shown,
// each controller's state and, when asked for, every transfer.
//
// Text forms: product IDs and firmware versions as "0x" and four upper-case
// hex digits ("0x053F"), the result code as "0x" and eight ("0x8002C01D"),
// byte strings (settings blocks, trace bytes) as lower-case hex digits with no
// separators. The exit status is the full mapped value (1000, not 232).

#include "sim/SimBus.h"
#include "sim/SimEvents.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct RunSummary {
    int exitStatus = 0;
    std::uint32_t resultCode = 0;
    std::uint64_t virtualMs = 0;
};

// `trace` null leaves the trace out.
std::string RenderReport(const RunSummary& run, const EventLog& events, const std::vector<ControllerState>& controllers,
                         const std::vector<TraceEntry>* trace);

std::string HexId(std::uint16_t value);    // "0x053F"
std::string HexCode(std::uint32_t value);  // "0x00000000"

// Writes `text` to `path`; false when the file cannot be written.
bool WriteReportFile(const std::string& path, std::string_view text);

}  // namespace sim
