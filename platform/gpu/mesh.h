#pragma once

#include "platform/scene/geometry.h"

#include <vector>

namespace mv2::gpu {

// Vertex and index buffers of one mesh, with its triangles grouped by material.
class Mesh {
public:
    struct Part {
        std::uint16_t material = 0;
        int firstIndex = 0;
        int indexCount = 0;
    };

    Mesh();
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Uploads the arrays (normals, colours and coordinates may be empty).
    void upload(const std::vector<scene::V3d>& vertices, const std::vector<scene::V3d>& normals,
                const std::vector<scene::RGBA>& colours, const std::array<std::vector<scene::TexCoords>, 2>& uv,
                const std::vector<scene::Triangle>& triangles);
    // Replaces the positions only (a skinned model's pose).
    void updatePositions(const std::vector<scene::V3d>& vertices);

    void bind() const;
    void drawPart(const Part& part) const;
    const std::vector<Part>& parts() const { return parts_; }
    bool hasColours() const { return hasColours_; }
    bool hasNormals() const { return hasNormals_; }
    std::size_t vertexCount() const { return vertexCount_; }

private:
    unsigned vao_ = 0, vbo_ = 0, ibo_ = 0;
    std::vector<float> interleaved_;
    std::vector<Part> parts_;
    std::size_t vertexCount_ = 0;
    bool hasColours_ = false, hasNormals_ = false;
};

}  // namespace mv2::gpu
