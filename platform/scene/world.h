#pragma once

#include "platform/scene/bounds.h"
#include "platform/scene/geometry.h"
#include "platform/scene/triangle_bvh.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

namespace mv2::scene {

class Clump;
class FrameObject;
class Light;
class Stream;
class World;
struct StreamRefusal;

// A section of a world's static geometry. Its triangles name materials of the
// world's material list. A sector with collision data answers collision queries.
struct WorldSector {
    BBox boundingBox;
    std::vector<V3d> vertices;
    std::vector<V3d> normals;
    std::vector<RGBA> prelit;
    std::array<std::vector<TexCoords>, 2> texCoords;
    std::vector<Triangle> triangles;
    bool collision = true;
    TexturePtr lightmap;

    // Set when the sector joins a world.
    World* world = nullptr;
    int index = 0;

    // Unit face normals (right-handed winding, zero for a degenerate triangle), one
    // per triangle, and the tree over the triangles. Only collision queries need
    // them, so the first query that reaches the sector makes them (reading a course
    // does not pay for sectors nobody asks about); a query that finds them made
    // allocates nothing. Queries may run on several threads: one makes them while
    // the others wait.
    std::span<const V3d> faceNormals() const { return collisionData().faceNormals; }
    const TriangleBvh& bvh() const { return collisionData().bvh; }

    // Refreshes the bounding box after the arrays changed, and lets the next query
    // make the face normals and tree again. Not while a query runs on the sector.
    void buildCollision();
    // False when an array's length differs from the vertex count, or a triangle
    // names a vertex or material that is not there.
    bool isValid(std::size_t materialCount) const;

private:
    struct CollisionData {
        std::vector<V3d> faceNormals;
        TriangleBvh bvh;
    };
    const CollisionData& collisionData() const;

    mutable std::mutex collisionMutex_;
    mutable std::atomic<bool> collisionMade_{false};
    mutable CollisionData collisionData_;
};

namespace world_flag {
constexpr std::uint32_t Render = 0x1;                  // the renderer draws this world
constexpr std::uint32_t ModulateMaterialColor = 0x40;  // material colours tint the sectors
}  // namespace world_flag

// The static course geometry (sectors) with the models and lights placed in it.
// The world owns its sectors; clumps and lights are placed in it by their owners
// and leave it when they are destroyed.
class World {
public:
    static std::unique_ptr<World> create();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    std::vector<MaterialPtr> materials;
    std::uint32_t flags = 0;

    // The box around every sector.
    const BBox& boundingBox() const { return box_; }
    // Takes a sector, builds its collision data and grows the world's box.
    // Refused (null) when its triangles name missing vertices or materials.
    WorldSector* addSector(std::unique_ptr<WorldSector> sector);
    const std::vector<std::unique_ptr<WorldSector>>& sectors() const { return sectors_; }
    int numSectors() const { return static_cast<int>(sectors_.size()); }
    bool hasCollision() const;

    void addClump(Clump& clump);
    void removeClump(Clump& clump);
    const std::vector<Clump*>& clumps() const { return clumps_; }
    // Cameras placed in the world (the device's cameras are frame objects of their own).
    void addCamera(FrameObject& camera);
    void removeCamera(FrameObject& camera);
    const std::vector<FrameObject*>& cameras() const { return cameras_; }

    void addLight(Light& light);
    void removeLight(Light& light);
    const std::vector<Light*>& lights() const { return lights_; }

    // Our world chunk (docs/formats.md); reading finds the next world chunk. A write
    // fails (false) when the stream takes no more bytes. A read fails (null) when no world chunk comes before the end
    // or anything in it is cut short, damaged or names what is not there; the
    // stream's refusal() says where and why.
    bool streamWrite(Stream& stream) const;
    static std::unique_ptr<World> streamRead(Stream& stream);
    bool writeFile(std::string_view path) const;
    // Null also when the file does not open; `refusal`, when given, then says why.
    static std::unique_ptr<World> readFile(std::string_view path, StreamRefusal* refusal = nullptr);

private:
    World() = default;
    BBox box_ = BBox::empty();
    std::vector<std::unique_ptr<WorldSector>> sectors_;
    std::vector<Clump*> clumps_;
    std::vector<Light*> lights_;
    std::vector<FrameObject*> cameras_;
};

}  // namespace mv2::scene
