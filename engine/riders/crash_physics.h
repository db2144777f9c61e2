#pragma once

#include "platform/physics/math.h"
#include "platform/physics/world.h"
#include "platform/scene/bounds.h"
#include "platform/scene/matrix.h"

#include <memory>
#include <vector>

namespace mv2::physics {
class Body;
class RagdollBone;
class Shape;
}  // namespace mv2::physics
namespace mv2::scene {
class Atomic;
class Frame;
}  // namespace mv2::scene

namespace mv2::riders {

// The pieces a crash hands to the physics world: matrix copies, the callbacks of
// falling bodies and ragdoll bones, the mouse tool's ray filter and the vehicle's
// hull. Units are the engine's: feet, seconds, 32.152 ft/s² of gravity.

// A frame's matrix as the physics world takes it: the three axes and the position.
physics::Matrix MatrixToPhysics(const scene::Matrix& m);
// A body's matrix into a frame's: the axes and the position; `out` is marked as
// changed by hand.
void MatrixFromPhysics(const physics::Matrix& m, scene::Matrix& out);

// Force callback of falling bodies (riders' vehicles, ragdoll bones, traffic cars):
// (0, mass x -32.152, 0).
void ApplyGravityCB(physics::Body& body);

// Transform callback of a ragdoll bone: its body's world matrix goes into the
// skeleton matrix slot its record (EIRagdollBone, the user data of the bone's body) points at.
void SetRagdollBoneTransformCB(physics::RagdollBone& bone);

// The mouse tool's ray filter: keeps the nearest body with mass and lets the cast
// go on. Start it at 1.1 so that any hit along the ray counts.
using RayCastNearestBodyCB = physics::NearestBodyWithMass;

// What BuildConvexHullCB gathers over a vehicle's collision model: the corners of
// every triangle in the model's space, lifted to rest on y = 0 and centred on their
// mean (`hullCentre`), the hull made of them, the box around the points and the
// geometry's bounding sphere.
struct HullBuild {
    std::vector<physics::Vec3> points;
    scene::V3d hullCentre;
    scene::V3d boxMin, boxMax;
    scene::Sphere boundingSphere;
    std::shared_ptr<physics::Shape> hull;
};
// Adds the triangle corners of one atomic of the model whose root frame is
// `modelFrame` (placed in that frame's space).
void BuildConvexHullCB(scene::Atomic& atomic, const scene::Frame* modelFrame, HullBuild& context);
// Lifts and centres the points and makes the hull; false when they span no volume.
bool FinishConvexHull(HullBuild& context);

}  // namespace mv2::riders
