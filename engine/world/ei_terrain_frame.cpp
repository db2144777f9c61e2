// The course world's work around each frame: the preparation before the render (the
// current sector, the sky dome, the levels of detail, the visible sectors and the
// tree instances), the camera and finish line placed on the course, the physics
// step, the panels' response to a new window size, the memory pack's switch and the
// release of a course.

#include "engine/RWWater/water.h"
#include "engine/RWWater/water_device_callbacks.h"
#include "engine/core/course_data_struct.h"
#include "engine/core/debug_log.h"
#include "engine/core/game_struct.h"
#include "engine/core/global_data_struct.h"
#include "engine/core/mv2_game.h"
#include "engine/core/sound_slots.h"
#include "engine/riders/pedestrian.h"
#include "engine/riders/scene_collision_world.h"
#include "engine/riders/traffic_car.h"
#include "engine/world/animated_trees.h"
#include "engine/world/course_map.h"
#include "engine/world/ei2d.h"
#include "engine/world/ei_camera.h"
#include "engine/world/ei_terrain.h"
#include "engine/world/elevation_ground.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/frame_helpers.h"
#include "engine/world/scene_object.h"
#include "engine/world/shader_pipeline.h"
#include "platform/gpu/camera.h"
#include "platform/gpu/effect.h"
#include "platform/physics/world.h"
#include "platform/scene/collision.h"
#include "platform/scene/texture.h"

#include <cmath>

using mv2::scene::V3d;
using mv2::world::EISectorNode;

namespace {

constexpr const char* kSourcePath = ".\\ClassBuilder\\EITerrain";
constexpr float kCameraProbeAbove = 20;      // ft above the spline point the camera's ground test starts
constexpr float kCameraProbeLength = 10000;  // and its length
constexpr float kCameraAboveGround = 5;      // ft: the camera ends this high over the ground it found
constexpr float kSkyDomeLead = 35;           // ft the dome's centre stands behind the camera
constexpr float kNearestStep = 5;            // ft between the samples of the nearest course distance
// As a squared distance this is a radius of about 3162 ft: when every sample lies further off than
// that, none beats the bound and the search answers 0.
constexpr float kNearestStart = 1e7f;        // the bound of the nearest squared distance
constexpr int kTrafficFrames = 5;            // a vehicle's visibility is tested once in this many frames
constexpr int kCourseOnlyCharStyle = 102;    // a course of this rider style has no finish line
constexpr int kMapSide = 10;                 // px: the course-map panel's corner

void logFrame(const char* text, int line) {
    if (TerrainGlobals().renderDebugLog) WriteDebugLog(text, kSourcePath, line, false, 0, true);
}

// The distance wrapped into a course of `length` ft (never below 0 for a positive length).
float wrapped(float distance, float length) {
    // The negated test also catches a NaN length, and a zero length must leave here because the
    // loop below would subtract 0 for ever. With a length of 1000, a distance of 2500 becomes 500,
    // while exactly 1000 stays 1000.
    if (!(length > 0)) return distance;
    while (distance > length) distance -= length;
    return distance;
}

}  // namespace

