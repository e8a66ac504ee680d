// The desktop window: its controls and texts, status and progress, message
// boxes, the open-file dialog, the About box, and the ways of closing it.

#include "ModalHelper.h"
#include "TempFile.h"
#include "host/VirtualClock.h"
#include "qt/CAboutDlg.h"
#include "qt/DialogLayout.h"
#include "qt/QtDialogWindow.h"
#include "qt/QtModalRun.h"
#include "text/StringTable.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Members are built in declaration order: the run needs the clock and the window needs the run, so
// reordering them would hand over objects not yet built.
class QtDialogWindowTest : public ::testing::Test {
protected:
    VirtualClock clock;
    QtModalRun run{clock, TimerPace::ClockSteps};
    QtDialogWindow window{run};

    QDialog& Widget() { return window.Widget(); }
    // These dereference findChild without a check; the first test asserts that each named child
    // exists.
    QLabel& Status() { return *Widget().findChild<QLabel*>("statusLine"); }
    QProgressBar& Progress() { return *Widget().findChild<QProgressBar*>("progressBar"); }
    QPushButton& CloseButton() { return *Widget().findChild<QPushButton*>("closeButton"); }
    // Null when no About box has been made or after it has been deleted.
    CAboutDlg* AboutBox() { return Widget().findChild<CAboutDlg*>("aboutBox"); }
};

TEST_F(QtDialogWindowTest, ShowsTheTitleTheControlsAndTheIconAtStart) {
    EXPECT_EQ(Widget().windowTitle().toStdString(), "Ombrix Firmware Loader");
    ASSERT_NE(Widget().findChild<QLabel*>("statusLine"), nullptr);
    ASSERT_NE(Widget().findChild<QProgressBar*>("progressBar"), nullptr);
    ASSERT_NE(Widget().findChild<QPushButton*>("closeButton"), nullptr);
    EXPECT_TRUE(Status().text().isEmpty());
    EXPECT_EQ(Progress().minimum(), 0);
    EXPECT_EQ(Progress().maximum(), 100);
    EXPECT_EQ(Progress().value(), 0);
    EXPECT_EQ(CloseButton().text().toStdString(), "Close");
    EXPECT_FALSE(CloseButton().isHidden());
    // The icon is set at construction.
    EXPECT_FALSE(Widget().windowIcon().isNull());
    EXPECT_FALSE(Widget().isVisible());  // shown by the modal run, not by construction
}

TEST_F(QtDialogWindowTest, KeepsTheTemplateProportionsWithEveryControlInside) {
    const dialog_units::BaseUnits base = BaseUnitsOf(Widget().font());
    // With base units of 6 by 13, for example, this is 680 by 98 pixels: 453 × 6 / 4 = 679.5
    // rounds to 680, and 60 × 13 / 8 = 97.5 rounds to 98.
    EXPECT_EQ(Widget().width(), dialog_units::ToPixelsX(453, base));
    EXPECT_EQ(Widget().height(), dialog_units::ToPixelsY(60, base));
    // The window is no narrow strip: wider than six times its height, as 453 x 60 units are.
    EXPECT_GT(Widget().width(), 6 * Widget().height());

    const QRect client = Widget().rect();
    const QRect status = Status().geometry();
    const QRect progress = Progress().geometry();
    const QRect close = CloseButton().geometry();
    // Every control lies fully inside the client area and has a nonzero size.
    for (const QRect& control : {status, progress, close}) {
        EXPECT_TRUE(client.contains(control)) << control.x() << "," << control.y();
        EXPECT_GT(control.width(), 0);
        EXPECT_GT(control.height(), 0);
    }
    // Top to bottom: status line, progress bar, Close button at the right.
    EXPECT_FALSE(status.intersects(progress));
    EXPECT_FALSE(progress.intersects(close));
    EXPECT_LT(status.bottom(), progress.top());
    EXPECT_LT(progress.bottom(), close.top());
    // The Close button starts in the right half of the window.
    EXPECT_GT(close.left(), client.width() / 2);
    // The status line holds a line of the window's font.
    EXPECT_GE(status.height(), Status().fontMetrics().height());
}

TEST_F(QtDialogWindowTest, StatusLineShowsEachTextAsGiven) {
    // Text with an ampersand or markup-like tags must read back unchanged, and the empty string
    // clears the line.
    const std::vector<std::string> texts{
        std::string(LoadStringId(StringId::DownloadComplete)),
        "Firmware Download - Error downloading firmware to device 1.  Error code 800103e8.",
        "A & B <b>not bold</b>",
        "",
    };
    for (const std::string& text : texts) {
        window.SetStatusText(text);
        EXPECT_EQ(Status().text().toStdString(), text);
    }
}

