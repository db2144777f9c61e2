// The course world's traffic in each frame: the walkers and cars moved along their
// paths, a fifth of them tested for visibility before the render, the cars against
// the riders after the physics step, the riders against the course's trigger lines
// and the walkers, and the visible vehicles drawn.

#include "engine/core/course_triggers.h"
#include "engine/core/frame_timer.h"
#include "engine/core/game_struct.h"
#include "engine/core/mv2_game.h"
#include "engine/riders/ambient_traffic.h"
#include "engine/riders/ei_bike.h"
#include "engine/riders/pedestrian.h"
#include "engine/riders/scene_collision_world.h"
#include "engine/riders/traffic_car.h"
#include "engine/world/ei2d.h"
#include "engine/world/ei_camera.h"
#include "engine/world/ei_terrain.h"
#include "engine/world/elevation_ground.h"
#include "engine/world/engine_implementation.h"
#include "platform/scene/collision.h"

#include <algorithm>
#include <array>
#include <vector>

using mv2::scene::V3d;

namespace {

constexpr int kTrafficFrames = 5;          // a vehicle's visibility is tested once in this many frames
constexpr float kTriggerBarHeight = 2;     // ft above the trigger's place: its bar across the course
constexpr float kTriggerPostBelow = 1;     // ft its post reaches under the trigger's place
constexpr float kTriggerBarFallback = 10;  // ft each side, for a trigger without a measured radius

template <typename T>
std::vector<T*> pointers(const std::vector<std::shared_ptr<T>>& owned, int count) {
    std::vector<T*> out;
    const std::size_t n = std::min(owned.size(), static_cast<std::size_t>(std::max(count, 0)));
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(owned[i].get());
    return out;
}

V3d cameraPosition(const EngineImplementation* engine) {
    return engine && engine->camera ? engine->camera->GetCameraPosition() : V3d{};
}

// The lines of a trigger zone as the wheels meet them (start and delta): a bar across
// the course at the height of a rider's wheels and saddle, along the prop's own right
// axis through the zone's width, which a two-wheeler's upright triangle meets; and an
// upright post through the zone's place, which passes through a four-wheeler's flat
// triangles as it rolls over it.
std::array<std::pair<V3d, V3d>, 2> triggerLines(const TriggerEntry& trigger) {
    const V3d at{trigger.x, trigger.y, trigger.z};
    V3d across{1, 0, 0};
    if (const mv2::scene::Clump* model = trigger.prop ? trigger.prop->model() : nullptr; model && model->frame()) {
        V3d right = model->frame()->ltm().right;
        right.y = 0;
        if (mv2::scene::length(right) > 1e-4f) across = mv2::scene::normalized(right);
    }
    const float half = trigger.radius > 0 ? trigger.radius : kTriggerBarFallback;
    const V3d barStart = at + V3d{0, kTriggerBarHeight, 0} - across * half;
    const V3d postStart = at - V3d{0, kTriggerPostBelow, 0};
    return {{{barStart, across * (2 * half)}, {postStart, V3d{0, kTriggerPostBelow + 2 * half, 0}}}};
}

bool bikeHitsTrigger(const EIBike& bike, const TriggerEntry& trigger) {
    for (const auto& [start, delta] : triggerLines(trigger))
        if (bike.HitsTriggerLine(start, delta)) return true;
    return false;
}

}  // namespace

void EITerrain::updateTrafficVisibility(V3d eye) {
    const MV2Game* game = MV2Game::GetInstance();
    if (game && game->HistoryPaused) return;
    const int count = gameData->TrafficVehicleCount;
    for (int i = frame_.counter; i < count; i += kTrafficFrames) {
        const auto slot = static_cast<std::size_t>(i);
        if (slot < pedestrians.size() && pedestrians[slot]) pedestrians[slot]->UpdateVisibility(eye);
        if (slot < trafficCars.size() && trafficCars[slot])
            trafficCars[slot]->UpdateVisibility(eye, gameData->DebugDisplay);
    }
}

void EITerrain::MoveAmbientObjects(float dt, EIBike* const* bikes, int bikeCount) {
    if (!gameData) return;
    const V3d eye = cameraPosition(engine);
    mv2::scene::World* world = GetCollisionWorld();
    const std::span<EIBike* const> riders(bikes, bikes ? static_cast<std::size_t>(std::max(bikeCount, 0)) : 0);
    const int count = gameData->TrafficVehicleCount;
    mv2::riders::MoveAmbientObjects(dt, world, eye, pointers(pedestrians, count), pointers(trafficCars, count), riders);
    for (EITrafficCar* car : pointers(altPathCars, gameData->AltPathVehicleCount))
        if (car) car->Update(dt, world, eye);
    debugCameraPosition = eye;

    // The own rider on a new spline of an interval course: the profile of that spline.
    const int own = gameData->OwnSlot;
    EIBike* rider = own >= 0 && own < bikeCount && bikes ? bikes[own] : nullptr;
    if (!gameData->HasWarmupAndRep || !rider || !rider->splineChanged) return;
    const bool warmingUp = static_cast<float>(gameData->WarmupLaps) * gameData->WarmupLength > rider->courseDistance;
    EI2D* layer = engine && engine->camera ? engine->camera->layer() : nullptr;
    mv2::scene::World* first = gameData->MapWorlds.empty() ? nullptr : gameData->MapWorlds[0].get();
    if (layer && first) {
        const mv2::riders::SceneCollisionWorld collision(*first);
        const EICollisionGround ground(&collision, first->boundingBox().sup.y);
        layer->BuildElevationProfile(warmingUp ? gameData->WarmupSpline.get() : gameData->RepSpline.get(),
                                     warmingUp ? gameData->WarmupLength : gameData->RepLength, &ground);
    }
    rider->splineChanged = false;
}

