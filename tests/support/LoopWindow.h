#pragma once
// A recording window whose timers and close request drive a modal loop, as a
// real window's messages drive the dialog: for whole runs on the virtual clock.

#include "FakeWindow.h"
#include "ui/ModalLoop.h"

#include <cstdint>

class LoopWindow final : public FakeWindow {
public:
    explicit LoopWindow(ModalLoop& loop) : loop_(loop) {}
    std::uint32_t StartTimer(std::uint32_t id, std::uint32_t periodMs) override {
        FakeWindow::StartTimer(id, periodMs);
        return loop_.StartTimer(id, periodMs);
    }
    void StopTimer(std::uint32_t timerId) override {
        FakeWindow::StopTimer(timerId);
        loop_.StopTimer(timerId);
    }
    void RequestClose() override {
        FakeWindow::RequestClose();
        loop_.RequestClose();
    }

private:
    ModalLoop& loop_;
};
