#pragma once

#include "engine/world/shader_pipeline.h"
#include "engine/world/shader_pipeline_projected_shadow.h"
#include "platform/gpu/d3d_conventions.h"
#include "platform/scene/world.h"

#include <array>
#include <functional>
#include <memory>

class EISceneObject;

// What the shadow pass needs of the course world: its collision world, whose box the
// light is placed over, and its drawing of one frame (EITerrain::Render).
class EIShadowedCourse {
public:
    virtual ~EIShadowedCourse() = default;
    virtual mv2::scene::World* GetCollisionWorld() = 0;
    virtual void Render(EISceneObject** sceneObjects, int count) = 0;
};

// The parallel-split shadow pass of a course with shader shadows: the view depth from
// 0.5 ft to the far end of the course is cut into splits, and the course is drawn once
// per split with the render camera clipped to it, the depth range narrowed to its
// share, and the light's matrices fitted to its slice of the view. Atomics with the
// shadow pipeline are lit from the sun and carry the shadow map projected onto them.
// One object per process (Instance), set up by the course load and destroyed at the
// ride's end; user-interface thread only. Lengths in feet, angles in degrees; the light
// matrices are Direct3D's (row vectors, left-handed), as D3DX builds them.
class EIShadowMaps {
public:
    static constexpr int kMaxSplits = 9;

    static EIShadowMaps* Instance();
    static EIShadowMaps* GetInstance() { return _instance; }
    static void DestroyInstance();

    EIShadowMaps();
    virtual ~EIShadowMaps();
    EIShadowMaps(const EIShadowMaps&) = delete;
    EIShadowMaps& operator=(const EIShadowMaps&) = delete;

    // Sets the pass up for a course; true when the course's collision world was found.
    // Only the course, the light angle and the map size count: the character records,
    // the light turn, the split count and lambda are the caller's and are not used.
    bool Initialize(EIShadowedCourse* course, const void* characterRecords, float lightAngle, float lightTurn, int size,
                    int splits, float lambda);
    // Gives every atomic of the clump the shadow pipeline, once a set-up found the
    // course's collision world.
    static void ApplyToClump(mv2::scene::Clump* clump);
    // Draws the course in its split passes, inside the render camera's update. The
    // frame timer is not used.
    void Render(const void* frameTimer, EISceneObject** sceneObjects, int count);

    // The steps of Render.
    void UpdateFarDistance();
    void ComputeSplitDistances();
    std::array<mv2::scene::V3d, 8> ComputeSliceCorners(float nearEnd, float farEnd, float viewAngle,
                                                       float aspect) const;
    void FitLightToSlice(const std::array<mv2::scene::V3d, 8>& corners);
    // The render callback of atomics with the shadow pipeline.
    void ShadowedAtomicRenderCB(mv2::scene::Atomic& atomic);

    // Whether a key is held (the debug keys of Render); the window layer's by default.
    std::function<bool(int virtualKey)> keyDown;
    // The depth ranges of the passes of the last Render, in order.
    std::vector<std::pair<float, float>> passDepthRanges;

    int mapSize = 1024;
    int splitCount = 4;
    float splitLambda = 0.8f;
    bool enabled = false;
    EIShadowedCourse* terrain = nullptr;
    mv2::gpu::Camera* renderCamera = nullptr;
    std::array<mv2::scene::V3d, 8> sceneCorners{};
    mv2::scene::V3d sceneCentre{0, 0, 0};
    std::array<float, kMaxSplits + 1> splitDistances{};
    float nearDistance = 0.5f;
    float shadowRange = 400;
    float farDistance = 1760;
    float fieldOfView = 45;
    std::unique_ptr<EIAtomicPipeline> pipeline;
    std::optional<EIShadowCamera> lightCamera;
    mv2::gpu::RasterPtr lightRaster;
    mv2::scene::TexturePtr shadowTexture;  // shows lightRaster
    std::unique_ptr<mv2::gpu::Effect> vertexShader;
    mv2::scene::V3d lightPosition{0, 0, 0};
    std::array<float, 4> lightDirection{0, 0, 0, 0};
    mv2::gpu::D3DMatrix textureScale;
    mv2::gpu::D3DMatrix shadowMatrix;
    mv2::gpu::D3DMatrix lightView;
    mv2::gpu::D3DMatrix lightProjection;
    float lightFar = 400;
    float splitNear = 0, splitFar = 0;

private:
    static EIShadowMaps* _instance;
    // The split of the debug keys held: -1 for all.
    int selectedSplit() const;
    void drawPass(float nearEnd, float farEnd, float depthMin, float depthMax, float aspect,
                  EISceneObject** sceneObjects, int count);
    void setDepthRange(float depthMin, float depthMax);
    mv2::gpu::Device* device_ = nullptr;
};
