/*
 * Draws single-colour texts and bands on a layer's canvas. The calls share the layer's one brush,
 * and each sets its colour before drawing, so none depends on what the last one left there;
 * without a brush nothing is drawn.
 */
#include "engine/world/hud_text.h"

#include "engine/world/ei2d.h"

namespace mv2::world {

void DrawText(EI2D& layer, const ui2d::Font* font, float height, std::string_view text, TextBox box,
              ui2d::Justify justify, scene::RGBA colour) {
    if (!font || !layer.brush || text.empty()) return;
    layer.brush->setRGBA(colour);
    layer.canvas().flowText(*font, text, height, box.x, box.y, box.width, box.height, justify, *layer.brush);
}

void DrawShadowedText(EI2D& layer, const ui2d::Font* font, float height, std::string_view text, TextBox box,
                      ui2d::Justify justify, scene::RGBA colour) {
    // The shadow takes the text's alpha, so both fade together.
    DrawText(layer, font, height, text, box, justify, WithAlpha(layer.colourBlack, colour.alpha));
    box.x -= 2;
    box.y += 2;
    DrawText(layer, font, height, text, box, justify, colour);
}

void DrawBand(EI2D& layer, float x0, float y, float x1, float thickness, scene::RGBA colour) {
    // Negating the comparison also turns away a NaN thickness.
    if (!layer.brush || !(thickness > 0)) return;
    ui2d::Path band;
    band.moveTo(x0, y);
    band.lineTo(x1, y);
    layer.brush->setRGBA(colour);
    layer.brush->width = thickness;
    layer.canvas().stroke(band, *layer.brush);
}

}  // namespace mv2::world
