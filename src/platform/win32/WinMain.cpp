// ZQ_UEFI_Capsule.exe: the main dialog as a real dialog window,
// controllers through the touch driver and hid.dll, or through the simulator
// when ZQ_SIMULATE names a scenario.

#include "app/CZQ_UEFI_CapsuleApp.h"
#include "common/FileStateStore.h"
#include "common/ResultFile.h"
#include "common/SimulatedRun.h"
#include "common/StateFolder.h"
#include "common/SystemClock.h"
#include "win32/MainDialog.h"
#include "win32/ProcessEnvironment.h"
#include "win32/SimulationHooks.h"
#include "win32/WindowsConsole.h"
#include "win32/WindowsDialogWindow.h"
#include "win32/WindowsResources.h"
#include "win32/WindowsSha256.h"
#include "win32/ZQ_Windows_IO.h"
#include "win32/WindowsApi.h"

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace {

// Both runs look up the environment through the wide, UTF-8 lookup, so folder and result paths
// keep letters outside the ANSI code page.
const EnvironmentValue Environment = Utf8EnvironmentValue;

// The console, resources, clock and window are declared before the app that uses them, so they are
// destroyed after it.
int RunReal(HINSTANCE instance, const std::string& commandLine) {
    WindowsConsole console;
    WindowsResources resources;
    SystemClock clock;
    WindowsDialogWindow window(instance, clock);

    // The host gets a plain pointer; `journal` keeps ownership of the store for the whole run.
    const std::unique_ptr<ZQ_StateStore> journal = OpenStateStore(WindowsStateFolder(Environment));
    DialogHost host{window,
                    console,
                    resources,
                    clock,
                    [] { return std::unique_ptr<ZQ_IO>(new (std::nothrow) ZQ_Windows_IO); },
                    journal.get()};
    // The image's digest is read only by the result file.
    const std::optional<std::string> resultPath = ResultFilePath(std::nullopt, Environment);
    if (resultPath) host.imageDigest = WindowsSha256Hex;
    // No hooks are given: a parked dialog just waits for the real user's Close.
    CZQ_UEFI_CapsuleApp app(host, MainDialogRun(instance, window, {}));
    app.InitInstance(commandLine);
    // The record is written after the dialog run and before ExitInstance.
    WriteResultIfAsked(resultPath, app.Record());
    return app.ExitInstance();
}

int RunSimulated(HINSTANCE instance, const std::string& commandLine, const std::string& scenarioPath) {
    const std::unique_ptr<SimulatedRun> run = SimulatedRun::Load(scenarioPath, Environment);
    // A scenario that fails to load ends the run with its own status before any window exists.
    if (!run) return SimulatedRun::LoadFailedStatus;

    WindowsConsole realConsole;
    WindowsResources realResources;
    // The dialog's waits run on the session's virtual clock; the real timer
    // needn't wait for the period either.
    WindowsDialogWindow realWindow(instance, run->Clock(), 0.0);

    DialogHost host = run->Host(realWindow, realConsole, realResources);
    const std::optional<std::string> resultPath = ResultFilePath(std::nullopt, Environment);
    if (resultPath) host.imageDigest = WindowsSha256Hex;
    CZQ_UEFI_CapsuleApp app(std::move(host),
                            MainDialogRun(instance, realWindow, SimulationHooks(run->Session(), realWindow)));
    app.InitInstance(commandLine);
    // In a simulated run, the exit status comes from the run's Finish, not from ExitInstance.
    const int status = run->Finish(app);
    WriteResultIfAsked(resultPath, app.Record());
    return status;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR commandLine, int /*show*/) {
    // The progress bar's window class is registered before the dialog that contains it is created.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);

    // A null command line is treated as empty.
    const std::string text = commandLine ? commandLine : "";
    // When a scenario is named, the simulated run is used; otherwise the real one.
    if (const std::optional<std::string> scenario = SimulatedRun::ScenarioPath()) {
        return RunSimulated(instance, text, *scenario);
    }
    return RunReal(instance, text);
}
