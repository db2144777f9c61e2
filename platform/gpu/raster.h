#pragma once

#include "platform/scene/image.h"

#include <cstdint>
#include <memory>

namespace mv2::gpu {

// What a raster holds: colour a camera draws into (Camera), depth (ZBuffer),
// an image to sample (Texture), or colour that is drawn into and then sampled
// (CameraTexture: render targets, shadow maps, reflections).
enum class RasterType { Normal, ZBuffer, Camera, Texture, CameraTexture };

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;  // from the top left, in pixels
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Pixels on the GPU. A sub-raster is a window into its parent's pixels (a band of
// the screen for a second camera): it has no storage of its own.
class Raster {
public:
    // Null when the size is not 1..8192 or the GPU refuses the storage.
    static std::shared_ptr<Raster> create(int width, int height, RasterType type);
    // A view of `rect` of `parent` (clipped to it); null when nothing is left.
    static std::shared_ptr<Raster> createSubRaster(const std::shared_ptr<Raster>& parent, Rect rect);
    ~Raster();
    Raster(const Raster&) = delete;
    Raster& operator=(const Raster&) = delete;

    RasterType type() const { return type_; }
    int width() const { return rect_.w; }
    int height() const { return rect_.h; }
    // The area in the top raster's pixels (0, 0, width, height for a top raster).
    const Rect& rect() const { return rect_; }
    // The raster that owns the pixels (itself for a top raster).
    const Raster& top() const { return parent_ ? parent_->top() : *this; }
    bool isSubRaster() const { return parent_ != nullptr; }
    // Changes a top raster's size in place (its pixels are lost). False for a sub-raster.
    bool resize(int width, int height);

    // The colour pixels of the raster's area, rows from the top; null for a depth raster.
    std::shared_ptr<scene::Image> readPixels() const;
    // Fills a texture raster from an image of its size (rows from the top).
    bool setPixels(const scene::Image& image);

    // GL names, for the device: a texture for colour rasters, a renderbuffer for depth.
    unsigned glTexture() const { return top().texture_; }
    unsigned glRenderbuffer() const { return top().renderbuffer_; }
    // The framebuffer that draws into this colour raster (made on first use).
    unsigned glFramebuffer() const;

private:
    Raster() = default;
    bool allocate();
    void release();
    RasterType type_ = RasterType::Normal;
    Rect rect_;
    std::shared_ptr<Raster> parent_;
    unsigned texture_ = 0, renderbuffer_ = 0;
    mutable unsigned framebuffer_ = 0;
};
using RasterPtr = std::shared_ptr<Raster>;

// Whether an image may go to the GPU: its pixels fill its size, and neither side
// is beyond what the device takes.
bool uploadable(const scene::Image& image);
// Sends an uploadable image into the bound 2D texture: as its new level 0 when
// `define`, else over the present pixels with its top left at (x, y).
void uploadImage(const scene::Image& image, bool define, int x = 0, int y = 0);

// Writes the raster's pixels to an image file (".png" or ".bmp"); false on failure.
bool writeScreenshot(const Raster& raster, const std::string& path);

}  // namespace mv2::gpu
