// zq_uefi_capsule for Linux: the main dialog as a desktop window where there
// is a display and the run is interactive, on the terminal otherwise;
// controllers over hidraw and libusb, or over the simulator when ZQ_SIMULATE
// names a scenario. The front end and the controllers are chosen apart, and
// every pairing of them runs the same way. The arguments are read word by
// word (ArgvOptions): GNU-style options beside the slash switches.
//
// Built twice: zq_uefi_capsule knows no Qt and hands a run that shows a
// window to zq_uefi_capsule-desktop (DesktopHandOff), which has the Qt front
// end; so a silent, terminal or information run never loads Qt.

#include "app/CZQ_UEFI_CapsuleApp.h"
#include "common/FileStateStore.h"
#include "common/ResultFile.h"
#include "common/SimulatedRun.h"
#include "common/StateFolder.h"
#include "common/SystemClock.h"
#include "base/ControllerVendorId.h"
#include "linux/ArgvOptions.h"
#include "linux/LinuxConsole.h"
#include "linux/LinuxResources.h"
#include "linux/Sha256.h"
#include "linux/SystemJournal.h"
#include "linux/TerminalWindow.h"
#include "linux/io/LinuxIO.h"
#include "linux/io/UdevArrivals.h"
#include "ui/ModalLoop.h"

#if defined(ZQ_WITH_QT) || defined(ZQ_DESKTOP_HANDOFF)
#include "qt/DesktopChoice.h"
#include "qt/DisplayProbe.h"
#endif
#ifdef ZQ_WITH_QT
#include "qt/QtFrontEnd.h"
#endif
#ifdef ZQ_DESKTOP_HANDOFF
#include "linux/DesktopHandOff.h"
#endif

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

const EnvironmentValue Environment = [](const char* name) -> const char* { return std::getenv(name); };

bool PathExists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// Where the controllers come from, with the clock the run's waits go by.
class ControllerSource {
public:
    virtual ~ControllerSource() = default;
    virtual ZQ_Clock& Clock() = 0;
    // A virtual clock: the front end's timer lets the time pass on it rather than wait.
    virtual bool ClockIsVirtual() const = 0;
    virtual DialogHost Host(ZQ_Window& window, ZQ_Console& console, ZQ_Resources& resources) = 0;
    // A parked dialog waits for the user's Close; `frontEndWait` is the front end's own wait.
    virtual bool WaitForClose(const std::function<bool()>& frontEndWait) = 0;
    // The dialog of the run, for what tells it of devices arriving; until it is destroyed.
    virtual void Attach(CZQ_UEFI_CapsuleDlg* /*dialog*/) {}
    // What a parked dialog's wait watches for arrivals; none when nothing tells of them that way.
    virtual const ArrivalWatch* Watch() { return nullptr; }
    // After the application's run: what is left to say; the exit status.
    virtual int Finish(const CZQ_UEFI_CapsuleApp& app) = 0;
};

// The computer's controllers, on the system clock.
class RealControllers final : public ControllerSource {
public:
    ZQ_Clock& Clock() override { return clock_; }
    bool ClockIsVirtual() const override { return false; }
    DialogHost Host(ZQ_Window& window, ZQ_Console& console, ZQ_Resources& resources) override {
        journal_ = OpenStateStore(LinuxStateFolder(Environment, ::geteuid() == 0));
        DialogHost host{window, console, resources, clock_, [this] { return access_.CreateChannel(); }, journal_.get()};
        host.watchArrivals = [this] {
            arrivals_ = std::make_unique<UdevArrivals>(ControllerVendorId);
            watch_ = ArrivalWatch{
                arrivals_->Fd(), [this] { return arrivals_->TakeArrivals() && dialog_ && dialog_->OnDeviceArrival(); }};
        };
        return host;
    }
    void Attach(CZQ_UEFI_CapsuleDlg* dialog) override {
        dialog_ = dialog;
        if (!dialog) {
            watch_ = {};
            arrivals_.reset();
        }
    }
    const ArrivalWatch* Watch() override { return watch_.fd >= 0 ? &watch_ : nullptr; }
    bool WaitForClose(const std::function<bool()>& frontEndWait) override { return frontEndWait(); }
    int Finish(const CZQ_UEFI_CapsuleApp& app) override {
        if (app.FinalResult() == ResultCode::ControllerNotFound) {
            if (const std::optional<std::string> hint = access_.PermissionHint())
                std::fprintf(stderr, "%s\n", hint->c_str());
        }
        return app.ExitInstance();
    }

private:
    SystemClock clock_;
    LinuxControllerAccess access_;
    std::unique_ptr<ZQ_StateStore> journal_;
    CZQ_UEFI_CapsuleDlg* dialog_ = nullptr;
    std::unique_ptr<UdevArrivals> arrivals_;  // from when the dialog asks to watch
    ArrivalWatch watch_;                      // on `arrivals_`; no descriptor until then
};

// The scenario's controllers on the simulated bus, on the session's clock.
class SimulatedControllers final : public ControllerSource {
public:
    explicit SimulatedControllers(std::unique_ptr<SimulatedRun> run) : run_(std::move(run)) {}
    ZQ_Clock& Clock() override { return run_->Clock(); }
    bool ClockIsVirtual() const override { return true; }
    DialogHost Host(ZQ_Window& window, ZQ_Console& console, ZQ_Resources& resources) override {
        return run_->Host(window, console, resources);
    }
    bool WaitForClose(const std::function<bool()>& frontEndWait) override { return run_->WaitForClose(frontEndWait); }
    void Attach(CZQ_UEFI_CapsuleDlg* dialog) override {
        if (!dialog) {
            run_->Session().DeliverArrivalsTo({});
            return;
        }
        run_->Session().DeliverArrivalsTo([dialog] { return dialog->OnDeviceArrival(); });
    }
    int Finish(const CZQ_UEFI_CapsuleApp& app) override { return run_->Finish(app); }

private:
    std::unique_ptr<SimulatedRun> run_;
};

