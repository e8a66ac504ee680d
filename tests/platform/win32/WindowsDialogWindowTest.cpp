// The main dialog's window operations on a real dialog made from template 102.
#include "host/VirtualClock.h"
#include "win32/IconPlacement.h"
#include "win32/ResourceIds.h"
#include "win32/WindowsDialogWindow.h"
#include "WindowWatcher.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// What reached the dialog procedure.
struct Seen {
    // Holds every message in arrival order; commands holds only the low word of each WM_COMMAND's
    // wParam, which is the command or control ID.
    std::vector<UINT> messages;
    std::vector<WPARAM> commands;
    int Count(UINT message) const { return static_cast<int>(std::count(messages.begin(), messages.end(), message)); }
};
// Global because the dialog procedure is a plain function with no object to reach; the fixture
// points it at its record in SetUp and clears it in TearDown.
Seen* seen = nullptr;

INT_PTR CALLBACK RecordingProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (seen) {
        seen->messages.push_back(message);
        if (message == WM_COMMAND) seen->commands.push_back(LOWORD(wParam));
    }
    // Returning TRUE for WM_CLOSE marks it handled, so the dialog manager does not turn it into an
    // IDCANCEL command and the dialog stays open for the test's later checks.
    return message == WM_INITDIALOG || message == WM_CLOSE;
}

class DialogWindow : public testing::Test {
protected:
    void SetUp() override {
        seen = &record;
        // The template is loaded from the test executable's own module, so the dialog resource has
        // to be linked into it. The dialog is modeless and has no owner.
        dialog = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_ZQ_UEFI_CAPSULE_DIALOG), nullptr, RecordingProc, 0);
        ASSERT_NE(dialog, nullptr);
        window.Attach(dialog);
        // Cleared after Attach, so each test sees only the messages its own steps cause, not
        // WM_INITDIALOG and the other creation messages.
        record = {};
    }
    void TearDown() override {
        // The wrapper lets go of the handle before the window is destroyed, so it never holds a
        // dead handle.
        window.Detach();
        DestroyWindow(dialog);
        MSG message;
        // Drains the thread's queue, so messages one test posted, such as WM_APP or a posted
        // command, cannot reach the next test's dialog.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        seen = nullptr;
    }

    std::string ControlText(int id) const {
        std::array<char, 256> text{};
        GetDlgItemTextA(dialog, id, text.data(), static_cast<int>(text.size()));
        return text.data();
    }

    // Members are initialised in declaration order, so instance and clock must stay above window,
    // which is built from both.
    HINSTANCE instance = GetModuleHandleA(nullptr);
    VirtualClock clock;
    WindowsDialogWindow window{instance, clock};
    HWND dialog = nullptr;
    Seen record;
};

TEST_F(DialogWindow, StatusLineAndProgressBarShowWhatTheyAreGiven) {
    window.SetStatusText("Firmware Download - Error downloading firmware to device 1.  Error code 800203eb.");
    EXPECT_EQ(ControlText(IDC_STATUS_TEXT),
              "Firmware Download - Error downloading firmware to device 1.  Error code 800203eb.");
    window.SetStatusText("");
    EXPECT_EQ(ControlText(IDC_STATUS_TEXT), "");

    window.SetProgressRange(0, 100);
    window.SetProgressPos(37);
    HWND bar = GetDlgItem(dialog, IDC_PROGRESS);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 37);
    // PBM_GETRANGE with TRUE returns the low limit and with FALSE the high one, so the two checks
    // together cover both ends given to SetProgressRange.
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, TRUE, 0), 0);
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 100);
}

TEST_F(DialogWindow, ASilentDialogLosesCaptionAndFrameAndShrinksToNothing) {
    window.HideForSilent();
    const auto style = static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE));
    EXPECT_EQ(style & WS_CAPTION, 0u);
    EXPECT_EQ(style & WS_THICKFRAME, 0u);
    RECT rect{};
    GetWindowRect(dialog, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(rect.bottom, 0);
    // The window is shrunk to an empty rectangle at the origin, but it still exists.
    EXPECT_TRUE(IsWindow(dialog));
}

TEST_F(DialogWindow, HidingTheCloseButtonLeavesTheOtherControls) {
    // Only the IDCANCEL button should disappear; the status line and the progress bar are checked
    // to stay visible.
    window.HideCloseButton();
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDCANCEL)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_STATUS_TEXT)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_PROGRESS)));
}

