/*
 * Turns dialog units into pixels, for single lengths and whole rectangles, with halves rounded
 * away from zero.
 */
#include "platform/window/dialog_template.h"

namespace mv2::window {
namespace {

// The base units of the 8-point dialog font, scaled for other sizes.
constexpr int kBaseX = 6, kBaseY = 13;

// Adding half the denominator first rounds to nearest: 7 units across at 8 points are 336 / 32, so
// (336 + 16) / 32 = 11.
int mulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

int dialogUnitsToPixelsX(int units, int pointSize) { return mulDiv(units, kBaseX * pointSize, 4 * 8); }
int dialogUnitsToPixelsY(int units, int pointSize) { return mulDiv(units, kBaseY * pointSize, 8 * 8); }

// Position and size are rounded apart: x 1 and cx 1 end at 2 + 2 = 4, not 3.
Rect dialogUnitsToPixels(int x, int y, int cx, int cy, int pointSize) {
    const int left = dialogUnitsToPixelsX(x, pointSize), top = dialogUnitsToPixelsY(y, pointSize);
    return {left, top, left + dialogUnitsToPixelsX(cx, pointSize), top + dialogUnitsToPixelsY(cy, pointSize)};
}

}  // namespace mv2::window
