#pragma once

#include "engine/riders/collision_hits.h"

namespace mv2::riders {

// Called for each triangle a walk finds, with the distance value of the hit (see
// CollisionHits::distances). Returns the triangle to go on, null to stop the walk.
using CollisionCallback = const CollisionTriangle* (*)(const Intersection& intersection, SectorId sector,
                                                       const CollisionTriangle* triangle, float distance, void* data);

// A static collision world: what the rider, traffic and camera queries walk. The
// course world implements it over its sectors' triangles; CourseMeshWorld serves
// with the physics layer's course mesh.
class CollisionWorld {
public:
    virtual ~CollisionWorld() = default;

    // Walks every triangle that the line crosses (either face), in the world's own
    // order, with the fraction along the line as the distance value.
    virtual void forAllLineIntersections(const Line& line, CollisionCallback callback, void* data) const = 0;
    // Walks every triangle that the sphere touches, with the signed distance of the
    // triangle's plane from the centre (positive on the normal's side) over the
    // radius as the distance value.
    virtual void forAllSphereIntersections(const Sphere& sphere, CollisionCallback callback, void* data) const = 0;
};

}  // namespace mv2::riders
