/*
 * Connects the core's dialog interface to the Win32 dialog: status text, progress bar, message
 * boxes, open-file dialog, frame and timers. Methods that touch the window return early while no
 * handle is attached. Each timer is kept twice: a Win32 timer whose period is scaled by
 * timerScale_, and timer_ on the given clock with the unscaled period. The dialog procedure calls
 * CatchUpWithTimer on each WM_TIMER, and ended_ records that the modal loop has ended, whether
 * through EndModal or through a RequestClose made with no window.
 */
#include "win32/WindowsDialogWindow.h"

#include "host/ZQ_Clock.h"
#include "win32/ResourceIds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

WindowsDialogWindow::WindowsDialogWindow(HINSTANCE instance, ZQ_Clock& clock, double timerScale)
    : instance_(instance),
      timerScale_(timerScale),
      icon_(LoadIconA(instance, MAKEINTRESOURCEA(IDR_MAINFRAME))),
      timer_(clock) {}

void WindowsDialogWindow::InitializeFrame(std::string_view aboutItemText) {
    if (!window_) return;
    HMENU systemMenu = GetSystemMenu(window_, FALSE);
    // Empty text adds no About item and no separator.
    if (systemMenu && !aboutItemText.empty()) {
        const std::string text(aboutItemText);
        AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(systemMenu, MF_STRING, IDM_ABOUTBOX, text.c_str());
    }
    SendMessageA(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageA(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
}

void WindowsDialogWindow::SetStatusText(std::string_view text) {
    if (!window_) return;
    SetDlgItemTextA(window_, IDC_STATUS_TEXT, std::string(text).c_str());
}

void WindowsDialogWindow::SetProgressRange(int low, int high) {
    if (!window_) return;
    // PBM_SETRANGE32 takes the full int range, not the 16-bit range of PBM_SETRANGE.
    SendDlgItemMessageA(window_, IDC_PROGRESS, PBM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
}

void WindowsDialogWindow::SetProgressPos(int pos) {
    if (!window_) return;
    SendDlgItemMessageA(window_, IDC_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
}

BoxAnswer WindowsDialogWindow::MessageBox(std::string_view text, std::string_view caption, BoxType type) {
    const std::string boxText(text);
    const std::string boxCaption(caption);
    const UINT style = type == BoxType::YesNo ? MB_YESNO : MB_OK;
    const int answer = MessageBoxA(window_, boxText.c_str(), boxCaption.c_str(), style);
    // An OK box has only one answer, so the value returned is not checked.
    if (type == BoxType::Ok) return BoxAnswer::Ok;
    // A Yes/No box closed any way other than Yes counts as No.
    return answer == IDYES ? BoxAnswer::Yes : BoxAnswer::No;
}

std::optional<std::string> WindowsDialogWindow::OpenFile(const OpenFileRequest& request) {
    // One filter entry: its name, the pattern it names, and the list's end.
    std::string filter = request.filterName;
    // The filter holds name-pattern pairs and ends with two zeros: filterName "Images" and
    // initialName "fw.bin" give "Images\0fw.bin\0\0".
    filter.push_back('\0');
    filter += request.initialName;
    filter.push_back('\0');
    filter.push_back('\0');

    std::array<char, MAX_PATH> name{};
    // At most MAX_PATH-1 characters are copied into the zeroed array, so the name always ends in a
    // zero; a longer initial name is cut.
    request.initialName.copy(name.data(), name.size() - 1);

    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.lpstrTitle = request.title.c_str();
    dialog.lpstrDefExt = request.defaultExtension.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST;
    if (!GetOpenFileNameA(&dialog)) return std::nullopt;
    return std::string(name.data());
}

void WindowsDialogWindow::HideForSilent() {
    if (!window_) return;
    constexpr UINT frameChanged = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED;
    // Each style bit is removed on its own and followed by SWP_FRAMECHANGED, so the frame is
    // worked out again.
    for (const LONG_PTR part : {static_cast<LONG_PTR>(WS_CAPTION), static_cast<LONG_PTR>(WS_THICKFRAME)}) {
        SetWindowLongPtrA(window_, GWL_STYLE, GetWindowLongPtrA(window_, GWL_STYLE) & ~part);
        SetWindowPos(window_, nullptr, 0, 0, 0, 0, frameChanged);
    }
    MoveWindow(window_, 0, 0, 0, 0, TRUE);
}

void WindowsDialogWindow::HideCloseButton() {
    if (!window_) return;
    ShowWindow(GetDlgItem(window_, IDCANCEL), SW_HIDE);
}

void WindowsDialogWindow::RequestClose() {
    closeRequested_ = true;
    if (window_) {
        // Going through WM_CLOSE lets the dialog procedure see closeRequested_ and end the loop;
        // with no window, the end is only recorded.
        SendMessageA(window_, WM_CLOSE, 0, 0);
    } else {
        ended_ = true;
    }
}

void WindowsDialogWindow::EndModal() {
    ended_ = true;
    if (window_) EndDialog(window_, IDCANCEL);
}

void WindowsDialogWindow::PumpMessages() {
    MSG message{};
    // Peeking without removing first means an empty queue ends the loop without taking anything.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) break;
        if (message.message == WM_QUIT) {
            // Left for the loop that owns the thread's end.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        // IsDialogMessageA handles the dialog's keys, such as Tab, Enter and Escape.
        if (window_ && IsDialogMessageA(window_, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

std::uint32_t WindowsDialogWindow::StartTimer(std::uint32_t id, std::uint32_t periodMs) {
    if (!window_) return 0;
    // Example: 1000 ms at scale 0.5 gives 500. A scale of 0 or below gives 0, which is raised to
    // USER_TIMER_MINIMUM; the cap of 2e9 keeps the cast to UINT in range.
    const double scaled = std::round(static_cast<double>(periodMs) * std::max(timerScale_, 0.0));
    const UINT realPeriod = std::max<UINT>(USER_TIMER_MINIMUM, static_cast<UINT>(std::min(scaled, 2.0e9)));
    const UINT_PTR started = SetTimer(window_, id, realPeriod, nullptr);
    if (started == 0) return 0;
    // timer_ is started only after SetTimer succeeds, and with the unscaled period.
    timer_.Start(id, periodMs);
    return static_cast<std::uint32_t>(started);
}

void WindowsDialogWindow::StopTimer(std::uint32_t timerId) {
    if (window_) KillTimer(window_, timerId);
    // timer_ is stopped even when no window is attached.
    timer_.Stop(timerId);
}

void WindowsDialogWindow::CatchUpWithTimer(std::uint32_t id) {
    if (timer_.Pending(id)) timer_.CatchUp();
}
