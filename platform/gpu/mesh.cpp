#include "platform/gpu/mesh.h"

#include "platform/gpu/gl.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace mv2::gpu {
namespace {
// position 3, normal 3, uv0 2, uv1 2, colour 4 (as reals 0..1)
constexpr int kFloatsPerVertex = 14;
}  // namespace

Mesh::Mesh() {
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ibo_);
}

Mesh::~Mesh() {
    glDeleteBuffers(1, &ibo_);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
}

void Mesh::upload(const std::vector<scene::V3d>& vertices, const std::vector<scene::V3d>& normals,
                  const std::vector<scene::RGBA>& colours, const std::array<std::vector<scene::TexCoords>, 2>& uv,
                  const std::vector<scene::Triangle>& triangles) {
    vertexCount_ = vertices.size();
    hasColours_ = colours.size() == vertices.size() && !colours.empty();
    hasNormals_ = normals.size() == vertices.size() && !normals.empty();
    interleaved_.assign(vertexCount_ * kFloatsPerVertex, 0);
    for (std::size_t i = 0; i < vertexCount_; ++i) {
        float* v = interleaved_.data() + i * kFloatsPerVertex;
        v[0] = vertices[i].x, v[1] = vertices[i].y, v[2] = vertices[i].z;
        const scene::V3d n = hasNormals_ ? normals[i] : scene::V3d{0, 1, 0};
        v[3] = n.x, v[4] = n.y, v[5] = n.z;
        for (int set = 0; set < 2; ++set) {
            const auto& coords = uv[set].size() == vertexCount_ ? uv[set] : uv[0];
            if (coords.size() == vertexCount_) v[6 + set * 2] = coords[i].u, v[7 + set * 2] = coords[i].v;
        }
        const scene::RGBA c = hasColours_ ? colours[i] : scene::RGBA{};
        v[10] = c.red / 255.0f, v[11] = c.green / 255.0f, v[12] = c.blue / 255.0f, v[13] = c.alpha / 255.0f;
    }
    // Triangles grouped by material, so each material is one draw.
    std::vector<std::size_t> order(triangles.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return triangles[a].material < triangles[b].material; });
    std::vector<std::uint32_t> indices;
    parts_.clear();
    for (const std::size_t t : order) {
        // A triangle naming a vertex the geometry lacks would have GL read past the
        // vertex buffer; it is left out.
        const auto& corners = triangles[t].vertices;
        if (std::any_of(corners.begin(), corners.end(), [&](std::uint32_t v) { return v >= vertexCount_; })) continue;
        if (parts_.empty() || parts_.back().material != triangles[t].material)
            parts_.push_back({triangles[t].material, static_cast<int>(indices.size()), 0});
        for (const auto v : triangles[t].vertices) indices.push_back(v);
        parts_.back().indexCount += 3;
    }
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved_.size() * sizeof(float)), interleaved_.data(),
                 GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = kFloatsPerVertex * sizeof(float);
    const int sizes[5] = {3, 3, 2, 2, 4};
    int offset = 0;
    for (int attribute = 0; attribute < 5; ++attribute) {
        glEnableVertexAttribArray(attribute);
        glVertexAttribPointer(attribute, sizes[attribute], GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset * sizeof(float))));
        offset += sizes[attribute];
    }
    glBindVertexArray(0);
}

void Mesh::updatePositions(const std::vector<scene::V3d>& vertices) {
    if (vertices.size() != vertexCount_) return;
    for (std::size_t i = 0; i < vertexCount_; ++i) {
        float* v = interleaved_.data() + i * kFloatsPerVertex;
        v[0] = vertices[i].x, v[1] = vertices[i].y, v[2] = vertices[i].z;
    }
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(interleaved_.size() * sizeof(float)),
                    interleaved_.data());
}

void Mesh::bind() const { glBindVertexArray(vao_); }

void Mesh::drawPart(const Part& part) const {
    glDrawElements(GL_TRIANGLES, part.indexCount, GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<std::uintptr_t>(part.firstIndex * 4)));
}

}  // namespace mv2::gpu
