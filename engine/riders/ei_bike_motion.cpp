// The rider's motion over the terrain for one frame: along the spline or steered
// freely, the lanes of a pass, then the walls ahead and the wheels on the ground;
// and the small motion services.
#include "engine/core/course_data_struct.h"
#include "engine/core/game_struct.h"
#include "engine/core/global_data_struct.h"
#include "engine/riders/bike_grade.h"
#include "engine/riders/bike_services.h"
#include "engine/riders/course_distances.h"
#include "engine/riders/ei_bike.h"
#include "engine/riders/frame_turns.h"
#include "engine/riders/scene_collision_world.h"
#include "engine/world/frame_helpers.h"
#include "engine/world/spline_helpers.h"

#include <algorithm>
#include <cmath>

using mv2::scene::Frame;
using mv2::scene::V3d;

namespace {

constexpr float kSteerAwayStep = 0.1f;                             // ft
constexpr float kFourWheelSteerRatio = 4.23f, kSteerRatio = 3.0f;  // turn units per degree
constexpr float kYawPerSteerDegree = -2;                           // degrees a second
constexpr float kRowingHeight = 0.9f;                              // ft a boat floats above the ground
constexpr float kPitchFollowRate = 572.96f;                        // degrees per radian, ten times a second
constexpr float kMostPitchStep = 10, kLeastPitchStep = 0.1f;       // degrees
constexpr float kSteerBiasFromSpeed = 5;                           // mph
// Lanes: drifting back to the spline at 5 % of the distance travelled, the steering
// bias of a lane change and the rates it moves at (per second).
constexpr float kDriftPerFoot = 0.07333334f / 1.4666667f;
constexpr float kDriftBias = 3, kPassBias = 8;
constexpr float kBiasRateSlow = 6, kBiasRateFast = 15;
constexpr float kPassStepPerFoot = 0.1f;
constexpr float kPassLookStep = 5;  // ft between the spline points that tell the bend
constexpr int kPassLookPoints = 5;
constexpr int kMostPassLookPoints = 200;
constexpr int kCourseWithSwappedPassSide = 7;

// Moves `value` toward `target` by at most `step`.
float toward(float value, float target, float step) {
    if (value < target) return std::min(value + step, target);
    return std::max(value - step, target);
}

// Squares a frame's axes up after it was set by hand: forward kept, level right.
void removeRoll(mv2::scene::Matrix& m) {
    m.right.y = 0;
    mv2::scene::normalizeInPlace(m.right);
    m.up = mv2::scene::normalized(cross(m.at, m.right));
    m.at = mv2::scene::normalized(cross(m.right, m.up));
}

}  // namespace

bool EIBike::FollowsSpline() const {
    switch (controlMode) {
        // The own rider follows the spline unless it steers by itself.
        case BikeControlMode::OwnRider: return !freeSteering || EIBikeServices::Get().FollowSpline();
        case BikeControlMode::Network:
        case BikeControlMode::Pacer: return !freeSteering;
        default: return true;
    }
}

bool EIBike::OnAlternatePath() const { return courseData && courseData->AltPathIndex != 0; }

