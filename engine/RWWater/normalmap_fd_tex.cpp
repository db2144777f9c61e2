/*
 * Computes normals on the GPU by drawing a quad, with the height texture bound to an effect, into
 * a render target that serves as the normal texture. Init builds the target, effect and quad; each
 * UpdateTexture sets the parameters again and redraws. The target is dropped in OnLostDevice and
 * made again in OnResetDevice, while the effect and the quad are left alone.
 */
#include "engine/RWWater/normalmap_fd_tex.h"

#include "engine/RWWater/water_report.h"
#include "platform/gpu/effect_file.h"
#include "platform/gpu/shader_prelude.h"

#include <array>

using mv2::water::WaterFailure;

namespace {
// The full-picture quad as a two-triangle strip: texture coordinates only.
constexpr std::array<float, 8> kQuad = {0, 1, 0, 0, 1, 1, 1, 0};
}  // namespace

bool cNormalmapFDTex::CheckDeviceCaps(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) {
    if (!direct3d || !device) return WaterFailure("no device");
    // Strictly above 1.0, so version 1.1 passes and 1.0 does not.
    if (!(direct3d->vertexShaderVersion > 1.0f)) return WaterFailure("the vertex shaders are older than 1.1");
    if (direct3d->pixelShaderVersion < 2.0f) return WaterFailure("the pixel shaders are older than 2.0");
    return true;
}

bool cNormalmapFDTex::createTarget(int side) {
    target_ = mv2::gpu::Raster::create(side, side, mv2::gpu::RasterType::CameraTexture,
                                       {mv2::gpu::RasterFormat::RGBA8, true});
    if (!target_) return WaterFailure("the normal target cannot be made");
    // The camera survives a change of target; only its raster is replaced.
    if (!camera_) camera_ = mv2::gpu::Camera::create();
    camera_->raster = target_;
    return true;
}

bool cNormalmapFDTex::Init(mv2::gpu::RasterPtr heightTexture, const mv2::gpu::DeviceCaps* direct3d,
                           mv2::gpu::Device* device) {
    if (!device || !direct3d || !heightTexture) return WaterFailure("no device or no height texture");
    // Stored before the target is made, because createTarget takes its side from this texture and
    // OnResetDevice needs it later.
    heightTexture_ = std::move(heightTexture);
    if (!CheckDeviceCaps(direct3d, device)) return false;
    target_.reset();
    if (!createTarget(heightTexture_->width())) return false;
    effect_.reset();
    std::string error;
    effect_ = mv2::gpu::readEffectFile(kEffectFile, device->renderer().textures(), &error);
    if (!effect_) return WaterFailure(error);
    // The old binding was made from a raw pointer to the quad's buffer, so it goes before the
    // buffer is replaced.
    binding_.reset();
    quad_ = mv2::gpu::DynamicBuffer::create(mv2::gpu::DynamicBuffer::Kind::Vertices, sizeof kQuad);
    if (!quad_ || !quad_->write(0, std::as_bytes(std::span(kQuad)))) return WaterFailure("the quad cannot be made");
    // One stream of two floats per vertex, 8 bytes apart, which makes four corners of the 32 bytes
    // in kQuad.
    const mv2::gpu::VertexLayout layout{{{0, 0, mv2::gpu::VertexType::Float2, mv2::gpu::kTexCoord0Location}},
                                        {2 * sizeof(float), 0}};
    binding_ = mv2::gpu::VertexBinding::create(layout, quad_.get());
    if (!binding_) return WaterFailure("the quad's declaration cannot be made");
    // Set last, so a first Init that fails leaves the resolution at -1.
    n_ = heightTexture_->width();
    return true;
}

bool cNormalmapFDTex::UpdateTexture(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) {
    if (!device || !direct3d) return WaterFailure("no device");
    if (!target_ || !effect_ || !binding_ || !heightTexture_) return WaterFailure("the normal map was not set up");
    // One texel in texture coordinates, the distance to the neighbouring height: a width of 64
    // gives 0.015625.
    const float texel = 1.0f / static_cast<float>(heightTexture_->width());
    // Everything that can be refused is set before the camera's update begins, so these early
    // returns leave no update open.
    if (!effect_->setFloat("amplitude", amplitude_) || !effect_->setVector("upOffset", {0, texel, 0, 0}) ||
        !effect_->setVector("rightOffset", {texel, 0, 0, 0}) || !effect_->setTexture("defaultTexture", heightTexture_))
        return WaterFailure("the normal effect refuses its parameters");
    if (!effect_->setTechnique(method_ == 1 ? "centeredDifference" : "forwardDifference"))
        return WaterFailure("the normal effect lacks its technique");
    if (!camera_->beginUpdate()) return WaterFailure("the normal target cannot be drawn into");
    // From here a failure is carried in drawn instead of returned at once, so that endUpdate still
    // follows beginUpdate.
    bool drawn = effect_->begin() > 0 && effect_->beginPass(0);
    drawn = drawn && binding_->draw(device->renderer(), mv2::gpu::PrimitiveType::TriStrip, 0, 2);
    effect_->endPass();
    effect_->end();
    camera_->endUpdate();
    return drawn ? true : WaterFailure("the normals were not drawn");
}

bool cNormalmapFDTex::OnLostDevice(mv2::gpu::Device* device) {
    if (!device) return WaterFailure("no device");
    // The camera refers to the same raster, so both references have to go. Until the reset,
    // GetTexture gives null and UpdateTexture fails.
    target_.reset();
    if (camera_) camera_->raster.reset();
    return true;
}

bool cNormalmapFDTex::OnResetDevice(mv2::gpu::Device* device) {
    if (!device) return WaterFailure("no device");
    // Only a map that has a height texture and lost its target gets a new one; its normals appear
    // with the next UpdateTexture.
    if (heightTexture_ && !target_) return createTarget(heightTexture_->width());
    return true;
}

cWaterConfig& cNormalmapFDTex::GetDescription(cWaterConfig& record) const {
    record.normalmapType = mv2::water::kNormalmapFDTex;
    record.fdAmplitude = amplitude_;
    record.fdGenerationMethod = method_;
    return record;
}
