/*
 * Keeps the loaded course's current sector in step with the ride and answers questions that depend
 * on it, such as a bike's spline, the ground world or the grade under a camera. The current sector
 * is the game record's ActiveMapIndex: UpdateCurrentSector finds the sector under a point by
 * vertical probes into the boundary worlds, and moveToSector carries cameras, lights, props,
 * traffic and, on request, the finish line and billboards into its world. The level-of-detail pass
 * and the course map drawing read this state without changing the sector. Construction also resets
 * process-wide values in TerrainGlobals and puts a callback to the object there, which the
 * destructor takes out again.
 */
#include "engine/world/ei_terrain.h"

#include "engine/RWWater/water.h"
#include "engine/RWWater/water_device_callbacks.h"

#include "engine/core/course_data_struct.h"
#include "engine/core/debug_log.h"
#include "engine/core/game_struct.h"
#include "engine/core/mv2_game.h"
#include "engine/riders/bike_grade.h"
#include "engine/riders/bike_services.h"
#include "engine/riders/ei_bike.h"
#include "engine/riders/scene_collision_world.h"
#include "engine/world/animated_trees.h"
#include "engine/world/course_map.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/frame_helpers.h"
#include "engine/world/shader_pipeline.h"
#include "platform/gpu/camera.h"
#include "platform/gpu/effect.h"
#include "platform/physics/world.h"
#include "platform/scene/collision.h"
#include "platform/scene/light.h"

#include <algorithm>
#include <cmath>

using mv2::scene::V3d;
using mv2::world::EISectorNode;

namespace {

constexpr float kSectorProbeAbove = 1000;    // ft above the point the sector test starts
constexpr float kSectorProbeBelow = 5000;    // ft below it the test ends
constexpr float kGroundProbeHeight = 10000;  // the finish line and billboards find their ground from this high
constexpr float kBillboardSideOffset = 15;   // ft beside the course

// The course map's riders: the vehicle frames of the engine's bikes.
class BikeCourseMapRiders : public EICourseMapRiders {
public:
    // A slot without a bike, a vehicle clump or a frame gives null. Otherwise the pointer leads
    // into the frame's own matrix, not to a copy.
    const mv2::scene::Matrix* RiderFrame(int slot) const override {
        const EIBike* bike = EIBikeServices::Get().GetBike(slot);
        const mv2::scene::Frame* frame = bike && bike->vehicleClump ? bike->vehicleClump->frame() : nullptr;
        return frame ? &frame->ltm() : nullptr;
    }
};

mv2::gpu::Camera* renderCamera(EngineImplementation* engine) {
    return engine && engine->camera ? engine->camera->GetRwCamera() : nullptr;
}

// The nearest ground below a frame on the line from `above` ft higher, down as far again.
void dropOnGround(mv2::scene::Frame& frame, mv2::scene::World& world) {
    // The probe ends at the frame's own height, so only ground at or above it is found, and the
    // hit nearest the start is the highest surface. A fraction of 0.98 means 9800 ft down from the
    // start, which puts the frame 200 ft above where it was. Without a hit the frame stays in
    // place.
    V3d start = frame.matrix().pos;
    start.y += kGroundProbeHeight;
    const V3d end = start - V3d{0, kGroundProbeHeight, 0};
    const auto hits = mv2::scene::collectLineHits(world, {start, end});
    if (hits.count > 0) {
        frame.matrix().pos = start - V3d{0, hits.nearestFraction * kGroundProbeHeight, 0};
        frame.updateObjects();
    }
}

// The placement at `fraction` of a spline (closed splines wrap, open ones are held to it).
std::optional<mv2::scene::Matrix> splineMatrixAt(const mv2::scene::Spline& spline, float fraction) {
    // A NaN would pass through std::clamp unchanged, so fractions that are not finite are turned
    // away first.
    if (!std::isfinite(fraction)) return std::nullopt;
    if (spline.type() == mv2::scene::SplineType::Open) fraction = std::clamp(fraction, 0.0f, 1.0f);
    return spline.findMatrix(mv2::scene::SplinePath::Smooth, fraction);
}

}  // namespace

