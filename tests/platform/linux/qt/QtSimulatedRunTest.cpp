// Whole runs of the program in process, the dialog presented by the desktop
// window on a simulated computer: the same exit status and the same report as
// the terminal presentation gives for the same scenario, the Close button only
// for auto-detect, no window for a silent run, and the user's close before
// the update.

#include "TempFile.h"
#include "app/CZQ_UEFI_CapsuleApp.h"
#include "linux/LinuxConsole.h"
#include "linux/LinuxResources.h"
#include "linux/TerminalWindow.h"
#include "payload/PayloadImage.h"
#include "qt/QtDialogWindow.h"
#include "qt/QtModalRun.h"
#include "sim/Scenario.h"
#include "sim/SimulationSession.h"
#include "ui/ModalLoop.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace {

// What one whole run leaves behind, filled in by Finish; windowShows and closeButtonHidden are set
// only by the desktop run. When the scenario fails to load, every field keeps its default, so
// exitStatus -1 fails any status expectation.
struct Outcome {
    int exitStatus = -1;
    std::string report;
    sim::EventLog events;
    std::vector<sim::ControllerState> controllers;
    int windowShows = 0;
    bool closeButtonHidden = false;

    // Takes the first controller with that name and gives 0 when none has it, which is why the
    // case table uses 0 to mean no check.
    std::uint16_t VersionOf(const std::string& name) const {
        for (const sim::ControllerState& state : controllers) {
            if (state.name == name) return state.firmwareVersion;
        }
        return 0;
    }
    bool SawStatusStartingWith(const std::string& prefix) const {
        for (const sim::Event& event : events) {
            const auto* status = std::get_if<sim::StatusEvent>(&event);
            // rfind with position 0 only looks for a match at the start, so this is a starts-with
            // test.
            if (status && status->text.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }
    template <typename E>
    std::size_t Count() const {
        // Counts the events holding alternative E of the event variant, e.g.
        // Count<sim::ArrivalEvent>() for arrivals.
        std::size_t n = 0;
        for (const sim::Event& event : events) n += std::holds_alternative<E>(event) ? 1 : 0;
        return n;
    }
};

// A payload for product 0x053F, version 0x0106, of four 1024-byte pages.
std::vector<std::uint8_t> PayloadBytes() {
    PayloadHeader header;
    // Source and target match the scenarios' product 0x053F, and version 0x0106 is one above
    // Typical's 0x0105, so a typical run updates.
    header.size = 4 * 1024;
    header.sourceProductId = 0x053F;
    header.targetProductId = 0x053F;
    header.version = 0x0106;
    const auto head = SerializePayloadHeader(header);
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    // Page bytes follow a fixed pattern so both presentations read the same payload: byte i is (i
    // * 13 + 5) & 0xFF, e.g. i = 0 gives 5 and i = 20 gives 265 & 0xFF = 9.
    for (std::uint32_t i = 0; i < header.size; ++i) bytes.push_back(static_cast<std::uint8_t>((i * 13 + 5) & 0xFF));
    return bytes;
}

// Counts the times a widget is shown.
class ShowCounter final : public QObject {
public:
    int shows = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shows;
        // Returning the base result (false) lets the event still reach the widget; the filter only
        // watches.
        return QObject::eventFilter(watched, event);
    }
};

class QtSimulatedRunTest : public ::testing::Test {
protected:
    // Written once per test, and its path becomes the "resource" of every scenario that test
    // builds.
    TempFile payload{PayloadBytes()};

    // `controllers` is a comma-separated list of JSON objects without brackets and `answers` a
    // JSON object; the pieces are joined as they are, with no escaping.
    std::string Scenario(const std::string& controllers, const std::string& answers) const {
        return R"({ "resource": ")" + payload.Path() + R"(", "answers": )" + answers + R"(, "controllers": [)" +
               controllers + "] }";
    }

    // A parse or load failure is recorded as a test failure and yields nullptr, which the run
    // helpers turn into an empty Outcome.
    static std::unique_ptr<sim::SimulationSession> Session(const std::string& json) {
        sim::ScenarioResult parsed = sim::ParseScenario(json, "scenario.json");
        EXPECT_TRUE(parsed.scenario.has_value()) << parsed.error;
        if (!parsed.scenario) return nullptr;
        auto loaded = sim::SimulationSession::FromScenario(std::move(*parsed.scenario));
        EXPECT_NE(loaded.session, nullptr) << loaded.error;
        return std::move(loaded.session);
    }

