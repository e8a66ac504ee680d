// Hot-plug in a parked auto-detect run: a controller plugged in after a cycle
// is updated by a cycle of its own, once its arrival settled. Controllers the
// run handled already are left alone; the run parks again after each cycle.

#include "host/ZQ_Clock.h"
#include "text/StringTable.h"
#include "ui/CZQ_UEFI_CapsuleDlg.h"

#include <algorithm>

bool CZQ_UEFI_CapsuleDlg::OnDeviceArrival() {
    if (!TakesArrivals() || !payload) return false;
    if (!parked_) {
        arrivalWhileBusy_ = true;
        return true;
    }
    timerId = host_.window.StartTimer(ArrivalTimerId, ArrivalSettleMs);
    return timerId != 0;
}

void CZQ_UEFI_CapsuleDlg::Park() {
    host_.clock.Sleep(ParkPauseMs);
    SetStatus(0, LoadStringId(StringId::DownloadComplete));
    timerId = 0;
    WaitParked();
}

// Parked: an arrival that came while the run was busy starts the wait now.
void CZQ_UEFI_CapsuleDlg::WaitParked() {
    parked_ = true;
    if (arrivalWhileBusy_) {
        arrivalWhileBusy_ = false;
        OnDeviceArrival();
    }
}

// The search as the first one made it; then a cycle over the newcomers. With
// nothing new the run stays parked as it was.
void CZQ_UEFI_CapsuleDlg::ArrivalCycle() {
    if (!TakesArrivals() || !payload) return;
    parked_ = false;
    const bool found = run_.Search(firstProductId_, alternativeProductId_);
    std::vector<bool> known;
    if (found) known = run_.KnownAmongFound(handled_);
    const bool anyNew = found && std::find(known.begin(), known.end(), false) != known.end();
    if (!anyNew) {
        run_.ReleaseDevices();
        WaitParked();
        return;
    }
    UpdateCycle(known);
    Park();
}