float EIBike::StepVehicleMotion(float dt, float advance, int turn, bool wheelPhysics, bool loopedCourse) {
    // A reversing four-wheeler keeps its negative speed.
    const float v = speed <= 0 && autoRideSpeed > 0 ? autoRideSpeed : speed;
    if (controlMode == BikeControlMode::Pacer && freeSteering) return v;  // the recording places it
    const bool follows = FollowsSpline();
    Frame* vehicle = vehicleClump ? vehicleClump->frame() : nullptr;
    if (!vehicle) return v;

    startPosition = vehicle->matrix().pos;
    if (std::isnan(startPosition.x)) {
        vehicle->matrix() = mv2::scene::Matrix::identity();
        vehicle->updateObjects();
        for (Frame* wheel : wheelFrames)
            if (wheel) wheel->updateObjects();
        if (steeringFrame) steeringFrame->updateObjects();
        startPosition = vehicle->matrix().pos;
    }
    std::array<V3d, 4> before{};
    for (int i = 0; i < 4; ++i) before[i] = wheelFrames[i] ? wheelFrames[i]->ltm().pos : V3d{};

    bool freeBranch = false;
    float keptX = 0, keptZ = 0;
    if (world) {
        if ((!spline || !follows) && controlMode != BikeControlMode::Pacer && wheelFrames[0]) {
            MoveFreely(dt, advance, turn, v);
            freeBranch = true;
            keptX = vehicle->matrix().pos.x;
            keptZ = vehicle->matrix().pos.z;
        } else if (spline && follows) {
            MoveAlongSpline(dt, wheelPhysics, loopedCourse, v, advance);
            if (wheelCount == 4 || wheelCount == 0)
                for (int i = 0; i < 4; ++i) before[i] = wheelFrames[i] ? wheelFrames[i]->ltm().pos : V3d{};
        }
    }

    bool blocked = false;
    if (world && spline && lapDistance >= 0 && (!follows || lateralOffset != 0) && sport != 2 && v != 0) {
        const bool skip = !EIBikeServices::Get().ForwardCollisions() || !wheelPhysics || wheelCount < 2 ||
                          controlMode == BikeControlMode::Network;
        if (!skip)
            blocked = CollideAhead(advance, v, follows, before);
        else if (!(wheelPhysics && wheelCount > 0))
            PlaceOnGround(0, true);
    }
    if (world && wheelPhysics) {
        if (wheelCount == 2) TwoWheelContact(dt, v);
        if (wheelCount == 4) FourWheelContact(dt, v);
        if (freeBranch && wheelCount == 2) {
            // The contacts change only height and pitch of a freely steered bike.
            vehicle->matrix().pos.x = keptX;
            vehicle->matrix().pos.z = keptZ;
            vehicle->updateObjects();
            RefreshWheelContacts();
        }
    }
    if (sport == 0 && steerAngle != 0) SteerWheels(steerAngle);
    return blocked ? 0 : v;
}

// Steering by the machine's turn input: the frame is levelled, turned by the
// steering angle and moved along its heading.
void EIBike::MoveFreely(float dt, float advance, int turn, float v) {
    Frame& vehicle = *vehicleClump->frame();
    if (wheelCount == 2 && steerAngle != 0 && !mv2::riders::IsBoat(vehicleKind)) SteerWheels(-steerAngle);

    mv2::scene::Matrix& m = vehicle.matrix();
    m.at.y = 0;
    mv2::scene::normalizeInPlace(m.at);
    m.right = mv2::scene::normalized(V3d{m.at.z, 0, -m.at.x});
    m.up = mv2::scene::normalized(cross(m.at, m.right));
    vehicle.updateObjects();
    RefreshWheelContacts();

    const bool fourWheels = wheelCount == 4;
    steerAngle = turn == 0 ? 0 : static_cast<float>(turn) / (fourWheels ? kFourWheelSteerRatio : kSteerRatio);
    if (v == 0) return;
    if (turn == 0) {
        vehicle.translate(vehicle.matrix().at * advance, mv2::scene::CombineOp::Post);
    } else if (advance != 0) {
        float yaw = steerAngle * dt * kYawPerSteerDegree;
        if (fourWheels) {
            // The car turns about the point its front wheels aim round (atan2 keeps a
            // wheelbase of 0 from dividing).
            const float a = mv2::scene::degToRad(steerAngle);
            const float b = wheelBase[0];
            const float t = std::atan2(std::sin(a) * advance, std::cos(a) * advance + b);
            yaw = t / mv2::scene::kPi * -180;
            vehicle.translate(vehicle.matrix().right * (-b / 2 * std::sin(t)), mv2::scene::CombineOp::Post);
            vehicle.translate(vehicle.matrix().at * (b / 2 * (1 - std::cos(t))), mv2::scene::CombineOp::Post);
        }
        mv2::riders::TurnAboutWorldUp(vehicle, yaw);
        const V3d at = vehicle.matrix().at;
        vehicle.translate(V3d{at.x * advance, 0, at.z * advance}, mv2::scene::CombineOp::Post);
    }
    vehicle.updateObjects();
}

