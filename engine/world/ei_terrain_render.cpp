// The course world's drawing of a frame: the visible terrain chunks gathered by
// distance and drawn nearest first (their alpha-tested parts farthest first), the
// chunks that cross-fade between two levels of detail, the animated trees, the
// course's scene objects, the traffic (ei_terrain_traffic.cpp) and the outline of the
// terrain faces the physics touched.

#include "engine/core/course_data_struct.h"
#include "engine/core/debug_log.h"
#include "engine/core/game_struct.h"
#include "engine/world/animated_trees.h"
#include "engine/world/course_callbacks.h"
#include "engine/world/ei_camera.h"
#include "engine/world/ei_terrain.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/scene_object.h"
#include "engine/world/shader_pipeline.h"
#include "engine/world/terrain_drawing.h"
#include "platform/gpu/camera.h"
#include "platform/gpu/device.h"
#include "platform/gpu/effect.h"
#include "platform/gpu/immediate.h"
#include "platform/scene/atomic.h"
#include "platform/scene/geometry.h"
#include "platform/scene/material.h"

#include <cmath>

using mv2::scene::Atomic;
using mv2::scene::RGBA;
using mv2::world::EISectorNode;

using namespace mv2::world::terrain_drawing;

namespace {

constexpr int kAlphaTestReference = 100;
// On this course with the course-only rider style the alpha-test reference is the course's own.
constexpr int kOwnAlphaTestCourse = 9;
constexpr int kOwnAlphaTestCharStyle = 102;
constexpr RGBA kWhite{255, 255, 255, 255};
constexpr RGBA kOutlineColour{0, 255, 255, 255};

// The chunk's tint: white, or the colour of its level while the levels are shown.
RGBA chunkTint(const _GameStruct& game, const EISectorNode& node, std::uint8_t alpha) {
    if (!game.DebugLODColours) return {255, 255, 255, alpha};
    // The level colour comes with alpha 255, so the caller's alpha has to be written over it to
    // keep a fade visible.
    RGBA tint = LodDebugTint(node.level);
    tint.alpha = alpha;
    return tint;
}

// Callers rely on this before they read node->clump; a null node is simply not drawable.
bool drawable(const EISectorNode* node) { return node && node->clump && node->loadState == 2; }

}  // namespace

// Levels outside 0 to 4, negative ones included, share the magenta of the default case.
RGBA LodDebugTint(int level) {
    switch (level) {
        case 0: return {255, 0, 0, 255};
        case 1: return {255, 255, 0, 255};
        case 2: return {0, 255, 0, 255};
        case 3: return {0, 255, 255, 255};
        case 4: return {0, 0, 255, 255};
        default: return {255, 0, 255, 255};
    }
}

// Tints the atomic's materials, then files the atomic by its distance from the camera. The lists
// keep bare pointers, so the clump must outlive their use.
void CollectSortedAtomic(Atomic& atomic, AtomicGatherParams& params, EITerrain::DrawLists& lists) {
    mv2::scene::Geometry* geometry = atomic.geometry().get();
    if (params.tintEnabled && geometry) {
        const RGBA tint = params.tint;
        if (!(tint.red == 255 && tint.green == 255 && tint.blue == 255))
            geometry->flags |= mv2::scene::geometry_flag::ModulateMaterialColor;
        // A textured material takes the whole tint, while an untextured one keeps its own colour
        // and takes only the alpha. The first material that already matches ends the loop, which
        // treats the rest as tinted too and saves the work on chunks whose tint has not changed.
        for (const auto& material : geometry->materials) {
            if (!material) continue;
            if (material->texture) {
                if (material->color == tint) break;
                material->color = tint;
            } else {
                geometry->flags |= mv2::scene::geometry_flag::ModulateMaterialColor;
                if (material->color.alpha == tint.alpha) break;
                material->color.alpha = tint.alpha;
            }
        }
    }
    // Without a camera or a frame the position falls back to the origin, so the atomic still gets
    // a key.
    const mv2::scene::Frame* eye = params.camera ? params.camera->frame() : nullptr;
    const mv2::scene::V3d from = eye ? eye->matrix().pos : mv2::scene::V3d{};
    const mv2::scene::V3d at = atomic.frame() ? atomic.frame()->matrix().pos : mv2::scene::V3d{};
    // The key is the squared ground distance: height is ignored and no root is needed, since only
    // the order matters. An eye at (0, 50, 0) and an atomic at (3, 0, 4) give 9 + 16 = 25.
    const float key = (from.x - at.x) * (from.x - at.x) + (from.z - at.z) * (from.z - at.z);
    (params.count < params.partLimit ? lists.alphaTestedAtomics : lists.sortedAtomics).emplace(key, &atomic);
    // The count is the atomic's place in its clump, so each chunk needs fresh params. With
    // partLimit 2 the first two atomics go to the alpha-tested list and the others to the sorted
    // one.
    ++params.count;
}

