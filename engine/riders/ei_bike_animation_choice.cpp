// The choice of a rider's next clip by sport, kind and situation, the vehicle's UV
// animations, the rate the clips play at, and the riders' sounds.
#include "engine/core/game_struct.h"
#include "engine/core/global_data_struct.h"
#include "engine/core/sound_slots.h"
#include "engine/riders/bike_services.h"
#include "engine/riders/course_distances.h"
#include "engine/riders/ei_bike.h"
#include "engine/riders/frame_turns.h"
#include "engine/riders/rider_clips.h"
#include "engine/riders/rider_random.h"
#include "engine/world/spline_helpers.h"

#include <algorithm>
#include <cmath>

using mv2::riders::RiderRandom;
using mv2::scene::V3d;

namespace {

constexpr float kFeetPerSecondPerMph = 1.4666667f;
constexpr int kKeyboard = 0;               // device type of the keyboard
constexpr float kKeyboardCrashSpeed = 10;  // mph: a keyboard rider stopping dead from above this crashes
constexpr int kOwnSkateSoundSlot = 5;
// The other skaters' strokes as 3D sounds: heard in full up to 20 ft, fading out by 80.
constexpr float kSkateSoundNear = 20, kSkateSoundFar = 80;
constexpr float kRollingSoundNear = 5;
constexpr float kRollingSoundSpeed = 0.1f;  // mph
constexpr float kCurveLookAhead = 24;       // ft the skater looks ahead for a curve
constexpr float kEnteringCurve = 0.9965f, kLeavingCurve = 0.998f;
constexpr float kMostWheelAngle = 30, kLeastWheelTurn = 0.0005f;  // degrees, as the wheels turn

mv2::audio::Vec3 audioVec(V3d v) { return {v.x, v.y, v.z}; }

}  // namespace

// A clip asked for the next cycle when the model has it; the choice is made either way.
void EIBike::Ask(int clip, bool immediate) {
    if (HasClip(clip)) requestedAnim = immediate ? clip + 1000 : clip;
    animDecided = true;
}

void EIBike::ChooseAnimation(float dt, float workingSpeed) {
    drinkClock += dt;
    if (vehicleKind == VehicleKind::SpeedSkater) PlaySkateStroke();
    if (animDecided) return;
    const bool moving = workingSpeed != 0;
    switch (sport) {
        case 0:
        case 2:
            ChooseRidingClip(moving);
            // The keyboard has no brakes: a keyboard rider that stops dead from
            // speed has crashed.
            if (controlMode == BikeControlMode::OwnRider && EIBikeServices::Get().EquipmentDeviceType() == kKeyboard &&
                speed > kKeyboardCrashSpeed && workingSpeed == 0)
                StartCrash();
            break;
        case 1:
            if (vehicleKind == VehicleKind::Runner) ChooseRunningClip(moving, workingSpeed);
            if (vehicleKind == VehicleKind::CrossCountrySkier) ChooseSkiingClip(moving, workingSpeed);
            if (vehicleKind == VehicleKind::SpeedSkater) ChooseSkatingClip(moving, workingSpeed);
            break;
        case 3:
            if (animIndex == 0 && moving) RequestAnimation(1, true);
            if (animIndex == 1 && !moving) RequestAnimation(0, true);
            if (animIndex == 3) moving ? RequestAnimation(1, true) : RequestAnimation(0, false);
            break;
        default: break;
    }
}

// Cyclists and rowers: start, pedal or row, drink, look back and stop. Rowers ask
// through RequestAnimation, which leaves the choice open for the next frame.
void EIBike::ChooseRidingClip(bool moving) {
    const bool rowing = sport == 2;
    const auto request = [&](int clip, bool immediate = false) {
        if (rowing)
            RequestAnimation(clip, immediate);
        else
            Ask(clip, immediate);
    };
    const bool rideCamera = cameraMode == 1;
    switch (animIndex) {
        case 0:
            if (moving) request(1, true);
            break;
        case 1:
        case 5: request(moving ? 2 : 0); break;
        case 2:
            if (moving && drinkClock > drinkInterval && vehicleAnimCount > 8) {
                drinkClock = 0;
                request(8);
            } else if (!moving) {
                request(vehicleAnimCount > 7 && riderAnimCount > 7 ? 11 : 0);
            }
            break;
        case 3: request(moving ? 4 : 0); break;
        case 4:
            if (!moving) request(0);
            break;
        case 6:
        case 7:
            if (rideCamera) request(moving ? 2 : 0);
            break;
        case 8:
        case 9:
        case 10:
            if (rideCamera) request(animIndex == 10 ? 2 : animIndex + 1);
            break;
        case 11: request(0); break;
        default: break;
    }
}

// Every so many standing cycles a standing runner or skier shifts its weight.
void EIBike::ChooseStandingVariation() {
    if (idleAnimCounter <= idleAnimTimer) return;
    idleAnimCounter = 0;
    idleAnimTimer = 20 + RiderRandom::Get().Below(vehicleKind == VehicleKind::CrossCountrySkier ? 20 : 30);
    Ask(1);
}

