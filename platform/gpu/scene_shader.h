#pragma once

#include "platform/gpu/mat4.h"
#include "platform/gpu/shader_program.h"
#include "platform/scene/matrix.h"

#include <array>
#include <map>
#include <memory>
#include <string>

namespace mv2::gpu {

constexpr int kMaxDirectionalLights = 4;

// The variants of the renderer's program: what a material draws with beyond a base
// texture in a texture page and a lightmap.
namespace scene_variant {
constexpr unsigned PlainBase = 0x1;       // the base texture is a 2D texture (it shows a raster)
constexpr unsigned DualTexture = 0x2;     // a second texture blended over the first
constexpr unsigned EnvironmentMap = 0x4;  // a sphere-mapped reflection added
constexpr unsigned NormalMap = 0x8;       // lit per pixel through a normal map
}  // namespace scene_variant

// Texture units of the renderer's program.
namespace scene_unit {
constexpr int Base = 0, Lightmap = 1, Dual = 2, Environment = 3, NormalMap = 4, NormalEnvironment = 5;
}

// A model matrix in the program's terms: its three rows, then the normal matrix's.
std::array<float, 24> objectRows(const scene::Matrix& model);

// The lights of a draw, in the program's terms (world space, colours 0..1).
struct SceneLights {
    std::array<float, 3> ambient{0, 0, 0};
    int count = 0;
    std::array<float, 3 * kMaxDirectionalLights> directions{};  // along which each light shines
    std::array<float, 3 * kMaxDirectionalLights> colours{};
    friend bool operator==(const SceneLights&, const SceneLights&) = default;
};

// What one material part sends: colour (white unless modulated), the UV transform,
// the surface and lighting switches, the texture layers and the material effects.
struct ScenePart {
    std::array<float, 4> colour{1, 1, 1, 1};
    std::array<float, 4> uvU{1, 0, 0, 0}, uvV{0, 1, 0, 0};  // u' = a u + c v + e, v' = b u + d v + f
    float ambient = 1, diffuse = 1;
    bool lit = false, prelit = false;
    float baseLayer = 0, lightmapLayer = 0;
    bool textured = false, lightmapped = false;
    bool dualOnSecondSet = false;
    float envCoefficient = 0;
    int dualSource = 5, dualDest = 6;  // blend factors of the dual texture (BlendFactor numbering)
    std::array<float, 24> packed() const;
};

// One variant of the program that draws world sectors and atomics. Everything that
// changes from draw to draw goes to the vertex stage (a software rasteriser takes
// fragment-stage changes as dearly as a texture switch); values are sent only when
// they differ from what this program holds.
class SceneProgram {
public:
    static std::unique_ptr<SceneProgram> create(unsigned variant, std::string* error = nullptr);
    unsigned variant() const { return variant_; }
    void use();
    void setView(const Mat4& worldToClip, const Mat4& worldToView);
    void setLights(const SceneLights& lights);
    // Sends what a draw of one material part needs: the object's rows (objectRows) and the part.
    void draw(const std::array<float, 24>& object, const ScenePart& part);
    // Whether the normal-map variant adds its environment map.
    void setNormalEnvironment(bool on);

private:
    SceneProgram(unsigned variant, std::unique_ptr<ShaderProgram> program);
    unsigned variant_;
    std::unique_ptr<ShaderProgram> program_;
    int worldToClipAt_, worldToViewAt_, drawAt_;
    int ambientAt_, lightCountAt_, directionsAt_, coloursAt_;
    int fragmentAmbientAt_, fragmentCountAt_, fragmentDirectionsAt_, fragmentColoursAt_;
    bool viewKnown_ = false, lightsKnown_ = false, drawKnown_ = false;
    Mat4 worldToClip_, worldToView_;
    SceneLights lights_;
    std::array<float, 48> draw_{};
    int normalEnvironment_ = -1;
};

// The variants, built when first asked for.
class ScenePrograms {
public:
    // Null, with the reason, when the variant does not build.
    SceneProgram* get(unsigned variant, std::string* error = nullptr);

private:
    std::map<unsigned, std::unique_ptr<SceneProgram>> programs_;
};

}  // namespace mv2::gpu