// The steps depend on their order: the sector is settled before the collision world is asked for,
// levels of detail are computed before the visible sectors are picked, and the tree instances are
// handled last. Without a camera the eye is the origin and the dome stays where it was.
void EITerrain::PreRender() {
    if (!gameData) return;
    EICamera* camera = engine ? engine->camera.get() : nullptr;
    const V3d eye = camera ? camera->GetCameraPosition() : V3d{};
    if (gameData->MapWorldCount > 1) UpdateCurrentSector(eye.x, eye.y, eye.z, true);

    // The horizon offset is scaled by the ratio of the clip plane in use to the course's own back
    // plane. With planes of 2000 and 4000 the scale is 0.5, so an offset of 100 lifts the dome by
    // 50 ft. A missing or zero back plane gives a scale of 1, which avoids the division by zero.
    if (gameData->SkyDome && gameData->SkyDome->frame() && camera) {
        // The dome rides with the camera, raised by its height at the sky's scale, and a
        // little behind it.
        const float scale =
            courseData && courseData->BackPlane > 0 ? gameData->BackClipPlane / courseData->BackPlane : 1;
        mv2::scene::Frame& dome = *gameData->SkyDome->frame();
        // This direction stands in when the render camera has no frame, so the dome is then set
        // back along the z axis.
        V3d at{0, 0, 1};
        if (const mv2::gpu::Camera* render = camera->GetRwCamera(); render && render->frame())
            at = render->frame()->ltm().at;
        dome.matrix().pos = V3d{eye.x, eye.y + gameData->HorizonYOffset * scale, eye.z} - at * kSkyDomeLead;
        // The position was written straight into the matrix, so the frame has to be told before
        // its objects follow it.
        dome.updateObjects();
    }

    mv2::world::SectorTree* tree = gameData->SectorTree.get();
    mv2::gpu::Camera* render = camera ? camera->GetRwCamera() : nullptr;
    if (GetCollisionWorld() && tree) {
        for (const auto& slot : treeSlots)
            if (slot) slot->UpdateBillboards();
        // Sector ids start at 1 and run up to and including SectorNodeCount; an id without a node
        // is skipped. Every node's state is cleared here so that ComputeLodBlend starts from
        // nothing left over from the last frame.
        for (std::int64_t id = 1; id <= gameData->SectorNodeCount; ++id)
            if (EISectorNode* node = GetSectorNode(tree, id)) {
                currentSectorNode = node;
                node->lodState = 0;
            }
        ComputeLodBlend(tree->root());
        logFrame("EITerrain::PreRender() 1. LODs selected.", __LINE__);
        if (render) {
            SelectVisibleSectors(tree->root(), visibleSectors, *render, 0);
        } else {
            // With no render camera both lists are emptied, otherwise the sectors chosen in an
            // earlier frame would stay listed.
            visibleSectors.draw.clear();
            visibleSectors.blend.clear();
        }
        logFrame("EITerrain::PreRender() 2. Visible terrain chunks selected.", __LINE__);
        // Taking trees back and lending them never share a frame.
        if (frame_.detachNext)
            DetachTreeInstances(-1);
        else
            AttachTreeInstances(-1);
        // The flag flips only when this block ran, so attaching and detaching alternate strictly
        // over the frames that have a world and a tree.
        frame_.detachNext = !frame_.detachNext;
        logFrame("EITerrain::PreRender() 3. Terrain chunks selected, sorted and colored.", __LINE__);
    }
    updateTrafficVisibility(eye);
    // The counter runs 0, 1, 2, 3, 4 and back to 0. It moves on after the traffic test has run,
    // and also in frames without a world or a tree.
    frame_.counter = (frame_.counter + 1) % kTrafficFrames;
    logFrame("EITerrain::PreRender() 4. End.", __LINE__);
}

// Casts a ray straight down and returns what the caller must subtract from the point's height to
// end 5 ft above the ground. For a point at y 100 the ray runs from 120 to -9880; ground at 90 is
// hit at fraction 0.003, which is 30 ft, and 30 - 25 gives 5, so the point moves to 95. Ground at
// 100 gives -5 and lifts the point to 105. An empty result means no world or no hit, which callers
// take as a reason to try another sector.
std::optional<float> EITerrain::groundDropAt(const V3d& position) const {
    mv2::scene::World* world = GetCollisionWorld();
    if (!world) return std::nullopt;
    const V3d start{position.x, position.y + kCameraProbeAbove, position.z};
    const V3d end{position.x, start.y - kCameraProbeLength, position.z};
    const auto hits = mv2::scene::collectLineHits(*world, {start, end});
    if (hits.count == 0) return std::nullopt;
    // From the point itself: the ground lies this far below it, less the camera's lift.
    return hits.nearestFraction * kCameraProbeLength - (kCameraProbeAbove + kCameraAboveGround);
}