TEST_F(DialogWindow, TheFrameGetsTheAboutItemWhereThereIsASystemMenuAndTheIconsAlways) {
    struct Case {
        const char* name;
        bool systemMenu;
        const char* itemText;
        bool appended;
    };
    const Case cases[] = {
        {"system menu and the item's text", true, "&About ZQ_UEFI_Capsule...", true},
        {"system menu, empty text", true, "", false},
        {"no system menu", false, "&About ZQ_UEFI_Capsule...", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a frame of its own, because the style change and the appended menu items
        // would otherwise carry over to later cases.
        HWND frame =
            CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_ZQ_UEFI_CAPSULE_DIALOG), nullptr, RecordingProc, 0);
        ASSERT_NE(frame, nullptr);
        // In the third case the template's own style decides whether GetSystemMenu returns a menu,
        // and the check at the end copes with either result.
        if (c.systemMenu) SetWindowLongA(frame, GWL_STYLE, GetWindowLongA(frame, GWL_STYLE) | WS_SYSMENU);
        HMENU menu = GetSystemMenu(frame, FALSE);
        // Counted before InitializeFrame, so that growth is measured against it. Appending means
        // exactly two new items: a separator at position before and IDM_ABOUTBOX at before+1.
        const int before = menu ? GetMenuItemCount(menu) : 0;
        WindowsDialogWindow caseWindow(instance, clock);
        caseWindow.Attach(frame);
        caseWindow.InitializeFrame(c.itemText);
        if (c.appended) {
            ASSERT_NE(menu, nullptr);
            ASSERT_EQ(GetMenuItemCount(menu), before + 2);
            EXPECT_EQ(GetMenuState(menu, static_cast<UINT>(before), MF_BYPOSITION) & MF_SEPARATOR,
                      static_cast<UINT>(MF_SEPARATOR));
            EXPECT_EQ(GetMenuItemID(menu, before + 1), static_cast<UINT>(IDM_ABOUTBOX));
            std::array<char, 64> text{};
            GetMenuStringA(menu, IDM_ABOUTBOX, text.data(), static_cast<int>(text.size()), MF_BYCOMMAND);
            EXPECT_STREQ(text.data(), c.itemText);
        } else if (menu) {
            EXPECT_EQ(GetMenuItemCount(menu), before);
        }
        // The icon is set as both the big and the small icon in every case, whatever happened to
        // the menu.
        ASSERT_NE(caseWindow.Icon(), nullptr);
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(frame, WM_GETICON, ICON_BIG, 0)), caseWindow.Icon());
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(frame, WM_GETICON, ICON_SMALL, 0)), caseWindow.Icon());
        caseWindow.Detach();
        DestroyWindow(frame);
    }
}