TEST_F(QtDialogWindowTest, ProgressFollowsRangeAndPosition) {
    struct Case {
        int low, high, pos;
        int expectedMin, expectedMax, expectedValue;
    };
    const Case cases[] = {
        {0, 100, 0, 0, 100, 0},
        {0, 100, 37, 0, 100, 37},
        {0, 100, 100, 0, 100, 100},
        {0, 232, 116, 0, 232, 116},
        // An empty range would make the bar a busy indicator: it keeps one step.
        {5, 5, 5, 5, 6, 5},
    };
    for (const Case& c : cases) {
        // Each case sets the range before the position, so the position is checked against that
        // case's range.
        window.SetProgressRange(c.low, c.high);
        window.SetProgressPos(c.pos);
        EXPECT_EQ(Progress().minimum(), c.expectedMin) << c.low << ".." << c.high;
        EXPECT_EQ(Progress().maximum(), c.expectedMax) << c.low << ".." << c.high;
        EXPECT_EQ(Progress().value(), c.expectedValue) << c.low << ".." << c.high;
    }
}

TEST_F(QtDialogWindowTest, HideCloseButtonHidesOnlyTheButton) {
    window.HideCloseButton();
    EXPECT_TRUE(CloseButton().isHidden());
    EXPECT_FALSE(Status().isHidden());
    EXPECT_FALSE(Progress().isHidden());
}

TEST_F(QtDialogWindowTest, MessageBoxesShowCaptionTextAndButtonsAndReturnTheAnswer) {
    struct Case {
        BoxType type;
        QMessageBox::StandardButton press;  // NoButton: Escape
        BoxAnswer expected;
        QMessageBox::StandardButtons buttons;
    };
    // Escape on a Yes/No box answers No.
    const Case cases[] = {
        {BoxType::Ok, QMessageBox::Ok, BoxAnswer::Ok, QMessageBox::Ok},
        {BoxType::YesNo, QMessageBox::Yes, BoxAnswer::Yes, QMessageBox::Yes | QMessageBox::No},
        {BoxType::YesNo, QMessageBox::No, BoxAnswer::No, QMessageBox::Yes | QMessageBox::No},
        {BoxType::YesNo, QMessageBox::NoButton, BoxAnswer::No, QMessageBox::Yes | QMessageBox::No},
    };
    const std::string text(LoadStringId(StringId::ConfirmQuestion));
    const std::string caption(LoadStringId(StringId::ConfirmCaption));
    for (const Case& c : cases) {
        std::string seenTitle, seenText;
        QMessageBox::StandardButtons seenButtons;
        // Installed before the blocking MessageBox call, so its action runs from the box's own
        // event loop.
        OnNextModal act([&](QWidget& modal) {
            auto* box = dynamic_cast<QMessageBox*>(&modal);
            // Any other modal window is closed, so the call cannot block the test.
            if (!box) return modal.close(), void();
            seenTitle = box->windowTitle().toStdString();
            seenText = box->text().toStdString();
            seenButtons = box->standardButtons();
            if (c.press == QMessageBox::NoButton) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                box->button(c.press)->click();
            }
        });
        const BoxAnswer answer = window.MessageBox(text, caption, c.type);
        // Proves the box was reached; the checks after it read values the action filled in.
        ASSERT_TRUE(act.Acted());
        EXPECT_EQ(answer, c.expected) << static_cast<int>(c.press);
        EXPECT_EQ(seenTitle, caption);
        EXPECT_EQ(seenText, text);
        EXPECT_EQ(seenButtons, c.buttons);
    }
}

