#pragma once

#include "engine/RWWater/water_types.h"
#include "platform/scene/image.h"

#include <array>
#include <memory>

namespace mv2::water {

// The Fresnel term of water seen at the cosine c between the view and the normal:
// 0.02037 + 0.97963 (1 - c)^5, from 0.02037 looking straight down to 1 at a grazing angle.
float fresnel(float cosine);

// The shader engines read the term from "shaders/precomputedFresnel3.bmp": an image of
// kFresnelWidth x 1 whose texel i holds the term at c = (i + 0.5) / kFresnelWidth in its
// red, green and blue (alpha 255), so that a look-up at u = c samples it.
constexpr const char* kFresnelFile = "shaders/precomputedFresnel3.bmp";
constexpr int kFresnelWidth = 256;
std::shared_ptr<scene::Image> fresnelImage();
// The file as a texture at its own size, with its mipmap chain; none, with a report,
// when it cannot be read.
gpu::RasterPtr loadFresnelTexture();

}  // namespace mv2::water
