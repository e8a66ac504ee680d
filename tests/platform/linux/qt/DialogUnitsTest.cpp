// Dialog units to pixels: quarter and eighth of the font's base units, rounded.

#include "qt/DialogUnits.h"

#include <gtest/gtest.h>

namespace {

TEST(DialogUnitsTest, ScalesByTheFontsBaseUnitsAndRoundsToNearest) {
    struct Case {
        int units;
        dialog_units::BaseUnits base;
        int x;  // units across
        int y;  // units down
    };
    const Case cases[] = {
        {0, {6, 13}, 0, 0},       {4, {6, 13}, 6, 7},  // 6.5 rounds up
        {453, {6, 13}, 680, 736},                      // 679.5 and 736.125
        {60, {6, 13}, 90, 98},                         // 97.5 rounds up
        {7, {7, 16}, 12, 14},                          // 12.25 and 14
        {1, {6, 13}, 2, 2},                            // 1.5 and 1.625
        {-7, {6, 13}, -11, -11},                       // halves away from zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dialog_units::ToPixelsX(c.units, c.base), c.x) << c.units;
        EXPECT_EQ(dialog_units::ToPixelsY(c.units, c.base), c.y) << c.units;
    }
}

TEST(DialogUnitsTest, NeighbouringControlsKeepTheirSharedEdge) {
    // 7 + 440 units ends where a control starting at 447 begins, at any scale.
    const dialog_units::BaseUnits base{7, 15};
    const dialog_units::Rect left = dialog_units::ToPixels({7, 7, 440, 15}, base);
    const dialog_units::Rect right = dialog_units::ToPixels({447, 7, 3, 15}, base);
    EXPECT_EQ(left.x + left.width, right.x);
    const dialog_units::Rect upper = dialog_units::ToPixels({7, 7, 440, 17}, base);
    const dialog_units::Rect lower = dialog_units::ToPixels({7, 24, 439, 12}, base);
    EXPECT_EQ(upper.y + upper.height, lower.y);
}

}  // namespace