// A folder with some files, removed at the end.
class FileFolder {
public:
    // The folder path is MissingPath with its extension dropped; the destructor removes it and all
    // its files, ignoring errors.
    FileFolder() : path_(std::filesystem::path(TempFile::MissingPath()).replace_extension("")) {
        std::filesystem::create_directories(path_);
    }
    ~FileFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Writes a one-byte file and returns its full path.
    std::string Add(const std::string& name) {
        std::ofstream(path_ / name) << "x";
        return (path_ / name).string();
    }
    std::string PathOf(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

TEST_F(QtDialogWindowTest, OpenFileOffersFirmwareFilesAndReturnsTheChosenExistingFile) {
    FileFolder folder;
    const std::string payload = folder.Add("fw.bin");
    struct Case {
        const char* typed;  // null: cancelled
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"fw.bin", payload},
        {"fw", payload},  // the default extension completes the name
        {nullptr, std::nullopt},
    };
    OpenFileRequest request;
    request.title = std::string(LoadStringId(StringId::SelectFirmwareFile));
    // One request is reused for all cases, and only its title is set.
    for (const Case& c : cases) {
        std::string seenTitle;
        QStringList seenFilters;
        OnNextModal act([&](QWidget& modal) {
            auto* chooser = dynamic_cast<QFileDialog*>(&modal);
            if (!chooser) return modal.close(), void();
            seenTitle = chooser->windowTitle().toStdString();
            seenFilters = chooser->nameFilters();
            if (!c.typed) {
                chooser->reject();
                return;
            }
            // Points the dialog at the folder, so the typed name is resolved there.
            chooser->setDirectory(QString::fromStdString(std::filesystem::path(payload).parent_path().string()));
            chooser->selectFile(QString::fromUtf8(c.typed));
            static_cast<QDialog*>(chooser)->accept();  // the file dialog's own check runs
        });
        const std::optional<std::string> chosen = window.OpenFile(request);
        ASSERT_TRUE(act.Acted());
        EXPECT_EQ(chosen, c.expected) << (c.typed ? c.typed : "(cancel)");
        // The title comes from the string table and must equal this literal.
        EXPECT_EQ(seenTitle, "Select Firmware File to Load");
        EXPECT_EQ(seenFilters, QStringList{QStringLiteral("Firmware Files (*.bin)")});
    }
}

TEST_F(QtDialogWindowTest, OpenFileRefusesAFileThatDoesNotExist) {
    FileFolder folder;
    folder.Add("fw.bin");
    bool stillOpenAfterAccept = false;
    OnNextModal act([&](QWidget& modal) {
        auto* chooser = dynamic_cast<QFileDialog*>(&modal);
        if (!chooser) return modal.close(), void();
        chooser->setDirectory(QString::fromStdString(std::filesystem::path(folder.PathOf("x")).parent_path().string()));
        chooser->selectFile(QStringLiteral("absent.bin"));
        // The refusal comes as a warning box of its own: dismiss it, then give up.
        OnNextModal dismiss([](QWidget& warning) { warning.close(); },
                            [](QWidget& candidate) { return dynamic_cast<QMessageBox*>(&candidate) != nullptr; });
        // The dismiss watch lives until this lambda ends, so it covers the warning that accept
        // opens; the dialog still being visible after accept is the refusal.
        static_cast<QDialog*>(chooser)->accept();
        stillOpenAfterAccept = chooser->isVisible();
        // Cancelling afterwards lets OpenFile return nullopt instead of waiting.
        chooser->reject();
    });
    OpenFileRequest request;
    request.title = "Select Firmware File to Load";
    EXPECT_EQ(window.OpenFile(request), std::nullopt);
    ASSERT_TRUE(act.Acted());
    EXPECT_TRUE(stillOpenAfterAccept);
}

TEST_F(QtDialogWindowTest, EveryWayOfClosingTheWindowIsACloseRequest) {
    struct Case {
        const char* name;
        std::function<void(QDialog&, QPushButton&)> act;
    };
    const Case cases[] = {
        {"Escape", [](QDialog& w, QPushButton&) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"Return", [](QDialog& w, QPushButton&) { QTest::keyClick(&w, Qt::Key_Return); }},
        {"keypad Enter", [](QDialog& w, QPushButton&) { QTest::keyClick(&w, Qt::Key_Enter, Qt::KeypadModifier); }},
        {"Close button", [](QDialog&, QPushButton& close) { close.click(); }},
        {"window manager",
         [](QDialog& w, QPushButton&) {
             QCloseEvent event;
             QCoreApplication::sendEvent(&w, &event);
         }},
    };
    // Each case builds its own clock, run and window, so a close request from one case cannot
    // carry into the next.
    for (const Case& c : cases) {
        VirtualClock caseClock;
        QtModalRun caseRun(caseClock, TimerPace::ClockSteps);
        QtDialogWindow caseWindow(caseRun);
        caseWindow.HideCloseButton();  // the keys work without the button as well
        QPushButton& close = *caseWindow.Widget().findChild<QPushButton*>("closeButton");
        // The button is shown again only for its own case, so the click acts on a visible button.
        if (std::string(c.name) == "Close button") close.show();
        c.act(caseWindow.Widget(), close);
        EXPECT_TRUE(caseRun.CloseRequested()) << c.name;
    }
}

TEST_F(QtDialogWindowTest, OtherKeysDoNotClose) {
    // A letter, Space, Tab, and Return held with Control must not be taken as close keys.
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_Space, Qt::Key_Tab}) QTest::keyClick(&Widget(), key);
    QTest::keyClick(&Widget(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(run.CloseRequested());
}

TEST_F(QtDialogWindowTest, AboutItemOpensTheAboutBoxWhichOkCloses) {
    window.InitializeFrame(LoadStringId(StringId::AboutItem));
    const QList<QAction*> items = Widget().actions();
    ASSERT_EQ(items.size(), 1);
    // The ampersand marks the menu mnemonic.
    EXPECT_EQ(items.front()->text().toStdString(), "&About ZQ_UEFI_Capsule...");
    // The item is reached through the window's context menu.
    EXPECT_EQ(Widget().contextMenuPolicy(), Qt::ActionsContextMenu);

    // Shown first, so the About box over it can become visible.
    Widget().show();
    items.front()->trigger();
    CAboutDlg* about = AboutBox();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle().toStdString(), "About ZQ_UEFI_Capsule");
    EXPECT_EQ(about->findChild<QLabel*>("aboutProductLine")->text().toStdString(), "ZQ_RArizur, Version 1.0.4");
    EXPECT_FALSE(about->findChild<QLabel*>("aboutSecondLine")->text().isEmpty());
    EXPECT_FALSE(about->findChild<QLabel*>("aboutIcon")->pixmap().isNull());
    // The window stays blocked for input while the box is up; the run goes on.
    EXPECT_EQ(about->windowModality(), Qt::WindowModal);

    QPushButton* ok = about->findChild<QPushButton*>("aboutOk");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text().toStdString(), "OK");
    ok->click();
    EXPECT_FALSE(about->isVisible());
    // Hidden again, so no visible window remains for later tests.
    Widget().hide();
}

