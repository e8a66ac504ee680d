/*
 * Creates the Qt application with an argument vector of the program path alone, then the modal run
 * and the window on top of it, and tears them down in the reverse order.
 */
#include "qt/QtFrontEnd.h"

#include "qt/AppIcon.h"

#include <QApplication>

QtFrontEnd::QtFrontEnd(const char* programPath, ZQ_Clock& clock, TimerPace pace)
    : programPath_(programPath && *programPath ? programPath : "zq_uefi_capsule") {
    argv_[0] = programPath_.data();
    argv_[1] = nullptr;
    application_ = std::make_unique<QApplication>(argc_, argv_.data());
    QApplication::setApplicationName(QStringLiteral("zq_uefi_capsule"));
    QApplication::setWindowIcon(ApplicationIcon());
    run_ = std::make_unique<QtModalRun>(clock, pace);
    window_ = std::make_unique<QtDialogWindow>(*run_);
}

// The window and the run go before the application they live in.
QtFrontEnd::~QtFrontEnd() {
    window_.reset();
    run_.reset();
    application_.reset();
}
