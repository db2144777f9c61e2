#include "engine/riders/course_mesh_world.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace mv2::riders {

namespace {

// Where the segment from p to q crosses the triangle (either face), as a fraction
// of the way from p; Möller and Trumbore's test.
std::optional<float> segmentHitsTriangle(V3d p, V3d q, V3d a, V3d b, V3d c) {
    const V3d dir = q - p, e1 = b - a, e2 = c - a;
    const V3d h = cross(dir, e2);
    const float det = dot(e1, h);
    if (std::fabs(det) < 1e-12f) return std::nullopt;  // the line runs along the face
    const float inv = 1 / det;
    const V3d s = p - a;
    const float u = dot(s, h) * inv;
    if (u < 0 || u > 1) return std::nullopt;
    const V3d k = cross(s, e1);
    const float v = dot(dir, k) * inv;
    if (v < 0 || u + v > 1) return std::nullopt;
    const float t = dot(e2, k) * inv;
    if (t < 0 || t > 1) return std::nullopt;
    return t;
}

// The point of the triangle nearest to p (Ericson, Real-Time Collision Detection 5.1.5).
V3d closestPointOnTriangle(V3d p, V3d a, V3d b, V3d c) {
    const V3d ab = b - a, ac = c - a, ap = p - a;
    const float d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const V3d bp = p - b;
    const float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const V3d cp = p - c;
    const float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denom = 1 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

}  // namespace

CourseMeshWorld::CourseMeshWorld(std::shared_ptr<const physics::TerrainMesh> mesh) : mesh_(std::move(mesh)) {}

CollisionTriangle CourseMeshWorld::triangle(std::size_t part, std::size_t index) const {
    const auto corners = mesh_->corners(part, index);
    CollisionTriangle t;
    t.normal = scene::normalized(cross(*corners[1] - *corners[0], *corners[2] - *corners[0]));
    t.point = *corners[0];
    t.index = static_cast<int>(index);
    for (int k = 0; k < 3; ++k) t.vertices[k] = corners[k];
    return t;
}

void CourseMeshWorld::forAllLineIntersections(const Line& line, CollisionCallback callback, void* data) const {
    if (!mesh_ || !callback) return;
    Intersection query;
    query.type = Intersection::Type::Line;
    query.line = line;
    bool stopped = false;
    mesh_->forEachTriangleOnSegment(line.start, line.end, [&](std::size_t part, std::size_t index) {
        if (stopped) return;
        const auto corners = mesh_->corners(part, index);
        const auto t = segmentHitsTriangle(line.start, line.end, *corners[0], *corners[1], *corners[2]);
        if (!t) return;
        const CollisionTriangle tri = triangle(part, index);
        stopped = callback(query, sectorOf(part), &tri, *t, data) == nullptr;
    });
}

void CourseMeshWorld::forAllSphereIntersections(const Sphere& sphere, CollisionCallback callback, void* data) const {
    if (!mesh_ || !callback || !(sphere.radius > 0)) return;
    Intersection query;
    query.type = Intersection::Type::Sphere;
    query.sphere = sphere;
    const V3d reach{sphere.radius, sphere.radius, sphere.radius};
    bool stopped = false;
    mesh_->forEachTriangleInBox(sphere.centre - reach, sphere.centre + reach, [&](std::size_t part, std::size_t index) {
        if (stopped) return;
        const auto corners = mesh_->corners(part, index);
        const V3d nearest = closestPointOnTriangle(sphere.centre, *corners[0], *corners[1], *corners[2]);
        const V3d gap = nearest - sphere.centre;
        if (dot(gap, gap) > sphere.radius * sphere.radius) return;
        const CollisionTriangle tri = triangle(part, index);
        const float distance = dot(sphere.centre - tri.point, tri.normal) / sphere.radius;
        stopped = callback(query, sectorOf(part), &tri, distance, data) == nullptr;
    });
}

}  // namespace mv2::riders