// A runner's gaits by speed.
void EIBike::ChooseRunningClip(bool moving, float s) {
    if (!moving) {
        if (animIndex == 0)
            ChooseStandingVariation();
        else if (animIndex == 4)
            Ask(13);
        else if (animIndex >= 1 && animIndex <= 13)
            Ask(0);
        return;
    }
    switch (animIndex) {
        case 0:
        case 1: Ask(5, true); break;
        case 2:
            if (s < 3.3f) Ask(12);
            if (s > 4.2f) Ask(8);
            break;
        case 3:
            if (s < 6.8f) Ask(11);
            break;
        case 4:
            if (s > 3.4f) Ask(9);
            break;
        case 5:
        case 12: Ask(4); break;
        case 6:
            if (s < 4.1f) Ask(10);
            if (s > 6.9f) Ask(7);
            break;
        case 7: Ask(3); break;
        case 8:
        case 11: Ask(6); break;
        case 9:
        case 10: Ask(2); break;
        case 13: Ask(0); break;
        default: break;
    }
}

// A cross-country skier's strides by speed.
void EIBike::ChooseSkiingClip(bool moving, float s) {
    if (animIndex == 9) {
        if (cameraMode == 1) Ask(moving ? 4 : 0);
        return;
    }
    if (!moving) {
        if (animIndex == 0)
            ChooseStandingVariation();
        else if (animIndex >= 1 && animIndex <= 8)
            Ask(0);
        return;
    }
    switch (animIndex) {
        case 0:
        case 1:
        case 2: Ask(3, true); break;
        case 3: Ask(4); break;
        case 4:
            if (s > 5) Ask(5);
            break;
        case 5: Ask(s < 4.5f ? 4 : 6); break;
        case 6:
            if (s > 8.5f) Ask(7);
            break;
        case 7: Ask(s < 8 ? 6 : 8); break;
        case 8:
            if (s < 9) Ask(6);
            break;
        default: break;
    }
}

// A speed skater: the start, the strokes on the straights, the crossovers in the
// curves, and the finish.
void EIBike::ChooseSkatingClip(bool moving, float workingSpeed) {
    EIBikeServices& services = EIBikeServices::Get();
    const bool networkCopy = controlMode == BikeControlMode::Network && !services.IsMyMultiplayerSlot(bikeIndex);
    const float k = networkCopy ? workingSpeed : services.SkateReading();
    const bool finished = finishTime != 0;
    switch (animIndex) {
        case 0:
            if (!(rideDistance != 0 && k <= 0)) RequestAnimation(1, moving);
            break;
        case 1: Ask(2); break;
        case 2:
            if (k > 0) Ask(3, true);
            break;
        case 3:
            cycleCounter = 0;
            countCycles = 5;
            Ask(4);
            break;
        case 4:
            if (k <= 0) {
                cycleCounter = countCycles = 0;
                Ask(10);
            } else if (cycleCounter >= countCycles) {
                cycleCounter = countCycles = 0;
                Ask(5);
            }
            break;
        case 5:
        case 9: Ask(6); break;
        case 6:
            if (k <= 0 || finished)
                Ask(10);
            else if (CurveAheadDot() < kEnteringCurve)
                Ask(7);
            break;
        case 7: Ask(8); break;
        case 8:
            if (CurveAheadDot() > kLeavingCurve) Ask(9);
            break;
        case 10:
            if (finished && SkaterPlace() == 1)
                Ask(11);
            else
                RequestAnimation(12, false);
            break;
        case 11: RequestAnimation(12, false); break;
        case 12:
            if (!moving)
                RequestAnimation(0, false);
            else if (k > 0 && !finished)
                RequestAnimation(1, false);
            break;
        default: break;
    }
}

// How straight the course runs 24 ft ahead: the dot of the heading with the
// level direction to that point (1 on a straight).
float EIBike::CurveAheadDot() const {
    const mv2::scene::Frame* vehicle = vehicleClump ? vehicleClump->frame() : nullptr;
    if (!vehicle || !spline || !game) return 1;
    mv2::world::RiderCourse course;
    course.courseSpline = spline;
    course.courseLength = game->Length;
    float ahead = lapDistance + kCurveLookAhead;
    mv2::riders::WrapDown(ahead, game->Length);
    V3d point = vehicle->ltm().pos;
    mv2::world::GetPositionOnSpline(course, ahead, point, false, false);
    return dot(mv2::riders::Flattened(point - vehicle->ltm().pos), vehicle->ltm().at);
}

// 1 for the first skater over the line: by finish time, or in a timed race by the
// distance skated.
int EIBike::SkaterPlace() const {
    EIBikeServices& services = EIBikeServices::Get();
    const int count = game ? std::min(game->NumBikes, mv2::riders::kMaxRiders) : 0;
    const bool timed = game && game->RaceTime > 0;
    int place = 1;
    for (int i = 0; i < count; ++i) {
        const EIBike* other = services.GetBike(i);
        if (!other || other == this) continue;
        if (timed ? other->GetSessionDistance() > rideDistance
                  : other->finishTime != 0 && other->finishTime < finishTime)
            ++place;
    }
    return place;
}

