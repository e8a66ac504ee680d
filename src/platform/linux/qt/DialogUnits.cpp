#include "qt/DialogUnits.h"

#include <cstdint>

namespace dialog_units {

namespace {

// units * base / divisor, rounded to the nearest integer, halves away from zero.
int Scale(int units, int base, int divisor) {
    const std::int64_t product = static_cast<std::int64_t>(units) * base;
    const std::int64_t half = divisor / 2;
    const std::int64_t rounded = product >= 0 ? (product + half) / divisor : -((-product + half) / divisor);
    return static_cast<int>(rounded);
}

}  // namespace

int ToPixelsX(int units, BaseUnits base) { return Scale(units, base.x, 4); }
int ToPixelsY(int units, BaseUnits base) { return Scale(units, base.y, 8); }

// The corners are mapped, so that neighbouring controls keep their shared edges.
Rect ToPixels(Rect units, BaseUnits base) {
    const int left = ToPixelsX(units.x, base);
    const int top = ToPixelsY(units.y, base);
    return Rect{left, top, ToPixelsX(units.x + units.width, base) - left,
                ToPixelsY(units.y + units.height, base) - top};
}

}  // namespace dialog_units