// On the spline at the lap distance, dropped onto the ground, then moved out by the
// side offset the lanes give. The frame keeps its own height: the ground placement or
// the wheels' contact sets it (a course spline lies level, not on the ground).
void EIBike::MoveAlongSpline(float dt, bool wheelPhysics, bool loopedCourse, float v, float advance) {
    Frame& vehicle = *vehicleClump->frame();
    const bool alternate = OnAlternatePath();
    const bool reverse = !alternate && vehicleKind == VehicleKind::RowingShell && !ReversedOnCourse();
    mv2::world::PositionFrameOnSpline(&vehicle, spline, CourseLength(), lapDistance, alternate ? altPathOffset : 0,
                                      reverse, false);
    if (wheelCount == 4 || wheelCount == 0) {
        mv2::world::PlaceFrameOnGround(&vehicle, world, 0, false);
        startPosition = vehicle.matrix().pos;
    }
    if (wheelCount < 4) {
        removeRoll(vehicle.matrix());
        vehicle.updateObjects();
        RefreshWheelContacts();
    }
    if (!wheelPhysics || wheelCount == 0) {
        mv2::world::PlaceFrameOnGround(&vehicle, world, sport == 2 ? kRowingHeight : 0, true);
        removeRoll(vehicle.matrix());
        vehicle.updateObjects();
        const float placedY = vehicle.matrix().at.y;
        if (pitchOffset != 0) mv2::world::RotateFrameAboutOwnAxis(&vehicle, pitchOffset, mv2::world::kAxisRight);
        const float delta = std::clamp(vehicle.matrix().at.y - placedY, -1.0f, 1.0f);
        const float c = std::clamp(std::asin(delta) * dt * kPitchFollowRate, -kMostPitchStep, kMostPitchStep);
        if (std::fabs(c) > kLeastPitchStep) {
            mv2::world::RotateFrameAboutOwnAxis(&vehicle, c, mv2::world::kAxisRight);
            pitchOffset += c;
        }
        if (lateralOffset != 0) mv2::world::TranslateFrameAlongAxis(&vehicle, lateralOffset, mv2::world::kAxisRight);
    }
    if (sport != 2) {
        steerAngle = ComputeCurveAngle(dt, loopedCourse);
        const _GlobalDataStruct* global = EIBikeServices::Get().GlobalData();
        if (!(global && global->PelotonMode)) MoveInLanes(dt, v, advance);
        if (v > kSteerBiasFromSpeed) steerAngle += steerBias;
        if (lateralOffset != 0) mv2::world::TranslateFrameAlongAxis(&vehicle, lateralOffset, mv2::world::kAxisRight);
    }
    vehicle.updateObjects();
    RefreshWheelContacts();
}

// The side offset of the lanes: out to the pass lane while passing, back to the
// spline afterwards, with a steering bias while the rider changes lanes.
void EIBike::MoveInLanes(float dt, float v, float advance) {
    if (passTarget < 0) {
        if (lateralOffset == 0 || v <= 0.01f || sport == 2) {
            if (lateralOffset == 0) targetLane = 0;
            steerBias = toward(steerBias, 0, kBiasRateSlow * dt);
            return;
        }
        const float step = v * dt * kDriftPerFoot * 1.4666667f;
        if (lateralOffset > 0) {
            const float next = lateralOffset - step;
            steerBias = toward(steerBias, next >= 1 ? kDriftBias : 0, kBiasRateFast * dt);
            lateralOffset = next < 0 ? 0 : next;
        } else {
            const float next = lateralOffset + step;
            steerBias = toward(steerBias, next > 0 ? 0 : -kDriftBias, kBiasRateSlow * dt);
            lateralOffset = next > 0 ? 0 : next;
        }
        lane = laneWidth > 0 ? mv2::riders::TruncToInt(lateralOffset / laneWidth) : 0;
        if (lane != 0 && lane == targetLane) targetLane += lane > 0 ? -1 : 1;
        return;
    }

    if (laneDirection == 0) laneDirection = DecidePassSide();
    float step = advance * kPassStepPerFoot;
    const EIBike* other = passTargetBike;
    const float otherSpeed = other ? (other->autoRideSpeed > 0 ? other->autoRideSpeed : other->speed) : 0;
    if (other && v > otherSpeed && laneOffset - std::fabs(lateralOffset) > 2) step *= 2;
    if (laneDirection < 0 && sport != 2) {
        if (lateralOffset - step > -laneOffset) {
            lateralOffset -= step;
        } else {
            targetLane = lane;
            if (lateralOffset < -laneOffset - step) lateralOffset += step;
        }
        steerBias = toward(steerBias, lateralOffset >= -(laneOffset - 1) ? kPassBias : 0, kBiasRateFast * dt);
    } else if (laneDirection > 0) {
        if (lateralOffset + step < laneOffset) {
            lateralOffset += step;
        } else {
            targetLane = lane;
            if (lateralOffset > laneOffset + step) lateralOffset -= step;
        }
        steerBias = toward(steerBias, lateralOffset <= laneOffset - 1 ? -kPassBias : 0, kBiasRateFast * dt);
    }
}

