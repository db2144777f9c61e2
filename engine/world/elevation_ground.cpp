/*
 * Turns a straight-down line test against a collision world into a surface height: a hit at
 * fraction 0.25 of a 100 ft line from y 200 gives 175.
 */
#include "engine/world/elevation_ground.h"

#include "engine/riders/collision_queries.h"

std::optional<float> EICollisionGround::FirstSurfaceBelow(float x, float z, float fromY, float length) const {
    // The negated test also turns away a NaN length.
    if (!world_ || !(length > 0)) return std::nullopt;
    mv2::riders::CollisionHits hits;
    const mv2::scene::Line line{{x, fromY, z}, {x, fromY - length, z}};
    mv2::riders::IntersectLineWithWorld(line, hits, world_);
    if (hits.count == 0) return std::nullopt;
    // The nearest hit's fraction along the line, from its start.
    return fromY - hits.nearestDistance * length;
}
