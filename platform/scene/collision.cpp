#include "platform/scene/collision.h"

#include "platform/scene/clump.h"

#include <algorithm>
#include <cmath>

namespace mv2::scene {
namespace {

bool lineMeetsBox(V3d start, V3d delta, const BBox& box) {
    float t0 = 0, t1 = 1;
    const float s[3] = {start.x, start.y, start.z}, d[3] = {delta.x, delta.y, delta.z};
    const float lo[3] = {box.inf.x, box.inf.y, box.inf.z}, hi[3] = {box.sup.x, box.sup.y, box.sup.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(d[axis]) < 1e-12f) {
            if (s[axis] < lo[axis] || s[axis] > hi[axis]) return false;
            continue;
        }
        float a = (lo[axis] - s[axis]) / d[axis], b = (hi[axis] - s[axis]) / d[axis];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    return true;
}

bool sphereMeetsBox(const Sphere& sphere, const BBox& box) {
    const V3d c = sphere.center;
    const V3d nearest{std::clamp(c.x, box.inf.x, box.sup.x), std::clamp(c.y, box.inf.y, box.sup.y),
                      std::clamp(c.z, box.inf.z, box.sup.z)};
    const V3d d = c - nearest;
    return dot(d, d) <= sphere.radius * sphere.radius;
}

// Separating-axis test of a triangle against a box.
bool triangleMeetsBox(V3d a, V3d b, V3d c, const BBox& box) {
    const V3d centre = box.center(), half = (box.sup - box.inf) * 0.5f;
    const V3d v[3] = {a - centre, b - centre, c - centre};
    auto separated = [&](V3d axis) {
        if (dot(axis, axis) < 1e-20f) return false;
        const float p0 = dot(v[0], axis), p1 = dot(v[1], axis), p2 = dot(v[2], axis);
        const float r = half.x * std::fabs(axis.x) + half.y * std::fabs(axis.y) + half.z * std::fabs(axis.z);
        return std::min({p0, p1, p2}) > r || std::max({p0, p1, p2}) < -r;
    };
    const V3d boxAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const V3d edges[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
    for (const V3d& axis : boxAxes)
        if (separated(axis)) return false;
    if (separated(cross(edges[0], edges[1]))) return false;
    for (const V3d& axis : boxAxes)
        for (const V3d& edge : edges)
            if (separated(cross(axis, edge))) return false;
    return true;
}

using TriangleTest = std::function<std::optional<float>(const WorldSector&, int triangle)>;

void walkWorld(World& world, const std::function<bool(const BBox&)>& enter, const TriangleTest& test,
               const TriangleVisitor& visit) {
    for (const auto& sector : world.sectors()) {
        if (!sector->collision || !enter(sector->boundingBox)) continue;
        const bool finished = sector->bvh.walk(enter, [&](int i) {
            if (dot(sector->faceNormals[i], sector->faceNormals[i]) == 0) return true;  // degenerate
            const auto distance = test(*sector, i);
            if (!distance) return true;
            const auto& t = sector->triangles[i].vertices;
            CollisionTriangle hit{sector->faceNormals[i],
                                  sector->vertices[t[0]],
                                  i,
                                  {&sector->vertices[t[0]], &sector->vertices[t[1]], &sector->vertices[t[2]]}};
            return visit(hit, *sector, *distance);
        });
        if (!finished) return;
    }
}

V3d corner(const WorldSector& s, int triangle, int k) { return s.vertices[s.triangles[triangle].vertices[k]]; }

}  // namespace

std::optional<float> intersectLineTriangle(V3d start, V3d delta, V3d v0, V3d v1, V3d v2) {
    const V3d e1 = v1 - v0, e2 = v2 - v0;
    const V3d p = cross(delta, e2);
    const float det = dot(e1, p);
    if (std::fabs(det) < 1e-12f) return std::nullopt;  // parallel, or a degenerate triangle
    const float inv = 1 / det;
    const V3d s = start - v0;
    const float u = dot(s, p) * inv;
    if (u < 0 || u > 1) return std::nullopt;
    const V3d q = cross(s, e1);
    const float v = dot(delta, q) * inv;
    if (v < 0 || u + v > 1) return std::nullopt;
    const float t = dot(e2, q) * inv;
    if (t < 0 || t > 1) return std::nullopt;
    return t;
}

// By the Voronoi regions of the corners and edges.
V3d nearestPointOnTriangle(V3d p, V3d a, V3d b, V3d c) {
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
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denom = 1 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

std::optional<float> intersectSphereTriangle(const Sphere& sphere, V3d a, V3d b, V3d c, V3d normal) {
    if (!(sphere.radius > 0)) return std::nullopt;
    const V3d d = sphere.center - nearestPointOnTriangle(sphere.center, a, b, c);
    if (dot(d, d) > sphere.radius * sphere.radius) return std::nullopt;
    return dot(sphere.center - a, normal) / sphere.radius;
}

std::optional<float> intersectLineSphere(V3d start, V3d delta, const Sphere& sphere) {
    const V3d m = start - sphere.center;
    const float c = dot(m, m) - sphere.radius * sphere.radius;
    if (c <= 0) return 0.0f;
    const float a = dot(delta, delta);
    if (a == 0) return std::nullopt;
    const float b = dot(m, delta);
    const float disc = b * b - a * c;
    if (b > 0 || disc < 0) return std::nullopt;  // heading away, or passing by
    const float t = (-b - std::sqrt(disc)) / a;
    if (t > 1) return std::nullopt;
    return t;
}

std::optional<float> lineSphereParameter(V3d start, V3d delta, const Sphere& sphere) {
    const float a = dot(delta, delta);
    if (a == 0) return std::nullopt;
    const V3d m = start - sphere.center;
    const float b = dot(m, delta);
    const float disc = b * b - a * (dot(m, m) - sphere.radius * sphere.radius);
    if (disc < 0) return std::nullopt;
    return (-b - std::sqrt(disc)) / a;
}

void forAllIntersections(World& world, const Line& line, const TriangleVisitor& visit) {
    const V3d delta = line.end - line.start;
    walkWorld(
        world, [&](const BBox& box) { return lineMeetsBox(line.start, delta, box); },
        [&](const WorldSector& s, int i) {
            return intersectLineTriangle(line.start, delta, corner(s, i, 0), corner(s, i, 1), corner(s, i, 2));
        },
        visit);
}

void forAllIntersections(World& world, const Sphere& sphere, const TriangleVisitor& visit) {
    if (!(sphere.radius > 0)) return;
    walkWorld(
        world, [&](const BBox& box) { return sphereMeetsBox(sphere, box); },
        [&](const WorldSector& s, int i) {
            return intersectSphereTriangle(sphere, corner(s, i, 0), corner(s, i, 1), corner(s, i, 2), s.faceNormals[i]);
        },
        visit);
}

void forAllIntersections(World& world, const BBox& query, const TriangleVisitor& visit) {
    walkWorld(
        world, [&](const BBox& box) { return box.overlaps(query); },
        [&](const WorldSector& s, int i) -> std::optional<float> {
            if (!triangleMeetsBox(corner(s, i, 0), corner(s, i, 1), corner(s, i, 2), query)) return std::nullopt;
            return 0.0f;
        },
        visit);
}

void forAllAtomicIntersections(World& world, const Line& line, const std::function<bool(Atomic&, float)>& visit) {
    const V3d delta = line.end - line.start;
    const auto clumps = world.clumps();
    for (Clump* clump : clumps) {
        const bool going = clump->forAllAtomics([&](Atomic& atomic) {
            if (!(atomic.flags & atomic_flag::CollisionTest) || !atomic.geometry()) return true;
            const auto t = intersectLineSphere(line.start, delta, atomic.worldBoundingSphere());
            return !t || visit(atomic, *t);
        });
        if (!going) return;
    }
}

LineHits collectLineHits(World& world, const Line& line) {
    LineHits hits;
    forAllIntersections(world, line, [&](const CollisionTriangle& triangle, WorldSector&, float fraction) {
        hits.fractions[hits.count] = fraction;
        hits.normals[hits.count] = triangle.normal;
        if (std::fabs(hits.nearestFraction) > std::fabs(fraction)) {
            hits.nearestFraction = fraction;
            hits.nearestNormal = triangle.normal;
            hits.nearestIndex = hits.count;
        }
        return ++hits.count < LineHits::kCapacity;
    });
    return hits;
}

}  // namespace mv2::scene
