#include "engine/riders/collision_queries.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/world.h"

namespace mv2::riders {

namespace {

void resetForWorldQuery(CollisionHits& hits) {
    hits.count = 0;
    hits.capacity = kWorldHitCapacity;
    hits.nearestDistance = kNoHitDistance;
    hits.capsuleMode = 0;
}

// Whether a face found by the enclosing sphere belongs to the capsule: it must not
// look downward, and its point must lie within the capsule's reach along the axis,
// which runs from the radius for a face along the axis to half the length for a
// face square to it.
bool capsuleKeeps(const CollisionHits& hits, const Sphere& sphere, const CollisionTriangle& face) {
    if (face.normal.y < -0.01f) return false;
    V3d axis = hits.capsuleSegment.end - hits.capsuleSegment.start;
    const float length = scene::normalizeInPlace(axis);
    const float d = dot(sphere.center - face.point, axis);
    const float m = std::fabs(dot(face.normal, axis));
    const float reach = std::sqrt(std::fabs(1 - m * m)) * sphere.radius + m * length * 0.5f;
    return std::fabs(d) <= reach;
}

// Stores up to 14 contact points of a physics query; the count says how many.
int storeContacts(CollisionHits& hits, const physics::Contact* contacts, int found) {
    const int n = std::min(found, kPhysicsContactLimit);
    hits.count = std::max(n, 0);
    for (int i = 0; i < hits.count; ++i) hits.contactPoints[i] = contacts[i].point;
    return hits.count;
}

}  // namespace

void IntersectLineWithWorld(const Line& line, CollisionHits& hits, const CollisionWorld* world) {
    resetForWorldQuery(hits);
    if (world) world->forAllLineIntersections(line, CollectIntersectionCB, &hits);
}

void IntersectSphereWithWorld(const Sphere& sphere, CollisionHits& hits, const CollisionWorld* world) {
    resetForWorldQuery(hits);
    if (world) world->forAllSphereIntersections(sphere, CollectIntersectionCB, &hits);
}

void IntersectCapsuleWithWorld(const Sphere& sphere, const Line& segment, CollisionHits& hits,
                               const CollisionWorld* world) {
    resetForWorldQuery(hits);
    hits.capsuleMode = 1;
    hits.capsuleSegment = segment;
    if (world) world->forAllSphereIntersections(sphere, CollectIntersectionCB, &hits);
}

const CollisionTriangle* CollectIntersectionCB(const Intersection& intersection, SectorId sector,
                                               const CollisionTriangle* triangle, float distance, void* data) {
    auto& hits = *static_cast<CollisionHits*>(data);
    const int i = hits.count;
    if (!triangle || i < 0 || i >= hits.capacity || i >= kCollisionSlots) return nullptr;
    const bool line = intersection.type == Intersection::Type::Line;
    const V3d origin = line ? intersection.line.start : intersection.sphere.center;
    hits.contactPoints[i] = origin + triangle->normal * -distance;
    if (hits.capsuleMode && !capsuleKeeps(hits, intersection.sphere, *triangle)) return triangle;

    hits.triangles[i] = *triangle;
    hits.sectors[i] = sector;
    hits.distances[i] = distance;
    hits.normals[i] = triangle->normal;
    hits.count = i + 1;
    if (std::fabs(hits.nearestDistance) > std::fabs(distance)) {
        hits.nearestDistance = distance;
        hits.nearestNormal = triangle->normal;
        hits.nearestIndex = i;
    }
    return triangle;
}

void CollideBodies(const physics::World& world, const physics::Body* bodyA, const physics::Body* bodyB,
                   CollisionHits& hits) {
    // A record used for an earlier query must not keep reporting its contacts.
    hits.count = 0;
    if (!bodyA || !bodyB) return;
    physics::Contact contacts[kPhysicsContactRoom];
    storeContacts(hits, contacts, world.collide(*bodyA, *bodyB, contacts));
}

void CollideBodyWithTerrain(const physics::World& world, const physics::Body* body, const physics::Shape* terrain,
                            CollisionHits& hits) {
    hits.count = 0;
    if (!body || !terrain) return;
    physics::Contact contacts[kPhysicsContactRoom];
    const int n = storeContacts(
        hits, contacts, world.collide(*body->shape(), body->matrix(), *terrain, physics::Matrix::identity(), contacts));
    float deepest = 0;
    for (int i = 0; i < n; ++i) {
        if (contacts[i].penetration > deepest) {
            deepest = contacts[i].penetration;
            hits.nearestNormal = contacts[i].normal;
        }
    }
}

}  // namespace mv2::riders
