#pragma once

#include "platform/scene/image.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace mv2::gpu {

// What a raster holds: colour a camera draws into (Camera), depth (ZBuffer),
// an image to sample (Texture), or colour that is drawn into and then sampled
// (CameraTexture: render targets, shadow maps, reflections).
enum class RasterType { Normal, ZBuffer, Camera, Texture, CameraTexture };

// The pixel formats of colour rasters: 8 bits a channel (Direct3D's A8R8G8B8), and
// the float formats of heightmaps and float targets (R32F, A32B32G32R32F).
enum class RasterFormat { RGBA8, R32F, RGBA32F };

struct RasterOptions {
    RasterFormat format = RasterFormat::RGBA8;
    // A full mip chain, made again from level 0 whenever the pixels change (a target
    // after each drawing, a texture after each setPixels).
    bool mipmaps = false;
    // Samples a pixel for cameras and depth rasters (1: none). The colour and depth
    // rasters of one camera must have the same count; Device::multisampleLevels says
    // what the device offers. A multisampled colour raster is resolved into its
    // texture when its camera stops drawing and before it is read or sampled.
    int samples = 1;
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;  // from the top left, in pixels
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Pixels on the GPU. A sub-raster is a window into its parent's pixels (a band of
// the screen for a second camera): it has no storage of its own.
class Raster {
public:
    // Null when the size is not 1..8192, the options do not suit the type (a depth
    // raster has no colour format; only colour rasters have mip levels) or the GPU
    // refuses the storage. Samples above what the device offers are lowered to it.
    static std::shared_ptr<Raster> create(int width, int height, RasterType type, const RasterOptions& options = {});
    // A view of `rect` of `parent` (clipped to it); null when nothing is left.
    static std::shared_ptr<Raster> createSubRaster(const std::shared_ptr<Raster>& parent, Rect rect);
    ~Raster();
    Raster(const Raster&) = delete;
    Raster& operator=(const Raster&) = delete;

    RasterType type() const { return type_; }
    int width() const { return rect_.w; }
    int height() const { return rect_.h; }
    const RasterOptions& options() const { return top().options_; }
    bool mipmapped() const { return options().mipmaps; }
    // The area in the top raster's pixels (0, 0, width, height for a top raster).
    const Rect& rect() const { return rect_; }
    // The raster that owns the pixels (itself for a top raster).
    const Raster& top() const { return parent_ ? parent_->top() : *this; }
    bool isSubRaster() const { return parent_ != nullptr; }
    // Changes a top raster's size in place (its pixels are lost). False for a sub-raster.
    bool resize(int width, int height);

    // The colour pixels of the raster's area, rows from the top, 8 bits a channel
    // (float formats clamped to 0..1); null for a depth raster.
    std::shared_ptr<scene::Image> readPixels() const;
    // The same as floats, four a pixel (red, green, blue, alpha); empty for a depth raster.
    std::vector<float> readFloatPixels() const;
    // Fills a colour raster of the RGBA8 format from an image of its size (rows from the top).
    bool setPixels(const scene::Image& image);
    // Fills a colour raster of a float format: one value a pixel for R32F, four for
    // RGBA32F, rows from the top.
    bool setPixels(std::span<const float> values);

    // GL names, for the device. The texture to sample (resolved and with its mip
    // levels made); a renderbuffer for depth.
    unsigned glTexture() const;
    unsigned glRenderbuffer() const { return top().renderbuffer_; }
    // The framebuffer that draws into this colour raster (made on first use).
    unsigned glFramebuffer() const;
    // Makes the framebuffer drawing into this colour raster current, with `depth` (may
    // be null) as its depth and stencil; false when the pair cannot be drawn into. The
    // attachment is checked only when it changes.
    bool bindForDrawing(const Raster* depth) const;
    // What was drawn reaches the texture: multisampled pixels resolved, mip levels made.
    void finishDrawing() const;
    // A framebuffer to read the raster's colour from (the resolved pixels of a
    // multisampled raster), brought up to date.
    unsigned glReadFramebuffer() const;

private:
    Raster() = default;
    bool allocate();
    void release();
    void makeMipmaps() const;
    unsigned resolveFramebuffer() const;
    RasterType type_ = RasterType::Normal;
    RasterOptions options_;
    Rect rect_;
    std::shared_ptr<Raster> parent_;
    unsigned texture_ = 0, renderbuffer_ = 0;
    unsigned multisample_ = 0;  // the colour renderbuffer a multisampled raster draws into
    mutable unsigned framebuffer_ = 0, resolveFramebuffer_ = 0;
    mutable unsigned attachedDepth_ = 0;
    mutable bool complete_ = false, attachmentKnown_ = false;
    mutable bool drawn_ = false;  // drawn into since the texture was last brought up to date
};
using RasterPtr = std::shared_ptr<Raster>;

// Whether an image may go to the GPU: its pixels fill its size, and neither side
// is beyond what the device takes.
bool uploadable(const scene::Image& image);
// Sends an uploadable image into the 2D texture bound to the active unit: as its new
// level 0 when `define`, else over the present pixels with its top left at (x, y).
void uploadImage(const scene::Image& image, bool define, int x = 0, int y = 0);

// Writes the raster's pixels to an image file (".png" or ".bmp"); false on failure.
bool writeScreenshot(const Raster& raster, const std::string& path);

}  // namespace mv2::gpu
