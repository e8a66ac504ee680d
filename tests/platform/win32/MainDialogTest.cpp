// The main dialog on a real window: simulated runs through the dialog
// procedure and the real message loop give the very report that the modal
// loop of the other front ends gives, and the procedure's own handlers.
#include "FakeConsole.h"
#include "FakeResources.h"
#include "app/CZQ_UEFI_CapsuleApp.h"
#include "base/ControllerVendorId.h"
#include "host/VirtualClock.h"
#include "e2e/SimRun.h"
#include "report/RecordJson.h"
#include "sim/Scenario.h"
#include "sim/SimulationSession.h"
#include "win32/DeviceArrivals.h"
#include "win32/MainDialog.h"
#include "win32/ResourceIds.h"
#include "win32/SimulationHooks.h"
#include "win32/WindowsDialogWindow.h"
#include "WindowWatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

namespace {

// A scenario in a folder of its own, with its payload file beside it.
class ScenarioFolder {
public:
    // Each object gets a fresh temp folder: a random tag, fixed once per process, plus a counter
    // per object, so repeated or parallel runs never share one. The payload file is written there,
    // and the JSON is parsed in memory under the name folder/scenario.json; its "resource" entry
    // is "payload.bin".
    ScenarioFolder(const std::string& json, const TestPayload& payload) {
        static std::atomic<int> counter{0};
        static const unsigned tag = std::random_device{}();
        folder_ = std::filesystem::temp_directory_path() /
                  ("zq_win_dialog_" + std::to_string(tag) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(folder_);
        const std::vector<std::uint8_t> bytes = MakePayloadFile(payload);
        std::ofstream(folder_ / "payload.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        sim::ScenarioResult parsed = sim::ParseScenario(json, (folder_ / "scenario.json").string());
        // On a parse failure, session_ stays null, so Session() returns null and Error() carries
        // the parser's message.
        if (!parsed.scenario) {
            error_ = parsed.error;
            return;
        }
        // Loading can still fail; error_ then holds loaded.error, and the session may be null.
        auto loaded = sim::SimulationSession::FromScenario(std::move(*parsed.scenario));
        session_ = std::move(loaded.session);
        error_ = loaded.error;
    }
    ~ScenarioFolder() {
        // Errors are swallowed so that cleanup can never throw or fail a test that already passed.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    sim::SimulationSession* Session() const { return session_.get(); }
    const std::string& Error() const { return error_; }

private:
    std::filesystem::path folder_;
    std::unique_ptr<sim::SimulationSession> session_;
    std::string error_;
};

struct DialogRun {
    // -1 is what the caller sees when no session loaded and the program never ran.
    int exitStatus = -1;
    std::string report;
    std::string resultJson;
};

// The whole program on the real dialog, as the Windows program runs it;
// `adjust` may change the hooks the program would use.
DialogRun RunOnTheDialog(const std::string& json, const std::string& commandLine, const TestPayload& payload = {},
                         const std::function<void(MainDialogHooks&, WindowsDialogWindow&)>& adjust = {}) {
    DialogRun run;
    ScenarioFolder scenario(json, payload);
    sim::SimulationSession* session = scenario.Session();
    // EXPECT rather than ASSERT, because ASSERT macros need a void function; the caller gets the
    // default DialogRun instead.
    EXPECT_NE(session, nullptr) << scenario.Error();
    if (!session) return run;

    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WindowsDialogWindow window(instance, session->Clock(), 0.0);
    FakeConsole console;
    FakeResources resources;
    MainDialogHooks hooks = SimulationHooks(*session, window);
    // adjust runs after SimulationHooks has filled the hooks, so it can replace any of them before
    // they go to MainDialogRun.
    if (adjust) adjust(hooks, window);
    DialogHost host = session->Host(window, console, resources);
    CZQ_UEFI_CapsuleApp app(host, MainDialogRun(instance, window, hooks));
    // InitInstance runs the whole program with the command line. The exit status from ExitInstance
    // is then fed to the session's report, so all three results line up with what RunSimulation
    // gives.
    app.InitInstance(commandLine);
    run.exitStatus = app.ExitInstance();
    run.report = session->Report(run.exitStatus, app.FinalResult());
    run.resultJson = RenderRecordJson(app.Record());
    return run;
}

const std::string Block1 = "0102030405060708090a0b0c0d0e0f101112131415161718191a";

// Builds one controller's JSON object with fixed defaults. extra is pasted just before the closing
// brace and must begin with a comma; the cases use it to add fields and to give firmwareVersion or
// route a second time.
std::string Controller(const std::string& name, const std::string& extra = "") {
    return R"({"name":")" + name +
           R"(","route":"hid","productId":"0x053F","firmwareVersion":"0x0105",)"
           R"("pageSize":1024,"block1":")" +
           Block1 + R"(","block5":"a1b2c3d4")" + extra + "}";
}

