#pragma once

#include "engine/RWWater/water.h"
#include "platform/gpu/camera.h"
#include "platform/gpu/d3dx.h"

#include <functional>

namespace mv2::water::testing {

// What the course world draws into the water's passes.
struct WaterScene {
    std::function<void()> underwater;  // the refraction pass: the scene below the water
    std::function<void()> above;       // the reflection pass: sky and scene, mirrored
};

// The course world's Direct3D matrices of a camera: its eye and view direction with z
// negated, a left-handed look-at view, and the projection of its view window.
struct WaterView {
    mv2::scene::V3d eye;
    mv2::gpu::D3DMatrix view, projection;
};
inline WaterView waterViewOf(const mv2::gpu::Camera& camera) {
    const mv2::scene::Matrix& frame = camera.frame()->ltm();
    const mv2::scene::V3d eye{frame.pos.x, frame.pos.y, -frame.pos.z};
    const mv2::scene::V3d direction{frame.at.x, frame.at.y, -frame.at.z};
    return {eye, mv2::gpu::d3dLookAtLH(eye, eye + direction, {0, 1, 0}),
            mv2::gpu::d3dPerspective(camera.viewWindowX, camera.viewWindowY, camera.nearClip, camera.farClip)};
}

// One frame of the water as the course world drives it, inside the camera's update:
// the heightmap and normal map move on, the refraction, reflection and depth passes
// are drawn, the grid follows the viewer and is extruded, and the engine draws the
// surface with the pass textures.
inline void RunWaterFrame(cWater& water, mv2::gpu::Device& device, const mv2::gpu::Camera& camera, float seconds,
                          const WaterScene& scene) {
    const cWaterConfig& c = water.config;
    if (water.heightmap) {
        water.heightmap->Update(c.heightmapUpdateCoef * seconds);
        if (water.normalmapTypeInUse == kNormalmapFDTex) water.heightmap->UpdateTexture(&device);
    }
    if (water.normalmap && water.normalmap->Compute()) water.normalmap->UpdateTexture(&device.caps(), &device);

    const WaterView v = waterViewOf(camera);
    const mv2::gpu::D3DMatrix viewProjection = v.view * v.projection;
    const auto byte = [](float channel) { return static_cast<std::uint8_t>(channel * 255); };
    mv2::gpu::RenderStates& states = device.renderer().states;

    if (const auto texture = water.refractionPass.GetTexture()) {
        water.refractionPass.BeginPass(&device);
        mv2::gpu::Camera::current()->clear(
            {byte(c.refractionDiffuseR), byte(c.refractionDiffuseG), byte(c.refractionDiffuseB), 255},
            mv2::gpu::clear_flag::Image | mv2::gpu::clear_flag::Z);
        water.refractionPass.SetClipPlane(0.5f * c.extrusionStrength + c.refractionClipPlaneHeight, viewProjection,
                                          &device);
        if (scene.underwater) scene.underwater();
        water.refractionPass.DisableClipPlane(&device);
        water.refractionPass.EndPass(&device);
        if (water.engine) water.engine->SetRefractionTexture(texture);
    } else if (water.engine) {
        water.engine->SetRefractionTexture(nullptr);
    }

    if (const auto texture = water.reflectionPass.GetTexture()) {
        water.reflectionPass.BeginPass(&device, &v.view, nullptr);
        mv2::gpu::Camera::current()->clear({255, 255, 255, 255}, mv2::gpu::clear_flag::Image | mv2::gpu::clear_flag::Z);
        const mv2::gpu::CullMode cull = states.cull;
        states.cull = mv2::gpu::cullFromD3D(mv2::gpu::D3DCull::CounterClockwise);
        if (scene.above) scene.above();
        states.cull = cull;
        water.reflectionPass.DisableClipPlane(&device);
        water.reflectionPass.EndPass(&device);
        if (water.engine) water.engine->SetReflectionTexture(texture);
    } else if (water.engine) {
        water.engine->SetReflectionTexture(nullptr);
    }

    if (c.enableDepthEffects && water.depthPass.GetTexture()) {
        water.depthPass.BeginPass(&device);
        water.depthPass.SetClipPlane(c.depthClipPlaneHeight, viewProjection, &device);
        water.depthPass.BeginDepthPass(mv2::gpu::D3DMatrix::identity(), v.projection, v.view, c.depthPlaneHeight,
                                       c.depthLimit, &device);
        mv2::gpu::Camera::current()->clear({0, 0, 0, 0}, mv2::gpu::clear_flag::Image | mv2::gpu::clear_flag::Z);
        water.depthPass.EndDepthPass();
        water.depthPass.DisableClipPlane(&device);
        water.depthPass.EndPass(&device);
    }

    if (!water.grid) return;
    if (water.grid->GetType() == kGridGeomipmap) static_cast<cGeomipmapGrid&>(*water.grid).SetViewerPosition(v.eye);
    if (c.extrudeGeometry)
        water.grid->Extrude(water.heightmap.get(), c.extrusionStrength, c.extrusionUVScaleX, c.extrusionUVScaleY);
    if (!water.engine) return;
    if (water.engine->GetType() == kEngineSM2) {
        auto& sm2 = static_cast<cWaterEngineSM2&>(*water.engine);
        if (c.enableSunlight) {
            const std::uint32_t colour = 0xff000000u | (std::uint32_t{byte(c.sunlightR)} << 16) |
                                         (std::uint32_t{byte(c.sunlightG)} << 8) | byte(c.sunlightB);
            sm2.SetSunlight(colour, c.sunlightArea, c.sunlightPower, {c.sunlightX, c.sunlightY, c.sunlightZ});
        }
        if (c.enableDepthEffects)
            sm2.SetShoreDepth(water.depthPass.GetTexture(), c.shoreTransparency, c.shoreFoamScale);
        sm2.SetNormalmapTexture(water.normalmap ? water.normalmap->GetTexture() : nullptr);
    }
    const mv2::gpu::CullMode cull = states.cull;
    states.cull = mv2::gpu::cullFromD3D(mv2::gpu::D3DCull::CounterClockwise);
    water.engine->Render(&device, v.view, v.projection, v.eye);
    states.cull = cull;
}

}  // namespace mv2::water::testing
