// The rendering device's frame and clump helpers and its loaders of course files:
// the device's own names for the functions of frame_helpers.h, clump_helpers.h,
// world_files.h and lod_blocks.h, with what instancing takes from the device.
#include "engine/core/mv2_game.h"
#include "engine/world/clump_helpers.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/frame_helpers.h"
#include "engine/world/world_files.h"
#include "platform/gpu/device.h"

namespace world = mv2::world;
namespace scene = mv2::scene;

// The world:: in front is needed in these forwarders: without it the call would find the member of
// the same name first and call itself without end.
bool EngineImplementation::PositionFrameOnSpline(scene::Frame* frame, const scene::Spline* spline, float length,
                                                 float distance, float lateralOffset, bool reverse, bool setHeight) {
    return world::PositionFrameOnSpline(frame, spline, length, distance, lateralOffset, reverse, setHeight);
}

void EngineImplementation::TranslateFrameAlongAxis(scene::Frame* frame, float distance, int axis) {
    world::TranslateFrameAlongAxis(frame, distance, axis);
}

void EngineImplementation::RotateFrameAboutOwnAxis(scene::Frame* frame, float degrees, int axis) {
    world::RotateFrameAboutOwnAxis(frame, degrees, axis);
}

bool EngineImplementation::GetClumpBoundingBox(const scene::Clump* clump, scene::V3d& cornerA, scene::V3d& cornerB) {
    return world::GetClumpBoundingBox(clump, cornerA, cornerB);
}

scene::Atomic* EngineImplementation::GetFirstAtomic(const scene::Clump* clump) { return world::GetFirstAtomic(clump); }

void EngineImplementation::RemoveClumpFromWorld(scene::Clump* clump) { world::RemoveClumpFromWorld(clump); }

// Collects what instancing needs at the moment of the call: the device's camera, its renderer and
// the InstanceAtomics switch. The loaders below call it afresh each time, so a camera or device
// set since the last load is picked up. The pointers are borrowed, not owned.
world::AtomicInstancer EngineImplementation::atomicInstancer() const {
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    // A missing camera or device is handed on as a null pointer, and missing global data counts as
    // the switch being off.
    return {camera ? camera->GetRwCamera() : nullptr, d3dDevice ? &d3dDevice->renderer() : nullptr,
            global && global->InstanceAtomics};
}

// The caller owns the returned world. The settings come as a pointer here, while LoadExtraClumps
// takes a reference and so needs settings that exist.
std::unique_ptr<scene::World> EngineImplementation::LoadWorld(const std::string& path, const std::string& textureFolder,
                                                              _GameStruct* settings) {
    return world::LoadWorld(path, textureFolder, settings);
}

int EngineImplementation::LoadExtraClumps(scene::World& world, _GameStruct& settings, const std::string& extraPath,
                                          const std::string& folder) {
    // The parameter called world does not hide the namespace here, because a name in front of ::
    // is looked up only among namespaces and types.
    return world::LoadExtraClumps(world, settings, extraPath, folder);
}

std::unique_ptr<scene::Clump> EngineImplementation::LoadDFF(const std::string& path, const std::string& textureFolder,
                                                            bool instanced) {
    return world::LoadDFF(path, textureFolder, instanced, atomicInstancer());
}

// Ownership goes in with the argument and comes back with the result, so the caller's old pointer
// is empty afterwards and only the returned one may be used.
std::unique_ptr<scene::Clump> EngineImplementation::InstanceClump(std::unique_ptr<scene::Clump> clump) {
    return world::InstanceClump(std::move(clump), atomicInstancer());
}

// The caller provides the storage behind all the spans. present and counts0 are read-only, while
// counts1, clumps and progress can be written through.
bool EngineImplementation::DffLODBlocksLoad(const scene::Toc& toc, const std::string& streamPath, int blockCount,
                                            std::span<const std::int32_t> present,
                                            std::span<const std::int32_t> counts0, std::span<std::int32_t> counts1,
                                            std::span<std::shared_ptr<scene::Clump>> clumps,
                                            const world::SectorTree* tree, int levelLimit, bool noInstancing,
                                            const scene::V3d* point, float loadDistance, int progressTarget,
                                            world::LoadingProgress& progress) {
    const _CourseDataStruct* course = MV2Game::GetCourseData();
    // Without course data both shadow switches are false. The options are taken once, before the
    // load begins, so the whole call works with one set of values.
    const world::LodBlockOptions options{atomicInstancer(), course && course->NoTreeShadows,
                                         course && course->ShaderShadows};
    return world::DffLODBlocksLoad(toc, streamPath, blockCount, present, counts0, counts1, clumps, tree, levelLimit,
                                   noInstancing, point, loadDistance, progressTarget, progress, options);
}