TEST_F(DialogWindow, TheTimersDueTimeIsKeptOnTheRunsClock) {
    struct Case {
        const char* name;
        std::uint64_t startAt;  // clock when the timer starts
        std::uint64_t tickAt;   // clock when WM_TIMER arrives
        std::uint32_t tickId;
        bool stoppedFirst;
        std::uint64_t clockAfter;
    };
    // Each timer has a 2000 ms period. Start at 500 and tick at 1700: the due time is 2500, so the
    // clock jumps to 2500. Tick at 3000: that is already past the due time of 2000, so the clock
    // stays at 3000. Id 7, or a stopped timer: the clock is not moved at all.
    const Case cases[] = {
        {"tick before the period passed on the clock", 0, 0, 1, false, 2000},
        {"tick after some of it passed", 500, 1700, 1, false, 2500},
        {"tick when the clock is already past it", 0, 3000, 1, false, 3000},
        {"tick of another timer", 0, 0, 7, false, 0},
        {"tick of a stopped timer", 0, 0, 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh clock for each case, so NowMs starts at zero and the expected values are
        // absolute.
        VirtualClock caseClock;
        WindowsDialogWindow caseWindow(instance, caseClock);
        caseWindow.Attach(dialog);
        caseClock.Advance(c.startAt);
        const std::uint32_t id = caseWindow.StartTimer(1, 2000);
        ASSERT_EQ(id, 1u);
        EXPECT_TRUE(caseWindow.TimerPending());
        if (c.stoppedFirst) {
            caseWindow.StopTimer(id);
            EXPECT_FALSE(caseWindow.TimerPending());
        }
        // The subtraction is unsigned, so every case needs tickAt at or after startAt.
        caseClock.Advance(c.tickAt - c.startAt);
        caseWindow.CatchUpWithTimer(c.tickId);
        EXPECT_EQ(caseClock.NowMs(), c.clockAfter);
        // Stops the timer before the next case, which uses the same dialog with the same timer id.
        caseWindow.StopTimer(id);
        caseWindow.Detach();
    }
}

TEST_F(DialogWindow, PumpingDispatchesEveryWaitingMessageAndLeavesTheQuitRequest) {
    for (int i = 0; i < 3; ++i) PostMessageA(dialog, WM_APP, 0, 0);
    PostQuitMessage(7);
    window.PumpMessages();
    // All three posted WM_APP messages must be dispatched in one pump, while WM_QUIT stays queued
    // with its exit code 7 for the caller to find.
    EXPECT_EQ(record.Count(WM_APP), 3);
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
}

TEST_F(DialogWindow, PumpingLetsTheDialogTranslateItsKeys) {
    // Escape on any control of the dialog is the dialog's cancel command.
    PostMessageA(GetDlgItem(dialog, IDCANCEL), WM_KEYDOWN, VK_ESCAPE, 0);
    window.PumpMessages();
    // Exactly one command must arrive: the Escape key-down becomes IDCANCEL, and nothing else
    // reaches the procedure as a command.
    ASSERT_EQ(record.commands.size(), 1u);
    EXPECT_EQ(record.commands[0], static_cast<WPARAM>(IDCANCEL));
}

TEST_F(DialogWindow, TheProgramsCloseRequestIsAWindowCloseMessage) {
    EXPECT_FALSE(window.CloseRequested());
    window.RequestClose();
    EXPECT_TRUE(window.CloseRequested());
    // The request is a real WM_CLOSE sent to the procedure, which handles it without ending the
    // dialog; ending is the separate EndModal step.
    EXPECT_EQ(record.Count(WM_CLOSE), 1);
    EXPECT_FALSE(window.Ended());
    window.EndModal();
    EXPECT_TRUE(window.Ended());
}

TEST_F(DialogWindow, MessageBoxesAnswerWithTheButtonPressed) {
    struct Case {
        BoxType type;
        int pressed;
        BoxAnswer expected;
        UINT buttons;  // how many buttons the box shows
    };
    const Case cases[] = {
        {BoxType::Ok, IDOK, BoxAnswer::Ok, 1},
        {BoxType::YesNo, IDYES, BoxAnswer::Yes, 2},
        {BoxType::YesNo, IDNO, BoxAnswer::No, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressed);
        std::string caption;
        std::string text;
        UINT buttons = 0;
        HWND owner = nullptr;
        // The hook answers the box on this thread. Without it, MessageBox would block forever
        // waiting for a press, which is why Hooked is asserted first.
        WindowWatcher watcher([&](HWND box) {
            caption = WindowWatcher::TextOf(box);
            owner = GetWindow(box, GW_OWNER);
            // A YesNo box has IDYES and IDNO, which gives 2. IDCANCEL is counted as well, so an
            // extra Cancel button would change the count.
            for (int id : {IDOK, IDYES, IDNO, IDCANCEL}) buttons += GetDlgItem(box, id) != nullptr;
            text = WindowWatcher::TextOf(GetDlgItem(box, 0xFFFF));
            WindowWatcher::Press(box, c.pressed);
        });
        ASSERT_TRUE(watcher.Hooked());
        EXPECT_EQ(window.MessageBox("Error - Unable to find controller.", "Finding Ombrix Touch Device", c.type),
                  c.expected);
        EXPECT_EQ(caption, "Finding Ombrix Touch Device");
        EXPECT_EQ(text, "Error - Unable to find controller.");
        EXPECT_EQ(buttons, c.buttons);
        // The box must be owned by the main dialog, so it stays modal to that window.
        EXPECT_EQ(owner, dialog);
    }
}

TEST_F(DialogWindow, TheOpenFileDialogGivesTheChosenFileOrNothing) {
    // A real file, because std::filesystem::equivalent needs both paths to exist.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "zq_win_open_file_test.bin";
    std::ofstream(file, std::ios::binary) << "payload";
    OpenFileRequest request;
    request.title = "Select Firmware File to Load";

    std::string title;
    WindowWatcher cancel([&](HWND box) {
        title = WindowWatcher::TextOf(box);
        WindowWatcher::Press(box, IDCANCEL);
    });
    // Cancelling gives no value, and the caption shows that the request's title was used.
    EXPECT_EQ(window.OpenFile(request), std::nullopt);
    EXPECT_EQ(title, "Select Firmware File to Load");

    // A name typed into the dialog's file-name field comes back whole.
    constexpr int FileNameField = 0x47C;
    WindowWatcher choose([&](HWND box) {
        SetDlgItemTextA(box, FileNameField, file.string().c_str());
        WindowWatcher::Press(box, IDOK);
    });
    const std::optional<std::string> chosen = window.OpenFile(request);
    ASSERT_TRUE(chosen.has_value());
    // The file's identity is compared rather than the text, so a path spelled differently but
    // naming the same file still matches.
    EXPECT_TRUE(std::filesystem::equivalent(*chosen, file));
    std::filesystem::remove(file);
}

TEST(MinimisedIcon, IsCentredWithTheOddPixelToTheRightAndBottom) {
    struct Case {
        int clientWidth, clientHeight, iconWidth, iconHeight;
        int x, y;
    };
    // The expected values fit (spare + 1) / 2 with division truncating toward zero. For example,
    // 101 - 48 = 53 spare pixels gives x = 27, and 28 - 32 = -4 gives y = (-3) / 2 = -1.
    const Case cases[] = {
        {160, 28, 32, 32, 64, -1},  // a minimised caption bar is lower than the icon
        {33, 33, 32, 32, 1, 1},    {32, 32, 32, 32, 0, 0}, {0, 0, 32, 32, -15, -15}, {101, 50, 48, 16, 27, 17},
    };
    for (const Case& c : cases) {
        const IconOrigin at = CentredIconOrigin(c.clientWidth, c.clientHeight, c.iconWidth, c.iconHeight);
        EXPECT_EQ(at.x, c.x) << c.clientWidth;
        EXPECT_EQ(at.y, c.y) << c.clientHeight;
    }
}

}  // namespace
