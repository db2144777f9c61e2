// The frame update of a rider: its speed by control mode, crash recovery,
// distances, laps and the warm-up and repeat sections, the motion step, and for the
// own rider the grade sent to the machine, the altitude, the recording and the
// finish.
#include "engine/core/debug_log.h"
#include "engine/core/frame_timer.h"
#include "engine/core/game_struct.h"
#include "engine/core/global_data_struct.h"
#include "engine/core/ride_history.h"
#include "engine/core/sound_slots.h"
#include "engine/riders/bike_services.h"
#include "engine/riders/bone_tree.h"
#include "engine/riders/course_distances.h"
#include "engine/riders/ei_bike.h"

#include <algorithm>
#include <cmath>
#include <exception>

using mv2::riders::TruncToInt;
using mv2::riders::WrapDown;
using mv2::scene::Frame;
using mv2::scene::V3d;

namespace {

constexpr float kFeetPerSecondPerMph = 1.4666667f;
constexpr float kFrameTimeWithoutTimer = 0.001f;  // s
constexpr float kCrashSeconds = 5;                // a crash lasts this long before the rider is put back
constexpr float kCrashSkip = 20;                  // ft a crashed rider is put further on
constexpr float kRagdollCameraDrop = 3;           // ft the cameras' frame lies below the followed bone
constexpr int kReversingSoundSlot = 19;
constexpr int kFrameCountBeforeOrthonormal = 128;

// The rowing machine that shows the metres still to row, and the machine the
// drafting grade is never applied to.
constexpr int kRowerShowingMetres = 306;
constexpr int kNoDraftingDevice = 39;
constexpr float kMetresPerFoot = 0.3048f;
constexpr float kOpenRowMetres = 99999;  // counted down when the race has no finish distance
constexpr int kDraftingExtraMassLb = 20;

Frame* frameOf(const std::unique_ptr<mv2::scene::Clump>& clump) { return clump ? clump->frame() : nullptr; }

}  // namespace

float EIBike::Update(const FrameTimer* timer, float handed, int steering, int one, bool loopedSpline,
                     float userCourseDistance, const Frame* userFrame) {
    EIBikeServices& services = EIBikeServices::Get();
    const _GlobalDataStruct* global = services.GlobalData();
    const bool own = controlMode == BikeControlMode::OwnRider;

    if (global && global->PelotonDemo) handed = externalSpeed;
    // S (working) and U (handed over): riding by itself belongs to the own rider only.
    float working = autoRideSpeed > 0 ? autoRideSpeed : speed;
    float U = autoRideSpeed > 0 ? autoRideSpeed : handed;
    if (!own && autoRideSpeed > 0) {
        working = speed;
        U = handed;
    }
    if (own && autoRideSpeed <= 0 && global && global->KardosaMode && global->KardosaSpeedMultiplier > 1)
        U *= global->KardosaSpeedMultiplier;

    const float dt = timer ? timer->frameDelta : kFrameTimeWithoutTimer;
    if (const Frame* vehicle = frameOf(vehicleClump)) startPosition = vehicle->ltm().pos;
    RecoverFromCrash(dt, U);
    ReverseOrStop(U);

    if (crashed && ragdoll) {
        speed = 0;  // lying as a ragdoll: only the end of the frame below
    } else {
        if (sport >= 0 && sport <= 3 && dt != 0) {
            float step = 0;
            bool moved = false;  // the distances already took this frame's step
            working = SpeedByControlMode(timer, dt, U, working, userCourseDistance, userFrame, step, moved);
            ChooseAnimation(dt, U);

            if (controlMode == BikeControlMode::OwnRider || controlMode == BikeControlMode::ByPower ||
                controlMode == BikeControlMode::BySpeed)
                working = U;
            if (!moved) {
                step = dt * working * kFeetPerSecondPerMph;
                if (!(global && global->PelotonMode)) {  // the formation places its riders itself
                    lapDistance += step;
                    courseDistance += step;
                    rideDistance += step;
                }
            }
            lastStep = step;
            if (own) SendMetresToRow();
            if (courseDistance > 0) {
                if (!WarmupAndRepeatSections())
                    CountLaps();
                else if (!freeSteering)
                    CountLapsOnSections();
            }

            speed = working;
            try {
                working = StepVehicleMotion(dt, step, steering, one != 0, loopedSpline);
            } catch (const std::exception& e) {
                WriteDebugLog(e.what(), __FILE__, __LINE__, true, 0, true);
            }
            speed = working;
            if (own && autoRideSpeed > 0) speed = 0;
            if (++frameCounter > kFrameCountBeforeOrthonormal) {
                frameCounter = 0;
                Reorthonormalise();
            }
            SyncRiderToVehicle();
            if (freeSteering) UpdateSplineIndex();
        }
        AnimateAfterMotion(dt, timer != nullptr);
        PlayRiderSounds();
    }

    if (const Frame* vehicle = frameOf(vehicleClump)) endPosition = vehicle->ltm().pos;
    if (own) {
        UpdateOwnGradeAndAltitude(working);
        RecordOwnSample(timer);
    }
    CheckFinish(timer ? timer->raceTime : 0);
    return speed;
}