// Gives the pose on the course spline where the ride begins. The loaded course decides whether
// there is a warm-up, and the game record does so only when no course is set. A warm-up begins at
// the very start of its own spline; otherwise the start distance becomes a fraction of the length,
// so 6250 ft on a 5000 ft course wraps to 1250 and gives 0.25.
std::optional<mv2::scene::Matrix> EITerrain::startMatrix() const {
    if (!gameData) return std::nullopt;
    const bool warmUp = courseData ? courseData->HasWarmupAndRep != 0 : gameData->HasWarmupAndRep;
    const MV2Game* game = MV2Game::GetInstance();
    const float length = game ? game->GetCourseLength(gameData->OwnSlot) : gameData->Length;
    float d = wrapped(gameData->StartFeet, length);
    if (d > 0 && length > 0) d /= length;
    const mv2::scene::Spline* spline = warmUp ? gameData->WarmupSpline.get() : GetSplineForBike(gameData->OwnSlot);
    if (!spline) return std::nullopt;
    return spline->findMatrix(mv2::scene::SplinePath::Smooth, warmUp ? 0.0f : d);
}

bool EITerrain::PlaceCameraOnCourse(_CourseDataStruct* course) {
    if (course) courseData = course;
    mv2::gpu::Camera* camera = engine && engine->camera ? engine->camera->GetRwCamera() : nullptr;
    mv2::scene::Frame* frame = camera ? camera->frame() : nullptr;
    bool placed = false;
    // There are two tries because the ground under the start may belong to a world that is not
    // current yet. The first miss switches the sector to the start point and the second probes
    // again. With a single world, or when the switch fails, there is nothing more to try.
    for (int attempt = 0; frame && attempt < 2 && !placed; ++attempt) {
        const auto matrix = startMatrix();
        // An empty matrix also covers a missing gameData, so the uses of gameData further down in
        // the loop rely on this exit.
        if (!matrix) break;
        // The spline pose is written before the ground is looked for, so when no ground is found
        // the camera still stands on the spline and the method returns false.
        frame->matrix() = *matrix;
        frame->updateObjects();
        if (const auto drop = groundDropAt(matrix->pos)) {
            frame->matrix().pos.y -= *drop;
            frame->updateObjects();
            placed = true;
        } else if (gameData->MapWorldCount < 2 ||
                   !UpdateCurrentSector(matrix->pos.x, matrix->pos.y, matrix->pos.z, false)) {
            break;
        }
    }
    // The finish line is placed whatever became of the camera, even when there is no camera at
    // all.
    PlaceFinishLine();
    return placed;
}

// Finds the same start point as PlaceCameraOnCourse, with the same second try after a sector
// switch, but moves neither the camera nor the finish line. The point is already overwritten with
// the raw spline position when the ground search fails, so a false result does not mean it is
// untouched. A course passed in stays set as the current one.
bool EITerrain::FindCoursePoint(_CourseDataStruct* course, V3d& point) {
    if (course) courseData = course;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto matrix = startMatrix();
        if (!matrix) return false;
        point = matrix->pos;
        if (const auto drop = groundDropAt(matrix->pos)) {
            point.y -= *drop;
            return true;
        }
        if (gameData->MapWorldCount < 2 || !UpdateCurrentSector(point.x, point.y, point.z, false)) return false;
    }
    return false;
}

