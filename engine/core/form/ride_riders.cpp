// The frame tick's riders pass: each rider's update with the camera work of the
// followed one, the speeds of the computer riders, the network start beside another
// rider, the obstacle hold, the two motorcycles, the riders' contacts and physics and
// the race places.

#include <algorithm>
#include "Ergolink/Ergolink.h"
#include "engine/core/course_scripts.h"
#include "engine/core/course_triggers.h"
#include "engine/core/form/engine_mp_services.h"
#include "engine/core/form/motorcycle_splines.h"
#include "engine/core/form/movantris_form.h"
#include "engine/core/form/ride_places.h"
#include "engine/core/form/ride_tick.h"
#include "engine/core/mv2_game.h"
#include "engine/mp/mp_manager.h"
#include "engine/riders/ei_bike.h"
#include "engine/riders/peloton.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/scene_object.h"

namespace mv2::core {
namespace {

using mv2::mp::MV2MPManager;

constexpr int kRidesWithUser = 999;
constexpr float kClimbShare = 0.7f;  // of a climb's grade a power rider feels
constexpr int kPowerRiderExtraMassLb = 20;
constexpr float kPowerRiderFollowRate = 2.5f;  // of the gap to its power's speed, per second
// The metric value is 16 km/h written in mph, since rider speeds are in mph in both cases.
constexpr float kSpectatorMph = 16.0f, kSpectatorMetric = 9.94194f;
constexpr float kTenthMph = 0.1f, kTenthKmhInMph = 0.0621371f;
constexpr float kFeetPerSecondPerMph = 1.4667f;
constexpr float kCameraHeightOnRider = 5.0f;
constexpr float kObstacleBehind = -3.5f;
constexpr uint64_t kSecondMs = 1000;
constexpr uint64_t kObstacleStopMs = 800;
constexpr float kObstacleStopRise = 0.8f;

// The rider the others keep near: the user's, else the last one there is.
struct Reference {
    float distance = 0;
    const mv2::scene::Frame* frame = nullptr;
};

const mv2::scene::Frame* vehicleFrame(const EIBike& bike) {
    return bike.vehicleClump ? bike.vehicleClump->frame() : nullptr;
}

// Distance is copied while the frame stays a pointer to the live model. If the user has a slot but
// no bike in it, the result is the empty reference and no other rider is tried.
Reference referenceRider(const _GameStruct& game) {
    const EIBike* ref = game.OwnSlot >= 0 ? MV2Game::GetBike(game.OwnSlot) : nullptr;
    if (game.OwnSlot < 0)
        for (int i = 0; i < game.NumBikes; ++i)
            if (const EIBike* b = MV2Game::GetBike(i)) ref = b;
    return ref ? Reference{ref->courseDistance, vehicleFrame(*ref)} : Reference{};
}

bool anyNetworkRider(const _GameStruct& game) {
    for (int i = 0; i < game.NumBikes; ++i)
        if (const EIBike* b = MV2Game::GetBike(i); b && b->controlMode == BikeControlMode::Network) return true;
    return false;
}

// The order of the tests decides: a network rider keeps its own speed whatever its character
// record says, and a recorded speed of 999 wins over the pacer mode and over a recorded power.
// Hold overrides them all with 0.
float computerRiderSpeed(const RideTick& tick, int i, const EIBike& bike) {
    const _GameStruct& game = tick.game;
    const MV2Game& engine = tick.engine;
    const CharacterBlock* records = engine.CharacterData.get();
    // Stands in when there is no character data, so the tests below need no null checks.
    const _CharacterDataStruct empty;
    const _CharacterDataStruct& record = records ? (*records)[static_cast<std::size_t>(i)] : empty;
    const MV2MPManager* manager = MV2MPManager::Instance();
    float speed = 0;
    if (bike.controlMode == BikeControlMode::Network) {
        speed = bike.GetSpeed();
    } else if (tick.Kardosa() && manager) {
        speed = 0;
    } else if (record.Speed == kRidesWithUser) {
        // A spectator has no own bike, so slot 0 leads instead. While paused the user's auto ride
        // speed is taken. Otherwise OwnSpeed is used, which for slots before the user's is still
        // the value of the last frame.
        const EIBike* own = game.OwnSlot >= 0 ? MV2Game::GetBike(game.OwnSlot) : nullptr;
        if (game.OwnSlot < 0)
            speed = MV2Game::GetBike(0) ? MV2Game::GetBike(0)->GetSpeed() : 0;
        else if (game.Paused)
            speed = own ? own->autoRideSpeed : 0;
        else
            speed = engine.OwnSpeed;
    } else if (bike.controlMode == BikeControlMode::Pacer) {
        speed = engine.OwnSpeed;
    } else if (record.Power > 0) {
        const float v = bike.speed;
        float grade = game.GradeType != 0 ? game.ConstantGrade : bike.GetGrade();
        // Only climbs are eased: 10 percent becomes 7, while a descent of -5 stays -5.
        if (grade > 0) grade *= kClimbShare;
        const float target = MovantrisGetSpeedFromWatts(record.Power, v, grade, kPowerRiderExtraMassLb);
        const float dt = engine.FrameTimer ? engine.FrameTimer->frameDelta : 0;
        // Closes part of the gap each frame instead of jumping to the target: from 10 toward 20
        // with a frame of 0.02 s gives 10.5. Without a timer the speed stays as it is.
        speed = v + (target - v) * dt * kPowerRiderFollowRate;
    } else if (tick.Spectator() && manager && !anyNetworkRider(game) && !tick.Kardosa()) {
        speed = game.MetricUnits ? kSpectatorMetric : kSpectatorMph;
    } else {
        // Recorded speeds are in tenths of the chosen unit: 200 gives 20 mph, or with metric units
        // 20 km/h, which is 12.43 mph.
        speed = static_cast<float>(record.Speed) * (game.MetricUnits ? kTenthKmhInMph : kTenthMph);
    }
    return game.Hold ? 0 : speed;
}

void placeCameraOn(const EIBike& bike) {
    EngineImplementation* device = EngineImplementation::GetInstance();
    const mv2::scene::Frame* frame = vehicleFrame(bike);
    if (frame && device && device->camera) device->camera->PlaceAtFrame(*frame, kCameraHeightOnRider, 0);
}

// A client that joins a race under way starts 4 s of travel ahead of the rider it
// was put beside.
void networkStartPlacement(RideTick& tick, EIBike& own) {
    // Runs every frame, with GSStartNextToIndex as the pending request: 0 or more still has to be
    // served, -1 is done. The early returns for equipment that is not ready and for a neighbour
    // that has not moved leave it set, so the next frame tries again.
    MV2MPManager* manager = MV2MPManager::Instance();
    _GlobalDataStruct* global = tick.global;
    _GameStruct& game = tick.game;
    if (!manager || !manager->ClientPeer(0) || !global || global->GSStartNextToIndex < 0) return;
    if (!MovantrisGetEquipOKToStartCountdown()) return;
    EIBike* next = MV2Game::GetBike(global->GSStartNextToIndex);
    // An index that is empty or is the user's own is replaced by the first other rider. It is set
    // to -1 beforehand, so with no other rider the request lapses.
    if (!next || next == &own) {
        next = nullptr;
        global->GSStartNextToIndex = -1;
        for (int i = 0; i < game.NumBikes && !next; ++i)
            if (EIBike* b = MV2Game::GetBike(i); b && b != &own) next = b, global->GSStartNextToIndex = i;
    }
    // Waits until the neighbour has left the start.
    if (!next || !(next->courseDistance > 0)) return;
    // The bike must be placed first, as the spline position and the camera below are taken from
    // where it now stands.
    own.PlaceAheadOf(next);
    const mv2::scene::V3d at = own.GetViewPosition();
    tick.engine.UpdateCurrSplinePosAndCameraTarget(game.OwnSlot, at.x, at.y, at.z, true);
    placeCameraOn(own);
    // The computer riders go back to the start distance. Network riders and pacers keep their
    // places.
    for (int i = 0; i < game.NumBikes; ++i) {
        EIBike* b = MV2Game::GetBike(i);
        if (!b || b == &own || b->controlMode == BikeControlMode::Network || b->controlMode == BikeControlMode::Pacer)
            continue;
        b->ResetToDistance(game.StartFeet);
    }
    global->GSStartNextToIndex = -1;
}

// The rider stands at a pedestrian the script made it hit, the pedestrian's prop
// behind it, until the script's time-out has passed.
void obstacleHold(RideTick& tick, EIBike& own) {
    CMovantrisForm& form = tick.form;
    MV2Game& engine = tick.engine;
    auto& scripts = CourseScripts::Instance();
    // Repeated every frame of the hold, so a speed read in the meantime cannot move the rider.
    engine.OwnSpeed = form.speedInput = form.coastTarget = 0;
    EISceneObject* prop = nullptr;
    for (MV2ScriptProp& p : engine.ScriptProps)
        if (p.id == scripts.values.obstacleIndex) prop = p.object;
    // Zero marks the first frame of a hold; the prop is placed and its sound played only then.
    if (form.obstacleHoldStart == 0) {
        form.obstacleHoldStart = tick.now;
        if (prop && prop->clump && prop->clump->frame() && vehicleFrame(own)) {
            prop->AddToRenderList(true);
            mv2::scene::Frame& frame = *prop->clump->frame();
            // The prop takes over the rider's world matrix, position and heading alike, so the two
            // shifts that follow are relative to the rider: 3.5 back, then down by the wheel
            // radius.
            frame.matrix() = vehicleFrame(own)->ltm();
            EngineImplementation::TranslateFrameAlongAxis(&frame, kObstacleBehind, 2);
            if (own.wheelSpheres[0].radius > 0)
                EngineImplementation::TranslateFrameAlongAxis(&frame, -own.wheelSpheres[0].radius, 1);
            prop->Update(0, 0, 0);
            prop->PlaySound();
        }
    }
    // The script gives seconds: 2.5 becomes 2500 ms.
    const uint64_t timeout = static_cast<uint64_t>(scripts.GetPedCollisionActionTimeout() * kSecondMs);
    const float dt = engine.FrameTimer ? engine.FrameTimer->frameDelta : 0;
    if (tick.now - form.obstacleHoldStart < timeout) {
        // The rider stops short first, then stands with its clips playing.
        if (tick.now - form.obstacleHoldStart < kObstacleStopMs)
            own.UpdateBeforeStart(kObstacleStopRise, dt);
        else
            own.UpdateAnimation(dt, 0);
        return;
    }
    // Back to 0 so that the next hold sets its prop up again. With the flag cleared, the rider's
    // normal update resumes on the next frame.
    form.obstacleHoldStart = 0;
    scripts.values.obstacleHold = false;
    own.SnapToSpline();
    // The entry is emptied, not erased, so the entries after it keep their positions in the list.
    if (prop && prop->renderListIndex >= 0 && prop->renderListIndex < static_cast<int>(engine.RenderList.size()))
        engine.RenderList[static_cast<std::size_t>(prop->renderListIndex)] = nullptr;
}

// The user's rider against the course's trigger lines and walkers: a trigger reached
// (or none, while one is current) goes to the trigger script; a walker run into goes
// to the pedestrian script while the rider pedals, and the rider stops.
void meetSceneObjects(RideTick& tick, int i) {
    MV2Game& engine = tick.engine;
    int trigger = -1, walker = -1;
    const int hit = engine.CheckCollisionsWithSceneObjects(i, &trigger, &walker);
    // A result of 2 is a walker. Every other result, including no hit, is passed on so the trigger
    // script also learns that a trigger has been left.
    if (hit != 2) {
        if (engine.TriggerManager) engine.TriggerManager->TakeRiderHit(hit, trigger);
        return;
    }
    // Tested before the speed is cleared on the next line; a rider already at 0 sets off no script
    // but is still stopped.
    if (tick.form.speedInput != 0) ScriptOnPedCollision(i, walker, 0);
    engine.OwnSpeed = tick.form.speedInput = 0;
}

// Updates the user's bike, or holds it at an obstacle, then tests it against the scene and sends
// its state to the other players. The scene test comes after the move so that it sees the new
// position.
void updateOwnRider(RideTick& tick, int i, EIBike& own) {
    CMovantrisForm& form = tick.form;
    _GameStruct& game = tick.game;
    MV2Game& engine = tick.engine;
    networkStartPlacement(tick, own);
    // Milliseconds per steering step, chosen once from the wheel count. UpdateSteeringTurn stays
    // idle while this is 0.
    if (form.turnInterval == 0) form.turnInterval = own.wheelCount == 4 ? 5 : 6;
    if (CourseScripts::Instance().values.obstacleHold) {
        obstacleHold(tick, own);
    } else {
        own.SetFreeSteering(game.Steering);
        const ::FrameTimer* timer = engine.FrameTimer.get();
        const bool moving = timer && timer->running && !game.Hold;
        const bool looped = tick.course && tick.course->LoopedSpline;
        // While a rider is followed, the speed the update returns becomes OwnSpeed. A result of 0
        // also clears the input, so key speed builds up again from 0. With nobody followed the
        // bike keeps its own speed and OwnSpeed is not touched.
        if (game.FollowedRider > 0) {
            const float result = own.Update(timer, moving ? form.speedInput : 0, engine.TurnValue, 1, looped,
                                            own.GetSessionDistance(), nullptr);
            engine.OwnSpeed = result;
            if (tick.Kardosa()) form.speedInput = result;
            if (result == 0) form.speedInput = 0;
        } else {
            own.Update(timer, moving ? own.GetSpeed() : 0, engine.TurnValue, 1, looped, own.GetSessionDistance(),
                       nullptr);
        }
    }
    meetSceneObjects(tick, i);
    if (MV2MPManager* manager = MV2MPManager::Instance()) {
        manager->SendOwnLiveState();
        // Sent again on every frame once the rider has finished, but held back while a restart is
        // requested.
        if (own.finishTime > 0 && !form.restartRequest) manager->SendFinishTime(i, own.finishTime);
        SyncMultiplayerRecords();
    }
}

// With the clock stopped, computer riders are still updated at speed 0, while network riders are
// left alone.
void updateOtherRider(RideTick& tick, int i, EIBike& bike, const Reference& ref) {
    const ::FrameTimer* timer = tick.engine.FrameTimer.get();
    const bool looped = tick.course && tick.course->LoopedSpline;
    if (!timer || !timer->running) {
        if (bike.controlMode != BikeControlMode::Network) bike.Update(timer, 0, 0, 1, looped, ref.distance, ref.frame);
        return;
    }
    bike.Update(timer, computerRiderSpeed(tick, i, bike), 0, 1, looped, ref.distance, ref.frame);
}

// Shows or hides a scene object's model through its atomics' render flags.
void showSceneObject(EISceneObject& object, bool shown) {
    if (!object.clump) return;
    object.clump->forAllAtomics([shown](mv2::scene::Atomic& atomic) {
        if (shown)
            atomic.flags |= mv2::scene::atomic_flag::Render;
        else
            atomic.flags &= ~mv2::scene::atomic_flag::Render;
        return true;
    });
}

// The rider the motorcycle leads: the first slot in place 1.
const EIBike* leadingRider(const MV2Game& engine) {
    for (int i = 0; i < kRideSlots; ++i)
        if (engine.Places[i] == 1) return MV2Game::GetBike(i);
    return nullptr;
}

// Places the lead motorcycle by the rider in first place and the Kardosa one by the user. A
// distance on a motorcycle section takes precedence over the rider's course distance.
void moveMotorcycles(RideTick& tick) {
    MV2Game& engine = tick.engine;
    const float dt = engine.FrameTimer ? engine.FrameTimer->frameDelta : 0;
    if (EISceneObject* lead = engine.LeadMotorcycle) {
        // Integer division: a POV of 0 to 9 hides the motorcycle, 10 and up shows it.
        showSceneObject(*lead, tick.course && tick.course->POV / 10 != 0);
        const EIBike* leader = leadingRider(engine);
        if (leader)
            lead->Update(dt, MotorcycleDistanceOnSection(*lead, *leader, tick.game).value_or(leader->courseDistance),
                         leader->speed);
        else
            lead->Update(dt, 0, 0);
    }
    if (EISceneObject* kardosa = engine.KardosaMotorcycle) {
        const EIBike* own = tick.game.OwnSlot >= 0 ? MV2Game::GetBike(tick.game.OwnSlot) : nullptr;
        float distance = 0;
        if (own) {
            const std::optional<float> onSection = MotorcycleDistanceOnSection(*kardosa, *own, tick.game);
            distance = onSection.value_or(own->courseDistance);
            // Milliseconds to seconds. Off a section, 2000 ms at 15 mph puts the motorcycle 2 * 15
            // * 1.4667, about 44 ft, further on.
            const float lookAhead = tick.global ? tick.global->KardosaGradeLookAheadTimeInMS * 0.001f : 0;
            if (!onSection && lookAhead > 0) distance += lookAhead * own->speed * kFeetPerSecondPerMph;
        }
        showSceneObject(*kardosa, true);
        kardosa->Update(dt, distance, -1.0f);
    }
}

void rankRiders(RideTick& tick) {
    std::array<std::optional<float>, kRideSlots> distances{};
    const float raceTime = tick.engine.FrameTimer ? tick.engine.FrameTimer->raceTime : 0;
    EIBike** bikes = MV2Game::GetBikes();
    // Bounded by the array as well as by the number of bikes. A slot without a bike keeps no
    // distance and so gets place 0.
    for (int i = 0; i < kRideSlots && i < tick.game.NumBikes; ++i) {
        EIBike* bike = MV2Game::GetBike(i);
        if (!bike) continue;
        bike->InteractWithRiders(bikes, tick.game.NumBikes, raceTime);
        distances[static_cast<std::size_t>(i)] = bike->GetSessionDistance();
    }
    int leader = -1;
    tick.engine.Places = RankRiders(distances, &leader);
    // A spectator follows the leader. The stored number is the slot plus one, and without riders
    // the previous choice stays.
    if (tick.Spectator() && leader >= 0) tick.game.FollowedRider = leader + 1;
    tick.engine.InitiateBikePhysics();
}

}  // namespace

void UpdateRiders(RideTick& tick) {
    _GameStruct& game = tick.game;
    // The peloton is updated before the single riders, so their updates below come after its
    // changes.
    if (tick.global && tick.global->PelotonMode && tick.engine.Peloton) {
        tick.engine.Peloton->Update(tick.engine.FrameTimer.get());
        if (MV2MPManager* manager = MV2MPManager::Instance()) {
            manager->SendBikeGrades();
            SyncMultiplayerRecords();
        }
    }
    // Taken once before the loop, so every other rider is measured against the same distance,
    // whether its slot comes before or after the user's.
    const Reference ref = referenceRider(game);
    for (int i = 0; i < game.NumBikes; ++i) {
        EIBike* bike = MV2Game::GetBike(i);
        if (!bike) continue;
        if (bike->controlMode == BikeControlMode::OwnRider)
            updateOwnRider(tick, i, *bike);
        else
            updateOtherRider(tick, i, *bike, ref);
        // Done right after this rider's own update, so the camera works from its new position and
        // not from that of the last frame.
        if (game.FollowedRider == i + 1 && tick.form.UpdateFollowedRiderCamera(i, tick.grabbedBody, tick.now))
            tick.chaseFollowed = true;
    }
    moveMotorcycles(tick);
    MV2Game& engine = tick.engine;
    engine.MoveAmbientObjects();
    // A frame in which no time passed gets no physics step.
    if (engine.FrameTimer && engine.FrameTimer->frameDelta > 0) engine.ApplyPhysicsAndCollisions();
    rankRiders(tick);
}

}  // namespace mv2::core
