/*
 * Converts dialog units to pixels for the Qt dialogs: font measurements give the base units, and
 * Place applies the converted rectangle.
 */
#include "qt/DialogLayout.h"

#include <QFont>
#include <QFontMetrics>
#include <QWidget>

dialog_units::BaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    dialog_units::BaseUnits base;
    // A font without metrics (no font installed) keeps the reference units.
    if (letters > 0) base.x = (letters / 26 + 1) / 2;
    if (metrics.height() > 0) base.y = metrics.height();
    return base;
}

void Place(QWidget& widget, dialog_units::Rect units, dialog_units::BaseUnits base) {
    const dialog_units::Rect px = dialog_units::ToPixels(units, base);
    // Coordinates are in the parent widget's space.
    widget.setGeometry(px.x, px.y, px.width, px.height);
}
