/*
 * Draws the water with per-pixel shading from a normal-map texture, which has to be set before
 * Render because Init does not ask for it. SetSunlight and SetShoreDepth only store values and
 * switch flags; nothing reaches the effect until Render. There the same flags decide both which
 * parameters are sent and which technique family is named, so the two stay in step. Render tests
 * the objects it needs before it touches the effect, and reports a reason when one is absent.
 */
#include "engine/RWWater/water_engine_sm2.h"

#include "engine/RWWater/fresnel.h"
#include "engine/RWWater/grid.h"
#include "engine/RWWater/water_report.h"

using mv2::water::WaterFailure;

namespace {

// The technique families by sunlight, foam and shore depth.
std::string familyOf(bool sunlight, bool foam, bool depth) {
    // The three flags give eight families, and the names follow no single pattern, so they are
    // spelled out instead of being put together. Sunlight and depth without foam give
    // technique_with_depth_sunlight; all three give technique_maxRendering and none gives
    // technique_minRendering. Each string has to match a technique name in the effect file.
    if (sunlight) {
        if (foam) return depth ? "technique_maxRendering" : "technique_with_foam_sunlight";
        return depth ? "technique_with_depth_sunlight" : "technique_with_sunlight";
    }
    if (foam) return depth ? "technique_with_foam_depth" : "technique_with_foam";
    return depth ? "technique_with_depth" : "technique_minRendering";
}

}  // namespace

bool cWaterEngineSM2::CheckDeviceCaps(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) {
    if (!direct3d || !device) return WaterFailure("no device");
    if (direct3d->vertexShaderVersion < 2.0f || direct3d->pixelShaderVersion < 2.0f)
        return WaterFailure("the shaders are older than 2.0");
    return true;
}

bool cWaterEngineSM2::Init(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device, float reflectionStrength,
                           float fullReflectionDistance, float globalTransparency) {
    if (!device || !direct3d) return WaterFailure("no device");
    if (!CheckDeviceCaps(direct3d, device)) return false;
    // The grid and the normal-map texture are not tested here, so they may arrive after Init;
    // Render tests them on each call.
    effect_ = mv2::water::loadEngineEffect(kEffectFile, *device);
    if (!effect_) return false;
    fresnel_ = mv2::water::loadFresnelTexture();
    if (!fresnel_) return false;
    takeInitValues(reflectionStrength, fullReflectionDistance, globalTransparency);
    return true;
}

void cWaterEngineSM2::SetSunlight(std::uint32_t argb, float area, float strength, const mv2::scene::V3d& position) {
    sunlight_ = true;
    // Each channel is shifted down, masked to 0..255 and scaled to 0..1, and the top byte is
    // ignored. For 0xFFFF8000 the red is 255 / 255 = 1, the green 128 / 255 = about 0.502 and the
    // blue 0.
    sunlightColour_ = {static_cast<float>((argb >> 16) & 0xff) / 255.0f,
                       static_cast<float>((argb >> 8) & 0xff) / 255.0f, static_cast<float>(argb & 0xff) / 255.0f};
    sunlightArea_ = area;
    sunlightStrength_ = strength;
    sunlightPosition_ = position;
}

void cWaterEngineSM2::SetShoreDepth(mv2::gpu::RasterPtr depthTexture, float transparency, float foamScale) {
    // Turning the shore off clears only the flag. The last texture, transparency and foam scale
    // stay stored, and GetDescription goes on reporting the two numbers.
    if (!depthTexture) {
        depth_ = false;
        return;
    }
    depthTexture_ = std::move(depthTexture);
    shoreTransparency_ = transparency;
    shoreFoamScale_ = foamScale;
    // The flag is set after the texture is stored, which keeps the rule that Render checks: shore
    // depth on means a depth texture is present.
    depth_ = true;
}

bool cWaterEngineSM2::Render(mv2::gpu::Device* device, const mv2::gpu::D3DMatrix& view,
                             const mv2::gpu::D3DMatrix& projection, const mv2::scene::V3d& eye) {
    // No world matrix enters this product, unlike in the shader-model-3 engine, where the grid is
    // moved along with the camera. The same matrix goes to the effect and to the grid's draw call.
    const mv2::gpu::D3DMatrix wvp = view * projection;
    if (!device) return WaterFailure("no device");
    if (!grid_ || !normalmapTexture_ || !effect_ || !fresnel_)
        return WaterFailure("no grid, normal-map texture, effect or Fresnel texture");
    if (foam_.on && (!foam_.texture || !foam_.heightmapTexture)) return WaterFailure("foam without its textures");
    if (depth_ && !depthTexture_) return WaterFailure("shore depth without its texture");

    mv2::gpu::Effect& effect = *effect_;
    // These parameters are required: the first refusal stops the chain and ends the Render before
    // a technique is chosen.
    if (!setCommonParameters(effect, fresnel_, wvp, eye) || !effect.setTexture("normalmapTexture", normalmapTexture_))
        return WaterFailure("the effect refuses its parameters");
    // The family's own parameters; as the effect file's were, their results are not tested.
    if (sunlight_) {
        effect.setFloat("sunlightStrength", sunlightStrength_);
        effect.setFloat("sunlightArea", sunlightArea_);
        // The position and the colour have three components each, so the fourth place of the
        // vector is filled with 0.
        effect.setVector("sunlightPos", {sunlightPosition_.x, sunlightPosition_.y, sunlightPosition_.z, 0});
        effect.setVector("sunlightColor", {sunlightColour_[0], sunlightColour_[1], sunlightColour_[2], 0});
    }
    if (depth_) {
        effect.setTexture("depthTexture", depthTexture_);
        effect.setFloat("shoreTransparency", shoreTransparency_);
        effect.setFloat("shoreFoamScale", shoreFoamScale_);
    }
    if (foam_.on) setFoamParameters(effect, foam_);
    const std::string family = familyOf(sunlight_, foam_.on, depth_);
    // The variants are the family name plus a suffix, so foam alone offers technique_with_foam,
    // technique_with_foam_noRefraction and technique_with_foam_noReflection. Eight families with
    // three names each make the 24 techniques.
    const std::string name = textureVariant(effect, family, family + "_noRefraction", family + "_noReflection");
    return drawInPass(effect, name, [&] { return grid_->Render(device, &wvp); });
}

cWaterConfig& cWaterEngineSM2::GetDescription(cWaterConfig& record) const {
    cWaterEngine::GetDescription(record);
    record.enableFoam = foam_.on;
    record.foamStartHeight = foam_.startHeight;
    record.foamScale = foam_.scale;
    record.foamTiling = foam_.tiling;
    record.foamDistortion = foam_.distortion;
    record.foamTranslation = foam_.translation;
    record.maxFoamDistance = foam_.maxDistance;
    // The sunlight and shore values are copied whether or not their effect is on, so a reader must
    // look at the enable flags before using them.
    record.enableSunlight = sunlight_;
    record.sunlightR = sunlightColour_[0], record.sunlightG = sunlightColour_[1], record.sunlightB = sunlightColour_[2];
    record.sunlightArea = sunlightArea_;
    record.sunlightPower = sunlightStrength_;
    record.sunlightX = sunlightPosition_.x, record.sunlightY = sunlightPosition_.y,
    record.sunlightZ = sunlightPosition_.z;
    record.enableDepthEffects = depth_;
    record.shoreTransparency = shoreTransparency_;
    record.shoreFoamScale = shoreFoamScale_;
    return record;
}
