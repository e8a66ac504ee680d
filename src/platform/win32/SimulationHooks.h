#pragma once
// A simulated run on the real dialog: how the scenario's controllers arrive
// and what happens when the dialog parks and waits for its user.
//
// A controller the scenario plugs in later (arrivesAtMs) arrives as a real
// one does: the dialog window is sent the system's WM_DEVICECHANGE broadcast
// for a HID interface of our vendor, so that the dialog procedure's own
// handling decides. A parked dialog first sees the arrivals still to come;
// one it takes starts its timer, and the modal loop goes on to the cycle.
// Otherwise, when the scenario answers for the user, the parked dialog is
// closed (or left for good) as it says, at once; else the real user's Close
// is recorded as the close of a parked dialog.

#include "base/ControllerVendorId.h"
#include "sim/SimulationSession.h"
#include "win32/DeviceArrivals.h"
#include "win32/MainDialog.h"
#include "win32/WindowsDialogWindow.h"

#include <cstdio>
#include <string>

// The interface a simulated arrival names: one of our vendor's, in the HID class.
inline std::string SimulatedArrivalName() {
    GUID hid{};
    HidD_GetHidGuid(&hid);
    char name[128];
    std::snprintf(
        name, sizeof(name), "\\\\?\\hid#vid_%04x&sim#arrival#{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
        static_cast<unsigned>(ControllerVendorId), static_cast<unsigned long>(hid.Data1), hid.Data2, hid.Data3,
        hid.Data4[0], hid.Data4[1], hid.Data4[2], hid.Data4[3], hid.Data4[4], hid.Data4[5], hid.Data4[6], hid.Data4[7]);
    return name;
}

inline MainDialogHooks SimulationHooks(sim::SimulationSession& session, WindowsDialogWindow& window) {
    session.DeliverArrivalsTo([&window] {
        return window.Handle() &&
               SendInterfaceBroadcast(window.Handle(), DBT_DEVICEARRIVAL, SimulatedArrivalName()) == TRUE;
    });
    MainDialogHooks hooks;
    if (session.Setup().answers) {
        hooks.parked = [&session, &window] {
            const bool closed = session.WaitForClose({});
            // Not closed: left for good, unless an arrival started the timer.
            return closed || !window.TimerPending();
        };
    } else {
        // The arrivals; then the modal loop waits for the real user.
        hooks.parked = [&session] {
            session.WaitForClose([] { return false; });
            return false;
        };
        hooks.userClosedParked = [&session] { session.WaitForClose([] { return true; }); };
    }
    return hooks;
}
