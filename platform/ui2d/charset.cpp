/*
 * Prints fixed-cell text in two layers: one background rectangle for the string, then its
 * characters one by one on top. Spacing comes from the cell width instead of glyph advances, so
 * columns line up between calls.
 */
#include "platform/ui2d/charset.h"

#include <cmath>

namespace mv2::ui2d {

std::unique_ptr<Charset> Charset::create(scene::RGBA foreground, scene::RGBA background, float cellHeight) {
    auto charset = std::unique_ptr<Charset>(new Charset());
    charset->font_ = Font::open("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", cellHeight * 0.8f);
    // Font::open also refuses heights outside 1 to 256, so a cell height whose 0.8 falls outside
    // that range gives null too.
    if (!charset->font_) return nullptr;
    charset->foreground_ = foreground;
    charset->background_ = background;
    charset->cellHeight_ = cellHeight;
    charset->cellWidth_ = std::ceil(charset->font_->stringWidth("M"));
    return charset;
}

void Charset::print(gpu::Immediate& immediate, std::string_view text, float x, float y) const {
    const gpu::Camera* camera = gpu::Camera::current();
    if (!camera || text.empty()) return;
    const float w = cellWidth_ * static_cast<float>(text.size());
    const gpu::Im2DVertex cell[] = {{x, y, background_},
                                    {x + w, y, background_},
                                    {x + w, y + cellHeight_, background_},
                                    {x, y + cellHeight_, background_}};
    immediate.render2D(gpu::PrimitiveType::TriFan, cell);
    // The canvas counts y up from the raster's bottom; a cell's bottom there is height - (y + cell).
    Canvas canvas(immediate);
    // A fresh canvas has no metric or transform, so its units are pixels. Lifting text by a tenth
    // of the cell centres the 0.8-high font box.
    const float rasterHeight = static_cast<float>(camera->raster->height());
    Brush brush{foreground_, nullptr, 1};
    for (std::size_t i = 0; i < text.size(); ++i)
        canvas.drawString(*font_, text.substr(i, 1), x + cellWidth_ * static_cast<float>(i),
                          rasterHeight - (y + cellHeight_) + cellHeight_ * 0.1f, 0, brush);
}

}  // namespace mv2::ui2d