// +1 to pass on the right, -1 on the left: by the course's pass side, or toward the
// side the course bends to.
int EIBike::DecidePassSide() const {
    int side = passSideSetting;
    if (game && game->CourseID == kCourseWithSwappedPassSide && side < 2 && OnAlternatePath() && courseData &&
        bikeIndex >= 0 && bikeIndex < mv2::riders::kMaxRiders) {
        const bool first = courseData->ReverseDirection[static_cast<std::size_t>(bikeIndex)];
        const bool second = courseData->TurnAround[static_cast<std::size_t>(bikeIndex)];
        const float current = game->Length;
        if ((first && !second) || (second && first && current > lapDistance) ||
            (second && !first && lapDistance > current))
            side = side == 0 ? 1 : 0;
    }
    if (side == 0) return 1;
    if (side == 1 || !passTargetBike) return -1;
    const Frame* vehicle = vehicleClump ? vehicleClump->frame() : nullptr;
    const float length = CourseLength();
    if (!vehicle || !spline || !(length > 0)) return -1;
    const float warmupTotal = game ? static_cast<float>(game->WarmupLaps) * game->WarmupLength : 0;
    const float wrap = length - warmupTotal > 0 ? length - warmupTotal : length;
    mv2::world::RiderCourse course;
    course.courseSpline = spline;
    course.courseLength = length;
    const V3d position = vehicle->ltm().pos;
    float across = 0;
    for (int k = 0; k < kMostPassLookPoints; ++k) {
        float d = lapDistance + kPassLookStep * static_cast<float>(k);
        mv2::riders::WrapDown(d, wrap);
        V3d point = position;
        mv2::world::GetPositionOnSpline(course, d, point, onWarmup, onRepeat);
        across = dot(point - position, vehicle->ltm().right);
        if (k + 1 >= kPassLookPoints && across != 0) break;
    }
    return across > 0 ? 1 : -1;
}

void EIBike::SteerAwayFrom(const EIBike* other) {
    const Frame* own = vehicleClump ? vehicleClump->frame() : nullptr;
    const Frame* theirs = other && other->vehicleClump ? other->vehicleClump->frame() : nullptr;
    if (!own || !theirs) return;
    const V3d right = mv2::riders::Flattened(own->ltm().right);
    const V3d toThem = mv2::riders::Flattened(theirs->ltm().pos - own->ltm().pos);
    lateralOffset += dot(right, toThem) <= 0 ? kSteerAwayStep : -kSteerAwayStep;
}

V3d EIBike::GetPosition() const {
    const Frame* frame = vehicleClump ? vehicleClump->frame() : nullptr;
    return frame ? frame->ltm().pos : V3d{};
}

float EIBike::GetWheelRadius(int i) const {
    return i >= 0 && i < wheelCount && i < 4 ? wheelSpheres[static_cast<std::size_t>(i)].radius : 0;
}

float EIBike::GetGrade() const {
    const Frame* frame = vehicleClump ? vehicleClump->frame() : nullptr;
    const bool fullGrade = game && game->ActualHeightScale;
    if (!world) return mv2::riders::GetGrade(crashed, frame ? &frame->ltm() : nullptr, nullptr, fullGrade);
    const mv2::riders::SceneCollisionWorld collision(*world);
    return mv2::riders::GetGrade(crashed, frame ? &frame->ltm() : nullptr, &collision, fullGrade);
}
