// zq_uefi_capsule for Linux: the main dialog as a desktop window where there
// is a display and the run is interactive, on the terminal otherwise;
// controllers over hidraw and libusb, or over the simulator when ZQ_SIMULATE
// names a scenario.

#include "app/CZQ_UEFI_CapsuleApp.h"
#include "common/FileStateStore.h"
#include "common/StateFolder.h"
#include "common/SystemClock.h"
#include "linux/LinuxConsole.h"
#include "linux/io/LinuxIO.h"
#include "linux/LinuxResources.h"
#include "linux/TerminalWindow.h"
#include "sim/SimulationSession.h"
#include "ui/ModalLoop.h"

#ifdef ZQ_WITH_QT
#include "qt/DesktopChoice.h"
#include "qt/DisplayProbe.h"
#include "qt/QtFrontEnd.h"
#endif

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

const EnvironmentValue Environment = [](const char* name) -> const char* { return std::getenv(name); };

// The command-line text after the program name, as one line.
std::string CommandLineText(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

// The run on real controllers, presented by `window` in its modal run.
int RunRealWith(const std::string& commandLine, ZQ_Window& window, ZQ_Clock& clock,
                const std::function<void(CZQ_UEFI_CapsuleDlg&)>& runModal) {
    LinuxConsole console;
    LinuxResources resources;
    LinuxControllerAccess access;
    const std::unique_ptr<ZQ_StateStore> journal = OpenStateStore(LinuxStateFolder(Environment, ::geteuid() == 0));

    DialogHost host{window, console, resources, clock, [&access] { return access.CreateChannel(); }, journal.get()};
    CZQ_UEFI_CapsuleApp app(host, runModal);
    app.InitInstance(commandLine);
    if (app.FinalResult() == ResultCode::ControllerNotFound) {
        if (const std::optional<std::string> hint = access.PermissionHint()) std::fprintf(stderr, "%s\n", hint->c_str());
    }
    return app.ExitInstance();
}

int RunReal(const std::string& commandLine) {
    SystemClock clock;
    ModalLoop loop(clock);
    TerminalWindow window(loop, stdout, STDIN_FILENO);
    return RunRealWith(commandLine, window, clock, [&](CZQ_UEFI_CapsuleDlg& dialog) {
        loop.Run(dialog, [&window] { return window.WaitForClose(); });
    });
}

// The simulated run, presented by `window` in its modal run; the front end's
// own wait for a parked dialog's close is `frontEndWait`.
using SimulatedModalRun = std::function<void(CZQ_UEFI_CapsuleDlg&, const std::function<bool()>& waitForUser)>;

int RunSimulatedWith(const std::string& commandLine, sim::SimulationSession& session, const char* reportPath,
                     ZQ_Window& window, const SimulatedModalRun& runModal, const std::function<bool()>& frontEndWait) {
    LinuxConsole realConsole;
    LinuxResources realResources;

    const std::unique_ptr<ZQ_StateStore> journal = OpenStateStore(SimulatedStateFolder(Environment));

    DialogHost host = session.Host(window, realConsole, realResources);
    host.stateStore = journal.get();
    CZQ_UEFI_CapsuleApp app(host, [&](CZQ_UEFI_CapsuleDlg& dialog) {
        runModal(dialog, [&] { return session.WaitForClose(frontEndWait); });
    });
    app.InitInstance(commandLine);

    if (reportPath && *reportPath) {
        std::string error;
        if (!session.WriteReport(reportPath, app.ExitInstance(), app.FinalResult(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
        }
    }
    return app.ExitInstance();
}

std::unique_ptr<sim::SimulationSession> LoadSession(const std::string& scenarioPath) {
    const char* statePath = std::getenv("ZQ_SIM_STATE");
    auto loaded = sim::SimulationSession::Load(scenarioPath, statePath ? statePath : "");
    if (!loaded.session) std::fprintf(stderr, "%s\n", loaded.error.c_str());
    return std::move(loaded.session);
}

int RunSimulated(const std::string& commandLine, const std::string& scenarioPath, const char* reportPath) {
    const std::unique_ptr<sim::SimulationSession> session = LoadSession(scenarioPath);
    if (!session) return 2;
    ModalLoop loop(session->Clock());
    TerminalWindow window(loop, stdout, STDIN_FILENO);
    return RunSimulatedWith(
        commandLine, *session, reportPath, window,
        [&loop](CZQ_UEFI_CapsuleDlg& dialog, const std::function<bool()>& waitForUser) { loop.Run(dialog, waitForUser); },
        [&window] { return window.WaitForClose(); });
}

#ifdef ZQ_WITH_QT
int RunRealOnDesktop(const std::string& commandLine, const char* programPath) {
    SystemClock clock;
    QtFrontEnd desktop(programPath, clock, TimerPace::RealTime);
    QtDialogWindow& window = desktop.Window();
    return RunRealWith(commandLine, window, clock, [&window](CZQ_UEFI_CapsuleDlg& dialog) {
        window.RunModal(dialog, [&window] { return window.WaitForClose(); });
    });
}

int RunSimulatedOnDesktop(const std::string& commandLine, const std::string& scenarioPath, const char* reportPath,
                          const char* programPath) {
    const std::unique_ptr<sim::SimulationSession> session = LoadSession(scenarioPath);
    if (!session) return 2;
    // The window's timer runs on the simulation's clock, like every wait of the run.
    QtFrontEnd desktop(programPath, session->Clock(), TimerPace::ClockSteps);
    QtDialogWindow& window = desktop.Window();
    return RunSimulatedWith(
        commandLine, *session, reportPath, window,
        [&window](CZQ_UEFI_CapsuleDlg& dialog, const std::function<bool()>& waitForUser) {
            window.RunModal(dialog, waitForUser);
        },
        [&window] { return window.WaitForClose(); });
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const std::string commandLine = CommandLineText(argc, argv);
    const char* scenario = std::getenv("ZQ_SIMULATE");
    const bool simulated = scenario && *scenario;
#ifdef ZQ_WITH_QT
    const EnvironmentLookup environment = [](const char* name) { return std::getenv(name); };
    if (UseDesktopWindow(commandLine, environment) && DisplayReachable(environment)) {
        if (simulated) return RunSimulatedOnDesktop(commandLine, scenario, std::getenv("ZQ_SIM_REPORT"), argv[0]);
        return RunRealOnDesktop(commandLine, argv[0]);
    }
#endif
    if (simulated) return RunSimulated(commandLine, scenario, std::getenv("ZQ_SIM_REPORT"));
    return RunReal(commandLine);
}
