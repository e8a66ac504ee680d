#pragma once
// The modal run of the main dialog in the Qt front end: the dialog is
// initialised, its window shown, and Qt's event loop runs until the dialog's
// close request; then the dialog is destroyed. The one-shot timer is a Qt
// timer. In a real run a precise timer waits its period; in a simulated run
// the period passes on the simulation's clock, in short steps with the
// window's events dispatched between them, so no real time is spent that the
// clock does not ask for.

#include "host/ClockTimer.h"
#include "linux/ArrivalWatch.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdint>
#include <functional>

class CZQ_UEFI_CapsuleDlg;
class ZQ_Clock;

enum class TimerPace {
    RealTime,    // the clock is the system clock: a precise Qt timer waits the period
    ClockSteps,  // the clock is virtual: the period passes on it, step by step
};

class QtModalRun {
public:
    // What the run calls on the dialog it hosts.
    struct Handlers {
        std::function<void()> init;
        std::function<void(std::uint32_t timerId)> timer;
        std::function<void()> destroy;
    };

    QtModalRun(ZQ_Clock& clock, TimerPace pace);
    QtModalRun(const QtModalRun&) = delete;
    QtModalRun& operator=(const QtModalRun&) = delete;

    // The window's timer, close and pump operations delegate here.
    std::uint32_t StartTimer(std::uint32_t id, std::uint32_t periodMs);
    void StopTimer(std::uint32_t timerId);
    void RequestClose();
    bool CloseRequested() const { return closeRequested_; }
    bool TimerPending() const { return clockTimer_.Pending(); }
    void Pump();

    // Initialises the dialog; unless it closed meanwhile, calls `show` and
    // runs the event loop while a timer is pending. When the dialog then
    // waits for the user, `waitForUser` is asked: true means the user closed
    // it; false means no close will ever come, and the run ends as if it had.
    void Run(const Handlers& handlers, const std::function<void()>& show, const std::function<bool()>& waitForUser);
    void Run(CZQ_UEFI_CapsuleDlg& dialog, const std::function<void()>& show, const std::function<bool()>& waitForUser);

    // Dispatches events until the close request; true once it came. With
    // `watch`, a device arrival the dialog took ends the wait too, with false.
    bool WaitForClose(const ArrivalWatch* watch = nullptr);

private:
    void Arm();
    void Fire();

    ZQ_Clock& clock_;
    TimerPace pace_;
    QTimer timer_;
    QEventLoop loop_;
    Handlers handlers_;
    ClockTimer clockTimer_;
    bool closeRequested_ = false;
    bool firing_ = false;
};
