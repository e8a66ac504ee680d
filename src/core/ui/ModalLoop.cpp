#include "ui/ModalLoop.h"

#include "ui/CZQ_UEFI_CapsuleDlg.h"

std::uint32_t ModalLoop::StartTimer(std::uint32_t id, std::uint32_t periodMs) {
    timer_.Start(id, periodMs);
    return id;
}

void ModalLoop::StopTimer(std::uint32_t timerId) { timer_.Stop(timerId); }

void ModalLoop::Run(CZQ_UEFI_CapsuleDlg& dialog, const std::function<bool()>& waitForUser) {
    dialog.OnInitDialog();
    while (!closeRequested_) {
        if (timer_.Pending()) {
            timer_.CatchUp();
            // The dialog stops its one-shot timer at the tick; a periodic timer
            // that it left running fires again one period later.
            timer_.Tick([&dialog](std::uint32_t id) { dialog.OnTimer(id); });
            continue;
        }
        if (!waitForUser) break;
        if (waitForUser()) {
            closeRequested_ = true;
        } else if (!timer_.Pending()) {
            break;
        }
    }
    dialog.OnDestroy();
}