// The presentation of the dialog and its modal run.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    virtual ZQ_Window& Window() = 0;
    // Runs the dialog until it closes; `waitForUser` when it parks (see ModalLoop).
    virtual void RunModal(CZQ_UEFI_CapsuleDlg& dialog, const std::function<bool()>& waitForUser) = 0;
    // The user's Close of a parked dialog; false when `watch` told of an
    // arrival the dialog took instead.
    virtual bool WaitForClose(const ArrivalWatch* watch) = 0;
};

class TerminalFrontEnd final : public FrontEnd {
public:
    explicit TerminalFrontEnd(ZQ_Clock& clock) : loop_(clock), window_(loop_, stdout, STDIN_FILENO) {}
    ZQ_Window& Window() override { return window_; }
    void RunModal(CZQ_UEFI_CapsuleDlg& dialog, const std::function<bool()>& waitForUser) override {
        loop_.Run(dialog, waitForUser);
    }
    bool WaitForClose(const ArrivalWatch* watch) override { return window_.WaitForClose(watch); }

private:
    ModalLoop loop_;
    TerminalWindow window_;
};

#ifdef ZQ_WITH_QT
class DesktopFrontEnd final : public FrontEnd {
public:
    // On a virtual clock the window's timer lets the time pass on it, in steps.
    DesktopFrontEnd(const char* programPath, ZQ_Clock& clock, bool clockIsVirtual)
        : desktop_(programPath, clock, clockIsVirtual ? TimerPace::ClockSteps : TimerPace::RealTime) {}
    ZQ_Window& Window() override { return desktop_.Window(); }
    void RunModal(CZQ_UEFI_CapsuleDlg& dialog, const std::function<bool()>& waitForUser) override {
        desktop_.Window().RunModal(dialog, waitForUser);
    }
    bool WaitForClose(const ArrivalWatch* watch) override { return desktop_.Window().WaitForClose(watch); }

private:
    QtFrontEnd desktop_;
};
#endif

std::unique_ptr<FrontEnd> MakeFrontEnd(bool desktop, [[maybe_unused]] const char* programPath,
                                       ControllerSource& source) {
#ifdef ZQ_WITH_QT
    if (desktop) return std::make_unique<DesktopFrontEnd>(programPath, source.Clock(), source.ClockIsVirtual());
#else
    (void)desktop;
#endif
    return std::make_unique<TerminalFrontEnd>(source.Clock());
}

int Run(const ArgvOptions& options, ControllerSource& source, FrontEnd& frontEnd) {
    LinuxConsole console;
    LinuxResources resources;
    DialogHost host = source.Host(frontEnd.Window(), console, resources);
    const std::optional<std::string> resultPath = ResultFilePath(options.resultFile, Environment);
    const bool simulated = SimulatedRun::ScenarioPath().has_value();
    // The image's digest is read only by the result file and the journal.
    if (resultPath || JournalWanted(simulated, Environment)) host.imageDigest = Sha256Hex;
    CZQ_UEFI_CapsuleApp app(std::move(host), [&](CZQ_UEFI_CapsuleDlg& dialog) {
        source.Attach(&dialog);
        frontEnd.RunModal(dialog,
                          [&] { return source.WaitForClose([&] { return frontEnd.WaitForClose(source.Watch()); }); });
        source.Attach(nullptr);
    });
    app.InitInstance(options.commandLine);
    const int status = source.Finish(app);
    WriteResultIfAsked(resultPath, app.Record());
    JournalRun(app.Record(), simulated, Environment);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const ArgvOptions options = ParseArguments(std::vector<std::string>(argv + 1, argv + argc), PathExists);
    if (options.outcome == ArgvOptions::Outcome::Usage) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    if (options.outcome == ArgvOptions::Outcome::Error) {
        std::fputs(options.error.c_str(), stderr);
        return UsageErrorStatus;
    }
    [[maybe_unused]] const CommandLine& commandLine = options.commandLine;
    bool desktop = false;
#if defined(ZQ_WITH_QT) || defined(ZQ_DESKTOP_HANDOFF)
    const EnvironmentLookup environment = [](const char* name) { return std::getenv(name); };
    // A listing or a check prints on the terminal, as a silent run does.
    const RunFlags windowFlags = commandLine.flags | (commandLine.mode != RunMode::Update ? RunFlag::Silent : 0);
    desktop = UseDesktopWindow(windowFlags, environment) && DisplayReachable(environment);
#endif
#ifdef ZQ_DESKTOP_HANDOFF
    // The window is the desktop program's: it takes the run over from here.
    if (desktop) {
        const std::string reason = HandOffToDesktop(argv);
        std::fprintf(stderr,
                     "zq_uefi_capsule: the desktop window is not available (%s); the run goes on in the terminal\n",
                     reason.c_str());
        desktop = false;
    }
#endif

    std::unique_ptr<ControllerSource> source;
    if (const std::optional<std::string> scenario = SimulatedRun::ScenarioPath()) {
        std::unique_ptr<SimulatedRun> run = SimulatedRun::Load(*scenario, Environment);
        if (!run) return SimulatedRun::LoadFailedStatus;
        source = std::make_unique<SimulatedControllers>(std::move(run));
    } else {
        source = std::make_unique<RealControllers>();
    }
    const std::unique_ptr<FrontEnd> frontEnd = MakeFrontEnd(desktop, argv[0], *source);
    return Run(options, *source, *frontEnd);
}
