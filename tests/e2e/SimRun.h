#pragma once
// Runs the whole program in process against a simulated computer: the
// application object, the dialog in its modal loop, the scenario's
// controllers, on the virtual clock. Nothing waits for real.

#include "base/ResultCode.h"
#include "host/ZQ_StateStore.h"
#include "sim/SimBus.h"
#include "sim/SimEvents.h"

#include <cstdint>
#include <string>
#include <vector>

struct SimRun {
    int exitStatus = 0;
    ResultCode result = ResultCode::Success;
    std::uint64_t virtualMs = 0;
    sim::EventLog events;
    std::vector<sim::ControllerState> controllers;
    std::vector<sim::TraceEntry> trace;
    std::string report;
    std::string resultJson;  // the run's result file, as the program writes it
    std::string loadError;   // the scenario (or the state file) was refused
    std::string stateError;  // the state file could not be written

    std::vector<std::string> Statuses() const;
    std::vector<sim::BoxEvent> Boxes() const;
    bool SawStatus(const std::string& text) const;
    const sim::ControllerState& Controller(const std::string& name) const;
    // Transfers in the trace of `controller` whose bytes start with `prefix` (hex).
    std::size_t CountTransfers(const std::string& controller, const std::string& op, const std::string& prefix) const;
};

// A payload file: 24-byte header and `pages` × `pageSize` + `extra` image bytes.
struct TestPayload {
    std::uint16_t source = 0x053F;
    std::uint16_t target = 0x053F;
    std::uint16_t version = 0x0106;
    std::uint32_t flags = 0;
    std::uint32_t pages = 4;
    std::uint32_t pageSize = 1024;
    std::uint32_t extra = 0;
};
std::vector<std::uint8_t> MakePayloadFile(const TestPayload& payload);

// `scenarioJson` may name "payload.bin" as its resource: that file holds `payload`.
// `statePath`, when given, is the run's state file (ZQ_SIM_STATE): runs given
// the same file work on the same controllers one after the other.
// `journal`, when given, keeps the settings journal between runs.
SimRun RunSimulation(const std::string& scenarioJson, const std::string& commandLine, const TestPayload& payload = {},
                     const std::string& statePath = {}, ZQ_StateStore* journal = nullptr);
