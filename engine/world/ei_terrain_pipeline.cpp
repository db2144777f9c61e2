/*
 * Builds the effect pipeline for terrain atomics and draws the gathered terrain again for extra
 * passes. SelectTerrainPipeline decides per atomic whether drawing goes through that pipeline,
 * whose callback then reads shaderMode to draw the mesh upright or mirrored about the water.
 * RenderExtraAtomics gathers nothing itself: it draws what drawLists and visibleSectors.blend
 * hold, so those must be filled first. Render states changed on the way are put back, because the
 * renderer is shared with the other drawing.
 */
#include "engine/core/debug_log.h"
#include "engine/core/game_struct.h"
#include "engine/world/ei_terrain.h"
#include "engine/world/shader_pipeline.h"
#include "engine/world/shader_pipeline_helpers.h"
#include "engine/world/terrain_drawing.h"
#include "platform/gpu/camera.h"
#include "platform/gpu/d3dx.h"
#include "platform/gpu/device.h"
#include "platform/gpu/effect.h"
#include "platform/scene/atomic.h"
#include "platform/scene/geometry.h"
#include "platform/scene/material.h"

#include <algorithm>

using mv2::gpu::D3DMatrix;
using mv2::scene::Atomic;

using namespace mv2::world::terrain_drawing;

namespace {

constexpr int kAlphaTestReference = 100;
constexpr int kTreeAlphaReference = 150;
constexpr std::uint32_t kTreeDepthBias = 8;  // the raw word the mirrored trees were drawn with

// The projection of the water passes and the mirrored terrain, from a camera.
D3DMatrix projectionOf(const mv2::gpu::Camera& camera) {
    // Row-vector layout with depth running from 0 to 1 and w taking the view depth. With near 1
    // and far 101 the scale is 1.01: depth 1 gives 1.01 - 1.01 = 0, and depth 101 gives 102.01 -
    // 1.01 = 101, which divided by w = 101 is 1. Near and far must differ.
    D3DMatrix p = D3DMatrix::identity();
    const float n = camera.nearClip, f = camera.farClip;
    p.m = {{{1 / camera.viewWindowX, 0, 0, 0},
            {0, 1 / camera.viewWindowY, 0, 0},
            {0, 0, f / (f - n), 1},
            {0, 0, -n * f / (f - n), 0}}};
    return p;
}

}  // namespace

// A failed effect is only logged and the result is still true; the callback then falls back to the
// default drawing. The lambda captures this object, so the pipeline must not be used after the
// terrain is gone.
bool EITerrain::CreateTerrainPipeline() {
    terrainPipeline = std::make_unique<EIAtomicPipeline>();
    terrainPipeline->id = atomic_pipeline_id::Terrain;
    terrainPipeline->render = [this](Atomic& atomic) { TerrainShaderRenderCallback(atomic); };
    std::string why;
    terrainEffect = CreateBuiltInEffect("d3dmesh", CurrentGpuDevice(), &why);
    if (terrainEffect && !terrainEffect->setTechnique("vsLighting")) terrainEffect.reset();
    if (!terrainEffect)
        WriteDebugLog(("EITerrain::CreateTerrainPipeline() shaders/d3dmesh.fx: " + why).c_str(), kSourcePath, __LINE__,
                      false, 0, true);
    return true;
}

// Any nonzero mode picks the terrain pipeline. Mode 0 hands the atomic to the shared shader
// pipeline, or leaves it as it is when that has no instance.
void EITerrain::SelectTerrainPipeline(Atomic& atomic, int mode) {
    if (mode != 0) {
        SetAtomicPipeline(atomic, terrainPipeline.get());
    } else if (EIShaderPipeline::GetInstance()) {
        EIShaderPipeline::ApplyToAtomic(&atomic);
    }
}

void EITerrain::TerrainShaderRenderCallback(Atomic& atomic) {
    mv2::gpu::Renderer* r = renderer();
    const mv2::gpu::Camera* camera = mv2::gpu::Camera::current();
    if (!r || !atomic.geometry()) return;
    // Without a shader mode, an effect or a current camera the matrices below cannot be used, so
    // the atomic is drawn the plain way.
    if (shaderMode <= 0 || !terrainEffect || !camera) {
        if (defaultRender)
            defaultRender(atomic);
        else
            r->renderAtomic(atomic);
        return;
    }
    const mv2::scene::Matrix placement = atomic.frame() ? atomic.frame()->ltm() : mv2::scene::Matrix::identity();
    const D3DMatrix world = D3DMatrix::fromScene(placement);
    const D3DMatrix view = mv2::gpu::d3dView(*camera);
    const D3DMatrix projection = projectionOf(*camera);
    // Only clip plane 0 is touched here, so only that one is saved and put back at the end.
    const auto savedClip = r->states.clipPlanes[0];
    if (shaderMode == 1) {
        terrainEffect->setMatrix("matWorldViewProject", mv2::gpu::toGlClip(world * view * projection));
    } else {
        // The reflection pass: the terrain mirrored about the water plane, cut at it.
        const D3DMatrix mirrored = mirrorMatrix * view * projection;
        // The plane's value at a point is y - mirrorHeight: at height 12 a point at y = 15 gives
        // 3, so the positive side is above the water. It is carried through the same mirrored
        // matrix as the vertices. If no plane comes back, the clip state stays as it was found.
        if (const auto plane = mv2::gpu::transformPlane({0, 1, 0, -mirrorHeight}, mirrored)) {
            r->states.clipPlanes[0] = {true, *plane, mv2::gpu::ClipSpace::Direct3DClip};
        }
        terrainEffect->setMatrix("matWorldViewProject", mv2::gpu::toGlClip(world * mirrored));
    }
    const int passes = terrainEffect->begin();
    for (int pass = 0; pass < passes; ++pass) {
        if (!terrainEffect->beginPass(pass)) continue;
        // Runs for each material inside an open pass, so the new parameters reach the draw only
        // through commitChanges at the end.
        r->drawAtomicMesh(atomic, [&](const mv2::scene::Material* material) {
            const mv2::scene::RGBA c = material ? material->color : mv2::scene::RGBA{};
            terrainEffect->setVector("materialDiffuse",
                                     {c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f});
            const mv2::scene::TexturePtr base = material ? material->texture : nullptr;
            terrainEffect->setTexture("g_samBase", base && base->image() ? base : mv2::world::WhiteTexture());
            // A lightmap needs its own texture coordinates, hence the test for a second set;
            // otherwise the flag turns it off in the effect.
            const bool lightmapped = atomic.geometry()->numTexCoordSets() > 1 && atomic.lightmap;
            terrainEffect->setTexture("g_samLightmap", lightmapped ? atomic.lightmap : nullptr);
            terrainEffect->setFloat("g_fUseLightmap", lightmapped ? 1.0f : 0.0f);
            terrainEffect->commitChanges();
        });
        terrainEffect->endPass();
    }
    terrainEffect->end();
    r->states.clipPlanes[0] = savedClip;
}