// While crashed: the cameras follow the ragdoll, the rider keeps its crash speed,
// and after 5 s it is put back 20 ft further on (the own rider is put back by the
// frame tick). A crash that never became a ragdoll ends at once.
void EIBike::RecoverFromCrash(float dt, float& handed) {
    if (!crashed) {
        crashClock = 0;
        return;
    }
    if (ragdoll && ragdollFrame) {
        const Frame* vehicle = frameOf(vehicleClump);
        const EIRagdollBone* bone = FirstRagdollBone();
        mv2::scene::Matrix& m = ragdollFrame->matrix();
        if (vehicle) {
            m.right = vehicle->ltm().right;
            m.up = vehicle->ltm().up;
            m.at = vehicle->ltm().at;
        }
        if (bone && bone->matrix) m.pos = bone->matrix->pos - V3d{0, kRagdollCameraDrop, 0};
        ragdollFrame->updateObjects();
    }
    handed = crashSpeed;
    crashClock += dt;
    if (crashClock > kCrashSeconds) {
        if (!freeSteering) {
            lapDistance += kCrashSkip;
            courseDistance += kCrashSkip;
            rideDistance += kCrashSkip;
        }
        if (controlMode != BikeControlMode::OwnRider)
            ResetToDistance(freeSteering ? freeSteerDistance : lapDistance);
        else if (game)
            game->CrashOver = true;
    }
    if (!ragdoll) crashed = false;
}

// Four-wheelers may go backwards, with the reversing sound; the others stop at 0.
void EIBike::ReverseOrStop(float& handed) {
    if (wheelCount != 4) {
        if (handed < 0) handed = 0;
        return;
    }
    if (!SoundIsOn()) return;
    if (handed < 0 || (game && game->Reverse))
        SoundPlaySlot(kReversingSoundSlot, 0);
    else
        SoundStopSlot(kReversingSoundSlot);
}

float EIBike::SpeedByControlMode(const FrameTimer* timer, float dt, float& handed, float working,
                                 float userCourseDistance, const Frame* userFrame, float& step, bool& moved) {
    switch (controlMode) {
        case BikeControlMode::RideWithUser: {
            float s = RubberBandSpeed(dt, handed, working, userCourseDistance, userFrame);
            if (s < 0) s = 0;
            speed = handed = s;
            return s;
        }
        case BikeControlMode::Pacer:
            handed = PacerSpeed(timer, dt, handed, step);
            moved = true;
            return handed;
        case BikeControlMode::Network: handed = NetworkSpeed(dt, handed, step, moved); return handed;
        default: return handed;
    }
}

// A recorded ride played back by race time: its speed, and under free steering its
// placement; the step is added here.
float EIBike::PacerSpeed(const FrameTimer* timer, float dt, float handed, float& step) {
    float recorded = speed;  // kept when the recording coasts past its end
    float distanceMoved = 0;
    if (history) {
        const bool advance = !(game && game->PacersWait && handed <= 0);
        const bool inOwnSlot = game && bikeIndex == game->OwnSlot;
        Frame* vehicle = frameOf(vehicleClump);
        mv2::scene::Matrix placement = vehicle ? vehicle->matrix() : mv2::scene::Matrix{};
        history->GetStateAtTime(bikeIndex, advance, timer ? timer->raceTime : 0, placement, recorded, distanceMoved,
                                inOwnSlot ? &game->HeartRate : nullptr, inOwnSlot ? &game->Cadence : nullptr,
                                inOwnSlot ? &game->Power : nullptr);
        if (freeSteering && vehicle) {
            vehicle->matrix() = placement;
            // The side offset is faded in over the first 30 ft.
            if (rideDistance < 30 && lateralOffset != 0)
                vehicle->translate(vehicle->matrix().right * ((30 - rideDistance) / 30 * lateralOffset),
                                   mv2::scene::CombineOp::Post);
            vehicle->updateObjects();
            PlaceOnGround(0, true);
        }
    } else {
        recorded = handed;
    }
    step = freeSteering && distanceMoved >= 0 ? distanceMoved : dt * recorded * kFeetPerSecondPerMph;
    lapDistance += step;
    courseDistance += step;
    rideDistance += step;
    return recorded;
}

// The rowing machine that shows the metres still to row is told them each frame.
void EIBike::SendMetresToRow() {
    EIBikeServices& services = EIBikeServices::Get();
    if (!game || game->Sport != 2 || services.EquipmentDeviceType() != kRowerShowingMetres) return;
    const float metres = game->RaceDistFeet > 0 ? (game->RaceDistFeet - rideDistance) * kMetresPerFoot
                                                : kOpenRowMetres - rideDistance * kMetresPerFoot;
    services.SetActivityLevel(std::max(TruncToInt(metres), 0));
}

bool EIBike::WarmupAndRepeatSections() const {
    const EIBikeServices& services = EIBikeServices::Get();
    return game && game->HasWarmupAndRep && services.GetWarmupSpline() && services.GetRepSpline();
}

