#include "platform/scene/collision.h"

#include "platform/scene/clump.h"

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace mv2::scene {
namespace {

// The segment start + t * delta (0 <= t <= 1) against boxes: the slabs of each
// axis clip t, and what every box of a query shares (the sign and reciprocal of each
// component of delta) is worked out once per query.
class SegmentMeetsBox {
public:
    SegmentMeetsBox(V3d start, V3d delta) {
        const float s[3] = {start.x, start.y, start.z}, d[3] = {delta.x, delta.y, delta.z};
        for (int axis = 0; axis < 3; ++axis) {
            axes_[axis].start = s[axis];
            axes_[axis].along = std::fabs(d[axis]) >= 1e-12f;
            axes_[axis].reciprocal = axes_[axis].along ? 1 / d[axis] : 0;
        }
    }

    bool operator()(const BBox& box) const {
        float t0 = 0, t1 = 1;
        return clip(axes_[0], box.inf.x, box.sup.x, t0, t1) && clip(axes_[1], box.inf.y, box.sup.y, t0, t1) &&
               clip(axes_[2], box.inf.z, box.sup.z, t0, t1);
    }

#ifdef __SSE2__
    // The same test of four boxes at once, giving the same answer for each, NaNs
    // included: every minimum and maximum takes its operands in the order that makes
    // the SSE instruction pick what std::min and std::max pick.
    unsigned operator()(const BoxQuad& boxes, int count) const {
        __m128 t0 = _mm_setzero_ps(), t1 = _mm_set1_ps(1);
        __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
        for (int axis = 0; axis < 3; ++axis) {
            const __m128 lo = _mm_load_ps(boxes.inf[axis]), hi = _mm_load_ps(boxes.sup[axis]);
            const __m128 start = _mm_set1_ps(axes_[axis].start);
            if (!axes_[axis].along) {
                inside = _mm_and_ps(inside, _mm_and_ps(_mm_cmpge_ps(start, lo), _mm_cmple_ps(start, hi)));
                continue;
            }
            const __m128 reciprocal = _mm_set1_ps(axes_[axis].reciprocal);
            const __m128 a = _mm_mul_ps(_mm_sub_ps(lo, start), reciprocal);
            const __m128 b = _mm_mul_ps(_mm_sub_ps(hi, start), reciprocal);
            t0 = _mm_max_ps(_mm_min_ps(b, a), t0);  // std::max(t0, std::min(a, b))
            t1 = _mm_min_ps(_mm_max_ps(a, b), t1);  // std::min(t1, std::max(b, a))
        }
        const unsigned mask = static_cast<unsigned>(_mm_movemask_ps(_mm_and_ps(inside, _mm_cmple_ps(t0, t1))));
        return mask & ((1u << count) - 1);
    }
#endif

private:
    struct Axis {
        float start = 0;
        float reciprocal = 0;
        bool along = false;  // false: the segment runs square to this axis
    };

    // Narrows [t0, t1] to the axis's slab (for an axis the segment runs square to,
    // asks whether it lies within the slab); false when nothing of the segment is left.
    static bool clip(const Axis& axis, float lo, float hi, float& t0, float& t1) {
        if (!axis.along) return axis.start >= lo && axis.start <= hi;
        const float a = (lo - axis.start) * axis.reciprocal, b = (hi - axis.start) * axis.reciprocal;
        t0 = std::max(t0, std::min(a, b));
        t1 = std::min(t1, std::max(b, a));
        return t0 <= t1;
    }

    Axis axes_[3];
};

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

// Walks the sectors with collision data whose box passes `enter`, and in each the
// tree's leaves that pass it; `test` gives the distance value of a triangle the
// query meets (from the sector, the triangle's index and its face normal), or nothing.
template <typename Enter, typename Test>
void walkWorld(World& world, const Enter& enter, const Test& test, TriangleVisitor visit) {
    for (const auto& sector : world.sectors()) {
        if (!sector->collision || !enter(sector->boundingBox)) continue;
        const std::span<const V3d> normals = sector->faceNormals();
        const bool finished = sector->bvh().walk(enter, [&](int i) {
            if (dot(normals[i], normals[i]) == 0) return true;  // degenerate
            const auto distance = test(*sector, i, normals[i]);
            if (!distance) return true;
            const auto& t = sector->triangles[i].vertices;
            const CollisionTriangle hit{normals[i],
                                        sector->vertices[t[0]],
                                        i,
                                        {&sector->vertices[t[0]], &sector->vertices[t[1]], &sector->vertices[t[2]]}};
            return visit(hit, *sector, *distance);
        });
        if (!finished) return;
    }
}

V3d corner(const WorldSector& s, int triangle, int k) { return s.vertices[s.triangles[triangle].vertices[k]]; }

// The walks call it for every triangle near the line: inline, so the compiler can
// keep the line's values in registers across the leaf.
inline std::optional<float> segmentCrossesTriangle(V3d start, V3d delta, V3d v0, V3d v1, V3d v2) {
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

}  // namespace

std::optional<float> intersectLineTriangle(V3d start, V3d delta, V3d v0, V3d v1, V3d v2) {
    return segmentCrossesTriangle(start, delta, v0, v1, v2);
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

void forAllIntersections(World& world, const Line& line, TriangleVisitor visit) {
    const V3d delta = line.end - line.start;
    walkWorld(
        world, SegmentMeetsBox(line.start, delta),
        [&](const WorldSector& s, int i, V3d) {
            return segmentCrossesTriangle(line.start, delta, corner(s, i, 0), corner(s, i, 1), corner(s, i, 2));
        },
        visit);
}

void forAllIntersections(World& world, const Sphere& sphere, TriangleVisitor visit) {
    if (!(sphere.radius > 0)) return;
    walkWorld(
        world, [&](const BBox& box) { return sphereMeetsBox(sphere, box); },
        [&](const WorldSector& s, int i, V3d normal) {
            return intersectSphereTriangle(sphere, corner(s, i, 0), corner(s, i, 1), corner(s, i, 2), normal);
        },
        visit);
}

void forAllIntersections(World& world, const BBox& query, TriangleVisitor visit) {
    walkWorld(
        world, [&](const BBox& box) { return box.overlaps(query); },
        [&](const WorldSector& s, int i, V3d) -> std::optional<float> {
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
