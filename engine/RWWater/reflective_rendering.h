#pragma once

#include "engine/RWWater/pass_target.h"
#include "engine/RWWater/water_config.h"

#include <array>
#include <optional>

// The reflection pass: the scene drawn mirrored about the water plane into a texture.
// Between BeginPass and EndPass the course world draws its sky and scene; the
// renderer's own draws take the mirrored view (Renderer::worldToClipOverride) and the
// course world's effects take it from BeginPass's out-view. A mirror turns the winding
// round, so the pass culls the other faces (the course world sets that).
class cReflectiveRendering {
public:
    // An RGBA8 render target with a matching depth surface can be made.
    bool CheckDevice(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device);
    // A target of the resolution's side (a power of two) and the mirror plane y = height.
    bool Create(int resolution, float planeHeight, const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device);
    // Makes the target current and mirrors the view: reflection x view, also into
    // `outView` when given. Stops at the first failing step, leaving what it did.
    bool BeginPass(mv2::gpu::Device* device, const mv2::gpu::D3DMatrix* view, mv2::gpu::D3DMatrix* outView);
    // Gives back the target and the view that BeginPass replaced; false without an open pass.
    bool EndPass(mv2::gpu::Device* device);
    bool DisableClipPlane(mv2::gpu::Device* device);
    bool OnResetDevice(mv2::gpu::Device* device);
    void Release();
    mv2::gpu::RasterPtr GetTexture() const { return target_.texture(); }

    // The reflection about the water plane (identity until Create) and that plane.
    const mv2::gpu::D3DMatrix& GetReflectionMatrix() const { return reflection_; }
    const std::array<float, 4>& GetPlane() const { return plane_; }
    float GetPlaneHeight() const { return planeHeight_; }
    int GetResolution() const { return resolution_; }
    const cWaterConfig& GetDescription() const { return description_; }

private:
    mv2::water::PassTarget target_;
    std::array<float, 4> plane_{0, 1, 0, 0};
    mv2::gpu::D3DMatrix mirroredView_;
    mv2::gpu::D3DMatrix reflection_;
    std::optional<mv2::gpu::Mat4> savedView_;  // the renderer's view override before the pass
    bool passOpen_ = false;
    int resolution_ = -1;
    float planeHeight_ = 0;
    cWaterConfig description_;
};

// The reflection about a plane (a, b, c, d) of unit normal, as D3DXMatrixReflect makes it.
mv2::gpu::D3DMatrix reflectionAbout(const std::array<float, 4>& plane);