void EIBike::AnimateAfterMotion(float dt, bool withTimer) {
    AnimateUVs(dt, withTimer);
    if (dt == 0 || sport < 0 || sport > 3) return;
    if (ClipsStepInFrameUpdate()) UpdateAnimation(dt, PlaybackRateForFrame());
    if (sport == 3 && wheelCount == 4) {
        // The wheels keep the angle they were turned to: they turn by the change only.
        const float shown = std::clamp(steerAngle, -kMostWheelAngle, kMostWheelAngle);
        if (std::fabs(shown - wheelAngleShown) > kLeastWheelTurn) {
            SteerWheels(shown - wheelAngleShown);
            wheelAngleShown = shown;
        }
    }
}

// The vehicle's textures turn with the distance travelled (a wheel's spokes).
void EIBike::AnimateUVs(float dt, bool withTimer) {
    if (!uvAnimDictionary || uvAnims.empty() || !withTimer) return;
    if (dt == 0) {
        for (const auto& anim : uvAnims) anim->setTime(0);
        return;
    }
    if (sport < 0 || sport > 3 || !(wheelCircumference > 0) || animDurations.empty()) return;
    const float s = sport == 3 && animIndex == 3 ? 0 : speed;
    const float d0 = animDurations[0];
    const float travel = std::fmod(dt * s * kFeetPerSecondPerMph, wheelCircumference);
    uvAnimTime += d0 * travel / wheelCircumference;
    if (d0 > 0) {
        uvAnimTime = std::fmod(uvAnimTime, d0);
        if (uvAnimTime < 0) uvAnimTime += d0;
    }
    for (const auto& anim : uvAnims) anim->setTime(uvAnimTime);
}

// The machine's cadence for the own rider on it; a rate from the speed for the
// others (with the formation's jitter in the peloton).
int EIBike::PlaybackRateForFrame() const {
    if (controlMode == BikeControlMode::OwnRider && autoRideSpeed <= 0) return game ? game->Cadence : 0;
    int rate = mv2::riders::RateFromSpeed(sport, vehicleKind, speed, autoRideSpeed);
    EIBikeServices& services = EIBikeServices::Get();
    const _GlobalDataStruct* global = services.GlobalData();
    const int jitter = services.PelotonJitter();
    if (global && global->PelotonMode && jitter > 0) rate += jitter / 2 - RiderRandom::Get().Below(jitter);
    return rate;
}

// A skater's stroke sounds at the quarters (stroke clips) or halves (crossovers)
// of the rider's clip.
void EIBike::PlaySkateStroke() {
    if (!SoundIsOn() || !riderHierarchy || !riderHierarchy->currentAnim()) return;
    const float t = riderHierarchy->currentTime();
    const float T = riderHierarchy->currentAnim()->duration();
    const int before = skateSoundStep;
    if (animIndex == 3 || animIndex == 4) {
        if (skateSoundStep == 0 || (skateSoundStep == 1 && t > 0.25f * T) || (skateSoundStep == 2 && t > 0.5f * T) ||
            (skateSoundStep == 3 && t > 0.75f * T))
            ++skateSoundStep;
        else if (skateSoundStep == 4 && t < 0.25f * T)
            skateSoundStep = 1;
    } else if (animIndex >= 5 && animIndex <= 9) {
        if (skateSoundStep == 0 || (skateSoundStep == 1 && t > 0.5f * T))
            ++skateSoundStep;
        else if (skateSoundStep == 2 && t < 0.5f * T)
            skateSoundStep = 1;
        else if (skateSoundStep > 2)
            skateSoundStep = 1;
    } else {
        skateSoundStep = 0;
    }
    if (skateSoundStep == before || skateSoundStep == 0) return;
    if (controlMode == BikeControlMode::OwnRider) {
        SoundPlaySlot(kOwnSkateSoundSlot, 0);
    } else if (riderSound) {
        SoundStop(riderSound.get());  // each stroke starts its sound again
        SoundPlay3D(riderSound.get(), riderSound3D, 0, audioVec(GetPosition()), kSkateSoundNear, kSkateSoundFar,
                    nullptr);
    }
}

void EIBike::PlayRiderSounds() {
    if (!SoundIsOn()) return;
    const mv2::scene::Frame* vehicle = vehicleClump ? vehicleClump->frame() : nullptr;
    if (controlMode == BikeControlMode::OwnRider) {
        if (!vehicle) return;
        const V3d at = vehicle->ltm().pos;
        const V3d front = mv2::riders::Flattened(vehicle->ltm().at) * -1.0f;
        SoundSetListener(at.x, at.y, at.z, front.x, front.y, front.z, true);
        return;
    }
    if (vehicleKind == VehicleKind::SpeedSkater || !riderSound) return;
    if (speed > kRollingSoundSpeed) {
        if (riderSound3D) riderSound3D->setPosition(audioVec(GetPosition()));  // it plays on as the rider moves
        SoundPlay3D(riderSound.get(), riderSound3D, kSoundPlayLooping, audioVec(GetPosition()), kRollingSoundNear, 0,
                    nullptr);
    } else {
        SoundStop(riderSound.get());
    }
}