// Laps of a plain course; the skater's lap is half the oval.
void EIBike::CountLaps() {
    const float length = CourseLength();
    if (!(length > 0)) return;
    const float lapLength = vehicleKind == VehicleKind::SpeedSkater ? length / 2 : length;
    if (rideDistance > lapLength) lap = TruncToInt(rideDistance / lapLength) + 1;
    WrapDown(lapDistance, length);
    if (lapDistance < 0) lapDistance = 0;
}

// Laps of a course with warm-up laps, then repetitions, then the cool-down on the
// warm-up spline again.
void EIBike::CountLapsOnSections() {
    const EIBikeServices& services = EIBikeServices::Get();
    const float warmupTotal = static_cast<float>(game->WarmupLaps) * game->WarmupLength;
    if (!onRepeat) {
        if (courseDistance > warmupTotal) {
            onWarmup = false;
            onRepeat = true;
            spline = services.GetRepSpline();
            lapDistance = std::max(lapDistance - warmupTotal, 0.0f);
            splineChanged = true;
            return;
        }
        game->Length = game->WarmupLength;
        if (game->WarmupLength > 0 && lapDistance > game->WarmupLength)
            lap = TruncToInt(rideDistance / game->WarmupLength) + 1;
        WrapDown(lapDistance, game->WarmupLength);
    } else {
        game->Length = game->RepLength;
        if (game->RepLength > 0 && warmupTotal + courseDistance > game->RepLength)
            lap = TruncToInt((courseDistance - warmupTotal) / game->RepLength) + 1;
        if (game->Reps > 0 && lap > game->Reps) {  // the cool-down
            spline = services.GetWarmupSpline();
            game->Length = game->WarmupLength;
        }
        WrapDown(lapDistance, game->RepLength);
    }
    if (lapDistance < 0) lapDistance = 0;
}

// Long runs of small turns leave the frames a little skewed; they are squared up
// every 128 frames.
void EIBike::Reorthonormalise() {
    const auto square = [](Frame* frame) {
        if (!frame) return;
        frame->matrix().orthonormalize();
        frame->updateObjects();
    };
    for (Frame* wheel : wheelFrames) square(wheel);
    square(steeringFrame);
    square(frameOf(vehicleClump));
}

// The grade under the own rider, the grade that goes to the machine (lowered by
// drafting), and the altitude shown.
void EIBike::UpdateOwnGradeAndAltitude(float workingSpeed) {
    if (!game) return;
    EIBikeServices& services = EIBikeServices::Get();
    const float raw = GetGrade();
    game->CurrentGrade = raw;
    switch (sport) {
        case 0:
            if (drafting && game->Drafting && services.EquipmentDeviceType() != kNoDraftingDevice) {
                float effective = raw;
                if (draftFactor > 0) {
                    const float drafted = services.DraftingGrade(workingSpeed, raw, kDraftingExtraMassLb);
                    effective = raw - (raw - drafted) * draftFactor;
                }
                game->SentGrade = effective;
            } else {
                float exhibit = 0;
                game->SentGrade = services.ExhibitGroundGrade(exhibit) ? exhibit : raw;
            }
            break;
        case 1: {
            // Only machines whose load follows the grade are sent the running grade.
            const int load = (services.EquipCaps(services.EquipmentDeviceType()) >> 8) & 0xF;
            if (load == 1) game->SentGrade = raw;
            break;
        }
        case 2: game->SentGrade = 0; break;
        default: break;
    }

    if (const Frame* vehicle = frameOf(vehicleClump)) {
        const float half = vehicle->ltm().pos.y / 2;
        if (game->FirstHeight == 0) game->FirstHeight = half;
        game->Altitude = TruncToInt(half - game->FirstHeight + static_cast<float>(game->StartAlt));
    }
}

// The own ride's recording, until the rider in the own slot has finished.
void EIBike::RecordOwnSample(const FrameTimer* timer) {
    if (!history || !timer || !game) return;
    const EIBike* inOwnSlot = EIBikeServices::Get().GetBike(game->OwnSlot);
    if ((inOwnSlot ? inOwnSlot : this)->finishTime != 0) return;
    const Frame* vehicle = frameOf(vehicleClump);
    history->AddSample(vehicle ? vehicle->ltm() : mv2::scene::Matrix{}, lateralOffset, speed, timer->raceTime,
                       game->HeartRate, game->Cadence, game->Power, game->CurrentGrade, game->Altitude);
}

// The finish by laps, distance or time. The own multiplayer slot's finish comes
// from the multiplayer manager; its finish distance still follows the ride.
void EIBike::CheckFinish(float raceTime) {
    if (finishTime == 0 && game && !EIBikeServices::Get().IsMyMultiplayerSlot(bikeIndex)) {
        const int laps = WarmupAndRepeatSections() && game->Reps > 0 ? game->Reps : game->Laps;
        if (laps > 0 && lap > laps) finishTime = raceTime;
        if (game->RaceDistFeet > 0 && rideDistance >= game->RaceDistFeet) finishTime = raceTime;
        if (game->RaceTime > 0 && raceTime >= static_cast<float>(game->RaceTime + game->WarmupTime))
            finishTime = static_cast<float>(game->RaceTime);
    }
    if (finishTime == 0) finishDistance = rideDistance;
}