EITerrainGlobals& TerrainGlobals() {
    // Made at the first call and shared by every terrain object in the process.
    static EITerrainGlobals globals;
    return globals;
}

int TrafficCarsForPath(int carCount, float pathLength, int densityPercent) {
    // Written as a negated comparison so that a NaN length also gives 0.
    if (carCount <= 0 || !(pathLength >= 0)) return 0;
    // Cars 75 ft apart, as many as the path holds.
    const double fit = std::floor(static_cast<double>(pathLength) / 75.0);
    // The minimum is taken in double before the cast, so a huge path length cannot overflow the
    // int. With 20 cars, 1000 ft and a density of 50, 13 cars fit and 13 * 50 / 100 gives 6.
    const int cars = static_cast<int>(std::min<double>(carCount, fit));
    return cars * std::max(densityPercent, 0) / 100;
}

EITerrain::EITerrain(_GameStruct* game, EngineImplementation* device) : gameData(game), engine(device) {
    identityTexMatrix = mv2::gpu::D3DMatrix::identity();
    mirrorMatrix = identityTexMatrix;
    waterProjection = mv2::gpu::D3DMatrix::identity();
    EITerrainGlobals& globals = TerrainGlobals();
    globals.renderDebugLog = true;
    globals.treeAttach = true;
    globals.treesLoaded.fill(0);
    globals.treesAttached.fill(0);
    globals.treesMostAttached.fill(0);
    // The terrain's face callback reaches the course world of the ride.
    globals.collisionFace = [this](const mv2::physics::Body&, std::span<const V3d> face) {
        CollisionFaceCallback(face);
    };
}

EITerrain::~EITerrain() {
    TerrainGlobals().collisionFace = nullptr;
    // The destructor body runs before the members are destroyed, so the callback target is cleared
    // while the water object still exists.
    if (water) SetWaterCallbackTarget(nullptr, nullptr);
}

const mv2::scene::Spline* EITerrain::GetSplineForBike(int bike) const {
    if (!gameData) return nullptr;
    if (gameData->HasWarmupAndRep) {
        // Two warm-up laps of 5000 ft keep the warm-up spline for starts below 10000 ft; a start
        // at exactly 10000 ft takes the repetition spline. The bike number plays no part on such a
        // course.
        const bool warmingUp = gameData->StartFeet < static_cast<float>(gameData->WarmupLaps) * gameData->WarmupLength;
        return warmingUp ? gameData->WarmupSpline.get() : gameData->RepSpline.get();
    }
    const MV2Game* game = MV2Game::GetInstance();
    // Without a game instance every bike falls back on slot 0; a slot outside the table gives null
    // below.
    const int slot = game ? game->GetBikeSplineIndex(bike) : 0;
    const auto& table = gameData->CourseSplineTable;
    return slot >= 0 && static_cast<std::size_t>(slot) < table.size() ? table[static_cast<std::size_t>(slot)].get()
                                                                      : nullptr;
}

mv2::scene::World* EITerrain::GetCollisionWorld() const {
    if (!gameData) return nullptr;
    const int m = gameData->ActiveMapIndex;
    const auto& worlds = gameData->MapWorlds;
    return m >= 0 && static_cast<std::size_t>(m) < worlds.size() ? worlds[static_cast<std::size_t>(m)].get() : nullptr;
}

float EITerrain::GetGradeAtCamera(mv2::gpu::Camera* camera) {
    if (!camera) camera = renderCamera(engine);
    // A missing camera, frame, game record or world reads as level ground, the same 0 as a flat
    // road, so callers cannot tell these cases apart.
    if (!camera || !camera->frame() || !gameData) return 0;
    mv2::scene::World* world = GetCollisionWorld();
    if (!world) return 0;
    const mv2::riders::SceneCollisionWorld ground(*world);
    const mv2::scene::Matrix placement = camera->frame()->ltm();
    return mv2::riders::GetGrade(false, &placement, &ground, gameData->ActualHeightScale);
}

