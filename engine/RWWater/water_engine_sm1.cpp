/*
 * Draws the water for shader model 1 cards, with the CPU looking up a normal for each grid vertex
 * and writing it into a second vertex stream. Init checks the device, the grid and the normal map,
 * then loads the effect and the Fresnel texture that Render depends on. Render refreshes the
 * stream, sets the effect's parameters, names a technique by foam and textures, and draws inside
 * the effect's pass. A geomipmap grid skips the stream step and receives the normals with its own
 * draw call instead.
 */
#include "engine/RWWater/water_engine_sm1.h"

#include "engine/RWWater/fresnel.h"
#include "engine/RWWater/geomipmap_grid.h"
#include "engine/RWWater/grid.h"
#include "engine/RWWater/normalmap.h"
#include "engine/RWWater/water_math.h"
#include "engine/RWWater/water_report.h"

using mv2::water::WaterFailure;

bool cWaterEngineSM1::CheckDeviceCaps(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) {
    if (!direct3d || !device) return WaterFailure("no device");
    // The bound is strict, so 1.0 itself fails and 1.1 passes; the negated comparison also refuses
    // a value that is not a number. The pixel shader bound below lets exactly 1.4 through.
    if (!(direct3d->vertexShaderVersion > 1.0f)) return WaterFailure("the vertex shaders are older than 1.1");
    if (direct3d->pixelShaderVersion < 1.4f) return WaterFailure("the pixel shaders are older than 1.4");
    // Render keeps the positions in one stream and the normals in another, so a single stream
    // cannot carry this engine's vertices.
    if (direct3d->vertexStreams <= 1) return WaterFailure("the device has one vertex stream");
    return true;
}

bool cWaterEngineSM1::Init(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device, float reflectionStrength,
                           float fullReflectionDistance, float globalTransparency) {
    if (!CheckDeviceCaps(direct3d, device)) return false;
    if (!normalmap_ || !grid_) return WaterFailure("the shader-model-1 water needs a grid and a normal map");
    // Render reads the normals through GetNormals, so this type is turned away before anything is
    // loaded.
    if (normalmap_->GetType() == mv2::water::kNormalmapFDTex)
        return WaterFailure("the shader-model-1 water needs normals on the CPU");
    effect_ = mv2::water::loadEngineEffect(kEffectFile, *device);
    if (!effect_) return false;
    fresnel_ = mv2::water::loadFresnelTexture();
    if (!fresnel_) return false;
    // The three values are taken over last, so an Init that fails leaves the earlier ones in
    // place. If only the Fresnel texture fails, fresnel_ is null and Render refuses to draw.
    takeInitValues(reflectionStrength, fullReflectionDistance, globalTransparency);
    return true;
}

bool cWaterEngineSM1::Render(mv2::gpu::Device* device, const mv2::gpu::D3DMatrix& view,
                             const mv2::gpu::D3DMatrix& projection, const mv2::scene::V3d& eye) {
    if (!device || !grid_ || !normalmap_ || !effect_ || !fresnel_)
        return WaterFailure("no device, grid, normal map, effect or Fresnel texture");
    if (foam_.on && (!foam_.texture || !foam_.heightmapTexture)) return WaterFailure("foam without its textures");
    const cNormalmap::Normal* normals = normalmap_->GetNormals();
    if (!normals) return WaterFailure("the normal map has no normals on the CPU");
    const int n = normalmap_->GetResolution();

    // The type test is what makes the static_cast valid. A null result selects the second-stream
    // path here and the plain grid draw in the lambda at the end.
    auto* geomipmap = grid_->GetType() == mv2::water::kGridGeomipmap ? static_cast<cGeomipmapGrid*>(grid_) : nullptr;
    if (!geomipmap) {
        // The buffers are created only while the second stream is missing, so later frames reuse
        // them.
        if (!grid_->GetExtraVertexBuffer() && !grid_->CreateBuffers(device)) return false;
        mv2::gpu::DynamicBuffer* positions = grid_->GetVertexBuffer();
        mv2::gpu::DynamicBuffer* extras = grid_->GetExtraVertexBuffer();
        if (!positions || !extras) return WaterFailure("the grid's streams are missing");
        const auto* vertices = reinterpret_cast<const mv2::water::GridVertex*>(positions->contents().data());
        const auto target = extras->lock();
        if (target.empty()) return WaterFailure("the second stream cannot be locked");
        auto* out = reinterpret_cast<mv2::water::GridExtraVertex*>(target.data());
        // The smaller count bounds the loop, so neither buffer is overrun when their sizes differ:
        // 1000 positions and room for 900 extras give 900 writes.
        const std::size_t count = std::min(positions->size() / sizeof(mv2::water::GridVertex),
                                           target.size() / sizeof(mv2::water::GridExtraVertex));
        // The normal found at each vertex's texture coordinates; the colour stays as it is.
        for (std::size_t i = 0; i < count; ++i) {
            const mv2::water::GridVertex& v = vertices[i];
            // The index is row times n plus column, each wrapped to 0..n-1, so coordinates outside
            // 0..1 tile the map instead of leaving the array. With n = 128, v = 0.5 and u = -0.25,
            // the row is 64, the column is -32 wrapped to 96, and the entry is 64 x 128 + 96 =
            // 8288.
            const cNormalmap::Normal& normal =
                normals[static_cast<std::size_t>(n) *
                            static_cast<std::size_t>(mv2::water::wrapIndex(static_cast<double>(v.v) * n, n)) +
                        static_cast<std::size_t>(mv2::water::wrapIndex(static_cast<double>(v.u) * n, n))];
            out[i].s = normal.x, out[i].t = normal.y, out[i].r = normal.z;
        }
        // The stream has to be unlocked before the draw below uses it. An early return added
        // between the lock and this call would leave it locked.
        extras->unlock();
    }

    const mv2::gpu::D3DMatrix viewProjection = view * projection;
    mv2::gpu::Effect& effect = *effect_;
    if (!setCommonParameters(effect, fresnel_, viewProjection, eye) ||
        !effect.setMatrix("remapMatrix", mv2::gpu::toGl(remap_)))
        return WaterFailure("the effect refuses its parameters");
    // A refused foam parameter ends this Render, whereas the shader-model-2 and shader-model-3
    // engines go on without testing that result.
    if (foam_.on && !setFoamParameters(effect, foam_)) return WaterFailure("the effect refuses the foam");
    const std::string family = foam_.on ? "Foam_" : "NoFoam_";
    const std::string name = textureVariant(effect, family + "Default_technique", family + "NoRefraction_technique",
                                            family + "NoReflection_technique");
    // The lambda holds the locals by reference, so it must run before Render returns; its result
    // tells whether the draw succeeded.
    return drawInPass(effect, name, [&] {
        return geomipmap ? geomipmap->RenderShaderModel1(normals, n, device, &viewProjection)
                         : grid_->Render(device, &viewProjection);
    });
}

cWaterConfig& cWaterEngineSM1::GetDescription(cWaterConfig& record) const {
    cWaterEngine::GetDescription(record);
    record.enableFoam = foam_.on;
    record.foamStartHeight = foam_.startHeight;
    record.foamScale = foam_.scale;
    record.foamTiling = foam_.tiling;
    record.foamDistortion = foam_.distortion;
    record.foamTranslation = foam_.translation;
    record.maxFoamDistance = foam_.maxDistance;
    return record;
}
