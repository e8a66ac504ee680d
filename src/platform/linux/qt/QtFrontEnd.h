#pragma once
// The desktop front end of the program: the Qt application, the modal run on
// the run's clock, and the main window. The application sees no command-line
// arguments of its own: the program's switches are not Qt's.

#include "qt/QtDialogWindow.h"
#include "qt/QtModalRun.h"

#include <array>
#include <memory>
#include <string>

class QApplication;
class ZQ_Clock;

class QtFrontEnd {
public:
    QtFrontEnd(const char* programPath, ZQ_Clock& clock, TimerPace pace);
    ~QtFrontEnd();
    QtFrontEnd(const QtFrontEnd&) = delete;
    QtFrontEnd& operator=(const QtFrontEnd&) = delete;

    QtDialogWindow& Window() { return *window_; }

private:
    std::string programPath_;
    int argc_ = 1;
    std::array<char*, 2> argv_{};
    std::unique_ptr<QApplication> application_;
    std::unique_ptr<QtModalRun> run_;
    std::unique_ptr<QtDialogWindow> window_;
};
