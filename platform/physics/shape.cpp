#include "platform/physics/shape.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/bullet_convert.h"
#include "platform/physics/ellipsoid_shape.h"

namespace mv2::physics {

using detail::fromBt;
using detail::toBt;

namespace {

bool positiveFinite(float v) { return std::isfinite(v) && v > 0; }

bool finiteMatrix(const Matrix& m) { return isFinite(m.right) && isFinite(m.up) && isFinite(m.at) && isFinite(m.pos); }

// True when the points span a volume: four of them stand clear of every plane
// through the others by more than a hundredth of an inch.
bool spansVolume(std::span<const Vec3> points) {
    constexpr float kTolerance = 1e-3f;
    const Vec3 p0 = points[0];
    auto farthest = [&](auto distance) {
        std::size_t best = 0;
        float bestDistance = -1;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const float d = distance(points[i]);
            if (d > bestDistance) bestDistance = d, best = i;
        }
        return std::pair{points[best], bestDistance};
    };
    const auto [p1, d1] = farthest([&](Vec3 p) { return length(p - p0); });
    if (d1 <= kTolerance) return false;
    const Vec3 axis = (p1 - p0) * (1 / d1);
    const auto [p2, d2] = farthest([&](Vec3 p) { return length(cross(p - p0, axis)); });
    if (d2 <= kTolerance) return false;
    Vec3 normal = cross(p1 - p0, p2 - p0);
    normal = normal * (1 / length(normal));
    const auto [p3, d3] = farthest([&](Vec3 p) { return std::fabs(dot(p - p0, normal)); });
    (void)p3;
    return d3 > kTolerance;
}

}  // namespace

class ShapeAccess {
public:
    static std::shared_ptr<Shape> make(Shape::Kind kind, std::unique_ptr<btCollisionShape> core, const Matrix& offset) {
        struct Made : Shape {
            Made(Kind k, std::unique_ptr<btCollisionShape> c, const Matrix& o) : Shape(k, std::move(c), o) {}
        };
        return std::make_shared<Made>(kind, std::move(core), offset);
    }
    static btCollisionShape* core(const Shape& s) { return s.core_.get(); }
    static void keepParts(Shape& s, std::vector<std::shared_ptr<const Shape>> parts) { s.parts_ = std::move(parts); }
};

Shape::Shape(Kind kind, std::unique_ptr<btCollisionShape> core, const Matrix& offset)
    : kind_(kind), offset_(offset), core_(std::move(core)) {
    core_->setUserPointer(this);
    if (!(offset_ == Matrix::identity())) {
        placed_ = std::make_unique<btCompoundShape>(false, 1);
        placed_->addChildShape(toBt(offset_), core_.get());
        placed_->setUserPointer(this);
    }
}

Shape::~Shape() = default;

btCollisionShape* Shape::bulletShape() const {
    return placed_ ? static_cast<btCollisionShape*>(placed_.get()) : core_.get();
}

void Shape::bounds(const Matrix& at, Vec3& min, Vec3& max) const {
    btVector3 lo, hi;
    bulletShape()->getAabb(toBt(at), lo, hi);
    min = fromBt(lo);
    max = fromBt(hi);
}

Vec3 Shape::inertiaFor(float mass) const {
    btVector3 inertia(0, 0, 0);
    if (kind_ != Kind::TriangleMesh) bulletShape()->calculateLocalInertia(mass, inertia);
    return fromBt(inertia);
}

std::shared_ptr<Shape> Shape::convexHull(std::span<const Vec3> points, const Matrix& offset) {
    if (points.size() < 4 || !finiteMatrix(offset)) return nullptr;
    if (!std::all_of(points.begin(), points.end(), [](Vec3 p) { return isFinite(p); })) return nullptr;
    if (!spansVolume(points)) return nullptr;
    auto hull = std::make_unique<btConvexHullShape>();
    for (Vec3 p : points) hull->addPoint(toBt(p), false);
    hull->recalcLocalAabb();
    // Keep only the corners of the hull: the support search then walks a few dozen
    // points instead of every corner of every triangle of the model.
    hull->optimizeConvexHull();
    hull->setMargin(kCollisionMargin);
    // Face data lets two hulls touch in a whole contact polygon, not a single point.
    hull->initializePolyhedralFeatures();
    return ShapeAccess::make(Kind::ConvexHull, std::move(hull), offset);
}

std::shared_ptr<Shape> Shape::box(float dx, float dy, float dz, const Matrix& offset) {
    if (!positiveFinite(dx) || !positiveFinite(dy) || !positiveFinite(dz) || !finiteMatrix(offset)) return nullptr;
    const btVector3 half(dx / 2, dy / 2, dz / 2);
    auto box = std::make_unique<btBoxShape>(half);
    // Bullet keeps the margin inside a box; it must stay well below the thinnest side.
    box->setMargin(std::min(kCollisionMargin, 0.1f * std::min({half.x(), half.y(), half.z()})));
    return ShapeAccess::make(Kind::Box, std::move(box), offset);
}

std::shared_ptr<Shape> Shape::sphere(float rx, float ry, float rz, const Matrix& offset) {
    if (!positiveFinite(rx) || !positiveFinite(ry) || !positiveFinite(rz) || !finiteMatrix(offset)) return nullptr;
    std::unique_ptr<btCollisionShape> core;
    if (rx == ry && ry == rz)
        core = std::make_unique<btSphereShape>(rx);  // Bullet's own sphere has the fastest contact paths
    else
        core = std::make_unique<detail::EllipsoidShape>(btVector3(rx, ry, rz), kCollisionMargin);
    return ShapeAccess::make(Kind::Sphere, std::move(core), offset);
}

std::shared_ptr<Shape> Shape::capsule(float radius, float height, const Matrix& offset) {
    if (!positiveFinite(radius) || !std::isfinite(height) || height < 0 || !finiteMatrix(offset)) return nullptr;
    // Bullet measures the straight part between the two caps.
    const float straight = std::max(0.0f, height - 2 * radius);
    return ShapeAccess::make(Kind::Capsule, std::make_unique<btCapsuleShapeX>(radius, straight), offset);
}

std::shared_ptr<Shape> Shape::compound(std::span<const std::shared_ptr<const Shape>> parts) {
    if (parts.empty()) return nullptr;
    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(parts.size()));
    for (const auto& part : parts) {
        if (!part || part->kind() == Kind::TriangleMesh) return nullptr;
        // A part that is a compound itself joins with its own children's placement.
        compound->addChildShape(toBt(part->offset()), ShapeAccess::core(*part));
    }
    auto shape = ShapeAccess::make(Kind::Compound, std::move(compound), Matrix::identity());
    ShapeAccess::keepParts(*shape, {parts.begin(), parts.end()});
    return shape;
}

}  // namespace mv2::physics
