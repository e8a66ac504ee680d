/*
 * Runs the main dialog modally and routes its window messages to the CZQ_UEFI_CapsuleDlg handlers.
 * RunMainDialog builds a MainDialogContext on its own stack and passes it as the creation
 * parameter. WM_INITDIALOG stores that context in DWLP_USER, every later message finds it again
 * through ContextOf, and WM_DESTROY clears it. The `parked` flag is shared by the timer,
 * device-change and close paths: CheckParked sets it once per wait that has no timer pending and
 * calls the parked hook, while a timer tick or a taken arrival clears it. MainDialogRun wraps this
 * as the application's modal run and turns a failed creation into ResourceLoadFailed.
 */
#include "win32/MainDialog.h"

#include "base/ControllerVendorId.h"
#include "ui/CZQ_UEFI_CapsuleDlg.h"
#include "win32/AboutBox.h"
#include "win32/IconPlacement.h"
#include "win32/ResourceIds.h"
#include "win32/WindowsDialogWindow.h"

#include <cstdio>
#include <utility>

namespace {

// Null before WM_INITDIALOG has stored the context and after WM_DESTROY has cleared it, so
// messages seen then go to default handling.
MainDialogContext* ContextOf(HWND window) {
    return reinterpret_cast<MainDialogContext*>(GetWindowLongPtrA(window, DWLP_USER));
}

// After the handlers that may leave the dialog waiting for its user. Once
// its timer runs again (an arrival it took), it waits no longer, and the
// park after the cycle to come is a park of its own.
void CheckParked(MainDialogContext& context) {
    WindowsDialogWindow& window = context.window;
    if (window.Ended()) return;
    // A pending timer means a cycle is still running, so no wait has begun yet and the flag is
    // reset.
    if (window.TimerPending()) {
        context.parked = false;
        return;
    }
    // The hook runs once per wait: later checks while the dialog is still parked return here.
    if (context.parked) return;
    context.parked = true;
    if (context.hooks.parked && context.hooks.parked()) window.EndModal();
}

// Ended() stops a second EndModal, for example after the park hook has already ended the loop.
void UserClose(MainDialogContext& context) {
    if (context.window.Ended()) return;
    if (context.parked && context.hooks.userClosedParked) context.hooks.userClosedParked();
    context.window.EndModal();
}

void PaintMinimised(HWND window, HICON icon) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    // The background under the icon is erased before DrawIcon draws on it.
    SendMessageA(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client{};
    GetClientRect(window, &client);
    // Example: a 37×32 client area with a 32×32 icon gives x = (37-32+1)/2 = 3 and y = (0+1)/2 =
    // 0.
    const IconOrigin at = CentredIconOrigin(client.right - client.left, client.bottom - client.top,
                                            GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    DrawIcon(dc, at.x, at.y, icon);
    EndPaint(window, &paint);
}

}  // namespace

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* context = reinterpret_cast<MainDialogContext*>(lParam);
        // The context is stored before OnInitDialog runs, so messages sent during initialisation
        // already find it.
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        context->window.Attach(window);
        // Without notifications the run goes on: it just sees no arrivals.
        context->arrivals.Begin(window);
        context->dialog.OnInitDialog();
        // A dialog that starts no timer in OnInitDialog parks at once.
        CheckParked(*context);
        return TRUE;
    }
    MainDialogContext* context = ContextOf(window);
    if (!context) return FALSE;

    switch (message) {
        case WM_TIMER:
            context->parked = false;
            // The window's timer record for this id catches up before the dialog handles the tick.
            context->window.CatchUpWithTimer(static_cast<std::uint32_t>(wParam));
            context->dialog.OnTimer(static_cast<std::uint32_t>(wParam));
            CheckParked(*context);
            return FALSE;
        case WM_DEVICECHANGE: {
            bool granted = false;
            if (IsVendorArrival(wParam, lParam, ControllerVendorId)) {
                // TRUE when the dialog took it: its timer now runs, or it
                // waits for the dialog's park.
                granted = context->dialog.OnDeviceArrival();
                if (context->window.TimerPending()) context->parked = false;
            } else {
                granted = context->dialog.OnDeviceChange();
            }
            // For WM_DEVICECHANGE, the answer goes in DWLP_MSGRESULT and the procedure returns
            // TRUE, so the system reads `granted` from there.
            SetWindowLongPtrA(window, DWLP_MSGRESULT, granted ? TRUE : FALSE);
            return TRUE;
        }
        case WM_SYSCOMMAND:
            // The system uses the low four bits of a WM_SYSCOMMAND wParam, so they are masked off
            // before the value is compared with IDM_ABOUTBOX.
            if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
                ShowAboutBox(context->instance, window);
                return TRUE;
            }
            return FALSE;
        case WM_PAINT:
            // Only the minimised window is painted here; FALSE leaves normal painting to the
            // default dialog handling.
            if (!IsIconic(window)) return FALSE;
            PaintMinimised(window, context->window.Icon());
            return TRUE;
        case WM_QUERYDRAGICON:
            // One of the messages whose result a dialog procedure returns directly.
            return reinterpret_cast<INT_PTR>(context->window.Icon());
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                UserClose(*context);
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            // A close the program asked for through RequestClose ends the loop without the
            // user-close hook; every other WM_CLOSE counts as the user's.
            if (context->window.CloseRequested()) {
                context->window.EndModal();
            } else {
                UserClose(*context);
            }
            return TRUE;
        case WM_DESTROY:
            // Notifications stop first, then the dialog cleans up, then the window detaches;
            // clearing DWLP_USER makes later messages find no context.
            context->arrivals.End();
            context->dialog.OnDestroy();
            context->window.Detach();
            SetWindowLongPtrA(window, DWLP_USER, 0);
            return FALSE;
        default: return FALSE;
    }
}

bool RunMainDialog(HINSTANCE instance, CZQ_UEFI_CapsuleDlg& dialog, WindowsDialogWindow& window,
                   MainDialogHooks hooks) {
    // The context lives in this frame, which is enough: DialogBoxParamA returns only after the
    // dialog has been destroyed.
    MainDialogContext context{instance, dialog, window, std::move(hooks)};
    const INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_ZQ_UEFI_CAPSULE_DIALOG), nullptr,
                                           MainDialogProc, reinterpret_cast<LPARAM>(&context));
    // -1 means the dialog could not be created; any other value, including the IDCANCEL from
    // EndModal, means it ran.
    return result != -1;
}

CZQ_UEFI_CapsuleApp::RunModal MainDialogRun(HINSTANCE instance, WindowsDialogWindow& window, MainDialogHooks hooks,
                                            std::function<void(CZQ_UEFI_CapsuleDlg&)> before) {
    // `window` is captured by reference, so it must outlive the returned function; each call
    // passes its own copy of the hooks.
    return [instance, &window, hooks = std::move(hooks), before = std::move(before)](CZQ_UEFI_CapsuleDlg& dialog) {
        if (before) before(dialog);
        if (!RunMainDialog(instance, dialog, window, hooks)) {
            // GetLastError is read right after the failed creation, before any other call can
            // change it.
            std::fprintf(stderr, "The main dialog could not be created (error %lu).\n", GetLastError());
            dialog.resultCode = ResultCode::ResourceLoadFailed;
        }
    };
}
