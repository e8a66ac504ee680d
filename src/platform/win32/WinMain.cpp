// ZQ_UEFI_Capsule.exe: the main dialog as a real dialog window,
// controllers through the touch driver and hid.dll, or through the simulator
// when ZQ_SIMULATE names a scenario.

#include "app/CZQ_UEFI_CapsuleApp.h"
#include "common/FileStateStore.h"
#include "common/StateFolder.h"
#include "common/SystemClock.h"
#include "sim/SimulationSession.h"
#include "win32/MainDialog.h"
#include "win32/ProcessEnvironment.h"
#include "win32/SimulationHooks.h"
#include "win32/WindowsConsole.h"
#include "win32/WindowsDialogWindow.h"
#include "win32/WindowsResources.h"
#include "win32/ZQ_Windows_IO.h"
#include "win32/WindowsApi.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {

const EnvironmentValue Environment = Utf8EnvironmentValue;

int RunReal(HINSTANCE instance, const std::string& commandLine) {
    WindowsConsole console;
    WindowsResources resources;
    SystemClock clock;
    WindowsDialogWindow window(instance, clock);

    const std::unique_ptr<ZQ_StateStore> journal = OpenStateStore(WindowsStateFolder(Environment));
    DialogHost host{window, console, resources, clock,
                    [] { return std::unique_ptr<ZQ_IO>(new (std::nothrow) ZQ_Windows_IO); }, journal.get()};
    CZQ_UEFI_CapsuleApp app(host, MainDialogRun(instance, window, {}));
    app.InitInstance(commandLine);
    return app.ExitInstance();
}

int RunSimulated(HINSTANCE instance, const std::string& commandLine, const std::string& scenarioPath,
                 const char* reportPath) {
    const char* statePath = std::getenv("ZQ_SIM_STATE");
    auto loaded = sim::SimulationSession::Load(scenarioPath, statePath ? statePath : "");
    if (!loaded.session) {
        std::fprintf(stderr, "%s\n", loaded.error.c_str());
        return 2;
    }
    sim::SimulationSession& session = *loaded.session;

    WindowsConsole realConsole;
    WindowsResources realResources;
    // The dialog's waits run on the session's virtual clock; the real timer
    // needn't wait for the period either.
    WindowsDialogWindow realWindow(instance, session.Clock(), 0.0);

    const std::unique_ptr<ZQ_StateStore> journal = OpenStateStore(SimulatedStateFolder(Environment));
    DialogHost host = session.Host(realWindow, realConsole, realResources);
    host.stateStore = journal.get();
    CZQ_UEFI_CapsuleApp app(host, MainDialogRun(instance, realWindow, SimulationHooks(session)));
    app.InitInstance(commandLine);

    if (reportPath && *reportPath) {
        std::string error;
        if (!session.WriteReport(reportPath, app.ExitInstance(), app.FinalResult(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
        }
    }
    return app.ExitInstance();
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR commandLine, int /*show*/) {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);

    const std::string text = commandLine ? commandLine : "";
    const char* scenario = std::getenv("ZQ_SIMULATE");
    if (scenario && *scenario) return RunSimulated(instance, text, scenario, std::getenv("ZQ_SIM_REPORT"));
    return RunReal(instance, text);
}
