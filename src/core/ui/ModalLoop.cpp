#include "ui/ModalLoop.h"

#include "host/ZQ_Clock.h"
#include "ui/CZQ_UEFI_CapsuleDlg.h"

#include <algorithm>

std::uint32_t ModalLoop::StartTimer(std::uint32_t id, std::uint32_t periodMs) {
    timer_ = Timer{id, clock_.NowMs() + periodMs, periodMs};
    return id;
}

void ModalLoop::StopTimer(std::uint32_t timerId) {
    if (timer_ && timer_->id == timerId) timer_.reset();
}

void ModalLoop::Run(CZQ_UEFI_CapsuleDlg& dialog, const std::function<bool()>& waitForUser) {
    dialog.OnInitDialog();
    while (!closeRequested_) {
        if (timer_) {
            const std::uint64_t now = clock_.NowMs();
            if (timer_->dueMs > now) clock_.Sleep(static_cast<std::uint32_t>(timer_->dueMs - now));
            const std::uint32_t id = timer_->id;
            // The dialog stops its one-shot timer at the tick; a periodic timer
            // that it left running fires again one period later.
            const std::uint64_t due = timer_->dueMs;
            dialog.OnTimer(id);
            if (timer_ && timer_->id == id && timer_->dueMs == due) timer_->dueMs += std::max<std::uint32_t>(timer_->periodMs, 1);
            continue;
        }
        if (!waitForUser || !waitForUser()) break;
        closeRequested_ = true;
    }
    dialog.OnDestroy();
}
