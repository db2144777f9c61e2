/*
 * Connects the game object with the world of the loaded course, held in engine.Terrain.
 * LoadCourseWorld sets that pointer on success and UnloadCourseWorld clears it; the functions that
 * work on the terrain test it first and fall back to null, 0 or no action while no course is
 * loaded. The formation made by MakePeloton borrows the terrain's physics and collision worlds, so
 * it is created after the load and has to be deleted before the unload.
 */
#include "engine/core/form/course_world_access.h"

#include "engine/core/debug_log.h"
#include "engine/core/mv2_game.h"
#include "engine/riders/ei_bike.h"
#include "engine/riders/peloton.h"
#include "engine/riders/scene_collision_world.h"
#include "engine/world/ei2d.h"
#include "engine/world/ei_camera.h"
#include "engine/world/ei_terrain.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/shader_pipeline.h"
#include "engine/world/shadow_maps.h"
#include "platform/gpu/renderer.h"
#include "platform/physics/terrain_mesh.h"
#include "platform/physics/world.h"

#include <algorithm>
#include <vector>

#include <cstdio>

namespace mv2::core {
namespace {

mv2::gpu::Camera* renderCamera() {
    EngineImplementation* device = EngineImplementation::GetInstance();
    return device && device->camera ? device->camera->GetRwCamera() : nullptr;
}

mv2::gpu::Renderer* deviceRenderer() {
    EngineImplementation* device = EngineImplementation::GetInstance();
    return device && device->d3dDevice ? &device->d3dDevice->renderer() : nullptr;
}

// The line tests of the peloton's camera over the course's collision world.
std::unique_ptr<mv2::riders::SceneCollisionWorld> g_pelotonGround;

}  // namespace

int LoadCourseWorld(MV2Game& engine) {
    auto* terrain = new EITerrain(engine.GameData.get(), MV2Game::GetEI());
    // The callback refers to the engine and is needed only during the load; it is removed right
    // after LoadAndPrep, whatever the result.
    terrain->progress.show = [&engine](int percent, const std::string& status) {
        engine.DisplayLoadingScreenStatus(percent, status.c_str());
    };
    const int result = terrain->LoadAndPrep(engine.CourseData.get(), engine.PersonalData.get());
    terrain->progress.show = nullptr;
    if (result == 0) {
        engine.Terrain = terrain;
        return 0;
    }
    char line[96];
    std::snprintf(line, sizeof line, "MV2Game::SetCourseDataAndLoadFiles() the course world did not load (%d).",
                  result);
    // The path makes this a formatted message, so WriteDebugLog writes nothing in KardosaMode.
    WriteDebugLog(line, ".\\ClassBuilder\\MV2Game", __LINE__, false, 0, true);
    // A failed load is taken down through Unload as well, before the object is deleted. The
    // pointer ends up null, so callers find the same state as with no course.
    terrain->Unload(engine.CourseData->NumPosWaves);
    delete terrain;
    engine.Terrain = nullptr;
    return result;
}

void UnloadCourseWorld(MV2Game& engine) {
    if (!engine.Terrain) return;
    // CourseData may be absent at this point; 0 waves are passed then.
    engine.Terrain->Unload(engine.CourseData ? engine.CourseData->NumPosWaves : 0);
    delete engine.Terrain;
    engine.Terrain = nullptr;
}

const mv2::scene::Spline* CourseSplineForBike(MV2Game& engine, int slot) {
    return engine.Terrain ? engine.Terrain->GetSplineForBike(slot) : nullptr;
}

mv2::scene::World* CourseCollisionWorld(MV2Game& engine) {
    return engine.Terrain ? engine.Terrain->GetCollisionWorld() : nullptr;
}

void StartPositionalSounds(MV2Game& engine) {
    if (engine.Terrain) engine.Terrain->UpdatePositionalSounds(engine.CourseData.get());
}

void SetCourseAlphaTest(bool on) { TerrainGlobals().alphaTestSwitch = on; }

void SetElevationProfileLeft(MV2Game& engine, EI2D& layer, float left) {
    if (engine.Terrain)
        engine.Terrain->SetElevationProfileLeft(layer, left);
    else
        layer.SetElevationProfileLeft(left, nullptr);
}

void CreateRiderPhysics(MV2Game& engine, EIBike& bike) {
    if (engine.Terrain && engine.Terrain->GetPhysicsWorld())
        bike.CreatePhysicsBodies(engine.Terrain->GetPhysicsWorld(), false);
}

}  // namespace mv2::core