// Passing an empty answers string leaves the "answers" key out entirely, as the parked test does.
// extra goes after the controllers array and, like Controller's, must begin with a comma.
std::string Scenario(const std::string& controllers, const std::string& extra = "",
                     const std::string& answers = R"({"confirm":[]})") {
    std::string json = R"({"resource":"payload.bin","trace":true,)";
    if (!answers.empty()) json += R"("answers":)" + answers + ",";
    return json + R"("controllers":[)" + controllers + "]" + extra + "}";
}

struct SameReportCase {
    const char* name;
    std::string json;
    std::string commandLine;
    TestPayload payload = {};
};

// Lets gtest name each parameter by its case name in messages instead of dumping the struct's
// bytes.
void PrintTo(const SameReportCase& c, std::ostream* out) { *out << c.name; }

class SameReportAsTheModalLoop : public testing::TestWithParam<SameReportCase> {};

// Runs one scenario twice, through RunSimulation and on the real dialog. It requires the same exit
// status, report and result JSON from both.
TEST_P(SameReportAsTheModalLoop, ForTheSameScenario) {
    const SameReportCase& c = GetParam();
    const SimRun expected = RunSimulation(c.json, c.commandLine, c.payload);
    // A scenario that fails to load stops here, so it is not reported as a mismatch between the
    // two runs.
    ASSERT_EQ(expected.loadError, "");
    const DialogRun actual = RunOnTheDialog(c.json, c.commandLine, c.payload);
    EXPECT_EQ(actual.exitStatus, expected.exitStatus);
    EXPECT_EQ(actual.report, expected.report);
    EXPECT_EQ(actual.resultJson, expected.resultJson);
}

// arrivesAtMs is in the run's clock, the one HotPlugDialogProcedure advances by hand. extra
// follows it, so an arriving controller can also carry faults.
std::string Arriving(const std::string& name, unsigned atMs, const std::string& extra = "") {
    return Controller(name, R"(,"arrivesAtMs":)" + std::to_string(atMs) + extra);
}

