// The playback of a rider's clips: which clip plays, how fast, how its time wraps
// and switches to the clip asked for, the stroke of the machines that report
// strokes, the rider's first placement on the course, and the stop pose of a rider
// who ran into a pedestrian.
#include "engine/core/course_data_struct.h"
#include "engine/core/game_struct.h"
#include "engine/riders/bike_services.h"
#include "engine/riders/collision_queries.h"
#include "engine/riders/ei_bike.h"
#include "engine/riders/rider_clips.h"
#include "engine/riders/scene_collision_world.h"
#include "engine/riders/stroke_sync.h"
#include "engine/world/frame_helpers.h"

#include <cmath>

using mv2::riders::ClipSpan;
using mv2::riders::ClipSpanOf;
using mv2::riders::kClipSlots;
using mv2::scene::Frame;
using mv2::scene::HAnimHierarchy;
using mv2::scene::V3d;

namespace {

constexpr int kImmediate = 1000;  // added to a request that switches at once
constexpr int kDrinkingClip = 9;
constexpr int kStandingClip = 0, kStandToPedalClip = 3;
constexpr int kMostIdleCycles = 1000;
constexpr int kSkatingMachine = 118;  // device type of the skate stride sensor
constexpr float kStrokeResetSpeed = 0.1f;
constexpr float kStopPoseProbe = 100;    // ft below the rear wheel the stop pose looks for the ground
constexpr float kStopPoseNoseRate = 30;  // degrees per second the nose goes down
// Where the bottle sits in the hand, from the hand-grip bone.
constexpr float kBottleRight = 0.234f, kBottleForward = -0.06f;

// Whole lengths taken off (or added to) a clip time so that it lies in [0, length).
int wrapInto(float& relative, float length) {
    if (!(length > 0)) {
        relative = 0;
        return 0;
    }
    const float wraps = std::floor(relative / length);
    relative -= wraps * length;
    if (relative < 0 || relative >= length) relative = 0;  // rounding at the edge
    return static_cast<int>(std::fmax(std::fmin(wraps, 1.0e6f), -1.0e6f));
}

}  // namespace

bool EIBike::HasClip(int index) const {
    if (index < 0 || index >= vehicleAnimCount || vehicleAnims.empty()) return false;
    // With all clips in one file that file's animation holds every clip.
    const std::size_t slot = vehicleAnimFiles == 0 ? 0 : static_cast<std::size_t>(index);
    return slot < vehicleAnims.size() && vehicleAnims[slot] != nullptr;
}

bool EIBike::RequestAnimation(int index, bool immediate) {
    if (sport < 0 || sport > 3 || !vehicleClump || !HasClip(index)) return false;
    requestedAnim = immediate ? index + kImmediate : index;
    return true;
}

void EIBike::StepToNextAnimation() {
    const int next = animIndex >= kClipSlots - 1 ? 0 : animIndex + 1;
    RequestAnimation(next, false);
}

const char* EIBike::GetAnimStateName() const { return mv2::riders::ClipName(sport, animIndex); }

mv2::riders::StrokeStyle EIBike::StrokeStyleOf() const {
    using mv2::riders::StrokeStyle;
    if (controlMode != BikeControlMode::OwnRider) return StrokeStyle::None;
    if (sport == 1 && vehicleKind == VehicleKind::SpeedSkater && animIndex > 5 &&
        EIBikeServices::Get().EquipmentDeviceType() == kSkatingMachine)
        return StrokeStyle::Skater;
    if (sport != 2) return StrokeStyle::None;
    if (vehicleKind == VehicleKind::Kayak || vehicleKind == VehicleKind::SurfSki) return StrokeStyle::TwoSidedBoat;
    return mv2::riders::IsBoat(vehicleKind) ? StrokeStyle::OneSidedBoat : StrokeStyle::None;
}

