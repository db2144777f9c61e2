/*
 * Answers line and sphere queries against a triangle mesh in two stages: the mesh proposes
 * candidates near the query, then an exact test decides which ones reach the callback. Hits arrive
 * in the mesh's order, not by distance, and a null from the callback ends the reporting.
 */
#include "engine/riders/course_mesh_world.h"

#include "platform/scene/collision.h"
#include "platform/scene/geometry.h"

namespace mv2::riders {

CourseMeshWorld::CourseMeshWorld(std::shared_ptr<const physics::TerrainMesh> mesh) : mesh_(std::move(mesh)) {}

CollisionTriangle CourseMeshWorld::triangle(std::size_t part, std::size_t index) const {
    const auto corners = mesh_->corners(part, index);
    CollisionTriangle t;
    t.normal = scene::faceNormal(*corners[0], *corners[1], *corners[2]);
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
    const V3d delta = line.end - line.start;
    // The visitor returns nothing to the mesh walk, so this flag makes the candidates left after a
    // null answer drop out at once.
    bool stopped = false;
    mesh_->forEachTriangleOnSegment(line.start, line.end, [&](std::size_t part, std::size_t index) {
        if (stopped) return;
        const auto corners = mesh_->corners(part, index);
        const auto t = scene::intersectLineTriangle(line.start, delta, *corners[0], *corners[1], *corners[2]);
        if (!t) return;
        // The record lives only for this callback, which must copy what it keeps; its corner
        // pointers lead into the mesh's storage instead.
        const CollisionTriangle tri = triangle(part, index);
        stopped = callback(query, sectorOf(part), &tri, *t, data) == nullptr;
    });
}

void CourseMeshWorld::forAllSphereIntersections(const Sphere& sphere, CollisionCallback callback, void* data) const {
    // Written as a negation so that a radius that is not a number is refused along with zero and
    // negative ones.
    if (!mesh_ || !callback || !(sphere.radius > 0)) return;
    Intersection query;
    query.type = Intersection::Type::Sphere;
    query.sphere = sphere;
    const V3d reach{sphere.radius, sphere.radius, sphere.radius};
    bool stopped = false;
    mesh_->forEachTriangleInBox(sphere.center - reach, sphere.center + reach, [&](std::size_t part, std::size_t index) {
        if (stopped) return;
        const CollisionTriangle tri = triangle(part, index);
        const auto& v = tri.vertices;
        const auto distance = scene::intersectSphereTriangle(sphere, *v[0], *v[1], *v[2], tri.normal);
        if (!distance) return;
        stopped = callback(query, sectorOf(part), &tri, *distance, data) == nullptr;
    });
}

}  // namespace mv2::riders
