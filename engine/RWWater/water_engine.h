#pragma once

#include "engine/RWWater/water_config.h"
#include "engine/RWWater/water_types.h"
#include "platform/gpu/effect.h"

#include <array>
#include <memory>
#include <string>

class cGrid;
class cNormalmap;

// An engine draws the water surface: it combines the grid, the normals, the reflection
// and refraction pictures and a Fresnel term into the final colour and transparency.
// One engine per water object, for one level of shader support; the course world
// hands it the pass textures every frame and calls Render inside its camera's update.
class cWaterEngine {
public:
    virtual ~cWaterEngine() = default;
    // The device hooks: effects keep their programs on a GL device.
    virtual bool OnLostDevice(mv2::gpu::Device*) { return true; }
    virtual bool OnResetDevice(mv2::gpu::Device*) { return true; }
    virtual bool OnDestroyDevice(mv2::gpu::Device*) { return true; }
    virtual bool CheckDeviceCaps(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) = 0;
    virtual bool Init(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device, float reflectionStrength,
                      float fullReflectionDistance, float globalTransparency) = 0;
    // Draws the grid with the textures set on the engine; view and projection are
    // Direct3D's, the eye in the same space.
    virtual bool Render(mv2::gpu::Device* device, const mv2::gpu::D3DMatrix& view,
                        const mv2::gpu::D3DMatrix& projection, const mv2::scene::V3d& eye) = 0;
    virtual int GetType() const = 0;
    // The record's engine fields: this engine's values, 0 for what it lacks.
    virtual cWaterConfig& GetDescription(cWaterConfig& record) const;

    void SetNormalmap(cNormalmap* normalmap) { normalmap_ = normalmap; }
    void SetGrid(cGrid* grid) { grid_ = grid; }
    // The pass textures for the next Render (none: absent).
    void SetReflectionTexture(mv2::gpu::RasterPtr texture) { reflection_ = std::move(texture); }
    void SetRefractionTexture(mv2::gpu::RasterPtr texture) { refraction_ = std::move(texture); }
    void SetReflectionStrength(float strength) { reflectionStrength_ = strength; }
    // Stores the square of the distance's magnitude.
    void SetFullReflectionDistance(float distance) { fullReflectionDistance2_ = distance * distance; }
    // Held to 0..1.
    void SetGlobalTransparency(float transparency);
    // A colour word 0xAARRGGBB; each channel divided by 255.
    void SetDiffuseColor(std::uint32_t argb);

    bool IsInitialized() const { return initialized_; }
    const std::array<float, 4>& GetDiffuseColor() const { return diffuse_; }  // red, green, blue, alpha
    float GetSquaredFullReflectionDistance() const { return fullReflectionDistance2_; }
    float GetGlobalTransparency() const { return globalTransparency_; }
    float GetReflectionStrength() const { return reflectionStrength_; }
    // The technique the last Render chose (empty before one).
    const std::string& GetTechnique() const { return technique_; }

    // Clip coordinates to texture coordinates: rows (0.5, 0, 0, 0), (0, -0.5, 0, 0),
    // (0, 0, 1, 0), (0.5, 0.5, 0, 1).
    static mv2::gpu::D3DMatrix RemapMatrix();

protected:
    // Stores the three values through the setters and marks the engine initialized.
    void takeInitValues(float reflectionStrength, float fullReflectionDistance, float globalTransparency);
    // Sets a shader engine's parameters common to all of them; false when the effect refuses one.
    bool setCommonParameters(mv2::gpu::Effect& effect, const mv2::gpu::RasterPtr& fresnel,
                             const mv2::gpu::D3DMatrix& worldViewProjection, const mv2::scene::V3d& eye);
    // The technique for the pictures at hand, with the textures (or, without a
    // reflection, the diffuse colour as "reflectionDiffuseColor") set on the effect.
    std::string textureVariant(mv2::gpu::Effect& effect, const std::string& both, const std::string& reflectionOnly,
                               const std::string& noReflection);
    // Begins the effect's technique and its first pass, calls `draw`, ends both.
    bool drawInPass(mv2::gpu::Effect& effect, const std::string& technique, const std::function<bool()>& draw);
    // The foam values of the shader engines; nothing in the system changes them.
    struct Foam {
        bool on = false;
        mv2::gpu::RasterPtr texture, heightmapTexture;
        float startHeight = 0.5f, scale = 2.0f, tiling = 10.0f, distortion = 0.6f, translation = 0, maxDistance = 1.0f;
    };
    bool setFoamParameters(mv2::gpu::Effect& effect, const Foam& foam);

    bool initialized_ = false;
    cNormalmap* normalmap_ = nullptr;
    cGrid* grid_ = nullptr;
    mv2::gpu::RasterPtr reflection_, refraction_;
    mv2::gpu::D3DMatrix remap_ = RemapMatrix();
    float reflectionStrength_ = 0.1f;
    float fullReflectionDistance2_ = 1.0f;
    float globalTransparency_ = 0.1f;
    std::array<float, 4> diffuse_{41 / 255.0f, 75 / 255.0f, 62 / 255.0f, 0};  // 0x00294B3E
    std::string technique_;
};

namespace mv2::water {
// The effect file, read through the file-system manager; none, with a report, when it
// cannot be read or built.
std::unique_ptr<mv2::gpu::Effect> loadEngineEffect(const char* path, mv2::gpu::Device& device);
}  // namespace mv2::water
