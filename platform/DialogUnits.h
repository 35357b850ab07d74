// Dialog units: the template's measure, converted to pixels from its font.
//
// The horizontal base unit is the average width of the 52 letters A–Z a–z in the
// template font, rounded; the vertical one the font's character height. A dialog unit
// is a quarter of the first across and an eighth of the second down; conversions
// round to the nearest pixel.
#pragma once

class QFont;

struct DialogUnits {
    int baseX = 0;  // average character width, pixels
    int baseY = 0;  // character height, pixels

    static DialogUnits FromFont(const QFont& font);

    int ToPixelsX(int units) const { return (units * baseX + 2) / 4; }
    int ToPixelsY(int units) const { return (units * baseY + 4) / 8; }
};