void EITerrain::PlaceFinishLine() {
    if (!gameData || !courseData) return;
    // A finish line needs either laps or a positive race distance; with neither there is no place
    // to put it.
    if ((courseData->Laps == 0 && !(gameData->RaceDistFeet > 0)) || courseData->CharStyle == kCourseOnlyCharStyle)
        return;
    // The model is loaded and added to the world only once; later calls just move the frame it
    // already has.
    if (!gameData->FinishLine) {
        gameData->FinishLine = engine ? std::shared_ptr<mv2::scene::Clump>(
                                            engine->LoadDFF("./Props/FinishLine.DFF", "./Props/Textures/", false))
                                      : nullptr;
        if (!gameData->FinishLine || !gameData->FinishLine->frame()) return;
        // The finish line stands in the world it is placed on.
        if (mv2::scene::World* world = GetCollisionWorld()) world->addClump(*gameData->FinishLine);
    }
    const MV2Game* game = MV2Game::GetInstance();
    const float length = game ? game->GetCourseLength(gameData->OwnSlot) : gameData->Length;
    // A lapped course finishes at distance 0. Otherwise the line stands at the start plus the race
    // distance, wrapped: a start of 1000 and a race of 12000 on a 5000 ft course give 13000, which
    // becomes 3000.
    const float distance = courseData->Laps != 0 ? 0.0f : wrapped(gameData->StartFeet + gameData->RaceDistFeet, length);
    mv2::scene::Frame* frame = gameData->FinishLine->frame();
    // The frame is dropped to the ground only once the spline has given it a position.
    if (mv2::world::PositionFrameOnSpline(frame, GetSplineForBike(gameData->OwnSlot), length, distance, 0, false, true))
        mv2::world::PlaceFrameOnGround(frame, GetCollisionWorld(), 0, true);
}

// Walks the whole spline in 5 ft steps and keeps the closest sample, so the answer is a multiple
// of 5 and a 5000 ft course costs 1000 spline lookups per call. Height is ignored, so where the
// course crosses over itself the nearer road in plan wins, and on a tie the earlier one is kept. A
// missing game record, length or spline gives 0, which is also a valid distance.
float EITerrain::FindNearestCourseDistance(int bike, float x, float z) const {
    if (!gameData) return 0;
    const MV2Game* game = MV2Game::GetInstance();
    const float length = game ? game->GetCourseLength(bike) : gameData->Length;
    if (!(length > 0)) return 0;
    const mv2::scene::Spline* spline = GetSplineForBike(bike);
    if (!spline) return 0;
    float best = kNearestStart, nearest = 0;
    for (float u = 0; u < length; u += kNearestStep) {
        const auto matrix = spline->findMatrix(mv2::scene::SplinePath::Smooth, u / length);
        if (!matrix) continue;
        const float dx = matrix->pos.x - x, dz = matrix->pos.z - z;
        const float d = dx * dx + dz * dz;
        if (d < best) {
            best = d;
            nearest = u;
        }
    }
    return nearest;
}

void EITerrain::UpdatePositionalSounds(const _CourseDataStruct* course) {
    if (!course) return;
    auto at = [](const std::vector<float>& values, std::size_t i) { return i < values.size() ? values[i] : 0.0f; };
    // A negative count is raised to 0 before the cast, since as an unsigned number it would turn
    // into a huge one. The loop also stops at the shorter of the two sound lists, while
    // coordinates or distances missing from the course read as 0.
    for (std::size_t i = 0; i < static_cast<std::size_t>(std::max(course->NumPosWaves, 0)) &&
                            i < positionalSounds.size() && i < positionalSoundBuffers.size();
         ++i) {
        if (!positionalSounds[i] || !positionalSoundBuffers[i]) continue;
        const mv2::audio::Vec3 position{at(course->PosSoundX, i), at(course->PosSoundY, i), at(course->PosSoundZ, i)};
        SoundPlay3D(positionalSounds[i].get(), positionalSoundBuffers[i], kSoundPlayLooping, position,
                    at(course->PosSoundMinDist, i), at(course->PosSoundMaxDist, i), nullptr);
    }
}

// Traffic collisions come after the step, so they see the state the step has left; they run even
// when there is no physics world.
void EITerrain::ApplyPhysicsAndCollisions(float dt) {
    if (physicsWorld) physicsWorld->step(dt);
    if (gameData) collideTraffic();
}

// While physics is switched off the caller gets null, although the mesh is still held and comes
// back when the switch is turned on again.
std::shared_ptr<mv2::physics::TerrainMesh> EITerrain::GetTerrainCollision() const {
    return TerrainGlobals().physicsOn ? terrainCollision : nullptr;
}

