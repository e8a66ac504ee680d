#pragma once
// The main dialog on Windows: template 102 run modally, its dialog procedure
// calling the handlers of CZQ_UEFI_CapsuleDlg (initialisation, timer,
// device change, destroy), the About item of the system menu, the minimised
// window's icon and the drag-icon query. The Close button, Escape and Enter
// end the modal loop. Arrivals of our vendor's HID interfaces go to the
// dialog's OnDeviceArrival (DeviceArrivals.h); a parked dialog that took one
// runs the cycle it starts and parks again.

#include "app/CZQ_UEFI_CapsuleApp.h"
#include "win32/DeviceArrivals.h"
#include "win32/WindowsApi.h"

#include <functional>

class WindowsDialogWindow;

struct MainDialogHooks {
    // The dialog waits for the user with no timer pending (it has parked
    // after a cycle). True ends the modal loop at once: nobody will close it.
    // An arrival the dialog takes meanwhile starts its timer: the cycle after
    // it parks the dialog again, and this is called again.
    std::function<bool()> parked;
    // The user closed the dialog while it was parked.
    std::function<void()> userClosedParked;
};

// Runs the dialog until it has been closed and destroyed. False when the
// dialog window could not be created at all.
bool RunMainDialog(HINSTANCE instance, CZQ_UEFI_CapsuleDlg& dialog, WindowsDialogWindow& window,
                   MainDialogHooks hooks = {});

// The application's modal run of the dialog: `before` first (if given), then
// the dialog. A dialog whose window cannot be made never ran: its result is
// then ResourceLoadFailed (exit status 1009), with a line on standard error,
// not the success of a run that did nothing.
CZQ_UEFI_CapsuleApp::RunModal MainDialogRun(HINSTANCE instance, WindowsDialogWindow& window, MainDialogHooks hooks,
                                            std::function<void(CZQ_UEFI_CapsuleDlg&)> before = {});

// The dialog procedure, for tests that create the dialog themselves; the
// creation parameter is a MainDialogContext.
struct MainDialogContext {
    HINSTANCE instance;
    CZQ_UEFI_CapsuleDlg& dialog;
    WindowsDialogWindow& window;
    MainDialogHooks hooks;
    bool parked = false;
    DeviceArrivalNotifications arrivals{};
};
INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