void EITerrain::collideTraffic() {
    MV2Game* game = MV2Game::GetInstance();
    EIBike** bikes = game ? game->Bikes : nullptr;
    const std::span<EIBike* const> riders(bikes, bikes ? static_cast<std::size_t>(std::max(gameData->NumBikes, 0)) : 0);
    mv2::riders::CollideCarsWithRiders(pointers(trafficCars, gameData->TrafficVehicleCount), riders);
}

int EITerrain::hitTrigger(const EIBike& bike, int slot) {
    MV2Game* game = MV2Game::GetInstance();
    ::TriggerManager* triggers = game ? game->TriggerManager : nullptr;
    if (!triggers) return -1;
    const int current = triggers->currentTrigger;
    if (const TriggerEntry* entry = triggers->Entry(current); entry && bikeHitsTrigger(bike, *entry)) return current;
    // A rider slot beyond the riders of the ride tests nothing.
    if (slot >= gameData->NumBikes) return -1;
    for (int i = 0; i < triggers->triggerCount; ++i) {
        if (i == current) continue;
        triggers->currentTrigger = i;
        if (const TriggerEntry* entry = triggers->Entry(i); entry && bikeHitsTrigger(bike, *entry)) return i;
    }
    return -1;
}

int EITerrain::CheckCollisionsWithSceneObjects(int bike, int* triggerOut, int* pedestrianOut) {
    int trigger = -1, walker = -1;
    const EIBike* rider = gameData && bike >= 0 ? MV2Game::GetBike(bike) : nullptr;
    if (rider) {
        trigger = hitTrigger(*rider, bike);
        if (trigger < 0 && !pedestrians.empty()) {
            const MV2Game* game = MV2Game::GetInstance();
            const float dt = game && game->FrameTimer ? game->FrameTimer->frameDelta : 0;
            float swept[3][6] = {};
            const int count = rider->GetSweptWheelLines(swept, dt);
            std::vector<mv2::scene::Line> lines;
            for (int k = 0; k < count; ++k)
                lines.push_back({{swept[k][0], swept[k][1], swept[k][2]}, {swept[k][3], swept[k][4], swept[k][5]}});
            walker = StopPedestriansHitByLines(pointers(pedestrians, gameData->TrafficVehicleCount), lines);
        }
    }
    if (triggerOut) *triggerOut = trigger;
    if (pedestrianOut) *pedestrianOut = walker;
    return trigger >= 0 ? 1 : walker >= 0 ? 2 : 0;
}

void EITerrain::MoveTrafficToSector(int m) {
    if (!gameData || trafficPaths.empty() || trafficCars.empty() || m < 0 ||
        static_cast<std::size_t>(m) >= gameData->MapWorlds.size())
        return;
    mv2::scene::World* world = gameData->MapWorlds[static_cast<std::size_t>(m)].get();
    EIPath* path = nullptr;
    for (const auto& candidate : trafficPaths)
        if (candidate && candidate->sector == m + 1 && candidate->mainPath != 0) {
            path = candidate.get();
            break;
        }
    const int count = static_cast<int>(trafficCars.size());
    const int taken = path ? TrafficCarsForPath(count, path->length, path->density) : 0;
    for (int i = 0; i < count; ++i) {
        EITrafficCar* car = trafficCars[static_cast<std::size_t>(i)].get();
        if (!car) continue;
        if (i < taken) {
            car->AttachToPath(path, world, false);
        } else {
            car->AttachToPath(nullptr, nullptr, true);
            car->active = car->visible = false;
        }
    }
}

void EITerrain::renderTraffic() {
    mv2::scene::World* world = GetCollisionWorld();
    const int count = gameData->TrafficVehicleCount;
    for (int i = 0; i < count; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        if (slot < pedestrians.size() && pedestrians[slot] && pedestrians[slot]->visible)
            pedestrians[slot]->Render(world);
        if (slot < trafficCars.size() && trafficCars[slot] && trafficCars[slot]->visible)
            trafficCars[slot]->Render(world, gameData->DebugDisplay, nullptr);
    }
}