// Collects only while the debug display is on. The segments wait in collisionOutline until
// drawCollisionOutline draws and empties it.
void EITerrain::CollisionFaceCallback(std::span<const mv2::scene::V3d> face) {
    if (!gameData || !gameData->DebugDisplay || face.empty()) return;
    CollisionOutline& outline = collisionOutline;
    // Edges from the last vertex to the first, then around in order, while the outline has room.
    for (std::size_t i = 0; i < face.size() && outline.count < kCollisionOutlineSegments; ++i) {
        // For a triangle a, b, c this yields the edges c-a, a-b and b-c, which closes the outline.
        const mv2::scene::V3d& from = i == 0 ? face.back() : face[i - 1];
        outline.segments[static_cast<std::size_t>(outline.count++)] = {from, face[i]};
    }
}

// Starts the frame's lists afresh. The tree list is emptied here too, although it is drawTrees
// that passes it on, so no pointer from an earlier frame remains for the mirrored pass.
void EITerrain::gatherChunks(mv2::gpu::Camera* camera) {
    drawLists.sortedAtomics.clear();
    drawLists.alphaTestedAtomics.clear();
    drawLists.treeAtomics.clear();
    auto gather = [&](EISectorNode* node) {
        currentSectorNode = node;
        // Full alpha is asked for, which also undoes a partial alpha that an earlier cross-fade
        // left in the materials.
        AtomicGatherParams params{true, chunkTint(*gameData, *node, 255), camera, 0, node->countB};
        for (const auto& atomic : node->clump->atomics()) CollectSortedAtomic(*atomic, params, drawLists);
    };
    for (EISectorNode* node : visibleSectors.draw)
        if (drawable(node)) gather(node);
    // Near chunks in a cross-fade are left to drawCrossFades while fading is on; gathering them
    // here as well would draw them twice. Farther blend chunks, or all of them with fading off,
    // are drawn as ordinary ones.
    for (EISectorNode* node : visibleSectors.blend)
        if (drawable(node) && !(node->level <= 1 && gameData->LODFading)) gather(node);
}

void EITerrain::setTerrainEffect(const char* technique, float ambientScale, float selfLit) {
    if (!terrainEffect) return;
    terrainEffect->setTechnique(technique);
    terrainEffect->setVector("gSunLightPos", {1, 100, 100, 100});
    // The course's ambient light is scaled by the caller: 0.3 with a scale of 2 gives 0.6 in each
    // channel. Without course data it is 0.
    const float ambient = courseData ? courseData->AmbientLight * ambientScale : 0.0f;
    terrainEffect->setVector("ambientLight", {ambient, ambient, ambient, 0});
    terrainEffect->setFloat("g_fSelfLit", selfLit);
}

void EITerrain::drawGatheredChunks(mv2::gpu::Renderer& r, mv2::gpu::Camera* camera) {
    // The nearest come first, so the depth test can reject hidden pixels of the chunks behind
    // them.
    for (const auto& [key, atomic] : drawLists.sortedAtomics)
        if (inView(*atomic, camera)) drawAtomic(*atomic);
    if (drawLists.alphaTestedAtomics.empty()) return;
    // In this one case the reference is neither set nor reset, so the value already in the render
    // state applies.
    const bool ownReference =
        gameData->CourseID == kOwnAlphaTestCourse && courseData && courseData->CharStyle == kOwnAlphaTestCharStyle;
    if (!ownReference) r.states.alphaTestReference = kAlphaTestReference;
    for (auto it = drawLists.alphaTestedAtomics.rbegin(); it != drawLists.alphaTestedAtomics.rend(); ++it)
        if (inView(*it->second, camera)) drawAtomic(*it->second);
    if (!ownReference) r.states.alphaTestReference = 0;
}

void EITerrain::drawCrossFades() {
    if (!gameData->LODFading) return;
    for (EISectorNode* node : visibleSectors.blend) {
        if (!drawable(node) || node->level > 1) continue;
        // The fade jumps to full from one half upwards, and the result is stored in the node. An
        // alpha of 0.6 becomes 1 and tints with 255, while 0.4 stays and tints with 102. drawTrees
        // reads the same field later, so its trees match their chunk.
        if (node->alpha >= 0.5f) node->alpha = 1.0f;
        const RGBA tint = chunkTint(*gameData, *node, static_cast<std::uint8_t>(node->alpha * 255));
        // The tint has to be in the materials before either pass below draws them.
        for (const auto& atomic : node->clump->atomics()) SetMaterialColour(*atomic, tint);
        currentSectorNode = node;
        for (const int pass : {0, 1}) {
            atomicPartContext.partIndex = 0;
            atomicPartContext.partLimit = node->countB;
            atomicPartContext.pass = pass;
            for (const auto& atomic : node->clump->atomics()) AtomicRenderPart(*atomic);
        }
    }
}

