#pragma once

#include "platform/scene/collision.h"

namespace mv2::riders {

using scene::V3d;

// Identity of the world sector a hit lies in. The world that walks its triangles
// gives it meaning (a sector of the course world, a part of the course mesh);
// callers only keep and compare it.
using SectorId = const void*;

// The scene layer's collision types: a hit triangle (unit face normal, its first
// corner, its index in the sector, pointers to its corners in the world's own
// storage), a segment and a sphere.
using scene::CollisionTriangle;
using scene::Line;
using scene::Sphere;

// What a walk tests: a line or a sphere.
struct Intersection {
    enum class Type { Line, Sphere };
    Type type = Type::Line;
    Line line;
    Sphere sphere;
};

// Slots of the result arrays; the world queries keep at most kWorldHitCapacity of
// them, the physics queries at most kPhysicsContactLimit.
inline constexpr int kCollisionSlots = 20;
inline constexpr int kWorldHitCapacity = 8;
inline constexpr int kPhysicsContactRoom = 16;
inline constexpr int kPhysicsContactLimit = 14;
// The nearest distance of a query that found nothing.
inline constexpr float kNoHitDistance = 100.0f;

// The result record of every collision query. The caller owns it (usually a local).
struct CollisionHits {
    CollisionTriangle triangles[kCollisionSlots];
    SectorId sectors[kCollisionSlots] = {};
    int count = 0;
    int capacity = kWorldHitCapacity;
    float nearestDistance = kNoHitDistance;
    V3d nearestNormal;
    int nearestIndex = -1;
    // For a line the fraction 0..1 of the way from start to end; for a sphere the
    // distance of the face's plane from the centre as a fraction of the radius.
    float distances[kCollisionSlots] = {};
    V3d normals[kCollisionSlots];
    // Line and sphere walks: the start or centre moved against the normal by the
    // distance value. Physics queries: the contact points.
    V3d contactPoints[kCollisionSlots];
    int capsuleMode = 0;
    Line capsuleSegment;
};

}  // namespace mv2::riders
