#pragma once

#include "platform/gpu/camera.h"
#include "platform/gpu/mesh.h"
#include "platform/gpu/render_states.h"
#include "platform/gpu/scene_shader.h"
#include "platform/gpu/texture_cache.h"
#include "platform/scene/clump.h"
#include "platform/scene/world.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace mv2::gpu {

// Draws worlds, clumps and atomics through the current camera (between its
// beginUpdate and endUpdate). Lighting comes from the lights placed in the world:
// ambient lights add up, directional lights shine along their frame's at axis; a
// light lights world sectors only with its LightWorld flag and atomics only with its
// LightAtomics flag. Atomics with a render callback are handed to it instead.
// Skinned atomics are posed by the vertex stage from their skeleton on every path:
// the default drawing, render callbacks and effects (drawAtomicMesh), shadow passes.
class Renderer {
public:
    // Null, with the reason, when the GPU program does not build (no context).
    static std::unique_ptr<Renderer> create(std::string* error = nullptr);

    RenderStates states;
    // When set, draws use this world-to-clip matrix instead of the camera's (a
    // mirrored view for a reflection pass, built with d3d_conventions.h).
    std::optional<Mat4> worldToClipOverride;

    // The world's sectors, then the clumps placed in it.
    void renderWorld(scene::World& world);
    void renderWorldSector(scene::WorldSector& sector);
    void renderClump(scene::Clump& clump);
    // Draws an atomic with its own geometry, as the default pipeline does (what a
    // render callback calls to draw the atomic after all).
    void renderAtomic(scene::Atomic& atomic);

    // Draws an atomic's triangles with whatever program is in use (an effect's pass),
    // posed by its skeleton and under the render states, calling `perMaterial` before
    // each material's triangles so that it can set and commit that material's
    // parameters. The model matrix is the caller's to set.
    void drawAtomicMesh(scene::Atomic& atomic, const std::function<void(const scene::Material*)>& perMaterial);

    // Prepares an atomic's geometry and textures on the GPU ahead of its first draw
    // (a course's blocks while it loads). False without a geometry with triangles.
    bool instanceAtomic(scene::Atomic& atomic);

    // The world-to-clip matrix draws use now: the override's or the current camera's
    // (identity without a camera).
    Mat4 worldToClip() const;
    // Puts the render states (under the open effect pass's) into GL, for a draw made
    // outside the renderer's own calls with the program in use.
    void applyStates();

    TextureCache& textures() { return textures_; }
    // Drops the GPU copies of a world's sectors (before the world goes).
    void forget(const scene::World& world);
    // Drops the GPU copies of geometries that no longer exist, and of textures.
    void purge();

private:
    struct Draw {
        const Mesh* mesh = nullptr;
        const std::vector<scene::MaterialPtr>* materials = nullptr;
        bool lit = false, prelit = false, modulate = false, materialEffects = false;
        const scene::TexturePtr* lightmap = nullptr;
        scene::Matrix model;
        SceneLights lights;
    };
    struct View {
        bool known = false;
        const Camera* camera = nullptr;
        scene::Matrix frame;
        std::array<float, 5> lens{};
        Mat4 worldToClip, worldToView;
    };
    Renderer() = default;
    const View& view() const;
    void drawMesh(const Draw& draw);
    ScenePart partFor(const Draw& draw, const scene::Material* material, unsigned& variant);
    void bindPageTexture(int unit, const scene::TexturePtr& texture, ScenePart& part, bool lightmap);
    SceneLights lightsOf(const scene::World* world, std::uint32_t flag) const;
    // Sends the atomic's pose (its bone palette) for a skinned mesh.
    void uploadPose(const scene::Atomic& atomic, const Mesh& mesh);
    Mesh& sectorMesh(scene::WorldSector& sector);
    Mesh& geometryMesh(const scene::GeometryPtr& geometry);

    ScenePrograms programs_;
    TextureCache textures_;
    MeshPools pools_;  // before the meshes, which give their ranges back to it
    std::map<const scene::WorldSector*, std::unique_ptr<Mesh>> sectors_;
    struct GeometryEntry {
        std::weak_ptr<scene::Geometry> geometry;
        std::unique_ptr<Mesh> mesh;
    };
    std::unordered_map<const scene::Geometry*, GeometryEntry> geometries_;
    bool inRenderCallback_ = false;
    mutable View view_;
    // Kept between draws so that posing allocates nothing.
    std::vector<scene::Matrix> palette_;
    std::vector<float> paletteRows_;
};

}  // namespace mv2::gpu
