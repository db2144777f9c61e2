#pragma once

#include "platform/gpu/camera.h"
#include "platform/gpu/mesh.h"
#include "platform/gpu/render_states.h"
#include "platform/gpu/shader_program.h"
#include "platform/gpu/texture_cache.h"
#include "platform/scene/clump.h"
#include "platform/scene/world.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace mv2::gpu {

// Draws worlds, clumps and atomics through the current camera (between its
// beginUpdate and endUpdate). Lighting comes from the lights placed in the world:
// ambient lights add up, directional lights shine along their frame's at axis.
// Atomics with a render callback are handed to it instead.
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
    // calling `perMaterial` before each material's triangles so that it can set and
    // commit that material's parameters. The model matrix is the caller's to set.
    void drawAtomicMesh(scene::Atomic& atomic, const std::function<void(const scene::Material*)>& perMaterial);

    // Prepares an atomic's geometry and textures on the GPU ahead of its first draw
    // (a course's blocks while it loads). False without a geometry with triangles.
    bool instanceAtomic(scene::Atomic& atomic);

    TextureCache& textures() { return textures_; }
    // Drops the GPU copies of a world's sectors (before the world goes).
    void forget(const scene::World& world);
    // Drops the GPU copies of geometries that no longer exist, and of textures.
    void purge();

private:
    explicit Renderer(std::unique_ptr<ShaderProgram> program) : program_(std::move(program)) {}
    bool prepare(const scene::World* lights, const scene::Matrix& model);
    void drawMesh(const Mesh& mesh, const std::vector<scene::MaterialPtr>& materials, bool lit, bool prelit,
                  bool modulate, const scene::TexturePtr& lightmap);
    Mesh& sectorMesh(scene::WorldSector& sector);
    Mesh& geometryMesh(const scene::GeometryPtr& geometry);

    std::unique_ptr<ShaderProgram> program_;
    TextureCache textures_;
    std::map<const scene::WorldSector*, std::unique_ptr<Mesh>> sectors_;
    struct GeometryEntry {
        std::weak_ptr<scene::Geometry> geometry;
        std::unique_ptr<Mesh> mesh;
    };
    std::map<const scene::Geometry*, GeometryEntry> geometries_;
    bool inRenderCallback_ = false;
};

}  // namespace mv2::gpu