void EIBike::UpdateAnimation(float dt, int cadence) {
    const bool oneFile = vehicleAnimFiles == 0;
    const ClipSpan current = ClipSpanOf(sport, animIndex, animDurations, oneFile);
    const bool own = controlMode == BikeControlMode::OwnRider;
    const float v = autoRideSpeed > 0 ? autoRideSpeed : speed;
    mv2::riders::StrokeState& stroke = mv2::riders::SharedStroke();
    if (own && v < kStrokeResetSpeed) stroke.phase = 0;

    mv2::riders::RateInputs rate{sport, vehicleKind, cadence, speed, autoRideSpeed, animIndex, bikeIndex, false};
    rate.skatingMachine = own && vehicleKind == VehicleKind::SpeedSkater &&
                          EIBikeServices::Get().EquipmentDeviceType() == kSkatingMachine;
    float t = static_cast<float>(mv2::riders::PlaybackRate(rate)) * dt / mv2::riders::RateDivisor(rate);

    const mv2::riders::StrokeStyle style = StrokeStyleOf();
    if (style != mv2::riders::StrokeStyle::None && game) {
        int mark = 0;
        if (game->Gear == mv2::riders::kLeftStrokeMark || game->Gear == mv2::riders::kRightStrokeMark) {
            mark = game->Gear;
            game->Gear = 0;  // each mark counts once
        }
        const float g = vehicleHierarchy ? vehicleHierarchy->currentTime() - current.start : 0;
        t = mv2::riders::SynchroniseStroke(stroke, style, mark, current.length, g, t, dt);
    }

    // A pedal car in reverse plays its clip backwards; only a still clip stops here.
    if (t == 0 || !vehicleClump || !vehicleClump->frame()) return;
    if (placeOnFirstUpdate) PlaceOnFirstUpdate();
    AdvanceClips(t, current);
}

// The first animated frame puts the rider on the course at its distance.
void EIBike::PlaceOnFirstUpdate() {
    if (!game || !world || !spline) return;
    placeOnFirstUpdate = false;
    if (freeSteering && controlMode == BikeControlMode::OwnRider && lapDistance != game->StartFeet) return;
    Frame* vehicle = vehicleClump->frame();
    const float offset = courseData && courseData->AltPathIndex != 0 ? altPathOffset : 0;
    const bool reverse = vehicleKind == VehicleKind::RowingShell && !ReversedOnCourse();
    if (!mv2::world::PositionFrameOnSpline(vehicle, spline, CourseLength(), lapDistance < 0 ? 1 : lapDistance, offset,
                                           reverse, true))
        return;
    if (lapDistance < 0) vehicle->translate(vehicle->matrix().at * (lapDistance - 1), mv2::scene::CombineOp::Post);
    if (lateralOffset != 0) vehicle->translate(vehicle->matrix().right * lateralOffset, mv2::scene::CombineOp::Post);
    vehicle->updateObjects();
    PlaceOnGround(wheelCount > 3 ? 1.0f : 0.0f, true);
}

