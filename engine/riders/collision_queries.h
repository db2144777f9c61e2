#pragma once

#include "engine/riders/collision_hits.h"
#include "engine/riders/collision_world.h"

namespace mv2::physics {
class Body;
class Shape;
class World;
}  // namespace mv2::physics

namespace mv2::riders {

// The solid-geometry questions of the riders, the traffic and the peloton camera.
// Each fills the caller's record and keeps nothing between calls.

// The triangles the line crosses, at most 8, nearest first in nearestDistance (the
// fraction along the line; 100 and count 0 when nothing is hit). A null world has
// no triangles.
void IntersectLineWithWorld(const Line& line, CollisionHits& hits, const CollisionWorld* world);
// The triangles the sphere touches, at most 8.
void IntersectSphereWithWorld(const Sphere& sphere, CollisionHits& hits, const CollisionWorld* world);
// The triangles of the capsule along `segment` found by a sphere that encloses it:
// faces looking down and faces beyond the capsule's reach along its axis are left out.
void IntersectCapsuleWithWorld(const Sphere& sphere, const Line& segment, CollisionHits& hits,
                               const CollisionWorld* world);
// The per-triangle step of the three walks; `data` is the CollisionHits record.
// Returns the triangle to go on, null to end the walk: when the record holds its
// capacity of hits (or all 20 slots), or no triangle was given. A capsule's face
// outside its reach is passed over (the triangle is returned, nothing stored).
const CollisionTriangle* CollectIntersectionCB(const Intersection& intersection, SectorId sector,
                                               const CollisionTriangle* triangle, float distance, void* data);

// Contact points of two physics bodies where they stand, at most 14. The count is
// 0 when they do not touch (or a body is missing).
void CollideBodies(const physics::World& world, const physics::Body* bodyA, const physics::Body* bodyB,
                   CollisionHits& hits);
// Contact points of a body with the course's terrain collision (which the course
// world keeps in peloton mode only; without it nothing is found), at most 14, and
// the normal of the deepest contact in nearestNormal.
void CollideBodyWithTerrain(const physics::World& world, const physics::Body* body, const physics::Shape* terrain,
                            CollisionHits& hits);

}  // namespace mv2::riders
