// The course's water in the frame's drawing: the water object made from the course's
// water file on the first frame that draws (and again after a device loss), its
// surface moved on, the refraction, reflection and depth passes drawn with the
// course's terrain, sky and riders, and the surface drawn with the passes' pictures.

#include "engine/RWWater/water.h"
#include "engine/RWWater/water_device_callbacks.h"
#include "engine/core/course_data_struct.h"
#include "engine/core/game_struct.h"
#include "engine/core/mv2_game.h"
#include "engine/riders/bike_services.h"
#include "engine/riders/ei_bike.h"
#include "engine/world/ei_camera.h"
#include "engine/world/ei_terrain.h"
#include "engine/world/engine_implementation.h"
#include "platform/gpu/camera.h"
#include "platform/gpu/d3dx.h"
#include "platform/gpu/device.h"
#include "platform/gpu/effect.h"
#include "platform/scene/atomic.h"

namespace {

constexpr int kRiderSlots = 32;
constexpr float kTerrainDepthLimit = 0.02f;  // the terrain's fade below the water, in the refraction

// The cast drops the fraction, so 0.5 becomes 127 and 1.0 becomes 255. Channels are expected
// between 0 and 1, because converting a float beyond a byte's range has no defined result.
std::uint8_t channelByte(float channel) { return static_cast<std::uint8_t>(channel * 255); }

// The Direct3D view of a camera as the water takes it: eye and direction with z negated,
// a left-handed look-at.
struct WaterView {
    mv2::scene::V3d eye;
    mv2::gpu::D3DMatrix view;
};
// The target is the eye plus the negated direction: a camera at z 5 facing +z gets its eye at z -5
// and its target at z -6. The camera must have a frame, which renderWater checks before it calls
// this.
WaterView waterViewOf(const mv2::gpu::Camera& camera) {
    const mv2::scene::Matrix& frame = camera.frame()->ltm();
    const mv2::scene::V3d eye{frame.pos.x, frame.pos.y, -frame.pos.z};
    const mv2::scene::V3d direction{frame.at.x, frame.at.y, -frame.at.z};
    return {eye, mv2::gpu::d3dLookAtLH(eye, eye + direction, {0, 1, 0})};
}

}  // namespace

mv2::gpu::D3DMatrix WaterProjectionOf(const mv2::gpu::Camera& camera) {
    return mv2::gpu::d3dPerspective(camera.viewWindowX, camera.viewWindowY, camera.nearClip, camera.farClip);
}

// Draws with the pipeline that shaderMode asks for, so the caller sets the mode first. Each pass
// picks the pipelines again, because refraction uses mode 1 and reflection mode 2 on the same
// atomics. Empty slots and missing clumps are passed over.
void EITerrain::renderRiders() {
    for (int slot = 0; slot < kRiderSlots; ++slot) {
        const EIBike* bike = EIBikeServices::Get().GetBike(slot);
        if (!bike) continue;
        for (mv2::scene::Clump* clump : {bike->vehicleClump.get(), bike->riderClump.get()}) {
            if (!clump) continue;
            for (const auto& atomic : clump->atomics()) SelectTerrainPipeline(*atomic, shaderMode);
            if (mv2::gpu::Device* device = engine ? engine->d3dDevice : nullptr) device->renderer().renderClump(*clump);
        }
    }
}

// Returns whether there is water to draw, and does the building only while there is none. The
// early return answers both for water already made (true) and for water that cannot be made yet
// (false).
bool EITerrain::makeWater(mv2::gpu::Camera* camera) {
    if (waterConfigPath.empty() || water || !engine || !engine->d3dDevice) return water != nullptr;
    const std::wstring path(waterConfigPath.begin(), waterConfigPath.end());
    water = std::make_unique<cWater>();
    if (water->Create(path.c_str(), engine->d3dDevice, engine->direct3D) == cWater::kFailed) {
        water.reset();  // the next frame tries again
        return false;
    }
    // The callbacks get the address of the owning member rather than of the water object, so the
    // address holds good when the member is emptied and filled again.
    SetWaterCallbackTarget(&water, engine->d3dDevice);
    if (camera) waterProjection = WaterProjectionOf(*camera);
    CreateTerrainPipeline();
    auto select = [&](mv2::scene::Clump* clump) {
        if (clump)
            for (const auto& atomic : clump->atomics()) SelectTerrainPipeline(*atomic, 1);
    };
    // Sector ids run from 1 up to and including SectorNodeCount. An id without a node is skipped,
    // and without game data the loop does not run.
    for (std::int64_t id = 1; gameData && id <= gameData->SectorNodeCount; ++id)
        if (const auto* node = GetSectorNode(gameData->SectorTree.get(), id)) select(node->clump);
    if (gameData) {
        select(gameData->SkyDome.get());
        select(gameData->FinishLine.get());
    }
    return true;
}

