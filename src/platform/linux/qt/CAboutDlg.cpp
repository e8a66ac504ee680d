/*
 * Builds the About dialog with fixed geometry: the font's base units convert each control's
 * rectangle from dialog units to pixels, and Place puts the control there.
 */
#include "qt/CAboutDlg.h"

#include "qt/DialogLayout.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {

QLabel* TextLine(QWidget* parent, const char* text, const char* name) {
    // The parent owns the label and deletes it with the dialog.
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setTextFormat(Qt::PlainText);  // no mnemonic or markup processing
    return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent, const QIcon& icon) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutBox"));
    setWindowTitle(QString::fromUtf8(AboutBoxTitle));
    setWindowIcon(icon);
    const dialog_units::BaseUnits base = BaseUnitsOf(font());

    const dialog_units::Rect client = dialog_units::ToPixels(dialog_units::AboutClient, base);
    // Fixed, so the dialog cannot be resized away from its layout.
    setFixedSize(client.width, client.height);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("aboutIcon"));
    const dialog_units::Rect iconRect = dialog_units::ToPixels(dialog_units::AboutIcon, base);
    // Requested at the icon rectangle's pixel size, so the picture fills its slot.
    picture->setPixmap(icon.pixmap(iconRect.width, iconRect.height));
    Place(*picture, dialog_units::AboutIcon, base);

    Place(*TextLine(this, AboutProductLine, "aboutProductLine"), dialog_units::AboutTitleLine, base);
    Place(*TextLine(this, AboutSecondLine, "aboutSecondLine"), dialog_units::AboutSecondLine, base);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("aboutOk"));
    // As the default button, OK is pressed by Enter; its click accepts and closes the dialog.
    ok->setDefault(true);
    Place(*ok, dialog_units::AboutOkButton, base);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