// Cases vary the command line ("", "/s", "/a", "/i"), the confirm answers, the faults and the
// arrival times. The arrival times fall after the first cycle (60'000), inside it (5'000), or
// spread so that several land near one another.
INSTANTIATE_TEST_SUITE_P(
    WindowsDialog, SameReportAsTheModalLoop,
    testing::Values(
        SameReportCase{"typical update through the bootloader", Scenario(Controller("A")), ""},
        SameReportCase{"silent run", Scenario(Controller("A")), "/s"},
        SameReportCase{"equal version, the question declined",
                       Scenario(Controller("A", R"(,"firmwareVersion":"0x0106")"), "", R"({"confirm":["no"]})"), ""},
        SameReportCase{"equal version, the question accepted",
                       Scenario(Controller("A", R"(,"firmwareVersion":"0x0106")"), "", R"({"confirm":["yes"]})"), ""},
        SameReportCase{"auto-detect, closed when parked", Scenario(Controller("A")), "/a"},
        SameReportCase{"auto-detect, never closed",
                       Scenario(Controller("A"), "", R"({"confirm":[],"closeWhenParked":false})"), "/a"},
        SameReportCase{"no controller, with its box", Scenario(""), ""},
        SameReportCase{"driver controllers of both classes",
                       Scenario(Controller("A", R"(,"route":"driver-hid")") + "," +
                                    Controller("B", R"(,"route":"driver-vendor","productId":"0x0540","pageSize":64)"),
                                R"(,"driver":true)"),
                       "/i",
                       {.source = 0xFFFF, .target = 0xFFFF}},
        SameReportCase{"a page that fails and a controller slow to come back",
                       Scenario(Controller("A", R"(,"reenumerateMs":9000,)"
                                                R"("faults":[{"command":"SetPage","occurrence":2,"effect":"fail"}])")),
                       ""},
        // Arrivals reach the dialog as WM_DEVICECHANGE broadcasts to its window.
        SameReportCase{"auto-detect, a controller plugged in while parked",
                       Scenario(Controller("A") + "," + Arriving("B", 60'000)), "/a"},
        SameReportCase{"auto-detect, arrivals settling into one cycle and one during it",
                       Scenario(Controller("A") + "," + Arriving("B", 60'000) + "," + Arriving("C", 61'900) + "," +
                                Arriving("D", 64'000)),
                       "/a"},
        SameReportCase{"auto-detect, a controller plugged in while the first cycle runs",
                       Scenario(Controller("A") + "," + Arriving("B", 5'000)), "/a"},
        SameReportCase{
            "auto-detect, the second cycle fails",
            Scenario(Controller("A") + "," +
                     Arriving("B", 60'000, R"(,"faults":[{"command":"WritePage","occurrence":1,"times":9}])")),
            "/a"},
        SameReportCase{
            "auto-detect, never closed, a controller plugged in",
            Scenario(Controller("A") + "," + Arriving("B", 90'000), "", R"({"confirm":[],"closeWhenParked":false})"),
            "/a"},
        SameReportCase{"a run that does not park, a controller plugged in later",
                       Scenario(Controller("A") + "," + Arriving("B", 60'000)), ""}));

TEST(WindowsDialogParked, TheUsersCloseOfAParkedDialogIsRecordedAsTheModalLoopRecordsIt) {
    const std::string json = Scenario(Controller("A"), "", "");
    int parked = 0;
    // The hook posts rather than sends the Close, so the command reaches the dialog through the
    // message loop after the hook has returned.
    const DialogRun actual = RunOnTheDialog(json, "/a", {}, [&](MainDialogHooks& hooks, WindowsDialogWindow& window) {
        // The user presses Close once the dialog waits for it.
        hooks.parked = [&parked, &window] {
            ++parked;
            PostMessageA(window.Handle(), WM_COMMAND, IDCANCEL, 0);
            return false;
        };
    });
    // A count of 1 proves the dialog parked exactly once and that the user's Close ended the run
    // from there.
    EXPECT_EQ(parked, 1);
    const SimRun expected = RunSimulation(json, "/a");
    EXPECT_EQ(actual.exitStatus, 0);
    EXPECT_EQ(actual.report, expected.report);
}

TEST(WindowsDialogRun, ADialogThatCannotBeMadeEndsTheRunWithTheResourceCode) {
    // A module without template 102.
    const HINSTANCE elsewhere = GetModuleHandleA("kernel32.dll");
    VirtualClock clock;
    // No delay argument is given here, unlike RunOnTheDialog and the fixture.
    WindowsDialogWindow window(elsewhere, clock);
    FakeConsole console;
    FakeResources resources;
    DialogHost host{window, console, resources, clock, nullptr};
    bool before = false;
    CZQ_UEFI_CapsuleApp app(host, MainDialogRun(elsewhere, window, {}, [&](CZQ_UEFI_CapsuleDlg&) { before = true; }));
    app.InitInstance("/s");
    // The callback given to MainDialogRun runs even though the dialog then cannot be made.
    EXPECT_TRUE(before);
    EXPECT_EQ(app.FinalResult(), ResultCode::ResourceLoadFailed);
    // The run ends with 1009, the exit status that goes with ResourceLoadFailed.
    EXPECT_EQ(app.ExitInstance(), 1009);
}

// The dialog procedure's handlers, on a dialog made modeless so that a test
// can send it messages. The scenario's controller arms the timer, so the
// dialog stays up; its real timer is far off.
class DialogProcedure : public testing::Test {
protected:
    // The order matters. The session supplies the clock for the window and the host, the dialog
    // needs the host, and the context needs the dialog, window and hooks. The context goes as
    // CreateDialogParamA's LPARAM, so MainDialogProc receives all three when the dialog
    // initialises. Derived fixtures set commandLine and controllers before calling this, because
    // they are read here.
    void SetUp() override {
        scenario = std::make_unique<ScenarioFolder>(Scenario(controllers), TestPayload{});
        session = scenario->Session();
        // ASSERT in SetUp stops the test body from running on a scenario that did not load.
        ASSERT_NE(session, nullptr) << scenario->Error();
        window = std::make_unique<WindowsDialogWindow>(instance, session->Clock(), 1.0);
        host = std::make_unique<DialogHost>(session->Host(*window, console, resources));
        dialog = std::make_unique<CZQ_UEFI_CapsuleDlg>(commandLine, *host);
        // These hooks only count their calls; parked returns false in every fixture test.
        hooks.parked = [this] {
            ++parkedCalls;
            return false;
        };
        hooks.userClosedParked = [this] { ++userClosedCalls; };
        // Held in a unique_ptr, the context keeps one address for as long as the window may use
        // the pointer passed to it.
        context = std::make_unique<MainDialogContext>(MainDialogContext{instance, *dialog, *window, hooks});
        handle = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_ZQ_UEFI_CAPSULE_DIALOG), nullptr, MainDialogProc,
                                    reinterpret_cast<LPARAM>(context.get()));
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override {
        // DestroyingTheWindowReleasesTheRun destroys the window itself, so IsWindow is checked
        // before DestroyWindow.
        if (handle && IsWindow(handle)) DestroyWindow(handle);
    }

    HINSTANCE instance = GetModuleHandleA(nullptr);
    std::string commandLine;
    std::string controllers = Controller("A");
    std::unique_ptr<ScenarioFolder> scenario;
    sim::SimulationSession* session = nullptr;
    FakeConsole console;
    FakeResources resources;
    std::unique_ptr<WindowsDialogWindow> window;
    std::unique_ptr<DialogHost> host;
    std::unique_ptr<CZQ_UEFI_CapsuleDlg> dialog;
    MainDialogHooks hooks;
    std::unique_ptr<MainDialogContext> context;
    HWND handle = nullptr;
    int parkedCalls = 0;
    int userClosedCalls = 0;
};

TEST_F(DialogProcedure, InitialisationArmsTheTimerAndTheDialogWaits) {
    EXPECT_EQ(window->Handle(), handle);
    EXPECT_TRUE(window->TimerPending());
    EXPECT_FALSE(window->Ended());
    EXPECT_EQ(parkedCalls, 0);
    // A device to search for exists once initialisation is done; DestroyingTheWindowReleasesTheRun
    // checks that it is gone afterwards.
    EXPECT_NE(dialog->Run().SearchDevice(), nullptr);
    EXPECT_TRUE(context->arrivals.Active()) << "the window hears of arrivals";
}

TEST_F(DialogProcedure, DeviceChangeIsGrantedAndDragQueryGetsTheIcon) {
    // 0x8000 is DBT_DEVICEARRIVAL and 0x0007 is DBT_DEVNODES_CHANGED. Both are granted with TRUE
    // even with no broadcast data, and neither disturbs the pending update timer.
    EXPECT_EQ(SendMessageA(handle, WM_DEVICECHANGE, 0x8000, 0), TRUE);
    EXPECT_EQ(SendMessageA(handle, WM_DEVICECHANGE, 0x0007, 0), TRUE);
    EXPECT_TRUE(window->TimerPending());
    ASSERT_NE(window->Icon(), nullptr);
    // WM_QUERYDRAGICON returns the icon handle as the message result, so it must equal the
    // window's own icon.
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(handle, WM_QUERYDRAGICON, 0, 0)), window->Icon());
}

TEST_F(DialogProcedure, TheAboutCommandShowsTheAboutBoxAndOthersDoNot) {
    // 0x0013 differs from 0x0010 only in the low four bits, which Windows reserves in a
    // WM_SYSCOMMAND code, so both must open the About box; 0x0020 and 0x0110 must not.
    const std::pair<WPARAM, bool> cases[] = {{0x0010, true}, {0x0013, true}, {0x0020, false}, {0x0110, false}};
    for (const auto& [command, shown] : cases) {
        SCOPED_TRACE(command);
        std::vector<std::string> boxes;
        // The watcher records each box's text and presses OK, so the modal box closes and
        // SendMessageA returns.
        WindowWatcher watcher([&](HWND box) {
            boxes.push_back(WindowWatcher::TextOf(box));
            WindowWatcher::Press(box, IDOK);
        });
        SendMessageA(handle, WM_SYSCOMMAND, command, 0);
        if (shown) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], "About ZQ_UEFI_Capsule");
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
    // None of the system commands, shown box or not, ends the dialog.
    EXPECT_FALSE(window->Ended());
}

TEST_F(DialogProcedure, TheUserClosingBeforeTheTickEndsTheRunWithoutAnUpdate) {
    // Both Cancel and WM_CLOSE end the dialog while the update timer is still pending.
    for (const auto& [message, wParam] : {std::pair<UINT, WPARAM>{WM_COMMAND, IDCANCEL}, {WM_CLOSE, 0}}) {
        SCOPED_TRACE(message);
        SendMessageA(handle, message, wParam, 0);
        EXPECT_TRUE(window->Ended());
    }
    // The dialog never parked, so the parked-close hook is not called, and the result stays
    // Success with no update done.
    EXPECT_EQ(userClosedCalls, 0);
    EXPECT_EQ(dialog->resultCode, ResultCode::Success);
}

TEST_F(DialogProcedure, TheTickRunsTheUpdateOnTheRunsClockAndEndsTheRun) {
    const std::uint64_t armedAt = session->Clock().NowMs();
    // Sending WM_TIMER by hand with UpdateTimerId stands in for the real timer, which is far off.
    SendMessageA(handle, WM_TIMER, UpdateTimerId, 0);
    EXPECT_FALSE(window->TimerPending());
    EXPECT_TRUE(window->Ended());
    EXPECT_TRUE(window->CloseRequested());
    // The update's time passes on the session's virtual clock: at least UpdateTimerPeriodMs from
    // the moment the timer was armed.
    EXPECT_GE(session->Clock().NowMs(), armedAt + UpdateTimerPeriodMs);
    EXPECT_EQ(dialog->statusText, "Controller Firmware has been updated.");
    // Without "/a" the run ends and asks to close instead of parking.
    EXPECT_EQ(parkedCalls, 0);
}

TEST_F(DialogProcedure, DestroyingTheWindowReleasesTheRun) {
    ASSERT_NE(dialog->payload, nullptr);
    // Destruction releases the payload, the device search, the window's handle and the arrivals
    // registration together.
    DestroyWindow(handle);
    EXPECT_EQ(dialog->payload, nullptr);
    EXPECT_EQ(dialog->Run().SearchDevice(), nullptr);
    EXPECT_EQ(window->Handle(), nullptr);
    EXPECT_FALSE(context->arrivals.Active());
}

class ParkingDialogProcedure : public DialogProcedure {
protected:
    void SetUp() override {
        // "/a" must be set before the base SetUp, which passes commandLine to the dialog's
        // constructor.
        commandLine = "/a";
        DialogProcedure::SetUp();
    }
};

TEST_F(ParkingDialogProcedure, AfterTheTickTheDialogParksAndTheUsersCloseIsReported) {
    SendMessageA(handle, WM_TIMER, UpdateTimerId, 0);
    EXPECT_EQ(parkedCalls, 1);
    EXPECT_FALSE(window->Ended());
    // Parking shows the Close button and the waiting text, whose wording is compared exactly.
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(handle, IDCANCEL)));
    EXPECT_EQ(dialog->statusText,
              "Download complete, presss 'Close' to end this program or plug in another controller to update.");
    // A Close after parking goes through userClosedParked, unlike a Close before the tick.
    SendMessageA(handle, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(window->Ended());
    EXPECT_EQ(userClosedCalls, 1);
}

std::string Hex4(std::uint16_t value) {
    // Four uppercase hex digits plus the terminator fill the 5 bytes; 0x053F gives "053F".
    char text[5];
    std::snprintf(text, sizeof(text), "%04X", static_cast<unsigned>(value));
    return text;
}

// A HID interface of our vendor's, named as the system names it.
std::string OurInterface() {
    // A HID interface path as Windows forms it. The VID comes from ControllerVendorId, the PID
    // 053F matches Controller's productId, and the GUID is the HID device interface class.
    return R"(\\?\HID#VID_)" + Hex4(ControllerVendorId) +
           R"(&PID_053F#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";
}

// B is plugged in once A's cycle is over; the test moves the run's clock
// past its arrival itself and sends the broadcasts the system would.
class HotPlugDialogProcedure : public DialogProcedure {
protected:
    void SetUp() override {
        commandLine = "/a";
        // B arrives at 60'000 ms on the run's clock, after A's first cycle has parked.
        controllers = Controller("A") + "," + Arriving("B", 60'000);
        DialogProcedure::SetUp();
    }
    void PlugInB() {
        // The ASSERT ensures the clock has not passed 60'000 already, since the unsigned
        // difference would then wrap into a huge sleep.
        ASSERT_LT(session->Clock().NowMs(), 60'000u);
        session->Clock().Sleep(static_cast<std::uint32_t>(60'000 - session->Clock().NowMs()));
    }
    std::vector<std::uint32_t> Cycles() const {
        // Cycle numbers from the session's CycleEvent events, in the order they were recorded.
        std::vector<std::uint32_t> cycles;
        for (const sim::Event& event : session->Events())
            if (const auto* cycle = std::get_if<sim::CycleEvent>(&event)) cycles.push_back(cycle->cycle);
        return cycles;
    }

    const std::string parkedText =
        "Download complete, presss 'Close' to end this program or plug in another controller to update.";
    const std::string ours = OurInterface();
};

TEST_F(HotPlugDialogProcedure, AnArrivalOfOurVendorRunsACycleAndTheDialogParksAgain) {
    SendMessageA(handle, WM_TIMER, UpdateTimerId, 0);
    ASSERT_EQ(parkedCalls, 1);
    PlugInB();

    // Our vendor's arrival while parked arms a settling timer; the status keeps the parked text
    // until that timer fires.
    EXPECT_EQ(SendInterfaceBroadcast(handle, DBT_DEVICEARRIVAL, ours), TRUE);
    EXPECT_TRUE(window->TimerPending()) << "the arrival's settling time";
    EXPECT_EQ(dialog->statusText, parkedText);
    // The timer fires: a cycle over B, then the dialog parks again and says so.
    SendMessageA(handle, WM_TIMER, ArrivalTimerId, 0);
    EXPECT_EQ(parkedCalls, 2);
    EXPECT_FALSE(window->TimerPending());
    EXPECT_FALSE(window->Ended());
    EXPECT_EQ(dialog->statusText, parkedText);
    EXPECT_EQ(Cycles(), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(session->Bus().ControllerStates()[1].firmwareVersion, 0x0106);

    // The Close after the second cycle is the close of a parked dialog.
    SendMessageA(handle, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(window->Ended());
    EXPECT_EQ(userClosedCalls, 1);
}

TEST_F(HotPlugDialogProcedure, OtherBroadcastsLeaveTheParkedDialogAsItWas) {
    SendMessageA(handle, WM_TIMER, UpdateTimerId, 0);
    ASSERT_EQ(parkedCalls, 1);
    PlugInB();
    struct Case {
        const char* label;
        WPARAM event;
        std::string name;
    };
    // A foreign vendor ID and a removal of our own interface are both granted, yet neither arms
    // the timer.
    const Case cases[] = {
        {"another vendor's interface", DBT_DEVICEARRIVAL,
         R"(\\?\HID#VID_045E&PID_0040#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})"},
        {"our vendor's interface removed", DBT_DEVICEREMOVECOMPLETE, ours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Granted as any device change is, but no cycle.
        EXPECT_EQ(SendInterfaceBroadcast(handle, c.event, c.name), TRUE);
        EXPECT_FALSE(window->TimerPending());
    }
    // A broadcast that is not about an interface, and none at all.
    DEV_BROADCAST_HDR volume{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_VOLUME, 0};
    EXPECT_EQ(SendMessageA(handle, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume)), TRUE);
    EXPECT_EQ(SendMessageA(handle, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0), TRUE);
    EXPECT_FALSE(window->TimerPending());
    // Cycles stays at {1} and parkedCalls at 1, so no broadcast here started a cycle or a second
    // park.
    EXPECT_EQ(Cycles(), std::vector<std::uint32_t>{1});
    EXPECT_EQ(parkedCalls, 1);
    SendMessageA(handle, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(userClosedCalls, 1);
}

TEST_F(HotPlugDialogProcedure, AnArrivalDuringTheFirstCycleWaitsForItsEndAndSkipsThePark) {
    // Taken, and kept: the update's timer is still to fire.
    EXPECT_EQ(SendInterfaceBroadcast(handle, DBT_DEVICEARRIVAL, ours), TRUE);
    SendMessageA(handle, WM_TIMER, UpdateTimerId, 0);
    // The park after the first cycle starts the arrival's wait at once: nobody is asked to close.
    EXPECT_TRUE(window->TimerPending());
    EXPECT_EQ(parkedCalls, 0);
    PlugInB();
    // With B now present, the arrival timer runs cycle 2, and only then does the dialog park for
    // the first time.
    SendMessageA(handle, WM_TIMER, ArrivalTimerId, 0);
    EXPECT_EQ(parkedCalls, 1);
    EXPECT_EQ(Cycles(), (std::vector<std::uint32_t>{1, 2}));
}

TEST_F(DialogProcedure, ARunThatNeverParksRefusesArrivals) {
    // Without "/a" the run never parks, so an arrival is refused with FALSE and the tick still
    // ends the run.
    EXPECT_EQ(SendInterfaceBroadcast(handle, DBT_DEVICEARRIVAL, OurInterface()), FALSE);
    SendMessageA(handle, WM_TIMER, UpdateTimerId, 0);
    EXPECT_TRUE(window->Ended());
    EXPECT_EQ(parkedCalls, 0);
}

}  // namespace
