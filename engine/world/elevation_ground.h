#pragma once

#include <optional>

namespace mv2::riders {
class CollisionWorld;
}

// What the elevation profile asks of the course world: how high its geometry reaches,
// and where a line straight down first meets a surface. Heights are feet (y up).
class EIGroundProbe {
public:
    virtual ~EIGroundProbe() = default;
    // The top of the world's bounding box.
    virtual float WorldTop() const = 0;
    // The height of the first surface that the vertical line from (x, fromY, z) down
    // `length` feet meets; nullopt when it meets none.
    virtual std::optional<float> FirstSurfaceBelow(float x, float z, float fromY, float length) const = 0;
};

// The probe over a course's collision world, with line tests of the rider queries.
// The world must outlive the probe; a null world has no surfaces.
class EICollisionGround final : public EIGroundProbe {
public:
    EICollisionGround(const mv2::riders::CollisionWorld* world, float worldTop) : world_(world), top_(worldTop) {}

    float WorldTop() const override { return top_; }
    std::optional<float> FirstSurfaceBelow(float x, float z, float fromY, float length) const override;

private:
    const mv2::riders::CollisionWorld* world_;
    float top_;
};