    static Outcome Finish(sim::SimulationSession& session, CZQ_UEFI_CapsuleApp& app) {
        Outcome outcome;
        // ExitInstance comes first because its status goes into the report; events and controller
        // states are then read from the session after the run.
        outcome.exitStatus = app.ExitInstance();
        outcome.report = session.Report(outcome.exitStatus, app.FinalResult());
        outcome.events = session.Events();
        outcome.controllers = session.Bus().ControllerStates();
        return outcome;
    }

    // The run as the program makes it on a desktop; `beforeRun` acts on the window first.
    static Outcome RunOnDesktop(const std::string& json, const std::string& commandLine,
                                const std::function<void(QtDialogWindow&)>& beforeRun = {}) {
        const auto session = Session(json);
        if (!session) return {};
        // ClockSteps lets timer periods pass on the session's virtual clock, so no run waits in
        // real time.
        QtModalRun run(session->Clock(), TimerPace::ClockSteps);
        QtDialogWindow window(run);
        ShowCounter counter;
        // Installed before the app runs, so the first Show is counted too.
        window.Widget().installEventFilter(&counter);
        // Runs before the app starts, so anything it posts is queued ahead of the dialog's own
        // events.
        if (beforeRun) beforeRun(window);
        LinuxConsole console;
        LinuxResources resources;
        DialogHost host = session->Host(window, console, resources);
        CZQ_UEFI_CapsuleApp app(host, [&](CZQ_UEFI_CapsuleDlg& dialog) {
            // Arrivals reach the dialog only while its modal run lasts; clearing the handler
            // afterwards keeps later arrivals away from a finished dialog. The session's wait is
            // handed the window's own wait to call.
            session->DeliverArrivalsTo([&dialog] { return dialog.OnDeviceArrival(); });
            window.RunModal(dialog, [&] { return session->WaitForClose([&] { return window.WaitForClose(); }); });
            session->DeliverArrivalsTo({});
        });
        app.InitInstance(commandLine);
        Outcome outcome = Finish(*session, app);
        outcome.windowShows = counter.shows;
        // The button is looked up by object name and used unchecked, so the window must contain
        // one called "closeButton".
        outcome.closeButtonHidden = window.Widget().findChild<QPushButton*>("closeButton")->isHidden();
        return outcome;
    }

    // The same run as the program makes it on a terminal (no input; output thrown away).
    static Outcome RunOnTerminal(const std::string& json, const std::string& commandLine) {
        const auto session = Session(json);
        if (!session) return {};
        // Output goes to a temporary file that is thrown away, and input comes from /dev/null,
        // which ends at once.
        std::FILE* out = std::tmpfile();
        const int in = open("/dev/null", O_RDONLY);
        Outcome outcome;
        {
            ModalLoop loop(session->Clock());
            TerminalWindow window(loop, out, in);
            LinuxConsole console;
            LinuxResources resources;
            DialogHost host = session->Host(window, console, resources);
            CZQ_UEFI_CapsuleApp app(host, [&](CZQ_UEFI_CapsuleDlg& dialog) {
                session->DeliverArrivalsTo([&dialog] { return dialog.OnDeviceArrival(); });
                loop.Run(dialog, [&] { return session->WaitForClose([&] { return window.WaitForClose(); }); });
                session->DeliverArrivalsTo({});
            });
            app.InitInstance(commandLine);
            outcome = Finish(*session, app);
        }
        close(in);
        std::fclose(out);
        return outcome;
    }
};

// Controller A on the hid route at firmware 0x0105, one below the payload, so a completed update
// leaves it at 0x0106.
const char* const Typical = R"({ "name": "A", "route": "hid", "productId": "0x053F", "firmwareVersion": "0x0105",
    "block1": "0102030405060708090a0b0c0d0e0f101112131415161718191a", "block5": "a1b2c3d4" })";

