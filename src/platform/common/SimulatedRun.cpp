/*
 * Builds a simulated run from the environment: ScenarioPath reads ZQ_SIMULATE, Load builds the
 * session from that scenario and ZQ_SIM_STATE, Host opens the separate journal and gives it to the
 * session's dialog host, and Finish writes the report to ZQ_SIM_REPORT after the application has
 * run.
 */
#include "common/SimulatedRun.h"

#include "common/FileStateStore.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

std::optional<std::string> SimulatedRun::ScenarioPath() {
    const char* scenario = std::getenv("ZQ_SIMULATE");
    // An unset ZQ_SIMULATE and an empty one both mean a run on real controllers.
    if (!scenario || !*scenario) return std::nullopt;
    return std::string(scenario);
}

std::unique_ptr<SimulatedRun> SimulatedRun::Load(const std::string& scenarioPath, EnvironmentValue environment) {
    const char* statePath = std::getenv("ZQ_SIM_STATE");
    // An unset ZQ_SIM_STATE reaches the session as an empty path.
    auto loaded = sim::SimulationSession::Load(scenarioPath, statePath ? statePath : "");
    if (!loaded.session) {
        std::fprintf(stderr, "%s\n", loaded.error.c_str());
        return nullptr;
    }
    return std::unique_ptr<SimulatedRun>(new SimulatedRun(std::move(loaded.session), std::move(environment)));
}

SimulatedRun::SimulatedRun(std::unique_ptr<sim::SimulationSession> session, EnvironmentValue environment)
    : session_(std::move(session)), environment_(std::move(environment)) {}

DialogHost SimulatedRun::Host(ZQ_Window& window, ZQ_Console& console, ZQ_Resources& resources) {
    // journal_ owns the store and the host gets only its raw pointer, so this object must outlive
    // the dialog that uses the host.
    journal_ = OpenStateStore(SimulatedStateFolder(environment_));
    DialogHost host = session_->Host(window, console, resources);
    host.stateStore = journal_.get();
    return host;
}

int SimulatedRun::Finish(const CZQ_UEFI_CapsuleApp& app) {
    const char* reportPath = std::getenv("ZQ_SIM_REPORT");
    if (reportPath && *reportPath) {
        std::string error;
        if (!session_->WriteReport(reportPath, app.ExitInstance(), app.FinalResult(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
        }
    }
    // The exit status is the application's whether or not the report could be written.
    return app.ExitInstance();
}
