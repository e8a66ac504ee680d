#include "qt/QtModalRun.h"

#include "host/ZQ_Clock.h"
#include "ui/CZQ_UEFI_CapsuleDlg.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <limits>
#include <memory>

namespace {
// Clock time between two dispatches while the timer's period passes in steps.
constexpr std::uint32_t ClockStepMs = 50;
}  // namespace

QtModalRun::QtModalRun(ZQ_Clock& clock, TimerPace pace) : clock_(clock), pace_(pace), clockTimer_(clock) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Fire(); });
}

std::uint32_t QtModalRun::StartTimer(std::uint32_t id, std::uint32_t periodMs) {
    clockTimer_.Start(id, periodMs);
    Arm();
    return id;
}

void QtModalRun::StopTimer(std::uint32_t timerId) {
    if (!clockTimer_.Pending(timerId)) return;
    clockTimer_.Clear();
    timer_.stop();
}

void QtModalRun::RequestClose() {
    closeRequested_ = true;
    loop_.exit();
}

void QtModalRun::Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtModalRun::Arm() {
    int delayMs = 0;
    if (pace_ == TimerPace::RealTime) {
        delayMs = static_cast<int>(std::min<std::uint64_t>(clockTimer_.RemainingMs(), std::numeric_limits<int>::max()));
    }
    timer_.start(delayMs);
}

void QtModalRun::Fire() {
    if (!clockTimer_.Pending() || firing_) return;
    firing_ = true;
    // Whatever of the period the Qt timer did not wait passes on the clock,
    // with the window's events dispatched between the steps.
    for (std::uint64_t remaining = clockTimer_.RemainingMs();
         clockTimer_.Pending() && !closeRequested_ && remaining > 0; remaining = clockTimer_.RemainingMs()) {
        clock_.Sleep(static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining, ClockStepMs)));
        Pump();
    }
    // A close request before the tick ends the run without it. A timer the
    // handler left running fires again one period later.
    if (clockTimer_.Pending() && !closeRequested_) clockTimer_.Tick(handlers_.timer);
    firing_ = false;
    if (clockTimer_.Pending() && !closeRequested_) {
        if (!timer_.isActive()) Arm();
        return;
    }
    // Closed, or waiting for the user: the event loop of the armed state ends.
    loop_.exit();
}

void QtModalRun::Run(const Handlers& handlers, const std::function<void()>& show,
                     const std::function<bool()>& waitForUser) {
    handlers_ = handlers;
    // The run, not the windows, decides when it ends: a message box closed
    // while the main window is still hidden must not end the application.
    const bool quitOnLastWindow = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);

    if (handlers_.init) handlers_.init();
    if (!closeRequested_ && show) show();
    while (!closeRequested_) {
        if (clockTimer_.Pending()) {
            loop_.exec();
            continue;
        }
        if (!waitForUser) break;
        // A wait that started the dialog's timer (a device arrived) goes on.
        if (waitForUser()) {
            closeRequested_ = true;
        } else if (!clockTimer_.Pending()) {
            break;
        }
    }
    clockTimer_.Clear();
    timer_.stop();
    if (handlers_.destroy) handlers_.destroy();

    QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindow);
    handlers_ = {};
}

void QtModalRun::Run(CZQ_UEFI_CapsuleDlg& dialog, const std::function<void()>& show,
                     const std::function<bool()>& waitForUser) {
    Handlers handlers;
    handlers.init = [&dialog] { dialog.OnInitDialog(); };
    handlers.timer = [&dialog](std::uint32_t timerId) { dialog.OnTimer(timerId); };
    handlers.destroy = [&dialog] { dialog.OnDestroy(); };
    Run(handlers, show, waitForUser);
}

bool QtModalRun::WaitForClose(const ArrivalWatch* watch) {
    bool arrived = false;
    std::unique_ptr<QSocketNotifier> notifier;
    if (watch && watch->fd >= 0 && watch->ready) {
        notifier = std::make_unique<QSocketNotifier>(watch->fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [&] {
            if (arrived || !watch->ready()) return;
            arrived = true;
            loop_.exit();
        });
    }
    while (!closeRequested_ && !arrived) loop_.exec();
    return closeRequested_;
}
