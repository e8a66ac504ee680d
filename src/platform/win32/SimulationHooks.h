#pragma once
// A simulated run on the real dialog: what happens when the dialog parks and
// waits for its user. When the scenario answers for the user, the parked
// dialog is closed (or left for good) as it says, at once; otherwise the real
// user's Close is recorded as the close of a parked dialog.

#include "sim/SimulationSession.h"
#include "win32/MainDialog.h"

inline MainDialogHooks SimulationHooks(sim::SimulationSession& session) {
    MainDialogHooks hooks;
    if (session.Setup().answers) {
        hooks.parked = [&session] {
            session.WaitForClose({});
            return true;
        };
    } else {
        hooks.userClosedParked = [&session] { session.WaitForClose([] { return true; }); };
    }
    return hooks;
}
