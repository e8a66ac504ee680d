// The one-shot timer tick that runs the update cycle, and the end of the run.

#include "host/ZQ_Clock.h"
#include "ui/CZQ_UEFI_CapsuleDlg.h"
#include "text/StringTable.h"

void CZQ_UEFI_CapsuleDlg::OnTimer(std::uint32_t /*timerId*/) {
    host_.window.StopTimer(timerId);
    UpdateCycle();
    if (!autoDetect) {
        Close();
        return;
    }
    host_.clock.Sleep(2000);
    SetStatus(0, LoadStringId(StringId::DownloadComplete));
    timerId = 0;
}

bool CZQ_UEFI_CapsuleDlg::OnDeviceChange() { return true; }

void CZQ_UEFI_CapsuleDlg::OnDestroy() {
    ReleaseDevices();
    if (payload) {
        payload->Release();
        payload.reset();
    }
}

void CZQ_UEFI_CapsuleDlg::ReleaseDevices() {
    bootloaderDevice.reset();
    writeDevice = nullptr;
    device.reset();
}
