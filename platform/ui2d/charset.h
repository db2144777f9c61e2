#pragma once

#include "platform/ui2d/canvas.h"

namespace mv2::ui2d {

// A fixed-width character set for debug text: every character takes one cell,
// drawn in the foreground colour over a cell of the background colour.
class Charset {
public:
    // Null when the monospaced face cannot be read.
    static std::unique_ptr<Charset> create(scene::RGBA foreground, scene::RGBA background, float cellHeight = 16);

    float cellWidth() const { return cellWidth_; }
    float cellHeight() const { return cellHeight_; }
    // Prints at (x, y): the top left of the first cell, in the raster's pixels from the top left.
    void print(gpu::Immediate& immediate, std::string_view text, float x, float y) const;

private:
    Charset() = default;
    FontPtr font_;
    scene::RGBA foreground_, background_;
    float cellWidth_ = 0, cellHeight_ = 0;
};

}  // namespace mv2::ui2d
