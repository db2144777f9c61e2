#pragma once

#include "platform/scene/color.h"
#include "platform/scene/texture.h"
#include "platform/scene/uv_anim.h"

#include <memory>
#include <string>
#include <vector>

namespace mv2::scene {

class Stream;

// Lighting response of a surface.
struct SurfaceProperties {
    float ambient = 1, specular = 1, diffuse = 1;
    friend bool operator==(const SurfaceProperties&, const SurfaceProperties&) = default;
};

// Extra effects a material may carry (bits of Material::effects).
namespace material_effect {
constexpr std::uint32_t EnvironmentMap = 0x1;  // a reflection of `envMap`
constexpr std::uint32_t DualTexture = 0x2;     // a second texture blended over the first
constexpr std::uint32_t NormalMap = 0x4;       // `normalMap`, lit with `normalEnvMap`
constexpr std::uint32_t UVAnimation = 0x8;     // texture coordinates moved by `uvAnims`
}  // namespace material_effect

// How a surface looks: colour, texture, lighting response and effects. Shared by
// the geometries that use it.
struct Material {
    static std::shared_ptr<Material> create() { return std::make_shared<Material>(); }
    std::shared_ptr<Material> clone() const { return std::make_shared<Material>(*this); }

    RGBA color;
    TexturePtr texture;
    SurfaceProperties surface;

    std::uint32_t effects = 0;
    TexturePtr envMap;
    float envCoefficient = 1;
    TexturePtr dualTexture;
    std::uint32_t dualSourceBlend = 5, dualDestBlend = 6;  // source alpha, inverse source alpha
    TexturePtr normalMap;
    TexturePtr normalEnvMap;
    // UV animations by name; `uvAnims` holds those found in the animation dictionary
    // that was current when the material was read.
    std::vector<std::string> uvAnimNames;
    std::vector<std::shared_ptr<UVAnim>> uvAnims;

    bool hasEffect(std::uint32_t effect) const { return (effects & effect) != 0; }

    // The texture-coordinate transform of the material's UV animations at their
    // present times: every one of them, applied in order (identity without the
    // UV-animation effect).
    UVTransform uvTransform() const;
    // Sets every UV animation of the material to the time (seconds, looping).
    void setUVAnimTime(float seconds);

    // Our material chunk (docs/formats.md). Reading resolves texture names through
    // readTexture; a texture whose image is missing keeps its name with no image.
    bool streamWrite(Stream& stream) const;
    static std::shared_ptr<Material> streamRead(Stream& stream);
};
using MaterialPtr = std::shared_ptr<Material>;

// A material list chunk: a count and that many material chunks.
bool writeMaterialList(Stream& stream, const std::vector<MaterialPtr>& materials);
std::optional<std::vector<MaterialPtr>> readMaterialList(Stream& stream);

}  // namespace mv2::scene
