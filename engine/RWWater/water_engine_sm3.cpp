/*
 * Draws the water as a radial grid that is moved under the camera each frame, with heights
 * supplied to the effect as a texture. Render first settles where the normals and heights come
 * from, then builds the world matrix from the eye position, sends the parameters and draws if the
 * moved grid is in view. Foam, sunlight and shore depth are switched by boolean parameters instead
 * of by technique, so the technique depends only on vertex fetch and the textures. Init must have
 * loaded the effect and the Fresnel texture before Render can succeed.
 */
#include "engine/RWWater/water_engine_sm3.h"

#include "engine/RWWater/fresnel.h"
#include "engine/RWWater/heightmap.h"
#include "engine/RWWater/normalmap.h"
#include "engine/RWWater/radial_grid.h"
#include "engine/RWWater/water_report.h"

using mv2::water::WaterFailure;

bool cWaterEngineSM3::CheckDeviceCaps(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) {
    if (!direct3d || !device) return WaterFailure("no device");
    if (direct3d->vertexShaderVersion < 3.0f || direct3d->pixelShaderVersion < 3.0f)
        return WaterFailure("the shaders are older than 3.0");
    // Shader version 3.0 alone is not enough, because the heights are read from a texture in the
    // vertex stage when vertex fetch is on.
    if (!direct3d->vertexTextureFetch || !direct3d->floatTextures)
        return WaterFailure("the vertex stage cannot read float textures");
    return true;
}

bool cWaterEngineSM3::Init(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device, float reflectionStrength,
                           float fullReflectionDistance, float globalTransparency) {
    if (!device || !direct3d) return WaterFailure("no device");
    if (!CheckDeviceCaps(direct3d, device)) return false;
    effect_ = mv2::water::loadEngineEffect(kEffectFile, *device);
    if (!effect_) return false;
    fresnel_ = mv2::water::loadFresnelTexture();
    if (!fresnel_) return false;
    takeInitValues(reflectionStrength, fullReflectionDistance, globalTransparency);
    return true;
}

