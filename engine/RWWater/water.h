#pragma once

#include "engine/RWWater/fft_heightmap.h"
#include "engine/RWWater/geomipmap_grid.h"
#include "engine/RWWater/heightmap.h"
#include "engine/RWWater/normalmap.h"
#include "engine/RWWater/normalmap_fd_raw.h"
#include "engine/RWWater/normalmap_fd_tex.h"
#include "engine/RWWater/normalmap_fft.h"
#include "engine/RWWater/perlin_noise_heightmap.h"
#include "engine/RWWater/radial_grid.h"
#include "engine/RWWater/reflective_rendering.h"
#include "engine/RWWater/refractive_rendering.h"
#include "engine/RWWater/shader_list.h"
#include "engine/RWWater/simple_grid.h"
#include "engine/RWWater/water_config.h"
#include "engine/RWWater/water_engine.h"
#include "engine/RWWater/water_engine_ffp.h"
#include "engine/RWWater/water_engine_sm1.h"
#include "engine/RWWater/water_engine_sm2.h"
#include "engine/RWWater/water_engine_sm3.h"
#include "engine/RWWater/water_types.h"

#include <memory>

// An object a water object may own besides its shader list; the water object never makes
// one, and its Release frees one it was given.
class cWaterAttachment {
public:
    virtual ~cWaterAttachment() = default;
};

// A course's animated water surface: everything that draws it, built from the course's
// water file. The course world creates it on the first rendered frame of a course with a
// water file, drives it every frame (the heightmap's and normal map's updates, the three
// passes around its own drawing, the grid's viewer position and extrusion, the engine's
// textures and Render) reading the members below directly, and destroys it with the
// course or when the device goes. Everything runs on the rendering thread.
class cWater {
public:
    // The types in use (-1 until the matching component was made; the file's three
    // selector keys write them too) and the working-environment value, which only the
    // key "working environment" writes and nothing reads.
    int heightmapTypeInUse = -1;
    int normalmapTypeInUse = -1;
    int geometryTypeInUse = -1;
    int workingEnvironment = 0;
    cWaterConfig config;
    // The components in use; each may be none.
    std::unique_ptr<cHeightmap> heightmap;
    std::unique_ptr<cNormalmap> normalmap;
    std::unique_ptr<cGrid> grid;
    std::unique_ptr<cWaterEngine> engine;
    // The passes exist with the object; Create makes the resources of those the file enables.
    cReflectiveRendering reflectionPass;
    cRefractiveRendering refractionPass;
    cRefractiveRendering depthPass;
    std::unique_ptr<cShaderList> shaderList;
    std::unique_ptr<cWaterAttachment> attachment;

    static constexpr int kFailed = 0;
    static constexpr int kReady = 1;
    static constexpr int kMissingCapability = 2;

    cWater() = default;
    ~cWater() { Release(); }
    cWater(const cWater&) = delete;
    cWater& operator=(const cWater&) = delete;

    // Reads the water file and builds heightmap, normal map, grid, engine and passes in
    // that order: 1 ready; 0 failed (a missing file, a component that could not be made);
    // 2 the device lacks a capability a component needs. A result of 0 or 2 leaves every
    // component released. `device` is the rendering device and `direct3d` what it offers.
    int Create(const wchar_t* path, mv2::gpu::Device* device, const mv2::gpu::DeviceCaps* direct3d);
    // 1 when the file opened (whatever it held), with the record zeroed first and set from
    // the file; 0, with the record as it was, when it did not.
    int ReadConfig(const wchar_t* path);
    // One setting by key (no regard to case) and value; nothing for none of either.
    void SetConfigValue(const wchar_t* key, const wchar_t* value);
    // Frees the attachment, the shader list, the heightmap, the normal map, the grid and
    // the engine, and the resources of the three passes (the passes stay).
    void Release();
    // After a device reset: the engine's, grid's, heightmap's and normal map's hooks, then
    // the passes make their targets again; the first failure ends it with false.
    bool OnResetDevice(mv2::gpu::Device* device);

    // The reflection about the water plane (identity until the reflection pass exists)
    // and the height of that plane, for the course world's mirrored drawing.
    const mv2::gpu::D3DMatrix& ReflectionMatrix() const { return reflectionPass.GetReflectionMatrix(); }
    float WaterPlaneHeight() const { return config.reflectionPlaneHeight; }

private:
    int build(mv2::gpu::Device* device, const mv2::gpu::DeviceCaps* direct3d);
    int buildHeightmap(mv2::gpu::Device* device, const mv2::gpu::DeviceCaps* direct3d);
    int buildNormalmap(mv2::gpu::Device* device, const mv2::gpu::DeviceCaps* direct3d);
    int buildGrid(mv2::gpu::Device* device);
    int buildEngine(mv2::gpu::Device* device, const mv2::gpu::DeviceCaps* direct3d);
    int buildPasses(mv2::gpu::Device* device, const mv2::gpu::DeviceCaps* direct3d);
};
