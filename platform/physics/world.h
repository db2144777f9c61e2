#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/physics/body.h"
#include "platform/physics/math.h"
#include "platform/physics/shape.h"

namespace mv2::physics {

class Ragdoll;

// One contact between two shapes: the point on the second shape's surface, the
// normal that pushes the first shape out of the second, and how deep they overlap
// (feet, 0 when they only touch).
struct Contact {
    Vec3 point;
    Vec3 normal;
    float penetration = 0;
};

// The physics world of a course: bodies, ragdolls and the queries on them.
// Units are feet and seconds; gravity is 32.152 ft/s² downward. Not thread-safe:
// everything, callbacks included, runs on the caller's thread.
class World {
public:
    static constexpr float kGravity = 32.152f;
    // The step is cut into equal pieces no longer than this, so a body in free fall
    // stays within half a percent of the exact ½gt² whatever the frame time.
    static constexpr float kMaxSubstep = 1.0f / 240;
    // Longer steps (a stalled frame) are clamped to this.
    static constexpr float kMaxStep = 0.5f;

    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // A static body with the shape at the matrix; null without a shape.
    Body* createBody(std::shared_ptr<const Shape> shape, const Matrix& matrix = {});
    // Destroys a body of this world (its destructor callback runs first, and any
    // ragdoll joint on it goes with it). Not from inside a callback of a step.
    void destroyBody(Body* body);
    std::size_t bodyCount() const { return bodies_.size(); }

    Ragdoll* createRagdoll();
    void destroyRagdoll(Ragdoll* ragdoll);

    // Advances the world by dt seconds (clamped to kMaxStep, cut into substeps).
    // A dt that is not above 0 does nothing.
    void step(float dt);

    // A frozen body keeps its place, loses its velocity and takes no part in a step until
    // it is unfrozen, or until an awake body runs into it.
    void freezeBody(Body& body);
    void unfreezeBody(Body& body);

    // Bodies that leave this box are frozen, so a body falling off the course stops
    // costing time. Unbounded until set.
    void setSize(Vec3 min, Vec3 max);

    // Casts the segment from `from` to `to`. The filter sees each body hit, with
    // the surface normal and the fraction of the segment where it was hit, and
    // returns the fraction beyond which hits no longer matter (the fraction itself
    // keeps only nearer hits coming, 1 keeps all).
    using RayFilter = std::function<float(Body& body, Vec3 normal, float fraction)>;
    void rayCast(Vec3 from, Vec3 to, const RayFilter& filter) const;

    // Contacts between two bodies where they stand now, or between two shapes at
    // the given matrices. At most out.size() contacts are stored; the result is the
    // number stored, 0 when they do not touch.
    int collide(const Body& a, const Body& b, std::span<Contact> out) const;
    int collide(const Shape& a, const Matrix& matrixA, const Shape& b, const Matrix& matrixB,
                std::span<Contact> out) const;

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    friend class Body;
    friend class Ragdoll;
    void applyForces();
    void afterStep();

    std::unique_ptr<Impl> impl_;
    std::vector<std::unique_ptr<Body>> bodies_;
    std::vector<std::unique_ptr<Ragdoll>> ragdolls_;
    bool sized_ = false;
    Vec3 sizeMin_, sizeMax_;
    int nextGroup_ = 1 << 20;  // groups handed to ragdolls, clear of the callers' own numbers
};

// A ray filter that keeps the nearest body with mass, as a mouse tool wants: it
// skips static bodies and lets the cast go on past each hit it keeps. Pass it by
// reference (std::ref) so the result stays in it.
struct NearestBodyWithMass {
    explicit NearestBodyWithMass(float startFraction = 1.1f) : fraction(startFraction) {}
    float operator()(Body& hit, Vec3 hitNormal, float hitFraction);

    Body* body = nullptr;
    float fraction;
    Vec3 normal;
};

}  // namespace mv2::physics