void EITerrain::ResizeOverlays(int percent) {
    EICamera* camera = engine ? engine->camera.get() : nullptr;
    const mv2::gpu::Camera* main = camera ? camera->GetMainRwCamera() : nullptr;
    if (!main || !main->raster) return;
    // The panel's side follows the window height, with 600 lines as the base: 1200 lines at 100
    // percent give 200 px.
    const int s = main->raster->height() * percent / 600;
    mv2::gpu::Rect rect{kMapSide, kMapSide, s, s};
    // Below 100 the percentage is applied a second time, so the panel shrinks faster than the
    // number: 1200 lines at 50 percent give 100 px above and 50 px here.
    if (percent < 100) rect.w = rect.h = s * percent / 100;
    for (const auto& map : courseMaps)
        if (map) map->Resize(rect);
    EI2D* layer = camera->layer();
    if (!layer || !gameData || gameData->MapWorlds.empty() || !gameData->MapWorlds[0]) return;
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    // The profile normally begins to the right of the map, at twice the panel's side plus 20 px,
    // so a 200 px panel puts it at 420. In KardosaMode it depends on the window width alone: 1920
    // px gives 86 after the integer division.
    const float left = global && global->KardosaMode ? static_cast<float>(main->raster->width() * 9 / 200)
                                                     : static_cast<float>(2 * rect.w + 2 * kMapSide);
    SetElevationProfileLeft(*layer, left);
}

void EITerrain::SetElevationProfileLeft(EI2D& layer, float left) const {
    mv2::scene::World* world = gameData && !gameData->MapWorlds.empty() ? gameData->MapWorlds[0].get() : nullptr;
    if (!world) {
        layer.SetElevationProfileLeft(left, nullptr);
        return;
    }
    // Both helpers live on the stack and end with this method, so the layer may use the ground
    // pointer only during the call and must not keep it.
    const mv2::riders::SceneCollisionWorld collision(*world);
    const EICollisionGround ground(&collision, world->boundingBox().sup.y);
    layer.SetElevationProfileLeft(left, &ground);
}

void EITerrain::SuspendMemFileSystem(bool suspend) {
    if (memFileSystem) memFileSystem->SetActive(!suspend);
}

void EITerrain::ActivateMemFileSystem() {
    if (memFileSystem) {
        memFileSystem->SetActive(true);
        // The image path is pointed at the pack's device prefix so that later image lookups by
        // path go to the pack.
        mv2::scene::setImagePath(memFileSystem->devicePrefix);
    }
    // The trees are restored even without a pack, but not in preview mode. The flag is set before
    // the instances are attached.
    if (gameData && !gameData->PreviewMode) {
        treesActive = 1;
        AttachTreeInstances(-1);
    }
}

// Goes over everything the course draws as clumps: sectors, trees, walkers, cars, the finish line
// and the caller's scene objects. A null array is accepted whatever the count, and so are null
// entries and objects without a model.
void EITerrain::ApplyShaderPipeline(EISceneObject** sceneObjects, int count) {
    if (!EIShaderPipeline::GetInstance() || !gameData) return;
    for (std::int64_t id = 1; id <= gameData->SectorNodeCount; ++id)
        if (EISectorNode* node = GetSectorNode(gameData->SectorTree.get(), id); node && node->clump)
            EIShaderPipeline::ApplyToClump(node->clump);
    for (const auto& slot : treeSlots)
        if (slot) slot->ApplyShaderPipeline();
    for (const auto& walker : pedestrians)
        if (walker && walker->model) EIShaderPipeline::ApplyToClump(walker->model.get());
    for (const auto& car : trafficCars)
        if (car && car->model) EIShaderPipeline::ApplyToClump(car->model.get());
    if (gameData->FinishLine) EIShaderPipeline::ApplyToClump(gameData->FinishLine.get());
    for (int i = 0; sceneObjects && i < count; ++i)
        if (sceneObjects[i] && sceneObjects[i]->clump) EIShaderPipeline::ApplyToClump(sceneObjects[i]->clump);
}

