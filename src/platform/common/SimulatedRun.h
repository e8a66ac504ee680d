#pragma once
// A simulated run of either program (ZQ_SIMULATE names the scenario): the
// session loaded with ZQ_SIM_STATE's controller states, the settings journal
// kept apart from the real one, and at the end the run's report written to
// ZQ_SIM_REPORT when that names a file. The program keeps its own window,
// console and resources and its own modal run; the session wraps them.

#include "app/CZQ_UEFI_CapsuleApp.h"
#include "common/StateFolder.h"
#include "host/ZQ_StateStore.h"
#include "sim/SimulationSession.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class SimulatedRun {
public:
    // The scenario that ZQ_SIMULATE names; none for a run on real controllers.
    static std::optional<std::string> ScenarioPath();
    // Loads the scenario and the state file; null after a line on standard
    // error naming the fault (the program then ends with status 2).
    static std::unique_ptr<SimulatedRun> Load(const std::string& scenarioPath, EnvironmentValue environment);
    static constexpr int LoadFailedStatus = 2;

    sim::SimulationSession& Session() { return *session_; }
    ZQ_Clock& Clock() { return session_->Clock(); }

    // The dialog's host over the program's own window, console and
    // resources, with the simulated run's journal.
    DialogHost Host(ZQ_Window& window, ZQ_Console& console, ZQ_Resources& resources);
    // A parked dialog's wait for the user's Close (see SimulationSession).
    bool WaitForClose(const std::function<bool()>& frontEndWait) { return session_->WaitForClose(frontEndWait); }
    // After the application's run: the report, when one is asked for; the exit status.
    int Finish(const CZQ_UEFI_CapsuleApp& app);

private:
    SimulatedRun(std::unique_ptr<sim::SimulationSession> session, EnvironmentValue environment);

    std::unique_ptr<sim::SimulationSession> session_;
    EnvironmentValue environment_;
    std::unique_ptr<ZQ_StateStore> journal_;
};
