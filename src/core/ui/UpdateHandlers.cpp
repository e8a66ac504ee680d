// The dialog's side of the update: the search at the end of start-up, the
// one-shot timer tick that runs the update cycle, and the end of the run.
// The update run does the work; the dialog shows its outcome.

#include "host/ZQ_Clock.h"
#include "text/StringTable.h"
#include "ui/CZQ_UEFI_CapsuleDlg.h"

void CZQ_UEFI_CapsuleDlg::ControllerSearch(std::uint16_t alternativeProductId) {
    firstProductId_ = static_cast<std::uint16_t>(searchProductId);
    alternativeProductId_ = alternativeProductId;
    const bool found = run_.Search(static_cast<std::uint16_t>(searchProductId), alternativeProductId);
    searchProductId = run_.SearchProductId();
    resultCode = run_.Result();
    if (!found) {
        if (resultCode != ResultCode::OutOfMemory && !silent) {
            ShowBox(StringId::ControllerNotFound, StringId::FindingDevice, BoxType::Ok);
        }
        Close();
        return;
    }
    timerId = host_.window.StartTimer(UpdateTimerId, UpdateTimerPeriodMs);
}

void CZQ_UEFI_CapsuleDlg::UpdateCycle(const std::vector<bool>& skip) {
    if (!payload) return;
    ++cycles_;
    const bool numbered = autoDetect && !silent;
    if (numbered) host_.window.CycleStarted(cycles_);
    run_.Cycle(*payload, Options(), skip);
    // The first failure of any cycle is the run's result, as within a cycle.
    if (cycles_ == 1 || !Failed(resultCode)) resultCode = run_.Result();
    if (cycles_ == 1) record_.controllers.clear();
    for (ControllerRecord controller : run_.Records()) {
        handled_.Add(controller);
        if (numbered) controller.cycle = cycles_;
        record_.controllers.push_back(std::move(controller));
    }
}

UpdateOptions CZQ_UEFI_CapsuleDlg::Options() const {
    return UpdateOptions{.force = force,
                         .silent = silent,
                         .carrySettings = carrySettings,
                         .kindCheck = kindCheck,
                         .payloadKind = payloadKind};
}

void CZQ_UEFI_CapsuleDlg::OnTimer(std::uint32_t id) {
    host_.window.StopTimer(timerId);
    if (id == ArrivalTimerId) {
        timerId = 0;
        ArrivalCycle();
        return;
    }
    UpdateCycle();
    if (!autoDetect) {
        Close();
        return;
    }
    Park();
}

bool CZQ_UEFI_CapsuleDlg::OnDeviceChange() { return true; }

void CZQ_UEFI_CapsuleDlg::OnDestroy() {
    run_.ReleaseDevices();
    if (payload) {
        payload->Release();
        payload.reset();
    }
}
