/*
 * Turns float normals into the RGBA bytes of a texture. The CPU normal maps use unitNormal while
 * computing and NormalTexture::write to upload; write encodes into an image it keeps between calls
 * and hands that to the texture.
 */
#include "engine/RWWater/normalmap.h"

#include "engine/RWWater/water_math.h"
#include "engine/RWWater/water_report.h"

#include <cmath>

namespace mv2::water {

void encodeNormal(const cNormalmap::Normal& normal, std::uint8_t* rgba) {
    // Maps -1 to 1, 0 to 128 and 1 to 255, so the flat normal (0, 0, 1) is stored as 128, 128,
    // 255.
    rgba[0] = toByte(normal.x * 127.0 + 128.0);
    rgba[1] = toByte(normal.y * 127.0 + 128.0);
    rgba[2] = toByte(normal.z * 127.0 + 128.0);
    rgba[3] = 255;
}

cNormalmap::Normal unitNormal(float x, float y, float z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    // Written as a negation so that a NaN length fails it too; the finite test catches sums that
    // overflow. All of these give the default normal, straight up.
    if (!(length > 0) || !std::isfinite(length)) return {};
    return {x / length, y / length, z / length};
}

bool NormalTexture::write(const std::vector<cNormalmap::Normal>& normals, int n) {
    // A change of resolution drops the texture, and the next step makes one of the new size.
    if (texture_ && texture_->width() != n) texture_.reset();
    if (!texture_) {
        texture_ = gpu::Raster::create(n, n, gpu::RasterType::Texture, {gpu::RasterFormat::RGBA8, true});
        if (!texture_) return WaterFailure("the normal texture cannot be made");
    }
    if (!image_ || image_->width != n) image_ = scene::Image::create(n, n);
    const std::size_t texels = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    if (normals.size() < texels) return WaterFailure("fewer normals than texels");
    for (std::size_t i = 0; i < texels; ++i) encodeNormal(normals[i], image_->pixels.data() + i * 4);
    return texture_->setPixels(*image_) ? true : WaterFailure("the normal texture cannot be written");
}

}  // namespace mv2::water
