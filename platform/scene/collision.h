#pragma once

#include "platform/base/function_ref.h"
#include "platform/scene/bounds.h"
#include "platform/scene/world.h"

#include <array>
#include <functional>
#include <optional>

namespace mv2::scene {

class Atomic;

struct Line {
    V3d start, end;
};

// A world triangle as a collision walk reports it.
struct CollisionTriangle {
    V3d normal;     // unit face normal
    V3d point;      // a point of the face (its first vertex)
    int index = 0;  // the triangle's index in its sector
    std::array<const V3d*, 3> vertices{};
};

// Called for each triangle a query meets, with its sector and distance value:
// for a line the fraction of the way from start to end (0..1); for a sphere the
// signed distance of the centre from the face's plane as a fraction of the
// radius (negative behind the face); for a box 0. Returning false ends the walk.
// The triangle passed is valid during the call only; its corner pointers point into
// the sector's own vertices.
using TriangleVisitor = FunctionRef<bool(const CollisionTriangle&, WorldSector&, float distance)>;

// The walks visit sectors in order and, inside each, the triangles near the query
// in a fixed order. Only sectors with collision data are walked. Lines hit faces
// from either side; degenerate triangles are never reported; a sphere without a
// positive radius meets nothing. A walk allocates nothing once the sectors it
// reaches have their collision data (the first query that reaches a sector makes it).
void forAllIntersections(World& world, const Line& line, TriangleVisitor visit);
void forAllIntersections(World& world, const Sphere& sphere, TriangleVisitor visit);
void forAllIntersections(World& world, const BBox& box, TriangleVisitor visit);

// Called for each atomic of the world's clumps (with the collision-test flag)
// whose world bounding sphere the line meets, with the fraction along the line
// where it enters the sphere (0 when it starts inside).
void forAllAtomicIntersections(World& world, const Line& line, const std::function<bool(Atomic&, float)>& visit);

// The fraction along start + t * delta (0 <= t <= 1) where the segment crosses
// the triangle, from either side; nullopt when it misses or the triangle is degenerate.
std::optional<float> intersectLineTriangle(V3d start, V3d delta, V3d v0, V3d v1, V3d v2);
// Where start + t * delta first meets the sphere (0 when it starts inside);
// nullopt when the segment misses it or stops short of it.
std::optional<float> intersectLineSphere(V3d start, V3d delta, const Sphere& sphere);
// The same for the whole line through start and start + delta: t is where it first
// enters the sphere and may lie before the start or past the end (a prop's line
// test takes hits up to 1.5 lengths away); nullopt when the line passes the sphere by.
std::optional<float> lineSphereParameter(V3d start, V3d delta, const Sphere& sphere);
// The point of triangle abc nearest to p.
V3d nearestPointOnTriangle(V3d p, V3d a, V3d b, V3d c);
// Whether the sphere touches triangle abc (unit face normal `normal`) and, if so, the
// signed distance of the centre from the face's plane over the radius (negative
// behind the face): the distance value of a sphere walk. Nullopt when it does not
// touch, or the radius is not above 0.
std::optional<float> intersectSphereTriangle(const Sphere& sphere, V3d a, V3d b, V3d c, V3d normal);

// The hits of a line with a world, as ground and wall tests use them: at most
// kCapacity hits in walk order, and the nearest of those.
struct LineHits {
    static constexpr int kCapacity = 8;
    static constexpr float kNone = 100.0f;  // the nearest fraction when nothing was hit
    int count = 0;
    float nearestFraction = kNone;
    V3d nearestNormal;
    int nearestIndex = -1;
    std::array<float, kCapacity> fractions{};
    std::array<V3d, kCapacity> normals{};
};
LineHits collectLineHits(World& world, const Line& line);

}  // namespace mv2::scene