TEST_F(QtDialogWindowTest, AboutItemIsAddedOnceAndOnlyWithAText) {
    // An empty text adds no item, and the same text given twice still adds only one.
    window.InitializeFrame("");
    EXPECT_TRUE(Widget().actions().isEmpty());
    window.InitializeFrame("&About ZQ_UEFI_Capsule...");
    window.InitializeFrame("&About ZQ_UEFI_Capsule...");
    EXPECT_EQ(Widget().actions().size(), 1);
}

TEST_F(QtDialogWindowTest, CloseRequestAlsoClosesAnOpenAboutBox) {
    Widget().show();
    window.ShowAbout();
    ASSERT_NE(AboutBox(), nullptr);
    ASSERT_TRUE(AboutBox()->isVisible());
    window.RequestClose();
    // The box may be hidden or deleted, so it is looked up again and either outcome passes.
    EXPECT_TRUE(AboutBox() == nullptr || !AboutBox()->isVisible());
    EXPECT_TRUE(run.CloseRequested());
    Widget().hide();
}

// Kept as a build artefact: the window as a user sees it half-way through a download.
TEST_F(QtDialogWindowTest, ScreenshotShowsStatusAndProgress) {
    window.InitializeFrame(LoadStringId(StringId::AboutItem));
    window.SetStatusText("Downloading Firmware for device 1.");
    window.SetProgressRange(0, 100);
    window.SetProgressPos(40);
    Widget().show();
    // Handles pending layout and paint events before the grab.
    QCoreApplication::processEvents();
    const QImage shot = Widget().grab().toImage();
    Widget().hide();
    ASSERT_FALSE(shot.isNull());
    // grab returns an image in device pixels, so its size is the logical size times the device
    // pixel ratio.
    EXPECT_EQ(shot.size(), Widget().size() * Widget().devicePixelRatio());

    // ZQ_QT_ARTEFACT_DIR comes from the build, and the image stays there after the test.
    const std::filesystem::path file = std::filesystem::path(ZQ_QT_ARTEFACT_DIR) / "qt-window.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(file.string()), "PNG"));
    std::cout << "Screenshot: " << file.string() << "\n";

    // The bar is drawn filled at its first fifth and empty at its last fifth.
    const QRect bar = Progress().geometry();
    // Widget geometry is in logical pixels, so each sample coordinate is multiplied by this ratio
    // to index the image.
    const double scale = Widget().devicePixelRatio();
    const int y = static_cast<int>((bar.center().y()) * scale);
    // At position 40 of 0..100, the point a fifth of the way across lies inside the filled part,
    // and the point a fifth from the right end lies outside it.
    const QColor filled = shot.pixelColor(static_cast<int>((bar.left() + bar.width() / 5) * scale), y);
    const QColor empty = shot.pixelColor(static_cast<int>((bar.right() - bar.width() / 5) * scale), y);
    EXPECT_NE(filled, empty);
    // The status line carries drawn text: its area is not one flat colour.
    const QRect statusArea = Status().geometry();
    // The status line's top-left pixel is taken as its background colour.
    const QColor first =
        shot.pixelColor(static_cast<int>(statusArea.left() * scale), static_cast<int>(statusArea.top() * scale));
    bool textDrawn = false;
    // Stops at the first pixel that differs from that background.
    for (int x = statusArea.left(); x < statusArea.right() && !textDrawn; ++x) {
        for (int yy = statusArea.top(); yy < statusArea.bottom() && !textDrawn; ++yy) {
            textDrawn = shot.pixelColor(static_cast<int>(x * scale), static_cast<int>(yy * scale)) != first;
        }
    }
    EXPECT_TRUE(textDrawn);
}

}  // namespace