// The passes come before the surface because the engine's Render uses their pictures. Values that
// a pass changes on shared state, such as shaderMode and the cull mode, are put back before the
// next step.
void EITerrain::renderWater(mv2::gpu::Camera* camera) {
    const MV2Game* game = MV2Game::GetInstance();
    // makeWater is evaluated first, so the water is built even on a frame that then returns here
    // for want of a camera or timer.
    if (!makeWater(camera) || !camera || !camera->frame() || !game || !game->FrameTimer) return;
    mv2::gpu::Device& device = *engine->d3dDevice;
    cWater& w = *water;
    const cWaterConfig& c = w.config;
    const float clock = static_cast<float>(game->FrameTimer->nowMs) / 1000.0f;
    if (w.heightmap) {
        // The clock is in seconds and the coefficient sets the pace: at 2500 ms with a coefficient
        // of 0.5, the heightmap is asked for time 1.25.
        w.heightmap->Update(c.heightmapUpdateCoef * clock);
        if (w.normalmapTypeInUse == mv2::water::kNormalmapFDTex) w.heightmap->UpdateTexture(&device);
    }
    // The texture is uploaded only when Compute reports true, which saves the copy on the other
    // frames.
    if (w.normalmap && w.normalmap->Compute()) w.normalmap->UpdateTexture(engine->direct3D, &device);

    // The projection follows the camera current at this moment and falls back on the one passed
    // in, while the view below is taken from the one passed in.
    waterProjection = WaterProjectionOf(*(mv2::gpu::Camera::current() ? mv2::gpu::Camera::current() : camera));
    const WaterView v = waterViewOf(*camera);
    const mv2::gpu::D3DMatrix viewProjection = v.view * waterProjection;
    mv2::gpu::RenderStates& states = device.renderer().states;
    mirrorMatrix = w.ReflectionMatrix();
    mirrorHeight = w.WaterPlaneHeight();

    // Without a texture for this pass the engine is handed null, so it does not go on using the
    // picture of an earlier frame.
    if (const auto texture = w.refractionPass.GetTexture()) {
        w.refractionPass.BeginPass(&device);
        mv2::gpu::Camera::current()->clear({channelByte(c.refractionDiffuseR), channelByte(c.refractionDiffuseG),
                                            channelByte(c.refractionDiffuseB), 255},
                                           mv2::gpu::clear_flag::Image | mv2::gpu::clear_flag::Z);
        // The plane is raised by half the extrusion strength: a strength of 2 and a configured
        // height of 1 put it at 2.
        w.refractionPass.SetClipPlane(0.5f * c.extrusionStrength + c.refractionClipPlaneHeight, viewProjection,
                                      &device);
        if (!terrainPipeline) CreateTerrainPipeline();
        if (terrainEffect) {
            setTerrainEffect("vsLighting_withDepthTransparency", 1.0f, 0.0f);
            // The terrain fades by its depth below the water's surface.
            terrainEffect->setFloat("planeYPos", c.originY);
            terrainEffect->setFloat("depthLimit", kTerrainDepthLimit);
        }
        shaderMode = 1;
        // RefractTerrain governs the terrain alone; the riders are drawn into the refraction
        // either way.
        if (gameData->RefractTerrain) RenderExtraAtomics();
        renderRiders();
        shaderMode = 0;
        w.refractionPass.DisableClipPlane(&device);
        w.refractionPass.EndPass(&device);
        if (w.engine) w.engine->SetRefractionTexture(texture);
    } else if (w.engine) {
        w.engine->SetRefractionTexture(nullptr);
    }

    if (const auto texture = w.reflectionPass.GetTexture()) {
        w.reflectionPass.BeginPass(&device, &v.view, nullptr);
        mv2::gpu::Camera::current()->clear({255, 255, 255, 255}, mv2::gpu::clear_flag::Image | mv2::gpu::clear_flag::Z);
        // The render states belong to the device's renderer and outlast this pass, so the old cull
        // mode is kept here and restored after drawing.
        const mv2::gpu::CullMode cull = states.cull;
        states.cull = mv2::gpu::cullFromD3D(mv2::gpu::D3DCull::CounterClockwise);
        setTerrainEffect("vsLighting", 1.0f, 1.0f);
        shaderMode = 2;
        for (mv2::scene::Clump* clump : {gameData->SkyDome.get(), gameData->FinishLine.get()})
            if (clump) device.renderer().renderClump(*clump);
        // The sky dome and finish line were drawn with a last argument of 1, and the terrain and
        // riders need 0, so the effect is set again between them.
        setTerrainEffect("vsLighting", 1.0f, 0.0f);
        RenderExtraAtomics();
        renderRiders();
        shaderMode = 0;
        states.cull = cull;
        w.reflectionPass.DisableClipPlane(&device);
        w.reflectionPass.EndPass(&device);
        if (w.engine) w.engine->SetReflectionTexture(texture);
    } else if (w.engine) {
        w.engine->SetReflectionTexture(nullptr);
    }

    if (c.enableDepthEffects && w.depthPass.GetTexture()) {
        w.depthPass.BeginPass(&device);
        w.depthPass.SetClipPlane(c.depthClipPlaneHeight, viewProjection, &device);
        w.depthPass.BeginDepthPass(mv2::gpu::D3DMatrix::identity(), waterProjection, v.view, c.depthPlaneHeight,
                                   c.depthLimit, &device);
        mv2::gpu::Camera::current()->clear({0, 0, 0, 0}, mv2::gpu::clear_flag::Image | mv2::gpu::clear_flag::Z);
        w.depthPass.EndDepthPass();
        w.depthPass.DisableClipPlane(&device);
        w.depthPass.EndPass(&device);
    }

    if (!w.grid) return;
    // The grid gets the same z-negated eye as the final Render call; the camera's own position
    // would put it on the wrong side in z.
    if (w.grid->GetType() == mv2::water::kGridGeomipmap) static_cast<cGeomipmapGrid&>(*w.grid).SetViewerPosition(v.eye);
    if (c.extrudeGeometry)
        w.grid->Extrude(w.heightmap.get(), c.extrusionStrength, c.extrusionUVScaleX, c.extrusionUVScaleY);
    if (!w.engine) return;
    // The type is tested first because static_cast does no check of its own.
    if (w.engine->GetType() == mv2::water::kEngineSM2) {
        auto& sm2 = static_cast<cWaterEngineSM2&>(*w.engine);
        if (c.enableSunlight) {
            // Packed as alpha, red, green, blue from the top byte down: channels 1, 0.5 and 0 give
            // 0xffff7f00.
            const std::uint32_t colour = 0xff000000u | (std::uint32_t{channelByte(c.sunlightR)} << 16) |
                                         (std::uint32_t{channelByte(c.sunlightG)} << 8) | channelByte(c.sunlightB);
            sm2.SetSunlight(colour, c.sunlightArea, c.sunlightPower, {c.sunlightX, c.sunlightY, c.sunlightZ});
        }
        if (c.enableDepthEffects) sm2.SetShoreDepth(w.depthPass.GetTexture(), c.shoreTransparency, c.shoreFoamScale);
        sm2.SetNormalmapTexture(w.normalmap ? w.normalmap->GetTexture() : nullptr);
    }
    const mv2::gpu::CullMode cull = states.cull;
    states.cull = mv2::gpu::cullFromD3D(mv2::gpu::D3DCull::CounterClockwise);
    w.engine->Render(&device, v.view, waterProjection, v.eye);
    states.cull = cull;
}