// Moves the vehicle, handlebars and rider players on by `t`, switching to the clip
// asked for at the end of a cycle (at once for an immediate request).
void EIBike::AdvanceClips(float t, const ClipSpan& current) {
    HAnimHierarchy* vehiclePlayer = vehicleHierarchy.get();
    HAnimHierarchy* barsPlayer = handlebarsHierarchy.get();
    const bool oneFile = vehicleAnimFiles == 0;
    const int previous = animIndex;
    bool switched = false, timeSet = false;
    float time = 0;

    const auto takeClip = [&](int clip) {
        animIndex = clip;
        animDecided = false;
        switched = true;
        if (!oneFile && vehiclePlayer && clip < static_cast<int>(vehicleAnims.size()) && vehicleAnims[clip])
            vehiclePlayer->setCurrentAnim(vehicleAnims[clip]);
        if (barsPlayer && clip < static_cast<int>(handlebarsAnims.size()) && handlebarsAnims[clip])
            barsPlayer->setCurrentAnim(handlebarsAnims[clip]);
    };

    if (requestedAnim < kImmediate) {
        float relative = (vehiclePlayer ? vehiclePlayer->currentTime() : 0) - current.start + t;
        if (relative >= current.length || relative < 0) {
            const int wraps = wrapInto(relative, current.length);
            if (wraps > 0) {
                idleAnimCounter = animIndex <= 1 ? std::min(idleAnimCounter + wraps, kMostIdleCycles) : 0;
                if (countCycles != 0) cycleCounter += wraps;
            }
            const int request = requestedAnim;
            float start = current.start;
            if (request >= 0 && request < kClipSlots && request != animIndex) {
                start = ClipSpanOf(sport, request, animDurations, oneFile).start;
                takeClip(request);
            }
            time = relative + start;
            timeSet = true;
        }
    } else {
        const int clip = requestedAnim - kImmediate;
        if (clip < kClipSlots) {
            takeClip(clip);
            time = ClipSpanOf(sport, clip, animDurations, oneFile).start;
            timeSet = true;
        }
        requestedAnim = animIndex;
    }

    if (vehiclePlayer) timeSet ? vehiclePlayer->setCurrentTime(time) : vehiclePlayer->addAnimTime(t);
    if (barsPlayer) timeSet ? barsPlayer->setCurrentTime(animIndex == 0 ? 0 : time) : barsPlayer->addAnimTime(t);
    if (switched) MoveBottle(previous);
    if (vehiclePlayer) vehiclePlayer->updateMatrices();
    if (barsPlayer) barsPlayer->updateMatrices();
    AdvanceRider(t, switched, timeSet, time);
}

// The bottle leaves the bike while the hand holds it (with a clip file each).
void EIBike::MoveBottle(int previousClip) {
    if (!handGripBone.exists || !bottleAtomic || vehicleAnimFiles == 0) return;
    if (previousClip == kDrinkingClip && animIndex != kDrinkingClip)
        bottleAtomic->flags |= mv2::scene::atomic_flag::Render;
    else if (animIndex == kDrinkingClip)
        bottleAtomic->flags &= ~mv2::scene::atomic_flag::Render;
}

// The rider model follows the vehicle's clip and time; while drinking the hand's
// bottle follows the hand.
void EIBike::AdvanceRider(float t, bool switched, bool timeSet, float time) {
    HAnimHierarchy* player = riderHierarchy.get();
    if (!player) return;
    if (switched && riderAnimFiles > 0 && animIndex < static_cast<int>(riderAnims.size()) && riderAnims[animIndex])
        player->setCurrentAnim(riderAnims[animIndex]);
    timeSet ? player->setCurrentTime(time) : player->addAnimTime(t);
    player->updateMatrices();
    if (animIndex == kDrinkingClip && handGripBone.exists && handGripBone.frame && bottleModelFrame) {
        mv2::scene::Matrix hand = handGripBone.frame->ltm();
        hand.orthonormalize();
        hand.pos = hand.pos + hand.right * kBottleRight + hand.at * kBottleForward;
        bottleModelFrame->matrix() = hand;
        bottleModelFrame->updateObjects();
    }
}

void EIBike::UpdateBeforeStart(float threshold, float dt) {
    if (animIndex == kStandToPedalClip) {
        RequestAnimation(kStandingClip, false);
        animDecided = true;
    } else if (animIndex != kStandingClip) {
        RequestAnimation(kStandToPedalClip, true);
    }
    // The rear wheel rises until it stands `threshold` ft above the ground: the
    // rider stopped on the brakes with its nose down.
    RefreshWheelContacts();
    if (world && wheelFrames[1]) {
        const V3d bottom = wheelFrames[1]->ltm().pos - V3d{0, wheelSpheres[1].radius, 0};
        const mv2::riders::SceneCollisionWorld collision(*world);
        mv2::riders::CollisionHits hits;
        mv2::riders::IntersectLineWithWorld({bottom, bottom - V3d{0, kStopPoseProbe, 0}}, hits, &collision);
        if (hits.count > 0 && hits.nearestDistance * kStopPoseProbe < threshold)
            PivotAboutWheel(0, kStopPoseNoseRate * dt, dt, 0);
    }
    SyncRiderToVehicle();
    UpdateAnimation(dt, 0);
}
