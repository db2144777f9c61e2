#pragma once

#include <memory>

#include "engine/riders/collision_world.h"
#include "platform/physics/terrain_mesh.h"

namespace mv2::riders {

// The collision world of the physics layer's course mesh: one sector per mesh part,
// Bullet's tree to find candidates, exact triangle tests for the hits. Face normals
// follow the corners' winding (counter-clockwise seen from the front).
class CourseMeshWorld final : public CollisionWorld {
public:
    explicit CourseMeshWorld(std::shared_ptr<const physics::TerrainMesh> mesh);

    void forAllLineIntersections(const Line& line, CollisionCallback callback, void* data) const override;
    void forAllSphereIntersections(const Sphere& sphere, CollisionCallback callback, void* data) const override;

    const physics::TerrainMesh& mesh() const { return *mesh_; }
    SectorId sectorOf(std::size_t part) const { return &mesh_->part(part); }

private:
    CollisionTriangle triangle(std::size_t part, std::size_t index) const;

    std::shared_ptr<const physics::TerrainMesh> mesh_;
};

}  // namespace mv2::riders