namespace mv2::core {

// PreRender comes first on both paths. With shadow maps, the sky is drawn and the shadow renderer
// takes over the object list; without them, the terrain draws the objects itself.
void DrawCourseWorld(MV2Game& engine) {
    EITerrain* terrain = engine.Terrain;
    if (!terrain || !engine.GameData) return;
    const _GameStruct& game = *engine.GameData;
    mv2::gpu::Renderer* renderer = deviceRenderer();
    EISceneObject** objects = engine.RenderList.data();
    const int count = static_cast<int>(engine.RenderList.size());
    terrain->PreRender();
    if (EIShadowMaps* shadows = EIShadowMaps::GetInstance()) {
        if (game.SkyDome && renderer) renderer->renderClump(*game.SkyDome);
        shadows->Render(engine.FrameTimer.get(), objects, count);
        return;
    }
    // The selected shader applies to what is drawn next, so the sky is drawn under kSelfLit before
    // kTerrain is chosen for the terrain and the objects.
    EIShaderPipeline::SelectShader(EIShaderPipeline::kSelfLit);
    if (game.SkyDome && renderer) renderer->renderClump(*game.SkyDome);
    EIShaderPipeline::SelectShader(EIShaderPipeline::kTerrain);
    terrain->Render(objects, count);
}

float CourseGradeAtCamera(MV2Game& engine) {
    return engine.Terrain ? engine.Terrain->GetGradeAtCamera(renderCamera()) : 0;
}

void PlaceCameraOnCourse(MV2Game& engine) {
    if (engine.Terrain && engine.CourseData) engine.Terrain->PlaceCameraOnCourse(engine.CourseData.get());
}

void MakePeloton(MV2Game& engine) {
    if (!engine.Terrain || !engine.CourseData || !engine.GlobalData) return;
    PelotonSetup setup;
    setup.sport = engine.CourseData->CharStyle / 100;
    setup.passSide = engine.CourseData->PassSide;
    setup.global = engine.GlobalData.get();
    setup.engine = MV2Game::GetEI();
    setup.physicsWorld = engine.Terrain->GetPhysicsWorld();
    const auto terrain = engine.Terrain->GetTerrainCollision();
    setup.terrain = terrain.get();
    setup.ground = engine.Terrain->GetCollisionWorld();
    if (setup.ground) {
        // g_pelotonGround owns this adapter, since the setup carries only a raw pointer to it. The
        // adapter in turn is built on the terrain's collision world.
        g_pelotonGround = std::make_unique<mv2::riders::SceneCollisionWorld>(*setup.ground);
        setup.collisionWorld = g_pelotonGround.get();
    }
    setup.cameraConfig = engine.GlobalData->DataPath + "PelotonCameraConfig.xml";
    engine.Peloton = new EIPeloton(setup);
}

// The formation goes first, because it was set up with a raw pointer to the adapter that the last
// line frees.
void DeletePeloton(MV2Game& engine) {
    delete engine.Peloton;
    engine.Peloton = nullptr;
    g_pelotonGround.reset();
}

}  // namespace mv2::core

namespace {
constexpr int kBikeSlots = 32;
constexpr float kLaunchStep = 0.01f;  // s: the physics step after the riders' launches
}  // namespace

void MV2Game::MoveAmbientObjects() {
    const float dt = FrameTimer ? FrameTimer->frameDelta : 0;
    // Without a timer dt is 0 and nothing moves; the negated test also turns away a frame time
    // that is not a number.
    if (!Terrain || !(dt > 0) || !GameData) return;
    Terrain->MoveAmbientObjects(dt, Bikes, Bikes ? GameData->NumBikes : 0);
}

int MV2Game::CheckCollisionsWithSceneObjects(int bike, int* triggerOut, int* pedestrianOut) {
    if (Terrain) return Terrain->CheckCollisionsWithSceneObjects(bike, triggerOut, pedestrianOut);
    // Without a course both outputs get -1, so a caller does not read a stale index. Either
    // pointer may be null here.
    if (triggerOut) *triggerOut = -1;
    if (pedestrianOut) *pedestrianOut = -1;
    return 0;
}

void MV2Game::ApplyPhysicsAndCollisions() {
    if (!Terrain || !FrameTimer) return;
    // The step stays between 5 and 100 ms: a stall of 0.5 s advances the physics by 0.1 s, and a
    // frame of 0.001 s by 0.005 s.
    Terrain->ApplyPhysicsAndCollisions(std::clamp(FrameTimer->frameDelta, 0.005f, 0.1f));
}

void MV2Game::InitiateBikePhysics() {
    bool riders = false;
    for (int i = 0; i < kBikeSlots; ++i) {
        if (EIBike* bike = GetBike(i)) {
            bike->InitiatePhysics();
            riders = true;
        }
    }
    // One short step settles the bodies a launch has just made before the frame is
    // drawn.
    mv2::physics::World* physics = Terrain ? Terrain->GetPhysicsWorld() : nullptr;
    // The step has a fixed length, independent of the frame time, and is left out when no slot
    // holds a rider.
    if (riders && physics) physics->step(kLaunchStep);
}

void MV2Game::ActivateTerrainMemFileSystem() {
    if (Terrain) Terrain->ActivateMemFileSystem();
}

// Without a course the request is dropped, not remembered for a course loaded later.
void MV2Game::SuspendTerrainMemFileSystem(bool suspend) {
    if (Terrain) Terrain->SuspendMemFileSystem(suspend);
}
