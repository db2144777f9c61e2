#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/base/function_ref.h"
#include "platform/physics/math.h"
#include "platform/physics/shape.h"

class btTriangleIndexVertexArray;
class btBulletWorldImporter;

namespace mv2::physics {

class Body;

// The course as one static triangle mesh, in parts (one per world sector), with
// Bullet's bounding-volume tree over it. Made by a Builder or read from the course's
// collision cache (terrain_cache.h).
class TerrainMesh final : public Shape {
public:
    struct Part {
        std::vector<Vec3> vertices;
        std::vector<std::uint32_t> indices;  // three per triangle
    };

    class Builder {
    public:
        // Bullet's tree keeps 10 bits for the part and 21 for the triangle.
        static constexpr std::size_t kMaxParts = 1024;
        static constexpr std::size_t kMaxTrianglesPerPart = std::size_t(1) << 21;

        // Starts the next part; triangles added before the first call go to part 0.
        // False when there are kMaxParts parts already.
        bool beginPart();
        // Adds one triangle to the current part. Skipped (false) when a corner is not
        // finite, when the triangle has no area (its cross product's squared length is
        // 1e-6 or less) or when the part is full.
        bool addTriangle(Vec3 a, Vec3 b, Vec3 c);
        // Adds the triangles of an indexed array (three indices each); a triangle with
        // an index outside `vertices` is skipped like a degenerate one. Returns the
        // number added.
        std::size_t addTriangles(std::span<const Vec3> vertices, std::span<const std::uint32_t> indices);
        std::size_t triangleCount() const;
        // The mesh, or null when it would hold no triangle.
        std::shared_ptr<TerrainMesh> build();

    private:
        std::vector<Part> parts_;
    };

    ~TerrainMesh() override;

    std::size_t partCount() const;
    const Part& part(std::size_t index) const;
    std::size_t triangleCount() const;
    // The three corners of a triangle; pointers stay valid as long as the mesh.
    std::array<const Vec3*, 3> corners(std::size_t part, std::size_t triangle) const;

    // Every triangle whose box the segment crosses, and every triangle whose box
    // overlaps the given box, in the tree's order. The test is coarse: callers
    // check the triangle itself. Nothing is allocated; a point that is not finite
    // finds nothing.
    using TriangleVisitor = FunctionRef<void(std::size_t part, std::size_t triangle)>;
    void forEachTriangleOnSegment(Vec3 from, Vec3 to, TriangleVisitor visit) const;
    void forEachTriangleInBox(Vec3 min, Vec3 max, TriangleVisitor visit) const;

    // Called after each world step for every face of this mesh that a body touches.
    using FaceCallback = std::function<void(const Body& toucher, std::span<const Vec3> face)>;
    void setFaceCallback(FaceCallback cb) { faceCallback_ = std::move(cb); }
    const FaceCallback& faceCallback() const { return faceCallback_; }

    // Bullet's serialisation of the mesh with its tree.
    std::vector<unsigned char> serialize() const;
    // The mesh from Bullet's serialisation, or null (with the reason) when the data
    // does not hold exactly one sound triangle mesh with its tree.
    static std::shared_ptr<TerrainMesh> deserialize(std::span<const unsigned char> data, std::string* problem);

private:
    struct Data;
    TerrainMesh(std::unique_ptr<Data> data, std::unique_ptr<btCollisionShape> core);
    static std::shared_ptr<TerrainMesh> make(std::unique_ptr<Data> data, bool buildTree, void* importedTree);

    std::unique_ptr<Data> data_;
    FaceCallback faceCallback_;
};

}  // namespace mv2::physics