bool EITerrain::PlaceFrameOnCourse(int bike, mv2::scene::Frame* frame, float distance, float height) {
    const MV2Game* game = MV2Game::GetInstance();
    const float length = game ? game->GetCourseLength(bike) : 0;
    // The spline comes first because it settles where along the course the frame stands; the
    // ground step then works from that place.
    if (!mv2::world::PositionFrameOnSpline(frame, GetSplineForBike(bike), length, distance, 0, false, true))
        return false;
    mv2::world::PlaceFrameOnGround(frame, GetCollisionWorld(), height, true);
    frame->updateObjects();
    return true;
}

void EITerrain::MoveCamerasToSector(int sector) {
    if (!gameData || sector < 0 || static_cast<std::size_t>(sector) >= gameData->MapWorlds.size()) return;
    mv2::scene::World* world = gameData->MapWorlds[static_cast<std::size_t>(sector)].get();
    if (!world || !engine || !engine->camera) return;
    // The world the cameras leave is not freed here: the course world frees only the
    // worlds it made, and those only when the course goes.
    for (EICameraNode* node = engine->camera->first; node; node = node->next.get())
        for (mv2::gpu::Camera* camera : {node->mainCamera.get(), node->secondCamera.get()})
            if (camera && camera->frame()) camera->setWorld(world);
}

void EITerrain::RemoveCamerasFromWorld() {
    // The world to leave is found through ActiveMapIndex, so this has to run while the index still
    // names the old sector. Cameras that are in some other world stay there.
    mv2::scene::World* world = GetCollisionWorld();
    if (!world || !engine || !engine->camera) return;
    for (EICameraNode* node = engine->camera->first; node; node = node->next.get())
        for (mv2::gpu::Camera* camera : {node->mainCamera.get(), node->secondCamera.get()})
            if (camera && camera->world() == world) camera->setWorld(nullptr);
}

mv2::scene::World* EITerrain::boundaryWorld(int sector) const {
    const auto& worlds = gameData->BoundaryWorlds;
    return sector >= 0 && static_cast<std::size_t>(sector) < worlds.size()
               ? worlds[static_cast<std::size_t>(sector)].get()
               : nullptr;
}

// A sector counts as containing the point when a vertical line through it hits the sector's
// boundary world anywhere. The line is 6000 ft long, so the height given may be well off the
// ground. The game record must exist, which UpdateCurrentSector checks beforehand.
bool EITerrain::inSector(int sector, float x, float y, float z) const {
    mv2::scene::World* world = boundaryWorld(sector);
    if (!world) return false;
    return mv2::scene::collectLineHits(*world, {{x, y + kSectorProbeAbove, z}, {x, y - kSectorProbeBelow, z}}).count >
           0;
}

bool EITerrain::UpdateCurrentSector(float x, float y, float z, bool moveObjects) {
    if (!gameData || gameData->MapWorldCount <= 0) return false;
    // The smaller of the two counts keeps the search inside the vector even when the record's
    // count is larger.
    const int count = std::min<int>(gameData->MapWorldCount, static_cast<int>(gameData->MapWorlds.size()));
    const int current = gameData->ActiveMapIndex;
    if (inSector(current, x, y, z)) return true;
    // The neighbours first, after and before in turn, as a rider leaves into one of them.
    int forward = current, backward = current;
    // With five sectors and sector 1 current, the order is 2, 0, 3, 4. After that the two
    // directions pass over each other's sectors until the backward one is round to the current
    // sector, which ends the search with nothing changed.
    for (int step = 0; step < count; ++step) {
        forward = forward + 1 >= count ? 0 : forward + 1;
        if (forward != current && inSector(forward, x, y, z)) {
            moveToSector(forward, moveObjects);
            return true;
        }
        backward = backward - 1 < 0 ? count - 1 : backward - 1;
        if (backward == current) return false;
        if (inSector(backward, x, y, z)) {
            moveToSector(backward, moveObjects);
            return true;
        }
    }
    return false;
}

