#pragma once
// Where a minimised window draws its icon: centred in the client area, with
// the odd pixel going to the right and bottom (integer division).

struct IconOrigin {
    int x = 0;
    int y = 0;
};

constexpr IconOrigin CentredIconOrigin(int clientWidth, int clientHeight, int iconWidth, int iconHeight) {
    return {(clientWidth - iconWidth + 1) / 2, (clientHeight - iconHeight + 1) / 2};
}
