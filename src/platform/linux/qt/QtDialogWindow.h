#pragma once
// The main dialog as a desktop window (Qt Widgets): the title, the status
// line, the progress bar and the Close button, laid out in the proportions of
// the dialog template; message boxes, the open-file dialog and the About box
// (from the window's context menu). Escape, Enter, the Close button and the
// window manager's close each end the dialog like its own close request.

#include "qt/QtModalRun.h"
#include "ui/ZQ_Window.h"

#include <QIcon>
#include <QPointer>

#include <functional>
#include <memory>

class CAboutDlg;
class CZQ_UEFI_CapsuleDlg;
class QAction;
class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;

inline constexpr const char* MainWindowTitle = "Ombrix Firmware Loader";

class QtDialogWindow final : public ZQ_Window {
public:
    explicit QtDialogWindow(QtModalRun& run);
    ~QtDialogWindow() override;
    QtDialogWindow(const QtDialogWindow&) = delete;
    QtDialogWindow& operator=(const QtDialogWindow&) = delete;

    void InitializeFrame(std::string_view aboutItemText) override;
    void SetStatusText(std::string_view text) override;
    void SetProgressRange(int low, int high) override;
    void SetProgressPos(int pos) override;
    BoxAnswer MessageBox(std::string_view text, std::string_view caption, BoxType type) override;
    std::optional<std::string> OpenFile(const OpenFileRequest& request) override;
    void HideForSilent() override;
    void HideCloseButton() override;
    void RequestClose() override;
    void PumpMessages() override { run_.Pump(); }
    std::uint32_t StartTimer(std::uint32_t id, std::uint32_t periodMs) override {
        return run_.StartTimer(id, periodMs);
    }
    void StopTimer(std::uint32_t timerId) override { run_.StopTimer(timerId); }

    // The dialog's modal run in this window: shown once initialised (unless
    // silent or already closed), hidden again when the run ends.
    void RunModal(CZQ_UEFI_CapsuleDlg& dialog, const std::function<bool()>& waitForUser);
    // A parked dialog: waits for the user's close, or a device arrival the
    // dialog took (false).
    bool WaitForClose(const ArrivalWatch* watch = nullptr) { return run_.WaitForClose(watch); }

    // Opens the About box (window-modal; the update goes on meanwhile).
    void ShowAbout();

    // The window itself, for screenshots and inspection.
    QDialog& Widget();

private:
    class MainDialog;
    void ShowUnlessHidden();
    QWidget* BoxParent();

    QtModalRun& run_;
    QIcon icon_;
    std::unique_ptr<MainDialog> window_;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* close_ = nullptr;
    QAction* aboutItem_ = nullptr;
    QPointer<CAboutDlg> aboutBox_;
    bool hidden_ = false;
};
