#pragma once

#include "engine/riders/collision_world.h"
#include "platform/scene/world.h"

namespace mv2::riders {

// The collision world of a course as the scene layer loaded it: the walks run over
// the world's sectors with collision data, and each hit's sector is its WorldSector.
// The world must outlive this view.
class SceneCollisionWorld final : public CollisionWorld {
public:
    explicit SceneCollisionWorld(scene::World& world) : world_(&world) {}

    void forAllLineIntersections(const Line& line, CollisionCallback callback, void* data) const override;
    void forAllSphereIntersections(const Sphere& sphere, CollisionCallback callback, void* data) const override;

    scene::World& world() const { return *world_; }

private:
    scene::World* world_;
};

}  // namespace mv2::riders
