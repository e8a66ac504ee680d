// The dialog's side of the update: the search at the end of start-up, the
// one-shot timer tick that runs the update cycle, and the end of the run.
// The update run does the work; the dialog shows its outcome.

#include "host/ZQ_Clock.h"
#include "text/StringTable.h"
#include "ui/CZQ_UEFI_CapsuleDlg.h"

void CZQ_UEFI_CapsuleDlg::ControllerSearch(std::uint16_t alternativeProductId) {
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

void CZQ_UEFI_CapsuleDlg::UpdateCycle() {
    if (!payload) return;
    run_.Cycle(*payload, Options());
    resultCode = run_.Result();
    record_.controllers = run_.Records();
}

UpdateOptions CZQ_UEFI_CapsuleDlg::Options() const {
    return UpdateOptions{.force = force,
                         .silent = silent,
                         .carrySettings = carrySettings,
                         .kindCheck = kindCheck,
                         .payloadKind = payloadKind};
}

void CZQ_UEFI_CapsuleDlg::OnTimer(std::uint32_t /*timerId*/) {
    host_.window.StopTimer(timerId);
    UpdateCycle();
    if (!autoDetect) {
        Close();
        return;
    }
    host_.clock.Sleep(ParkPauseMs);
    SetStatus(0, LoadStringId(StringId::DownloadComplete));
    timerId = 0;
}

bool CZQ_UEFI_CapsuleDlg::OnDeviceChange() { return true; }

void CZQ_UEFI_CapsuleDlg::OnDestroy() {
    run_.ReleaseDevices();
    if (payload) {
        payload->Release();
        payload.reset();
    }
}
