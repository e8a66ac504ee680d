#pragma once
// Dialog units, the layout measure of the dialog templates, and their pixel
// size: a horizontal unit is a quarter of the font's average character width,
// a vertical unit an eighth of its height, each product rounded to the
// nearest pixel (halves away from zero).

namespace dialog_units {

struct BaseUnits {
    int x = 6;   // average character width in pixels
    int y = 13;  // character height in pixels
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

int ToPixelsX(int units, BaseUnits base);
int ToPixelsY(int units, BaseUnits base);
Rect ToPixels(Rect units, BaseUnits base);

// The main window (453 x 60) and its three controls.
inline constexpr Rect MainClient{0, 0, 453, 60};
inline constexpr Rect StatusLine{7, 7, 440, 15};
inline constexpr Rect ProgressBar{7, 24, 439, 12};
inline constexpr Rect CloseButton{394, 39, 50, 14};

// The About box (170 x 62).
inline constexpr Rect AboutClient{0, 0, 170, 62};
inline constexpr Rect AboutIcon{14, 14, 20, 20};
inline constexpr Rect AboutTitleLine{42, 14, 114, 8};
inline constexpr Rect AboutSecondLine{42, 26, 114, 8};
inline constexpr Rect AboutOkButton{113, 41, 50, 14};

}  // namespace dialog_units
