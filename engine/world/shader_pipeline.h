#pragma once

#include "platform/gpu/effect.h"
#include "platform/scene/clump.h"

#include <array>
#include <functional>
#include <memory>

namespace mv2::gpu {
class Camera;
class Device;
}  // namespace mv2::gpu

// A render pipeline of the engine's own for atomics: the number an atomic carries
// (Atomic::pipeline) and the drawing the renderer hands the atomic to
// (Atomic::renderCallback). The device's own pipelines are the scene layer's numbers
// 0 to 3; ours lie above them.
struct EIAtomicPipeline {
    int id = 0;
    std::function<void(mv2::scene::Atomic&)> render;
};

namespace atomic_pipeline_id {
constexpr int ShaderPipeline = 16;  // EIShaderPipeline
constexpr int ShadowMaps = 17;      // EIShadowMaps
constexpr int Terrain = 18;         // the course world's terrain pipeline (EITerrain)
}  // namespace atomic_pipeline_id

// The device of the started engine, or null.
mv2::gpu::Device* CurrentGpuDevice();

// Gives the atomic the pipeline; null gives it back the device's default pipeline.
void SetAtomicPipeline(mv2::scene::Atomic& atomic, const EIAtomicPipeline* pipeline);

// The built-in effect texts of the shader pipeline and the shadow passes (the ".fx"
// files of engine/world/shaders, built into the library), by file name without
// extension: "Terrain", "SelfLit", "pssm", "ShadowCaster". Null for another name.
const char* BuiltInEffectText(const char* name);
// Builds a built-in effect on the device's renderer; null (with the reason) when it
// does not build or the device is missing.
std::unique_ptr<mv2::gpu::Effect> CreateBuiltInEffect(const char* name, mv2::gpu::Device* device,
                                                      std::string* error = nullptr);

// The engine's custom atomic pipeline: its render callback draws atomics with the
// lightmapped terrain shaders or the self-lit shaders, whichever is selected before the
// draw, and falls back to the device's own drawing with no shader selected. One
// instance per process (Instance), made by course preparation when the course does not
// use the shadow maps and the shader switch of the global settings is on; everything
// runs on the user-interface thread.
class EIShaderPipeline {
public:
    static constexpr int kTerrain = 0;
    static constexpr int kSelfLit = 1;

    static EIShaderPipeline* Instance();
    static EIShaderPipeline* GetInstance() { return _instance; }
    static void DestroyInstance();

    EIShaderPipeline();
    virtual ~EIShaderPipeline();
    EIShaderPipeline(const EIShaderPipeline&) = delete;
    EIShaderPipeline& operator=(const EIShaderPipeline&) = delete;

    // Makes the pipeline and the two shader pairs on the started device (the vs_1_1
    // builds when the device's shader level is below 2.0, else the vs_2_0 builds) and
    // sets `ready`. A pair that does not build stays missing.
    void Initialize();
    // The same on a given device and shader level (tests, and the call above).
    void Initialize(mv2::gpu::Device* device, float shaderLevel);

    void SetLightDirection(float x, float y, float z);
    void SetLightColour(float r, float g, float b);

    // Stores the shader for the following draws in the instance, when there is one:
    // kTerrain, kSelfLit, or any other value for the device's own drawing.
    static void SelectShader(int index);
    // Gives the atomic (every atomic of the clump) the pipeline, when the instance
    // exists and is ready; otherwise nothing changes.
    static void ApplyToAtomic(mv2::scene::Atomic* atomic);
    static void ApplyToClump(mv2::scene::Clump* clump);

    // The device's own drawing of the atomic (the fallback of the render callback).
    void DefaultRender(mv2::scene::Atomic& atomic);
    // The render callback of every atomic that has the pipeline.
    void RenderCallback(mv2::scene::Atomic& atomic);

    // The shader pairs: [kTerrain], [kSelfLit]; a program holds its vertex and pixel
    // shader together. Null when missing.
    std::array<std::unique_ptr<mv2::gpu::Effect>, 2> shaders;
    std::unique_ptr<EIAtomicPipeline> pipeline;
    bool ready = false;
    std::array<float, 4> lightDirection{0, 0, 0, 0};
    std::array<float, 4> lightColour{0.5f, 0.5f, 0.5f, 0.25f};  // the fourth value is the ambient level
    int selectedShader = kTerrain;
    float nearPlane = 0.1f;
    float farPlane = 100;
    // A projected shadow's raster is being drawn: atomics draw black, through the
    // camera's parallel projection.
    bool shadowPass = false;

private:
    static EIShaderPipeline* _instance;
    mv2::gpu::Device* device_ = nullptr;
};
