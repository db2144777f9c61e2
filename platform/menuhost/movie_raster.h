#pragma once

#include "platform/menuhost/dirty_area.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace mv2::menuhost {

// A menu control's picture on the GPU: a texture of the control's size that its
// movie is drawn into, area by area, and the quad that lays it over the 3D view.
// The texture holds colours premultiplied by their alpha, so the quad blends with
// (1, 1 - alpha). Every call needs the GL context the raster was made in to be
// current; each puts back the GL state it changes.
class MovieRaster {
public:
    MovieRaster() = default;
    ~MovieRaster();
    MovieRaster(const MovieRaster&) = delete;
    MovieRaster& operator=(const MovieRaster&) = delete;

    // False (and nothing made) when the size is not 1..8192 or GL refuses the storage.
    bool create(int width, int height);
    void release();
    bool exists() const { return framebuffer_ != 0; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Clears `area` (control pixels from the top left) to see-through black or to
    // opaque black, and runs `draw` with the raster as the target, confined to it.
    void drawInto(const DirtyArea::Rect& area, bool seeThrough, const std::function<void()>& draw);
    // Lays the picture over what is being drawn, its top left at (x, y) pixels from
    // the top left of the current viewport. The target keeps its top row first, as
    // the engine's rasters do.
    void drawOverlay(int x, int y);
    // The pixels, four bytes each (red, green, blue, alpha), rows from the top.
    std::vector<uint8_t> readPixels() const;

private:
    bool makeQuad();

    int width_ = 0, height_ = 0;
    unsigned texture_ = 0, framebuffer_ = 0;
    unsigned program_ = 0, vertexArray_ = 0, vertexBuffer_ = 0;
    int viewportLocation_ = -1, samplerLocation_ = -1;
};

}  // namespace mv2::menuhost
