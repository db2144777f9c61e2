/*
 * Evaluates the Fresnel term, bakes it into a one-row image, and loads the image file as a texture
 * for the shaders.
 */
#include "engine/RWWater/fresnel.h"

#include "engine/RWWater/water_math.h"
#include "engine/RWWater/water_report.h"

#include <cmath>

namespace mv2::water {

float fresnel(float cosine) { return 0.02037f + 0.97963f * std::pow(1.0f - clamp01(cosine), 5.0f); }

std::shared_ptr<scene::Image> fresnelImage() {
    auto image = scene::Image::create(kFresnelWidth, 1);
    for (int i = 0; i < kFresnelWidth; ++i) {
        std::uint8_t* p = image->pixel(i, 0);
        // Samples at the texel's centre: texel 0 has c of about 0.002 and gets 253, texel 255 has
        // c of about 0.998 and gets 5.
        p[0] = p[1] = p[2] = toByte(std::round(fresnel((static_cast<float>(i) + 0.5f) / kFresnelWidth) * 255.0f));
        p[3] = 255;
    }
    return image;
}

gpu::RasterPtr loadFresnelTexture() {
    const auto image = scene::readImage(kFresnelFile);
    if (!image) {
        WaterFailure(std::string("cannot read ") + kFresnelFile);
        return nullptr;
    }
    auto texture =
        gpu::Raster::create(image->width, image->height, gpu::RasterType::Texture, {gpu::RasterFormat::RGBA8, true});
    // A texture that was made but could not be filled is dropped too, so the caller gets a filled
    // texture or null.
    if (!texture || !texture->setPixels(*image)) {
        WaterFailure(std::string("cannot make a texture of ") + kFresnelFile);
        return nullptr;
    }
    return texture;
}

}  // namespace mv2::water
