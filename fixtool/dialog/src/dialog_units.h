// Dialog units: the layout of the dialog is given in units of the dialog
// font, a quarter of its average character width across and an eighth of its
// character height down, so that the dialog keeps its proportions with any
// font. Conversion rounds like the platform's MulDiv, edge by edge.
#ifndef FIXWELL_DIALOG_UNITS_H
#define FIXWELL_DIALOG_UNITS_H

#include <QRect>
#include <QSize>

class QFontMetrics;

namespace fixwell {

// A rectangle in dialog units: left, top, width, height.
struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The font's average character width and height in pixels.
struct DialogBaseUnits {
    int averageCharWidth = 0;
    int charHeight = 0;
};

// As the platform measures a dialog font: the width of the 52 letters
// "A".."Z", "a".."z" halved twice with rounding, and the font's line height
// without leading.
DialogBaseUnits dialogBaseUnits(const QFontMetrics& metrics);

int dialogUnitsToPixelsX(int units, DialogBaseUnits base);
int dialogUnitsToPixelsY(int units, DialogBaseUnits base);
// Each edge is converted on its own, so that neighbouring controls share
// their edges exactly as in dialog units.
QRect dialogRectToPixels(DialogRect rect, DialogBaseUnits base);
QSize dialogSizeToPixels(int width, int height, DialogBaseUnits base);

}  // namespace fixwell

#endif
