/*
 * Turns a square field of heights into a texture in one of three formats, and reports which
 * formats a device can take. A write first makes the raster match the size and format, then
 * converts the heights and uploads them. The raster and the conversion buffers live on between
 * writes.
 */
#include "engine/RWWater/height_texture.h"

#include "engine/RWWater/water_math.h"
#include "engine/RWWater/water_report.h"

namespace mv2::water {

bool HeightTexture::write(std::span<const float> heights, int n, D3DFormat format) {
    // Comparing the width is enough, because the raster is created n by n.
    if (texture_ && (format_ != format || texture_->width() != n)) texture_.reset();
    if (!texture_) {
        texture_ = gpu::Raster::create(n, n, gpu::RasterType::Texture, {rasterFormatOf(format), true});
        if (!texture_) return WaterFailure("the height texture cannot be made");
        format_ = format;
    }
    const std::size_t texels = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    // Must precede first(texels), which requires that many elements; surplus heights are ignored.
    if (heights.size() < texels) return WaterFailure("fewer heights than texels");
    // Stays false if no case matches, so an unhandled format ends as a failure.
    bool written = false;
    switch (format) {
        case D3DFormat::R32F: written = texture_->setPixels(heights.first(texels)); break;
        case D3DFormat::A32B32G32R32F:
            floats_.resize(texels * 4);
            for (std::size_t i = 0; i < texels; ++i) {
                // Height goes to red, green and blue, with alpha 1, so four floats per texel.
                floats_[i * 4] = floats_[i * 4 + 1] = floats_[i * 4 + 2] = heights[i];
                floats_[i * 4 + 3] = 1.0f;
            }
            written = texture_->setPixels(floats_);
            break;
        case D3DFormat::A8R8G8B8:
            if (!image_ || image_->width != n) image_ = scene::Image::create(n, n);
            for (std::size_t i = 0; i < texels; ++i) {
                std::uint8_t* p = image_->pixels.data() + i * 4;
                // Scales 0..1 to the byte range: a height of 0.2 gives about 51.
                p[0] = p[1] = p[2] = toByte(heights[i] * 255.0);
                p[3] = 255;
            }
            written = texture_->setPixels(*image_);
            break;
    }
    return written ? true : WaterFailure("the height texture cannot be written");
}

bool integerFormatUsable(const gpu::DeviceCaps* direct3d, gpu::Device* device) { return direct3d && device; }

std::optional<D3DFormat> floatFormatUsable(const gpu::DeviceCaps* direct3d, gpu::Device* device) {
    if (!direct3d || !device || !direct3d->floatTextures) return std::nullopt;
    return D3DFormat::R32F;
}

}  // namespace mv2::water
