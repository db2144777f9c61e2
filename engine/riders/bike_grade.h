#pragma once

#include "engine/riders/collision_world.h"
#include "platform/scene/matrix.h"

namespace mv2::riders {

// The grade under a rider, percent with one decimal, as the frame sends it to the
// machine: the sine of the slope of the ground straight below the vehicle along its
// heading, times 100, cut toward zero; halved unless the course asks for full grades.
// A crashed rider reports 5, a rider without a vehicle model (null frame) 0, and so
// does a rider over no ground or over a wall-like face. This is the body of
// EIBike::GetGrade, which passes its vehicle frame and collision world.
float GetGrade(bool crashed, const scene::Matrix* vehicleFrame, const CollisionWorld* world, bool fullGrade);

}  // namespace mv2::riders
