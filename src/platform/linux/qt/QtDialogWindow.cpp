/*
 * Builds the main window from Qt widgets sized in dialog units of the window's font, and routes
 * every way of closing it to RequestClose, which closes an open About box and hands the request to
 * the modal run. Message boxes and the open-file dialog run modally, parented to the window only
 * while it is visible. Timers, pumping, waiting and the run itself go to the QtModalRun given to
 * the constructor, which is held by reference and so must outlive this window.
 */
#include "qt/QtDialogWindow.h"

#include "qt/AppIcon.h"
#include "qt/CAboutDlg.h"
#include "qt/DialogLayout.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include <utility>

namespace {

// The explicit length means the view need not end in a null character.
QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// The window: every way of closing it becomes the dialog's close request.
class QtDialogWindow::MainDialog final : public QDialog {
public:
    // With CustomizeWindowHint only the hints named are kept, so the frame gets its title without
    // the other window-frame hints.
    explicit MainDialog(std::function<void()> onClose)
        : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), onClose_(std::move(onClose)) {}

    // A reject reports the close request instead of closing the dialog itself.
    void reject() override { onClose_(); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        // The keypad flag is ignored, so the keypad's Enter closes as well; any other modifier
        // passes the key on to QDialog.
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)) {
            event->accept();
            onClose_();
            return;
        }
        QDialog::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        // The run hides the window when it ends; until then it stays.
        event->ignore();
        onClose_();
    }

private:
    std::function<void()> onClose_;
};

QtDialogWindow::QtDialogWindow(QtModalRun& run)
    : run_(run), icon_(ApplicationIcon()), window_(std::make_unique<MainDialog>([this] { RequestClose(); })) {
    QDialog& window = *window_;
    window.setObjectName(QStringLiteral("mainWindow"));
    window.setWindowTitle(QString::fromUtf8(MainWindowTitle));
    window.setWindowIcon(icon_);
    // All sizes derive from the window's font, and the fixed size keeps the user from resizing the
    // window away from the template's proportions.
    const dialog_units::BaseUnits base = BaseUnitsOf(window.font());
    const dialog_units::Rect client = dialog_units::ToPixels(dialog_units::MainClient, base);
    window.setFixedSize(client.width, client.height);

    // The widgets are Qt children of the window and are deleted with it; these pointers do not own
    // them.
    status_ = new QLabel(&window);
    status_->setObjectName(QStringLiteral("statusLine"));
    status_->setTextFormat(Qt::PlainText);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status_->setWordWrap(true);
    Place(*status_, dialog_units::StatusLine, base);

    progress_ = new QProgressBar(&window);
    progress_->setObjectName(QStringLiteral("progressBar"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    Place(*progress_, dialog_units::ProgressBar, base);

    close_ = new QPushButton(QStringLiteral("Close"), &window);
    close_->setObjectName(QStringLiteral("closeButton"));
    // Not auto-default, so the button does not become the dialog's default button when it has
    // focus.
    close_->setAutoDefault(false);
    Place(*close_, dialog_units::CloseButton, base);
    QObject::connect(close_, &QPushButton::clicked, close_, [this] { RequestClose(); });
}

// The About box is a child of the window and goes with it.
QtDialogWindow::~QtDialogWindow() = default;

QDialog& QtDialogWindow::Widget() { return *window_; }

void QtDialogWindow::InitializeFrame(std::string_view aboutItemText) {
    // The About item is added once, and only with a text to show.
    if (aboutItemText.empty() || aboutItem_) return;
    aboutItem_ = new QAction(ToQString(aboutItemText), window_.get());
    aboutItem_->setObjectName(QStringLiteral("aboutItem"));
    QObject::connect(aboutItem_, &QAction::triggered, aboutItem_, [this] { ShowAbout(); });
    window_->addAction(aboutItem_);
    // ActionsContextMenu makes a right-click on the window show its actions, here the About item,
    // as the menu.
    window_->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void QtDialogWindow::ShowAbout() {
    // aboutBox_ is a QPointer, null again once the box deletes itself on close, so a second
    // request only brings the open box to the front.
    if (aboutBox_) {
        aboutBox_->raise();
        aboutBox_->activateWindow();
        return;
    }
    aboutBox_ = new CAboutDlg(window_.get(), icon_);
    aboutBox_->setAttribute(Qt::WA_DeleteOnClose);
    // open() shows the box window-modal and returns at once, so the run keeps going behind it.
    aboutBox_->open();
}

void QtDialogWindow::SetStatusText(std::string_view text) { status_->setText(ToQString(text)); }

// An empty or inverted range becomes low to low+1, e.g. (5, 5) gives 5..6, since a bar whose
// minimum equals its maximum shows a busy indicator instead of progress.
void QtDialogWindow::SetProgressRange(int low, int high) { progress_->setRange(low, high > low ? high : low + 1); }

void QtDialogWindow::SetProgressPos(int pos) { progress_->setValue(pos); }

// While the window is hidden (silent run, or not yet shown), boxes get no parent and appear as
// top-level windows.
QWidget* QtDialogWindow::BoxParent() { return window_->isVisible() ? window_.get() : nullptr; }

BoxAnswer QtDialogWindow::MessageBox(std::string_view text, std::string_view caption, BoxType type) {
    QMessageBox box(BoxParent());
    box.setObjectName(QStringLiteral("messageBox"));
    box.setWindowTitle(ToQString(caption));
    box.setWindowIcon(icon_);
    box.setTextFormat(Qt::PlainText);
    box.setText(ToQString(text));
    box.setIcon(QMessageBox::NoIcon);
    // An Ok box answers Ok however it was closed.
    if (type == BoxType::Ok) {
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return BoxAnswer::Ok;
    }
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Enter picks Yes; Escape or closing the box picks No.
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    // Only the Yes button goes on with what was asked.
    return box.exec() == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
}

std::optional<std::string> QtDialogWindow::OpenFile(const OpenFileRequest& request) {
    QFileDialog chooser(BoxParent(), ToQString(request.title));
    chooser.setObjectName(QStringLiteral("openFileDialog"));
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);  // the file must exist
    chooser.setNameFilter(ToQString(request.filterName));
    chooser.setDefaultSuffix(ToQString(request.defaultExtension));
    // A name containing '*' is a pattern, not a file, so it is not preselected.
    if (!request.initialName.empty() && request.initialName.find('*') == std::string::npos) {
        chooser.selectFile(ToQString(request.initialName));
    }
    if (chooser.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = chooser.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    // encodeName gives the path in the local file-name encoding, the bytes the file system
    // expects.
    return QFile::encodeName(chosen.first()).toStdString();
}

void QtDialogWindow::HideForSilent() {
    // hidden_ keeps ShowUnlessHidden from showing the window again later in the run.
    hidden_ = true;
    window_->hide();
}

void QtDialogWindow::HideCloseButton() { close_->hide(); }

void QtDialogWindow::RequestClose() {
    // The About box is closed first so that it does not stay open past the end of the run.
    if (aboutBox_) aboutBox_->close();
    run_.RequestClose();
}

void QtDialogWindow::ShowUnlessHidden() {
    if (hidden_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void QtDialogWindow::RunModal(CZQ_UEFI_CapsuleDlg& dialog, const std::function<bool()>& waitForUser) {
    run_.Run(
        dialog, [this] { ShowUnlessHidden(); }, waitForUser);
    // However the run ended, the About box and the window are hidden afterwards.
    if (aboutBox_) aboutBox_->close();
    window_->hide();
}
