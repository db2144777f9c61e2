#pragma once

#include <memory>
#include <span>
#include <vector>

#include "platform/physics/math.h"

class btCollisionShape;
class btCompoundShape;

namespace mv2::physics {

// Collision margin of every convex shape, in feet. Bullet's default (0.04) is meant
// for metres; ours is a quarter inch, small against a ragdoll bone of a few inches.
inline constexpr float kCollisionMargin = 0.02f;

// A collision shape. Shapes are shared: every body made from one keeps it alive,
// so a caller may drop its own reference as soon as the body exists (the traffic
// cars of one model share one hull). Every shape sits in its owner's space at its
// offset matrix.
class Shape {
public:
    enum class Kind { ConvexHull, Box, Sphere, Capsule, Compound, TriangleMesh };

    // The convex hull of a point cloud. Null when there are fewer than four finite
    // points or when they all lie on one plane (no volume).
    static std::shared_ptr<Shape> convexHull(std::span<const Vec3> points, const Matrix& offset = {});
    // A box of the given full sizes along x, y and z, centred on the offset.
    static std::shared_ptr<Shape> box(float dx, float dy, float dz, const Matrix& offset = {});
    // A sphere with three radii (an ellipsoid unless they are equal).
    static std::shared_ptr<Shape> sphere(float rx, float ry, float rz, const Matrix& offset = {});
    // A capsule along local x: radius, and height from tip to tip (a height not above
    // twice the radius leaves a sphere).
    static std::shared_ptr<Shape> capsule(float radius, float height, const Matrix& offset = {});
    // Several convex shapes as one, each at its own offset. Null when empty or when a
    // part is missing or is itself a triangle mesh.
    static std::shared_ptr<Shape> compound(std::span<const std::shared_ptr<const Shape>> parts);

    virtual ~Shape();
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;

    Kind kind() const { return kind_; }
    const Matrix& offset() const { return offset_; }
    // Box around the shape when its owner stands at `at`.
    void bounds(const Matrix& at, Vec3& min, Vec3& max) const;
    // Moments of inertia about the owner's axes for a mass spread through the shape.
    Vec3 inertiaFor(float mass) const;

    // Bullet's shape with the offset applied; what a body collides with.
    btCollisionShape* bulletShape() const;

protected:
    Shape(Kind kind, std::unique_ptr<btCollisionShape> core, const Matrix& offset);

private:
    friend class ShapeAccess;
    Kind kind_;
    Matrix offset_;
    std::unique_ptr<btCollisionShape> core_;           // the shape at its own origin
    std::unique_ptr<btCompoundShape> placed_;          // core at the offset, when that is not the identity
    std::vector<std::shared_ptr<const Shape>> parts_;  // a compound keeps its parts alive
};

}  // namespace mv2::physics
