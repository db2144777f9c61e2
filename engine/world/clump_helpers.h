#pragma once

#include "platform/scene/clump.h"
#include "platform/scene/world.h"

namespace mv2::world {

// Extents, radii and world membership of models, for riders, traffic and scene objects.

// The extents of the vertices that the triangles of the clump's geometries use, in
// geometry coordinates (the frames' placements are not applied), grown from the
// corners (999, -999, 0) and (-999, 999, 0). The corners keep the order the vehicle
// code reads them in: `cornerA` holds the smallest x, the largest y and the largest z,
// `cornerB` the largest x, the smallest y and the smallest z, so |A.z - B.z| is the
// model's length from its origin: z always spans 0, and x and y reach at least to the
// starting corners (a model wholly beyond x = 999 reports x from 999). A clump with
// no triangles reports the starting corners. False without a clump.
bool GetClumpBoundingBox(const scene::Clump* clump, scene::V3d& cornerA, scene::V3d& cornerB);

// The bounding-sphere radius (model space, feet) of the first atomic hanging on the
// frame; 0 when none does.
float GetFrameObjectsRadius(const scene::Frame* frame);
// The radius of the atomic's bounding sphere (model space, feet); 0 without one.
float GetAtomicBoundingRadius(const scene::Atomic* atomic);
// The first atomic of the clump's walk, or null.
scene::Atomic* GetFirstAtomic(const scene::Clump* clump);

// Places the clump in the world (out of any world it was in); nothing unless both exist.
void AddClumpToWorld(scene::Clump* clump, scene::World* world);
// Takes the clump out of the world it is in, if any.
void RemoveClumpFromWorld(scene::Clump* clump);

}  // namespace mv2::world
