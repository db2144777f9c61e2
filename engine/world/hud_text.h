#pragma once

#include "platform/scene/color.h"
#include "platform/ui2d/font.h"

#include <string_view>

class EI2D;

// The drawing steps the heads-up display and the rider panels share, in the layer's
// pixels (origin at the bottom left, y up).
namespace mv2::world {

// A text box: its left, its bottom, its width and height.
struct TextBox {
    float x = 0, y = 0, width = 0, height = 0;
};

// Text flowed into the box in one colour; nothing without a font.
void DrawText(EI2D& layer, const ui2d::Font* font, float height, std::string_view text, TextBox box,
              ui2d::Justify justify, scene::RGBA colour);
// The text in black, then in its colour two pixels to the left and two higher.
void DrawShadowedText(EI2D& layer, const ui2d::Font* font, float height, std::string_view text, TextBox box,
                      ui2d::Justify justify, scene::RGBA colour);
// A band stroked from (x0, y) to (x1, y), `thickness` pixels thick.
void DrawBand(EI2D& layer, float x0, float y, float x1, float thickness, scene::RGBA colour);
// The colour with another alpha.
inline scene::RGBA WithAlpha(scene::RGBA colour, uint8_t alpha) {
    colour.alpha = alpha;
    return colour;
}

}  // namespace mv2::world