void EITerrain::drawTrees(mv2::gpu::Camera* camera) {
    // A node below level 2 draws the trees on its own clump. A merged node draws them through its
    // children's clumps, where AttachTreeInstances lends them; both childCount and the size of the
    // vector bound that loop. Each tree is also handed treeAtomics, the list the mirrored pass
    // reads.
    auto drawNode = [&](EISectorNode* node, RGBA tint) {
        if (!drawable(node)) return;
        for (const auto& tree : treeSlots) {
            if (!tree) continue;
            if (node->level < 2) {
                tree->RenderInstances(node->clump, tint, camera, &drawLists.treeAtomics);
                continue;
            }
            for (int c = 0; c < node->childCount && c < static_cast<int>(node->children.size()); ++c)
                if (const auto& child = node->children[static_cast<std::size_t>(c)]; child && child->clump)
                    tree->RenderInstances(child->clump, tint, camera, &drawLists.treeAtomics);
        }
    };
    // Settled chunks draw their trees in plain white even while level colours are shown; blending
    // chunks pass on their fade alpha.
    for (EISectorNode* node : visibleSectors.draw) drawNode(node, kWhite);
    for (EISectorNode* node : visibleSectors.blend)
        if (node) drawNode(node, chunkTint(*gameData, *node, static_cast<std::uint8_t>(node->alpha * 255)));
}

void EITerrain::drawCollisionOutline() {
    CollisionOutline& outline = collisionOutline;
    mv2::gpu::Device* device = CurrentGpuDevice();
    if (gameData->DebugDisplay && outline.count > 0 && device) {
        // Each segment becomes two line-list vertices, so 12 segments make 24.
        std::vector<mv2::gpu::Im3DVertex> vertices;
        vertices.reserve(static_cast<std::size_t>(outline.count) * 2);
        for (int k = 0; k < outline.count; ++k)
            for (const mv2::scene::V3d& p : outline.segments[static_cast<std::size_t>(k)])
                vertices.push_back({p, kOutlineColour});
        device->immediate().render3D(mv2::gpu::PrimitiveType::LineList, vertices);
    }
    // Emptied even when nothing was drawn; otherwise a full outline would take no new faces.
    outline.count = 0;
}

void EITerrain::Render(EISceneObject** sceneObjects, int count) {
    mv2::gpu::Renderer* r = renderer();
    if (!gameData || !r) return;
    mv2::gpu::Camera* camera = engine && engine->camera ? engine->camera->GetRwCamera() : nullptr;
    // AtomicRenderPart and RenderExtraAtomics take no camera argument and test visibility against
    // this one, so it is set before anything is drawn.
    atomicPartContext.renderCamera = camera;
    logRender("EITerrain::Render() 1. Start.", __LINE__);
    r->states.zTest = r->states.zWrite = true;

    if (mv2::scene::World* world = GetCollisionWorld()) {
        logRender("EITerrain::Render() 3. Sky dome rendered.", __LINE__);
        // Without a sector tree there are no chunks to pick from, so the whole world is drawn at
        // once.
        if (gameData->SectorNodeCount == 0 || !gameData->SectorTree) {
            r->renderWorld(*world);
        } else {
            gatherChunks(camera);
            if (terrainEffect) {
                setTerrainEffect("vsLighting", 2.0f, 0.0f);
                // The pipeline callback draws through the effect only while this is above 0, so it
                // is raised only when the effect exists and lowered again after the trees.
                shaderMode = 1;
            }
            drawGatheredChunks(*r, camera);
            drawCrossFades();

            EIShaderPipeline::SelectShader(1);
            // Trees are drawn from both sides and self-lit; culling and the shader go back before
            // the scene objects are drawn.
            r->states.cull = mv2::gpu::CullMode::None;
            if (terrainEffect) terrainEffect->setFloat("g_fSelfLit", 1.0f);
            drawTrees(camera);
            shaderMode = 0;
            r->states.cull = mv2::gpu::CullMode::Back;
            EIShaderPipeline::SelectShader(0);

            for (int i = 0; sceneObjects && i < count; ++i) {
                EISceneObject* object = sceneObjects[i];
                if (!object || !object->animate) continue;
                object->RenderShadowRaster(camera);
                object->Render();
            }
        }
        logRender("EITerrain::Render() 6. Terrain chunks rendered.", __LINE__);
    }
    renderTraffic();
    // Cleared at the end of each frame's drawing, so a request for the log covers one frame.
    TerrainGlobals().renderDebugLog = false;
    drawCollisionOutline();
    // The water comes last, while the lists gathered above still hold this frame's chunks and
    // trees.
    renderWater(camera);
}
