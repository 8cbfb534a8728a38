/*
 * Converts dialog units to pixels from base units measured on the dialog font.
 */
#include "dialog_units.h"

#include <QFontMetrics>
#include <QString>

namespace fixwell {
namespace {

// a * b / c rounded half away from zero, as MulDiv does.
int mulDiv(int a, int b, int c) {
    // The product is formed in 64 bits so that large factors do not overflow int.
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    // For example, mulDiv(6, 7, 4) is 10.5, and (42 + 2) / 4 gives 11; mulDiv(3, 7, 4) is 5.25,
    // and (21 + 2) / 4 gives 5.
    const long long rounded = product >= 0 ? (product + half) / c : (product - half) / c;
    return static_cast<int>(rounded);
}

}  // namespace

DialogBaseUnits dialogBaseUnits(const QFontMetrics& metrics) {
    const int lettersWidth =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // For example, letters 338 pixels wide give 338 / 26 = 13, then (13 + 1) / 2 = 7.
    return DialogBaseUnits{.averageCharWidth = (lettersWidth / 26 + 1) / 2, .charHeight = metrics.height()};
}

int dialogUnitsToPixelsX(int units, DialogBaseUnits base) {
    return mulDiv(units, base.averageCharWidth, 4);
}

int dialogUnitsToPixelsY(int units, DialogBaseUnits base) {
    return mulDiv(units, base.charHeight, 8);
}

QRect dialogRectToPixels(DialogRect rect, DialogBaseUnits base) {
    const int left = dialogUnitsToPixelsX(rect.x, base);
    const int top = dialogUnitsToPixelsY(rect.y, base);
    // The far edges are converted from their own sums. With a character width of 7, x 14 and width
    // 372 give left 25 and right 676, so the width is 651.
    const int right = dialogUnitsToPixelsX(rect.x + rect.width, base);
    const int bottom = dialogUnitsToPixelsY(rect.y + rect.height, base);
    return QRect(left, top, right - left, bottom - top);
}

QSize dialogSizeToPixels(int width, int height, DialogBaseUnits base) {
    return QSize(dialogUnitsToPixelsX(width, base), dialogUnitsToPixelsY(height, base));
}

}  // namespace fixwell