TEST_F(QtSimulatedRunTest, DesktopRunEndsAsTheTerminalRunDoes) {
    struct Case {
        const char* name;
        std::string controllers;
        std::string answers;
        std::string commandLine;
        int exitStatus;
        std::uint16_t versionAfter;  // of controller A; 0: none
    };
    const Case cases[] = {
        {"typical update", Typical, R"({})", "", 0, 0x0106},
        {"no controller", "", R"({})", "", 1000, 0},
        {"auto-detect, parked until closed", Typical, R"({ "closeWhenParked": true })", "/a", 0, 0x0106},
        {"older payload declined", R"({ "name": "A", "productId": "0x053F", "firmwareVersion": "0x0107" })",
         R"({ "confirm": ["no"] })", "", 0, 0x0107},
        {"older payload accepted", R"({ "name": "A", "productId": "0x053F", "firmwareVersion": "0x0107" })",
         R"({ "confirm": ["yes"] })", "", 0, 0x0106},
        {"Set Page fails",
         R"({ "name": "A", "productId": "0x053F", "firmwareVersion": "0x0105",
              "faults": [ { "command": "SetPage", "occurrence": 2 } ] })",
         R"({})", "", 1004, 0x0105},
        {"silent", Typical, R"({})", "/s", 0, 0x0106},
    };
    // Each case runs from the same JSON both ways, and the two reports must match in full.
    for (const Case& c : cases) {
        const std::string json = Scenario(c.controllers, c.answers);
        const Outcome desktop = RunOnDesktop(json, c.commandLine);
        const Outcome terminal = RunOnTerminal(json, c.commandLine);
        EXPECT_EQ(desktop.exitStatus, c.exitStatus) << c.name;
        EXPECT_EQ(terminal.exitStatus, c.exitStatus) << c.name;
        EXPECT_EQ(desktop.report, terminal.report) << c.name;
        // A versionAfter of 0 skips the check; no case row checks controller B or any other.
        if (c.versionAfter != 0) {
            EXPECT_EQ(desktop.VersionOf("A"), c.versionAfter) << c.name;
        }
        // The Close button is there for auto-detect only.
        EXPECT_EQ(desktop.closeButtonHidden, c.commandLine != "/a") << c.name;
        // A silent run never shows its window.
        EXPECT_EQ(desktop.windowShows, c.commandLine == "/s" ? 0 : (c.exitStatus == 1000 ? 0 : 1)) << c.name;
    }
}

// A controller plugged in while the window waits for its Close: a cycle of its
// own in the same window, the first controller left alone, as on the terminal.
TEST_F(QtSimulatedRunTest, ControllerPluggedInWhileParkedIsUpdatedInTheSameWindow) {
    // B appears at 60000 ms on the virtual clock, while "/a" keeps the dialog parked until the
    // scenario's closeWhenParked answer closes it.
    const std::string arriving = R"({ "name": "B", "route": "hid", "productId": "0x053F", "firmwareVersion": "0x0105",
        "arrivesAtMs": 60000 })";
    const std::string json = Scenario(std::string(Typical) + "," + arriving, R"({ "closeWhenParked": true })");
    const Outcome desktop = RunOnDesktop(json, "/a");
    const Outcome terminal = RunOnTerminal(json, "/a");
    EXPECT_EQ(desktop.exitStatus, 0);
    EXPECT_EQ(desktop.VersionOf("A"), 0x0106);
    EXPECT_EQ(desktop.VersionOf("B"), 0x0106);
    // One arrival and two update cycles, A's and then B's, both in the single window shown once.
    EXPECT_EQ(desktop.Count<sim::ArrivalEvent>(), 1u);
    EXPECT_EQ(desktop.Count<sim::CycleEvent>(), 2u);
    EXPECT_EQ(desktop.report, terminal.report);
    EXPECT_EQ(desktop.windowShows, 1);
    EXPECT_FALSE(desktop.closeButtonHidden);
}

TEST_F(QtSimulatedRunTest, TypicalUpdateShowsItsProgressAndItsResult) {
    const Outcome run = RunOnDesktop(Scenario(Typical, "{}"), "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.VersionOf("A"), 0x0106);
    EXPECT_TRUE(run.SawStatusStartingWith("Downloading Firmware for device 1."));
    EXPECT_TRUE(run.SawStatusStartingWith("Controller Firmware has been updated."));
    // The bar moves through the four pages to the full.
    bool reachedFull = false;
    for (const sim::Event& event : run.events) {
        // Any progress event at position 100 counts; the order of the earlier positions is not
        // checked.
        if (const auto* progress = std::get_if<sim::ProgressEvent>(&event)) reachedFull |= progress->position == 100;
    }
    EXPECT_TRUE(reachedFull);
    EXPECT_EQ(run.windowShows, 1);
}

TEST_F(QtSimulatedRunTest, EscapeBeforeTheTickEndsTheRunWithoutAnUpdate) {
    const Outcome run = RunOnDesktop(Scenario(Typical, "{}"), "", [](QtDialogWindow& window) {
        // The key waits in the queue until the window runs.
        QCoreApplication::postEvent(&window.Widget(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    // The run still exits with 0, but no download starts and A stays at 0x0105.
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.VersionOf("A"), 0x0105);
    EXPECT_FALSE(run.SawStatusStartingWith("Downloading"));
    EXPECT_EQ(run.Count<sim::ProgressEvent>(), 0u);
}

}  // namespace
