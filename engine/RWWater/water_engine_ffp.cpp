/*
 * Draws the water with its shading worked out per vertex on the CPU. Render gathers normals,
 * colours, eye and matrix into one shading object, which either fills the grid's second vertex
 * stream here or, for a geomipmap grid, goes along to that grid's own drawing call. The effect
 * then combines the result with whichever pass textures are set. The grid and normal map must be
 * set before Init, and Init must succeed before Render, since it loads the effect.
 */
#include "engine/RWWater/water_engine_ffp.h"

#include "engine/RWWater/ffp_vertex.h"
#include "engine/RWWater/geomipmap_grid.h"
#include "engine/RWWater/grid.h"
#include "engine/RWWater/normalmap.h"
#include "engine/RWWater/water_math.h"
#include "engine/RWWater/water_report.h"

#include <cmath>

using mv2::water::WaterFailure;

cWaterEngineFFP::cWaterEngineFFP() {
    // Powers are taken in double and then narrowed. Entry 500 is 0.5^5 = 0.03125; the last, entry
    // 999, is about 0.995, so the table never quite reaches 1.
    for (std::size_t i = 0; i < fresnelTable_.size(); ++i)
        fresnelTable_[i] = static_cast<float>(std::pow(static_cast<double>(i) / 1000.0, 5.0));
}

bool cWaterEngineFFP::CheckDeviceCaps(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) {
    if (!direct3d || !device) return WaterFailure("no device");
    if (direct3d->vertexStreams <= 1) return WaterFailure("the device has one vertex stream");
    return true;
}

bool cWaterEngineFFP::Init(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device, float reflectionStrength,
                           float fullReflectionDistance, float globalTransparency) {
    // Comes first because it rejects a null device, which is dereferenced below when the effect is
    // loaded.
    if (!CheckDeviceCaps(direct3d, device)) return false;
    if (!normalmap_ || !grid_) return WaterFailure("the fixed-function water needs a grid and a normal map");
    if (normalmap_->GetType() == mv2::water::kNormalmapFDTex)
        return WaterFailure("the fixed-function water needs normals on the CPU");
    effect_ = mv2::water::loadEngineEffect(kEffectFile, *device);
    if (!effect_) return false;
    // Reached only once the effect is loaded, so a failed first Init leaves the engine marked
    // uninitialized.
    takeInitValues(reflectionStrength, fullReflectionDistance, globalTransparency);
    return true;
}

bool cWaterEngineFFP::Render(mv2::gpu::Device* device, const mv2::gpu::D3DMatrix& view,
                             const mv2::gpu::D3DMatrix& projection, const mv2::scene::V3d& eye) {
    if (!device || !grid_ || !normalmap_ || !effect_) return WaterFailure("no device, grid, normal map or effect");
    const cNormalmap::Normal* normals = normalmap_->GetNormals();
    if (!normals) return WaterFailure("the normal map has no normals on the CPU");

    // There is no separate world matrix: view times projection serves as the whole transform, so
    // grid vertices count as world positions.
    const mv2::gpu::D3DMatrix cull = view * projection;
    const mv2::gpu::D3DMatrix textureMatrix = cull * remap_;
    mv2::water::FixedFunctionShading shading;
    shading.normals = normals;
    shading.n = normalmap_->GetResolution();
    shading.reflectionStrength = reflectionStrength_;
    shading.squaredFullReflectionDistance = fullReflectionDistance2_;
    shading.globalTransparency = globalTransparency_;
    // Packs the colour as 0xAARRGGBB with alpha forced to 255, whatever alpha diffuse_ holds. The
    // default colour 41, 75, 62 becomes 0xFF294B3E.
    shading.colour = 0xff000000u | (static_cast<std::uint32_t>(mv2::water::toByte(diffuse_[0] * 255.0)) << 16) |
                     (static_cast<std::uint32_t>(mv2::water::toByte(diffuse_[1] * 255.0)) << 8) |
                     mv2::water::toByte(diffuse_[2] * 255.0);
    shading.eye = eye;
    shading.cull = cull;
    shading.fresnelTable = &fresnelTable_;

    auto* geomipmap = grid_->GetType() == mv2::water::kGridGeomipmap ? static_cast<cGeomipmapGrid*>(grid_) : nullptr;
    if (!geomipmap) {
        // The second stream is made on first use; a grid that already has one keeps its buffers.
        if (!grid_->GetExtraVertexBuffer() && !grid_->CreateBuffers(device)) return false;
        mv2::gpu::DynamicBuffer* positions = grid_->GetVertexBuffer();
        mv2::gpu::DynamicBuffer* extras = grid_->GetExtraVertexBuffer();
        if (!positions || !extras) return WaterFailure("the grid's streams are missing");
        const auto source = positions->contents();
        const auto* vertices = reinterpret_cast<const mv2::water::GridVertex*>(source.data());
        const auto target = extras->lock();
        if (target.empty()) return WaterFailure("the second stream cannot be locked");
        auto* out = reinterpret_cast<mv2::water::GridExtraVertex*>(target.data());
        // The shorter stream sets the count, so the loop stays inside both buffers.
        const std::size_t count = std::min(source.size() / sizeof(mv2::water::GridVertex),
                                           target.size() / sizeof(mv2::water::GridExtraVertex));
        for (std::size_t i = 0; i < count; ++i) out[i] = shading.shade(vertices[i]);
        // Shading is finished and the stream unlocked before the grid is drawn from it below.
        extras->unlock();
    }

    mv2::gpu::Effect& effect = *effect_;
    if (!effect.setMatrix("matWorldViewProject", mv2::gpu::toGlClip(cull)) ||
        !effect.setMatrix("textureMatrix", mv2::gpu::toGl(textureMatrix)))
        return WaterFailure("the stages' effect refuses its matrices");
    // No colour parameter is set for this case, unlike in textureVariant, because the diffuse
    // colour is already part of the per-vertex shading.
    std::string technique = "diffuseOnly";
    if (reflection_ && refraction_) {
        technique = "reflectionAndRefraction";
        effect.setTexture("reflectionTexture", reflection_);
        effect.setTexture("refractionTexture", refraction_);
    } else if (reflection_) {
        technique = "reflectionOnly";
        effect.setTexture("reflectionTexture", reflection_);
    }
    // Capturing by reference is sound because drawInPass calls the function before it returns,
    // while shading and cull still exist.
    return drawInPass(effect, technique, [&] {
        return geomipmap ? geomipmap->RenderFixedFunction(shading, device, &cull) : grid_->Render(device, &cull);
    });
}
