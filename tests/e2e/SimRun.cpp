/*
 * Writes a generated payload into a fresh temporary folder, loads the scenario into a simulation
 * session, and runs the app's dialog inside a modal loop driven by the session's clock. Once the
 * app exits, RunSimulation copies into one SimRun everything the tests check: exit status, result,
 * report, result JSON, virtual time, events, controller states and bus trace. If the scenario or
 * session fails to load, only loadError is set. The SimRun members below only read the copied
 * events and trace.
 */
#include "e2e/SimRun.h"

#include "FakeConsole.h"
#include "FakeResources.h"
#include "FakeWindow.h"
#include "LoopWindow.h"
#include "app/CZQ_UEFI_CapsuleApp.h"
#include "payload/PayloadImage.h"
#include "report/RecordJson.h"
#include "sim/Hex.h"
#include "sim/Scenario.h"
#include "sim/SimulationSession.h"
#include "ui/ModalLoop.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace {

std::filesystem::path FreshFolder() {
    // Test processes run side by side: each folder gets a random name of its own.
    static std::atomic<int> counter{0};
    // The tag is drawn once per process and the counter rises with each call, so runs in one
    // process never share a folder and parallel processes almost surely differ.
    static const unsigned processTag = std::random_device{}();
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("zq_e2e_" + std::to_string(processTag) + "_" + std::to_string(counter++));
    std::error_code ignored;
    // A folder left over under the same name is cleared first, so every run starts empty.
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace

std::vector<std::uint8_t> MakePayloadFile(const TestPayload& payload) {
    PayloadHeader header;
    // Only the body is counted. For example, 8 pages of 64 bytes with no extra gives a 512-byte
    // body after the serialized header.
    header.size = payload.pages * payload.pageSize + payload.extra;
    header.sourceProductId = payload.source;
    header.targetProductId = payload.target;
    header.flags = payload.flags;
    header.version = payload.version;
    const auto head = SerializePayloadHeader(header);
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    for (std::uint32_t i = 0; i < header.size; ++i)
        bytes.push_back(static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF));
    return bytes;
}

SimRun RunSimulation(const std::string& scenarioJson, const std::string& commandLine, const TestPayload& payload,
                     const std::string& statePath, ZQ_StateStore* journal) {
    const std::filesystem::path folder = FreshFolder();
    {
        const std::vector<std::uint8_t> bytes = MakePayloadFile(payload);
        std::ofstream(folder / "payload.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    SimRun run;
    sim::ScenarioResult parsed = sim::ParseScenario(scenarioJson, (folder / "scenario.json").string());
    if (!parsed.scenario) {
        run.loadError = parsed.error;
        return run;
    }
    sim::SimulationSession::LoadResult loaded =
        sim::SimulationSession::FromScenario(std::move(*parsed.scenario), statePath);
    if (!loaded.session) {
        run.loadError = loaded.error;
        return run;
    }
    sim::SimulationSession& session = *loaded.session;

    ModalLoop loop(session.Clock());
    LoopWindow window(loop);
    FakeConsole console;
    FakeResources resources;
    DialogHost host = session.Host(window, console, resources);
    host.stateStore = journal;
    // Arrivals reach the dialog only while the loop runs. Clearing the target afterwards keeps
    // later arrivals away from a dialog whose loop has ended.
    CZQ_UEFI_CapsuleApp app(host, [&](CZQ_UEFI_CapsuleDlg& dialog) {
        session.DeliverArrivalsTo([&dialog] { return dialog.OnDeviceArrival(); });
        // The loop ends when the session's WaitForClose reports a Close; the predicate handed to
        // it always answers true.
        loop.Run(dialog, [&] { return session.WaitForClose([] { return true; }); });
        session.DeliverArrivalsTo({});
    });
    app.InitInstance(commandLine);

    // ExitInstance comes first because the report below is built from its exit status.
    run.exitStatus = app.ExitInstance();
    run.result = app.FinalResult();
    run.report = session.Report(run.exitStatus, run.result);
    run.resultJson = RenderRecordJson(app.Record());
    run.virtualMs = session.Clock().NowMs();
    run.events = session.Events();
    run.controllers = session.Bus().ControllerStates();
    run.trace = session.Bus().Trace();
    // The state is saved after the results are gathered. A failure is stored in stateError and
    // does not throw.
    session.SaveState(run.stateError);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return run;
}

std::vector<std::string> SimRun::Statuses() const {
    std::vector<std::string> statuses;
    for (const sim::Event& event : events) {
        if (const auto* status = std::get_if<sim::StatusEvent>(&event)) statuses.push_back(status->text);
    }
    return statuses;
}

std::vector<sim::BoxEvent> SimRun::Boxes() const {
    std::vector<sim::BoxEvent> boxes;
    for (const sim::Event& event : events) {
        if (const auto* box = std::get_if<sim::BoxEvent>(&event)) boxes.push_back(*box);
    }
    return boxes;
}

bool SimRun::SawStatus(const std::string& text) const {
    for (const std::string& status : Statuses()) {
        if (status == text) return true;
    }
    return false;
}

const sim::ControllerState& SimRun::Controller(const std::string& name) const {
    for (const sim::ControllerState& state : controllers) {
        if (state.name == name) return state;
    }
    // Asking for a name that the scenario never declared throws rather than returning a default
    // state.
    throw std::out_of_range("no controller " + name);
}

std::size_t SimRun::CountTransfers(const std::string& controller, const std::string& op,
                                   const std::string& prefix) const {
    std::size_t count = 0;
    for (const sim::TraceEntry& entry : trace) {
        if (entry.controller != controller || entry.op != op) continue;
        const std::string hex = sim::ToHex(entry.bytes);
        // Only the leading hex digits are compared, so an empty prefix counts every matching
        // entry. The prefix "03070300" counts frames whose bytes begin 03 07 03 00.
        if (hex.compare(0, prefix.size(), prefix) == 0) ++count;
    }
    return count;
}