// Releases the course in an order that matters: users go before what they point at, and clumps and
// lights leave a world before the worlds are freed.
void EITerrain::Unload(int positionalSoundCount) {
    (void)positionalSoundCount;  // the sounds are held in one list: all of them go
    terrainEffect.reset();
    // The water callbacks lose their target before the water is destroyed, so that none can reach
    // a freed object.
    SetWaterCallbackTarget(nullptr, nullptr);
    water.reset();
    terrainPipeline.reset();
    for (auto& slot : treeSlots) slot.reset();
    terrainCollision.reset();
    physicsWorld.reset();
    positionalSoundBuffers.clear();
    positionalSounds.clear();
    altPathCars.clear();
    trafficCars.clear();
    pedestrians.clear();
    trafficPaths.clear();
    releaseScriptProps();
    if (!gameData) return;
    _GameStruct& game = *gameData;
    // What stands in a world leaves it first.
    auto leaveWorld = [](const std::shared_ptr<mv2::scene::Clump>& clump) {
        if (clump && clump->world()) clump->world()->removeClump(*clump);
    };
    leaveWorld(game.SkyDome);
    game.SkyDome.reset();
    leaveWorld(game.DustModel);
    game.DustModel.reset();
    // The same two lights are taken out of every map world, and this has to happen while both the
    // lights and the worlds still exist.
    for (const auto& world : game.MapWorlds)
        if (world)
            for (const auto& light : {game.SecondLight, game.SunLight})
                if (light) world->removeLight(*light);
    game.SecondLight.reset();
    game.SunLight.reset();
    game.SunFrame.reset();
    for (const auto& board : game.Billboards) leaveWorld(board);
    game.Billboards.clear();
    leaveWorld(game.FinishLine);
    game.FinishLine.reset();
    game.DirectionArrow.reset();
    game.PropClumps.clear();
    game.WarmupSpline.reset();
    game.RepSpline.reset();
    game.CourseSplineTable.clear();
    courseMaps.clear();
    visibleSectors.draw.clear();
    visibleSectors.blend.clear();
    // This is a plain pointer into the sector tree, so it is cleared before the tree is released
    // below.
    currentSectorNode = nullptr;
    game.BoundaryWorlds.clear();
    // The sector tree's nodes point at the block and merged clumps: the tree goes first.
    game.SectorTree.reset();
    game.SectorTreeData.reset();
    game.SectorNodeCount = 0;
    mergedClumps.clear();
    game.SectorClumps.clear();
    game.MapWorlds.clear();
    game.MapWorldCount = 0;
    game.ActiveMapIndex = 0;
    game.CourseTextures.reset();
    memFileSystem.reset();
    toc.reset();
    blockPresent.clear();
    blockCountsA.clear();
    blockCountsB.clear();
}

void EITerrain::releaseScriptProps() {
    // The engine object's prop list and render list point at them: both let go first.
    if (MV2Game* game = MV2Game::GetInstance()) {
        std::vector<EISceneObject*>& listed = game->RenderList;
        for (const auto& prop : scriptProps) {
            // The stored index is trusted only when it is in range and the slot still holds this
            // very prop, so an entry since taken by another object is left alone. The slot is set
            // to null rather than erased, because erasing would shift the later entries away from
            // the indexes their objects remember.
            const int at = prop->renderListIndex;
            if (at >= 0 && static_cast<std::size_t>(at) < listed.size() &&
                listed[static_cast<std::size_t>(at)] == prop.get())
                listed[static_cast<std::size_t>(at)] = nullptr;
        }
        // When this terrain owns no props, the engine's list is left as it is.
        if (!scriptProps.empty()) game->ScriptProps.clear();
    }
    // The props are destroyed last, since the loop above still reads their indexes and addresses.
    scriptProps.clear();
}
