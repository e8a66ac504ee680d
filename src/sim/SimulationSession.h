#pragma once
// A simulated run of the program (ZQ_SIMULATE): the scenario's controllers on
// a simulated bus in place of the computer's, the scenario's payload resource
// and answers where it gives them, a virtual clock, and the run's report.
// The front end keeps its own window and console; the session wraps them.
//
// State across runs (ZQ_SIM_STATE, see StateFile.h): with a state file named,
// controllers the file has a state for start from it instead of from the
// scenario's initial values (their configuration and faults still come from
// the scenario), and at the end of the session what every controller is then
// goes back to the file: SaveState, or else the destructor. A controller
// still re-enumerating is taken as returned; one that vanished is written as
// plugged in again.

#include "sim/RecordingConsole.h"
#include "sim/RecordingWindow.h"
#include "sim/Scenario.h"
#include "sim/SimBus.h"
#include "host/VirtualClock.h"
#include "host/ZQ_Resources.h"
#include "ui/CZQ_UEFI_CapsuleDlg.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

class SimulationSession {
public:
    struct LoadResult {
        std::unique_ptr<SimulationSession> session;
        std::string error;  // one line naming the file, the field and the fault
    };
    // `statePath` empty: no state file.
    static LoadResult Load(const std::string& scenarioPath, const std::string& statePath = {});
    static LoadResult FromScenario(Scenario scenario, const std::string& statePath = {});

    ~SimulationSession();
    SimulationSession(const SimulationSession&) = delete;
    SimulationSession& operator=(const SimulationSession&) = delete;

    ZQ_Clock& Clock() { return clock_; }
    // The dialog's host: the platform's window, console and resources wrapped,
    // the simulated bus for every channel.
    DialogHost Host(ZQ_Window& window, ZQ_Console& console, ZQ_Resources& resources);
    // A parked dialog waits for the user's Close: answered from the scenario
    // when it answers for the user, else by the front end's own wait. Before
    // that, controllers still to arrive (arrivesAtMs) arrive: the clock runs
    // to the next one and `arrival` (DeliverArrivalsTo) is told, as a
    // platform's device notification would; so are the ones after it that
    // come before the dialog's arrival timer would fire. Once the dialog took
    // one, the wait returns false with the dialog's timer running.
    bool WaitForClose(const std::function<bool()>& frontEndWait);
    // Where arrivals go: the dialog's OnDeviceArrival; none: nowhere. An
    // arrival that comes while the dialog is busy is told the next time it
    // pumps its messages, as a device notification would be.
    void DeliverArrivalsTo(std::function<bool()> arrival) { arrival_ = std::move(arrival); }

    std::string Report(int exitStatus, ResultCode resultCode);
    bool WriteReport(const std::string& path, int exitStatus, ResultCode resultCode, std::string& error);
    // Writes what the controllers are now to the state file (atomically);
    // true with nothing to do when no state file is named.
    bool SaveState(std::string& error);

    const EventLog& Events() const { return events_; }
    SimBus& Bus() { return *bus_; }
    const Scenario& Setup() const { return scenario_; }

private:
    class ScenarioResources;
    SimulationSession(Scenario scenario, std::vector<std::uint8_t> resourceBytes, std::string statePath,
                      std::vector<std::optional<FirmwareState>> startStates);

    Scenario scenario_;
    std::string statePath_;
    bool stateSaved_ = false;
    std::vector<std::uint8_t> resourceBytes_;
    VirtualClock clock_;
    std::unique_ptr<SimBus> bus_;
    EventLog events_;
    std::unique_ptr<RecordingWindow> window_;
    std::unique_ptr<RecordingConsole> console_;
    std::unique_ptr<ZQ_Resources> resources_;
    std::vector<std::uint8_t> imageCopy_;  // the payload file's image; unused when it is in the resource
    std::span<const std::uint8_t> expectedImage_;
    std::uint16_t expectedTarget_ = AnyProductId;
    std::uint16_t expectedVersion_ = NoVersion;
    bool imageCaptured_ = false;

    struct Arrival {
        std::uint64_t atMs = 0;
        std::string controller;
    };
    bool DeliverArrivals();
    void DeliverDueArrivals();
    // Tells the dialog of the next arrival; true when it took it.
    bool DeliverNextArrival();
    std::function<bool()> arrival_;
    std::vector<Arrival> arrivals_;  // in the order they come
    std::size_t nextArrival_ = 0;
};

}  // namespace sim