void EITerrain::RenderExtraAtomics() {
    mv2::gpu::Renderer* r = renderer();
    if (!r || !gameData) return;
    for (const auto& [distance, atomic] : drawLists.sortedAtomics) {
        if (gameData->RefractTerrain) SelectTerrainPipeline(*atomic, shaderMode);
        drawAtomic(*atomic);
    }
    if (!drawLists.alphaTestedAtomics.empty()) {
        // The reference is raised for the alpha-tested parts alone and must return to 0, or later
        // drawing would be tested too. The reverse walk draws the farthest first.
        r->states.alphaTestReference = kAlphaTestReference;
        for (auto it = drawLists.alphaTestedAtomics.rbegin(); it != drawLists.alphaTestedAtomics.rend(); ++it)
            drawAtomic(*it->second);
        r->states.alphaTestReference = 0;
    }
    if (gameData->LODFading) {
        // Draws the fading chunks that gatherChunks left out of the lists. The part index restarts
        // for each pass because AtomicRenderPart advances it on every call.
        for (mv2::world::EISectorNode* node : visibleSectors.blend) {
            if (!node || !node->clump || node->loadState != 2 || node->level > 1) continue;
            currentSectorNode = node;
            for (const int pass : {0, 1}) {
                atomicPartContext.pass = pass;
                atomicPartContext.partIndex = 0;
                atomicPartContext.partLimit = node->countB;
                for (const auto& atomic : node->clump->atomics()) AtomicRenderPart(*atomic);
            }
        }
    }
    if (shaderMode == 2 && !drawLists.treeAtomics.empty()) {
        const auto saved = r->states;
        r->states.cull = mv2::gpu::CullMode::None;
        r->states.depthBias = mv2::world::RawDepthBias(kTreeDepthBias);
        r->states.alphaTestReference = kTreeAlphaReference;
        if (terrainEffect) terrainEffect->setFloat("g_fSelfLit", 1.0f);
        // The first tree's pipeline stands for the whole list: if it is already the terrain's, no
        // tree is switched.
        const bool given = drawLists.treeAtomics.front()->pipeline == atomic_pipeline_id::Terrain;
        for (Atomic* atomic : drawLists.treeAtomics) {
            if (!given) SetAtomicPipeline(*atomic, terrainPipeline.get());
            if (inView(*atomic, atomicPartContext.renderCamera)) drawAtomic(*atomic);
        }
        if (terrainEffect) terrainEffect->setFloat("g_fSelfLit", 0.0f);
        r->states.alphaTestReference = 0;
        r->states.depthBias = saved.depthBias;
        r->states.cull = saved.cull;
    }
}

// Called once for each atomic of a clump, in clump order, for each pass. The index advances even
// for atomics that are not drawn, so it stays in step with the clump. With partLimit 2 and five
// atomics, pass 0 draws atomics 2 to 4 and pass 1 draws 0 and 1 with the alpha test, so the solid
// parts come first.
void EITerrain::AtomicRenderPart(Atomic& atomic) {
    logRender("AtomicRenderPart() callback 1. Start.", 1329);
    AtomicPartContext& context = atomicPartContext;
    const int index = context.partIndex++;
    const bool levelOne = index < context.partLimit;
    if (context.pass == 1 && levelOne && inView(atomic, context.renderCamera)) {
        mv2::gpu::Renderer* r = renderer();
        const bool alphaTest = TerrainGlobals().alphaTestSwitch && r;
        if (alphaTest) r->states.alphaTestReference = kAlphaTestReference;
        drawAtomic(atomic);
        if (alphaTest) r->states.alphaTestReference = 0;
    } else if (context.pass == 0 && !levelOne && inView(atomic, context.renderCamera)) {
        logRender("AtomicRenderPart() callback 2. Before RpAtomicRender().", 1411);
        drawAtomic(atomic);
        logRender("AtomicRenderPart() callback 3. After RpAtomicRender().", 1429);
    }
}
