#pragma once

#include "platform/gpu/mesh_pool.h"
#include "platform/scene/geometry.h"

#include <vector>

namespace mv2::gpu {

// The pools meshes live in: one for each vertex layout (plain, and skinned with bone
// indices and weights).
struct MeshPools {
    MeshPools();
    MeshPool plain, skinned;
};

// The vertices and indices of one mesh, in ranges of the pools, with its triangles
// grouped by material. The arrays live on the GPU only: a skinned mesh carries its
// bone indices and weights and is posed by the vertex stage from the bone palette of
// the atomic drawn.
class Mesh {
public:
    struct Part {
        std::uint16_t material = 0;
        int firstIndex = 0;
        int indexCount = 0;
    };
    struct Arrays {
        const std::vector<scene::V3d>& vertices;
        const std::vector<scene::V3d>& normals;  // these three may be empty
        const std::vector<scene::RGBA>& colours;
        const std::array<std::vector<scene::TexCoords>, 2>& uv;
        const std::vector<scene::Triangle>& triangles;
        const scene::Skin* skin = nullptr;  // used when valid for the vertices
    };

    Mesh(MeshPools& pools, const Arrays& arrays);
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Makes the mesh's pool the drawing one (nothing changes between meshes of one pool).
    void bind() const;
    void drawPart(const Part& part) const;
    const std::vector<Part>& parts() const { return parts_; }
    bool hasColours() const { return hasColours_; }
    bool hasNormals() const { return hasNormals_; }
    bool skinned() const { return skinned_; }
    bool hasSecondUVSet() const { return hasSecondUVSet_; }
    std::size_t vertexCount() const { return vertexCount_; }
    // The triangles it was made from, for spotting a geometry changed in place.
    std::size_t triangleCount() const { return triangleCount_; }

private:
    MeshPool* pool_;
    MeshPool::Range vertices_, indices_;
    int baseVertex_ = 0;
    unsigned indexType_ = 0;
    int indexSize_ = 4;
    std::vector<Part> parts_;
    std::size_t vertexCount_ = 0, triangleCount_ = 0;
    bool hasColours_ = false, hasNormals_ = false, skinned_ = false, hasSecondUVSet_ = false;
};

}  // namespace mv2::gpu
