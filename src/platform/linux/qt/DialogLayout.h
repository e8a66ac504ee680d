#pragma once
// Dialog units for Qt widgets: the base units of a font, and a widget placed
// at a rectangle of its dialog's template.

#include "qt/DialogUnits.h"

class QFont;
class QWidget;

// Average width of the Latin letters (rounded) and the line height of `font`.
dialog_units::BaseUnits BaseUnitsOf(const QFont& font);

void Place(QWidget& widget, dialog_units::Rect units, dialog_units::BaseUnits base);