bool cWaterEngineSM3::Render(mv2::gpu::Device* device, const mv2::gpu::D3DMatrix& view,
                             const mv2::gpu::D3DMatrix& projection, const mv2::scene::V3d& eye) {
    // The flag is cleared before the first test, so a Render that fails early or finds the grid
    // out of view cannot leave the previous frame's true behind.
    drawnLastFrame_ = false;
    if (!device) return WaterFailure("no device");
    // A texture set by hand wins over the normal map's own. With neither source the result is
    // null, which the test further down reports.
    mv2::gpu::RasterPtr normals = normalmapTexture_ ? normalmapTexture_
                                  : normalmap_      ? normalmap_->GetTexture()
                                                    : nullptr;
    mv2::gpu::RasterPtr heights = heightmapTexture_;
    if (!heights && heightmap_) {
        // With vertex fetch on, the texture is rewritten on every Render. With it off,
        // UpdateTexture runs only when no texture exists yet, and the one it made is then reused.
        // A texture set by hand skips this block altogether.
        if ((vertexFetch_ || !heightmap_->GetTexture()) && !heightmap_->UpdateTexture(device)) return false;
        heights = heightmap_->GetTexture();
    }
    if (!grid_ || !normals || !effect_ || !fresnel_ || !heights)
        return WaterFailure("no grid, normal-map texture, effect, Fresnel texture or height texture");
    if (depth_ && !depthTexture_) return WaterFailure("shore depth without its texture");
    if (foam_.on && !foam_.texture) return WaterFailure("foam without its texture");
    // The grid's type has to be tested before the static_cast below, which does no check of its
    // own.
    if (grid_->GetType() != mv2::water::kGridRadial)
        return WaterFailure("the shader-model-3 water needs a radial grid");
    const auto& radial = static_cast<const cRadialGrid&>(*grid_);

    mv2::gpu::D3DMatrix world;
    // The translation row takes the eye's x and z but keeps height 0, so the grid follows the
    // camera sideways and the water level stays put. An eye at (100, 30, -50) moves the grid by
    // (100, 0, -50).
    world.m[3] = {eye.x, 0, eye.z, 1};
    const mv2::gpu::D3DMatrix viewProjection = view * projection;
    // The world matrix comes first in the product because the translation sits in the fourth row,
    // the row-vector order of Direct3D. viewProjection is kept apart for the visibility test,
    // which works on corners already moved.
    const mv2::gpu::D3DMatrix wvp = world * viewProjection;

    mv2::gpu::Effect& effect = *effect_;
    const auto [u, v] = grid_->GetUVScale();
    // The chain stops at the first refused parameter. The three booleans at its end are sent on
    // every frame, on or off, because they take the place of separate techniques.
    bool set = setCommonParameters(effect, fresnel_, wvp, eye) && effect.setMatrix("matWorld", mv2::gpu::toGl(world)) &&
               effect.setTexture("normalmapTexture", normals) && effect.setTexture("heightmapTexture", heights) &&
               effect.setFloat("fudge", fudge_) &&
               effect.setVector("gridCenterTranslation", {eye.x, eye.y, eye.z, 0}) &&
               effect.setFloat("gridRadius", radial.GetMaxRadius()) &&
               effect.setVector("currentUVScale", {u, v, 0, 0}) && effect.setBool("enableFoam", foam_.on) &&
               effect.setBool("enableSunlightReflection", sunlight_) && effect.setBool("enableDepthData", depth_);
    if (!set) return WaterFailure("the effect refuses its parameters");
    if (foam_.on) setFoamParameters(effect, foam_);
    if (sunlight_) {
        effect.setFloat("sunlightStrength", sunlightStrength_);
        effect.setFloat("sunlightArea", sunlightArea_);
        effect.setVector("sunlightPos", {sunlightPosition_.x, sunlightPosition_.y, sunlightPosition_.z, 0});
        effect.setVector("sunlightColor", {sunlightColour_[0], sunlightColour_[1], sunlightColour_[2], 0});
    }
    if (depth_) {
        effect.setTexture("depthTexture", depthTexture_);
        effect.setFloat("shoreTransparency", shoreTransparency_);
        effect.setFloat("shoreFoamScale", shoreFoamScale_);
    } else {
        // The effect's value is put back to 1 so that one sent earlier with shore depth on does
        // not linger; the member shoreTransparency_ is left alone.
        effect.setFloat("shoreTransparency", 1.0f);
    }
    if (vertexFetch_) {
        effect.setVector("newUVScale", {newUVScale_.first, newUVScale_.second, 0, 0});
        effect.setFloat("heightFallofDistance", heightFalloff_);
        effect.setFloat("extrudeFactor", extrudeFactor_);
    }
    // Two families with three variants each make six possible names.
    const std::string family = vertexFetch_ ? "technique_with_vertex_fetch" : "technique_no_vertex_fetch";
    const std::string name = textureVariant(effect, family, family + "_noRefraction", family + "_noReflection");
    return drawInPass(effect, name, [&] {
        const mv2::scene::V3d moved{eye.x, 0, eye.z};
        // Both corners get the same shift as the world matrix, so they are tested against
        // viewProjection; using wvp would move them twice. A grid out of view counts as success:
        // the result is true, nothing is drawn and drawnLastFrame_ stays false.
        if (!IsBoxVisible(radial.GetBoxMax() + moved, radial.GetBoxMin() + moved, &viewProjection)) return true;
        drawnLastFrame_ = true;
        // No matrix is passed to the grid, unlike in the other two engines, since the visibility
        // test was made above with the moved box.
        return grid_->Render(device, nullptr);
    });
}

cWaterConfig& cWaterEngineSM3::GetDescription(cWaterConfig& record) const {
    cWaterEngine::GetDescription(record);
    record.enableFoam = foam_.on;
    record.foamStartHeight = foam_.startHeight;
    record.foamScale = foam_.scale;
    record.foamTiling = foam_.tiling;
    record.foamDistortion = foam_.distortion;
    record.foamTranslation = foam_.translation;
    record.maxFoamDistance = foam_.maxDistance;
    record.enableSunlight = sunlight_;
    record.enableDepthEffects = depth_;
    record.shoreTransparency = shoreTransparency_;
    record.shoreFoamScale = shoreFoamScale_;
    // The extrusion values are copied even while vertex fetch is off, so enableGpuExtrusion tells
    // whether they were in use.
    record.enableGpuExtrusion = vertexFetch_;
    record.gpuHeightFalloff = heightFalloff_;
    record.gpuExtrusionStrength = extrudeFactor_;
    record.gpuUVScaleX = newUVScale_.first, record.gpuUVScaleY = newUVScale_.second;
    return record;
}