void EITerrain::moveToSector(int m, bool moveObjects) {
    // Taken now, while ActiveMapIndex still names the sector being left.
    mv2::scene::World* old = GetCollisionWorld();
    mv2::scene::World* world = gameData->MapWorlds[static_cast<std::size_t>(m)].get();
    if (!world) return;
    // The dust model moves only when it is in the old world; one that is in no world, or in
    // another, is left alone.
    if (gameData->DustModel && old && gameData->DustModel->world() == old) {
        old->removeClump(*gameData->DustModel);
        world->addClump(*gameData->DustModel);
    }
    for (const auto& light : {gameData->SunLight, gameData->SecondLight})
        if (light) world->addLight(*light);
    world->flags |= mv2::scene::world_flag::Render;

    mv2::gpu::Camera* camera = renderCamera(engine);
    // The render camera's local matrix is copied before the cameras change worlds and written back
    // afterwards, so the view does not depend on what the change does to the frame.
    const std::optional<mv2::scene::Matrix> saved =
        camera && camera->frame() ? std::optional(camera->frame()->matrix()) : std::nullopt;
    RemoveCamerasFromWorld();
    MoveCamerasToSector(m);
    if (saved) {
        camera->frame()->matrix() = *saved;
        camera->frame()->updateObjects();
    }
    // Props follow from whatever world they are in, and one that has no world yet simply joins the
    // new one.
    for (mv2::scene::Clump* prop : gameData->PropClumps) {
        if (!prop) continue;
        if (prop->world()) prop->world()->removeClump(*prop);
        world->addClump(*prop);
    }
    if (moveObjects) moveCourseObjects(m, *world);
    MoveTrafficToSector(m);
    // Set last, because RemoveCamerasFromWorld above looks up the old world through this index.
    gameData->ActiveMapIndex = m;
}

void EITerrain::PlaceCourseObjects(int sector) {
    // Only places the objects: the current sector stays as it is, so this also serves a sector
    // that is not current.
    if (!gameData || sector < 0 || static_cast<std::size_t>(sector) >= gameData->MapWorlds.size()) return;
    if (mv2::scene::World* world = gameData->MapWorlds[static_cast<std::size_t>(sector)].get())
        moveCourseObjects(sector, *world);
}

void EITerrain::moveCourseObjects(int m, mv2::scene::World& world) {
    const auto& table = gameData->CourseSplineTable;
    // The spline table is indexed by sector number here, not by a bike's slot. Without a spline or
    // a positive course length the method returns before anything has left its world.
    const mv2::scene::Spline* spline =
        static_cast<std::size_t>(m) < table.size() ? table[static_cast<std::size_t>(m)].get() : nullptr;
    const float length = gameData->Length;
    if (!spline || !(length > 0)) return;
    if (gameData->FinishLine && gameData->RaceDistFeet > 0 && !gameData->WarmupSpline) {
        mv2::scene::Clump& finish = *gameData->FinishLine;
        if (finish.world()) finish.world()->removeClump(finish);
        world.addClump(finish);
        float d = gameData->StartFeet + gameData->RaceDistFeet;
        // Laps are taken off while the distance lies beyond the course's end.
        if (d > length) d -= length * std::ceil(d / length - 1);
        if (auto placement = splineMatrixAt(*spline, d / length); placement && finish.frame()) {
            finish.frame()->matrix() = *placement;
            // Needed before the drop, which updates the frame only when it finds ground.
            finish.frame()->updateObjects();
            dropOnGround(*finish.frame(), world);
        }
    }
    const float side = gameData->BillboardsOnLeft ? kBillboardSideOffset : -kBillboardSideOffset;
    for (std::size_t k = 0; k < gameData->Billboards.size(); ++k) {
        const auto& board = gameData->Billboards[k];
        if (!board) continue;
        if (board->world()) board->world()->removeClump(*board);
        world.addClump(*board);
        // With the default spacing of 300 ft and a start at 100 ft, the first board stands at 400
        // ft and the second at 700. An empty entry still uses up its place, so the boards after it
        // do not move forward.
        const float d = static_cast<float>(k + 1) * billboardSpacing + gameData->StartFeet;
        auto placement = splineMatrixAt(*spline, d / length);
        if (!placement || !board->frame()) continue;
        V3d right = placement->right;
        // Flattening the axis and then normalising it keeps the sideways shift level and a full 15
        // ft, even where the spline is banked.
        right.y = 0;
        mv2::scene::normalizeInPlace(right);
        placement->pos = placement->pos + right * side;
        board->frame()->matrix() = *placement;
        board->frame()->updateObjects();
        dropOnGround(*board->frame(), world);
    }
}

