// zq_uefi_capsule for Linux: the main dialog on the terminal, controllers over
// hidraw and libusb, or over the simulator when ZQ_SIMULATE names a scenario.

#include "app/CZQ_UEFI_CapsuleApp.h"
#include "common/SystemClock.h"
#include "linux/LinuxConsole.h"
#include "linux/LinuxIO.h"
#include "linux/LinuxResources.h"
#include "linux/TerminalWindow.h"
#include "sim/SimulationSession.h"
#include "ui/ModalLoop.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The command-line text after the program name, as one line.
std::string CommandLineText(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

int RunReal(const std::string& commandLine) {
    LinuxConsole console;
    LinuxResources resources;
    SystemClock clock;
    ModalLoop loop(clock);
    TerminalWindow window(loop, stdout, STDIN_FILENO);
    LinuxControllerAccess access;

    DialogHost host{window, console, resources, clock, [&access] { return access.CreateChannel(); }};
    CZQ_UEFI_CapsuleApp app(host, [&](CZQ_UEFI_CapsuleDlg& dialog) {
        loop.Run(dialog, [&window] { return window.WaitForClose(); });
    });
    app.InitInstance(commandLine);
    if (app.FinalResult() == ResultCode::ControllerNotFound) {
        if (const std::optional<std::string> hint = access.PermissionHint()) std::fprintf(stderr, "%s\n", hint->c_str());
    }
    return app.ExitInstance();
}

int RunSimulated(const std::string& commandLine, const std::string& scenarioPath, const char* reportPath) {
    auto loaded = sim::SimulationSession::Load(scenarioPath);
    if (!loaded.session) {
        std::fprintf(stderr, "%s\n", loaded.error.c_str());
        return 2;
    }
    sim::SimulationSession& session = *loaded.session;

    LinuxConsole realConsole;
    LinuxResources realResources;
    ModalLoop loop(session.Clock());
    TerminalWindow realWindow(loop, stdout, STDIN_FILENO);

    DialogHost host = session.Host(realWindow, realConsole, realResources);
    CZQ_UEFI_CapsuleApp app(host, [&](CZQ_UEFI_CapsuleDlg& dialog) {
        session.Attach(dialog);
        loop.Run(dialog, [&] { return session.WaitForClose([&realWindow] { return realWindow.WaitForClose(); }); });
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

}  // namespace

int main(int argc, char** argv) {
    const std::string commandLine = CommandLineText(argc, argv);
    const char* scenario = std::getenv("ZQ_SIMULATE");
    if (scenario && *scenario) return RunSimulated(commandLine, scenario, std::getenv("ZQ_SIM_REPORT"));
    return RunReal(commandLine);
}
