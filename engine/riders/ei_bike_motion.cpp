// The rider's motion over the terrain and the small motion services.
#include "engine/core/game_struct.h"
#include "engine/riders/bike_grade.h"
#include "engine/riders/ei_bike.h"
#include "engine/riders/frame_turns.h"
#include "engine/riders/scene_collision_world.h"

using mv2::scene::Frame;
using mv2::scene::V3d;

namespace {
constexpr float kSteerAwayStep = 0.1f;  // ft
}

// Until the motion over the terrain is built the vehicle keeps its pose, as it does
// without a collision world, and the speed of the step goes on.
float EIBike::StepVehicleMotion(float /*dt*/, float /*advance*/, int /*turn*/, bool /*wheelPhysics*/,
                                bool /*loopedCourse*/) {
    return speed > 0 ? speed : autoRideSpeed;
}

void EIBike::UpdateSplineIndex() {}

void EIBike::SteerWheels(float /*angle*/) {}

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

float EIBike::GetGrade() const {
    const Frame* frame = vehicleClump ? vehicleClump->frame() : nullptr;
    const bool fullGrade = game && game->ActualHeightScale;
    if (!world) return mv2::riders::GetGrade(crashed, frame ? &frame->ltm() : nullptr, nullptr, fullGrade);
    const mv2::riders::SceneCollisionWorld collision(*world);
    return mv2::riders::GetGrade(crashed, frame ? &frame->ltm() : nullptr, &collision, fullGrade);
}
