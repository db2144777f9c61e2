/*
 * Holds the state and the drawing steps that the concrete engines share. Setters store the look of
 * the water in the form the drawing uses, such as a squared distance and a clamped transparency,
 * and GetDescription turns it back into record values. For a frame, a derived engine sets its
 * parameters, picks a technique by which pass textures are present, and hands its grid drawing to
 * drawInPass, which brackets it with the effect's begin and end calls.
 */
#include "engine/RWWater/water_engine.h"

#include "engine/RWWater/water_math.h"
#include "engine/RWWater/water_report.h"
#include "platform/gpu/effect_file.h"

#include <cmath>

using mv2::water::WaterFailure;

// For row vectors, with y flipped because texture rows run downwards: clip (-1, 1) with w 1 gives
// (0, 0), and (1, -1) gives (1, 1). The offset sits in the w row, so it scales with w and the
// perspective divide can come afterwards.
mv2::gpu::D3DMatrix cWaterEngine::RemapMatrix() {
    mv2::gpu::D3DMatrix r;
    r.m = {{{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 1}}};
    return r;
}

void cWaterEngine::SetGlobalTransparency(float transparency) {
    globalTransparency_ = mv2::water::clamp01(transparency);
}

void cWaterEngine::SetDiffuseColor(std::uint32_t argb) {
    diffuse_ = {static_cast<float>((argb >> 16) & 0xff) / 255.0f, static_cast<float>((argb >> 8) & 0xff) / 255.0f,
                static_cast<float>(argb & 0xff) / 255.0f, static_cast<float>((argb >> 24) & 0xff) / 255.0f};
}

void cWaterEngine::takeInitValues(float reflectionStrength, float fullReflectionDistance, float globalTransparency) {
    SetReflectionStrength(reflectionStrength);
    SetFullReflectionDistance(fullReflectionDistance);
    SetGlobalTransparency(globalTransparency);
    initialized_ = true;
}

// Writes only the fields below and leaves the rest of the record as the caller had it. The root
// undoes the stored square but loses the sign: a distance of -3 is kept as 9 and reported as 3.
cWaterConfig& cWaterEngine::GetDescription(cWaterConfig& record) const {
    record.engineType = GetType();
    record.enableReflection = reflection_ != nullptr;
    record.enableRefraction = refraction_ != nullptr;
    record.engineReflectionStrength = reflectionStrength_;
    record.engineFullReflectionDistance = std::sqrt(fullReflectionDistance2_);
    record.engineGlobalTransparency = globalTransparency_;
    record.reflectionDiffuseR = diffuse_[0];
    record.reflectionDiffuseG = diffuse_[1];
    record.reflectionDiffuseB = diffuse_[2];
    return record;
}

// The chain stops at the first refused parameter, leaving the later ones unset. The effect's
// "fullReflectionDistance" receives the squared distance.
bool cWaterEngine::setCommonParameters(mv2::gpu::Effect& effect, const mv2::gpu::RasterPtr& fresnel,
                                       const mv2::gpu::D3DMatrix& worldViewProjection, const mv2::scene::V3d& eye) {
    return effect.setTexture("precomputedFresnelTexture", fresnel) &&
           effect.setMatrix("matWorldViewProject", mv2::gpu::toGlClip(worldViewProjection)) &&
           effect.setFloat("fullReflectionDistance", fullReflectionDistance2_) &&
           effect.setFloat("reflectionStrength", reflectionStrength_) &&
           effect.setFloat("globalTransparency", globalTransparency_) &&
           effect.setVector("eyeVector", {eye.x, eye.y, eye.z, 0});
}

std::string cWaterEngine::textureVariant(mv2::gpu::Effect& effect, const std::string& both,
                                         const std::string& reflectionOnly, const std::string& noReflection) {
    if (reflection_ && refraction_) {
        effect.setTexture("reflectionTexture", reflection_);
        effect.setTexture("refractionTexture", refraction_);
        return both;
    }
    // A refraction picture without a reflection is not used: that case falls through to the
    // diffuse colour.
    if (reflection_) {
        effect.setTexture("reflectionTexture", reflection_);
        return reflectionOnly;
    }
    effect.setVector("reflectionDiffuseColor", diffuse_);
    return noReflection;
}

bool cWaterEngine::setFoamParameters(mv2::gpu::Effect& effect, const Foam& foam) {
    return effect.setTexture("foamTexture", foam.texture) &&
           effect.setTexture("heightmapTexture", foam.heightmapTexture) &&
           effect.setFloat("foamStartHeight", foam.startHeight) && effect.setFloat("foamScale", foam.scale) &&
           effect.setFloat("foamTiling", foam.tiling) && effect.setFloat("foamDistortion", foam.distortion) &&
           effect.setFloat("foamTranslation", foam.translation) && effect.setFloat("maxFoamDistance", foam.maxDistance);
}

bool cWaterEngine::drawInPass(mv2::gpu::Effect& effect, const std::string& technique,
                              const std::function<bool()>& draw) {
    // Recorded before the effect accepts it, so GetTechnique also names a technique that failed.
    technique_ = technique;
    if (!effect.setTechnique(technique)) return WaterFailure("the effect has no technique " + technique);
    if (effect.begin() < 1) return WaterFailure("the effect cannot begin");
    if (!effect.beginPass(0)) {
        effect.end();
        return WaterFailure("the effect's first pass cannot begin");
    }
    // The result is held back so that the pass and the effect are both ended even when drawing
    // fails.
    const bool drawn = draw();
    effect.endPass();
    effect.end();
    return drawn;
}

std::unique_ptr<mv2::gpu::Effect> mv2::water::loadEngineEffect(const char* path, mv2::gpu::Device& device) {
    std::string error;
    auto effect = mv2::gpu::readEffectFile(path, device.renderer().textures(), &error);
    if (!effect) WaterFailure(error);
    return effect;
}
