#pragma once

#include "platform/scene/vector.h"

#include <algorithm>
#include <span>

namespace mv2::scene {

struct Sphere {
    V3d center;
    float radius = 0;
    friend constexpr bool operator==(const Sphere&, const Sphere&) = default;
};

// An axis-aligned box from its smallest corner (inf) to its largest (sup).
struct BBox {
    V3d inf{0, 0, 0};
    V3d sup{0, 0, 0};

    // A box that grows from nothing: the first point added becomes both corners.
    static BBox empty() { return {{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}}; }
    bool isEmpty() const { return inf.x > sup.x || inf.y > sup.y || inf.z > sup.z; }
    void add(V3d p) {
        inf = {std::min(inf.x, p.x), std::min(inf.y, p.y), std::min(inf.z, p.z)};
        sup = {std::max(sup.x, p.x), std::max(sup.y, p.y), std::max(sup.z, p.z)};
    }
    void add(const BBox& b) {
        if (b.isEmpty()) return;
        add(b.inf);
        add(b.sup);
    }
    bool overlaps(const BBox& b) const {
        return inf.x <= b.sup.x && sup.x >= b.inf.x && inf.y <= b.sup.y && sup.y >= b.inf.y && inf.z <= b.sup.z &&
               sup.z >= b.inf.z;
    }
    V3d center() const { return (inf + sup) * 0.5f; }
    friend constexpr bool operator==(const BBox&, const BBox&) = default;
};

inline BBox boundsOf(std::span<const V3d> points) {
    BBox box = BBox::empty();
    for (const V3d& p : points) box.add(p);
    return box;
}

// A sphere around points: centred on their box, reaching the farthest point.
inline Sphere sphereAround(std::span<const V3d> points) {
    if (points.empty()) return {};
    const V3d c = boundsOf(points).center();
    float r2 = 0;
    for (const V3d& p : points) r2 = std::max(r2, dot(p - c, p - c));
    return {c, std::sqrt(r2)};
}

}  // namespace mv2::scene