void EITerrain::ComputeLodBlend(EISectorNode* node) {
    if (!node) return;
    // The stamp marks nodes decided in this pass. Below a node that is shown whole, descendants
    // are not visited and keep their older stamp and state.
    node->frameStamp = lodFrameStamp;
    // A node with no clump keeps 0, so the decision passes on to its children.
    float c = 0;
    if (node->hasClump) {
        const V3d camera = engine && engine->camera ? engine->camera->GetCameraPosition() : V3d{};
        // Measured to the surface of the bounding sphere and negative inside it. With the centre
        // 250 away, a radius of 50 and fades at 100 and 300, d is 200 and the blend 0.5.
        const float d = mv2::scene::length(camera - node->bounds.center) - node->bounds.radius;
        const float span = node->farFade - node->nearFade;
        // A fade range of zero or less cannot be divided by, so such a node is shown whole.
        c = span > 0 ? std::clamp((d - node->nearFade) / span, 0.0f, 1.0f) : 1.0f;
        // A leaf has no finer children to take its place, so it is shown whole at any distance.
        if (node->childCount == 0) c = 1;
        // A merged node above the first level does not blend: it shows or refines.
        if (!node->hasOwnBlockClump && node->level > 1 && c > 0 && c < 1) c = 1;
    }
    node->blend = c;
    if (c >= 1) {
        node->lodState = 1;
        node->alpha = 1;
    } else if (c > 0) {
        node->lodState = 2;
        node->alpha = c;
        // The children get the rest of the opacity, so a node at 0.3 has children at 0.7. Their
        // state is set directly and not by recursion, so nothing deeper takes part in a
        // cross-fade.
        for (const auto& child : node->children) {
            if (!child) continue;
            child->alpha = 1 - c;
            child->frameStamp = lodFrameStamp;
            child->lodState = 2;
        }
    } else {
        node->lodState = 0;
        node->alpha = 0;
        for (const auto& child : node->children) ComputeLodBlend(child.get());
    }
}

void EITerrain::RenderCourseMap(mv2::gpu::Camera* camera) {
    (void)camera;
    if (!gameData) return;
    const int m = gameData->ActiveMapIndex;
    EICourseMap* map = m >= 0 && static_cast<std::size_t>(m) < courseMaps.size()
                           ? courseMaps[static_cast<std::size_t>(m)].get()
                           : nullptr;
    if (!map) return;
    const BikeCourseMapRiders riders;
    // FollowedRider counts from 1, with 0 for nobody, so rider 3 is slot 2. With no own slot and
    // nobody followed the slot passed on is -1.
    const int slot = gameData->OwnSlot >= 0 ? gameData->OwnSlot : gameData->FollowedRider - 1;
    map->Render(riders, slot, gameData->FollowedRider == 0, gameData->Sport != 0 || gameData->CourseID != 0);
    if (TerrainGlobals().renderDebugLog)
        WriteDebugLog("EITerrain::Render() 6. Course map and position on map rendered.", ".\\ClassBuilder\\EITerrain",
                      11583, false, 0, true);
}
