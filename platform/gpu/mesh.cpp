/*
 * Turns the separate arrays of a geometry into one interleaved vertex block and one index block,
 * and stores both in the GPU pool for their layout. The constructor checks which arrays fit the
 * vertex count, sorts the triangles into one part per material, picks the plain or the skinned
 * pool, uploads, and keeps the ranges it was given. Drawing turns those ranges into a byte offset
 * and a base vertex, so bind() must come before drawPart(). The destructor hands the ranges back,
 * so the pools must outlive their meshes.
 */
#include "platform/gpu/mesh.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/gl_state.h"
#include "platform/gpu/shader_prelude.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace mv2::gpu {
namespace {

// One interleaved vertex: what every mesh has, then what a skinned one adds.
struct Vertex {
    float position[3];
    float normal[3];
    float uv0[2];
    float uv1[2];
    std::uint8_t colour[4];
};
// `base` must stay first: describe() takes its offsets from Vertex and uses them for both layouts,
// with only the stride differing.
struct SkinnedVertex {
    Vertex base;
    std::uint8_t bones[4];
    float weights[4];
};

template <typename V>
void attribute(unsigned location, int size, GLenum type, bool normalised, std::size_t offset) {
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, size, type, normalised ? GL_TRUE : GL_FALSE, sizeof(V),
                          reinterpret_cast<const void*>(offset));
}

template <typename V>
void describe() {
    attribute<V>(kPositionLocation, 3, GL_FLOAT, false, offsetof(Vertex, position));
    attribute<V>(kNormalLocation, 3, GL_FLOAT, false, offsetof(Vertex, normal));
    attribute<V>(kTexCoord0Location, 2, GL_FLOAT, false, offsetof(Vertex, uv0));
    attribute<V>(kTexCoord1Location, 2, GL_FLOAT, false, offsetof(Vertex, uv1));
    attribute<V>(kColourLocation, 4, GL_UNSIGNED_BYTE, true, offsetof(Vertex, colour));
}

// `normals` and `colours` may be true only when those arrays match the vertex count, since they
// are then indexed by vertex.
Vertex vertexAt(const Mesh::Arrays& a, std::size_t i, bool normals, bool colours) {
    Vertex v{};
    const scene::V3d& p = a.vertices[i];
    v.position[0] = p.x, v.position[1] = p.y, v.position[2] = p.z;
    const scene::V3d n = normals ? a.normals[i] : scene::V3d{0, 1, 0};
    v.normal[0] = n.x, v.normal[1] = n.y, v.normal[2] = n.z;
    const std::size_t count = a.vertices.size();
    for (int set = 0; set < 2; ++set) {
        // A second set whose size does not fit repeats the first; if the first does not fit
        // either, the coordinates stay at the zeros of `v{}`.
        const auto& coords = a.uv[set].size() == count ? a.uv[set] : a.uv[0];
        float* uv = set == 0 ? v.uv0 : v.uv1;
        if (coords.size() == count) uv[0] = coords[i].u, uv[1] = coords[i].v;
    }
    const scene::RGBA c = colours ? a.colours[i] : scene::RGBA{};
    v.colour[0] = c.red, v.colour[1] = c.green, v.colour[2] = c.blue, v.colour[3] = c.alpha;
    return v;
}

}  // namespace

// The lambdas run later, each time a pool replaces one of its buffers, not while the pools are
// being made.
MeshPools::MeshPools()
    : plain(sizeof(Vertex), [] { describe<Vertex>(); }), skinned(sizeof(SkinnedVertex), [] {
          describe<SkinnedVertex>();
          attribute<SkinnedVertex>(kBoneIndicesLocation, 4, GL_UNSIGNED_BYTE, false, offsetof(SkinnedVertex, bones));
          attribute<SkinnedVertex>(kBoneWeightsLocation, 4, GL_FLOAT, false, offsetof(SkinnedVertex, weights));
      }) {}

Mesh::~Mesh() {
    pool_->releaseVertices(vertices_);
    pool_->releaseIndices(indices_);
}

Mesh::Mesh(MeshPools& pools, const Arrays& a) : pool_(nullptr) {
    vertexCount_ = a.vertices.size();
    triangleCount_ = a.triangles.size();
    hasColours_ = a.colours.size() == vertexCount_ && !a.colours.empty();
    hasNormals_ = a.normals.size() == vertexCount_ && !a.normals.empty();
    skinned_ = a.skin && a.skin->isValidFor(vertexCount_);
    hasSecondUVSet_ = a.uv[1].size() == vertexCount_ && vertexCount_ > 0;

    // Triangles grouped by material, so each material is one draw.
    std::vector<std::size_t> order(a.triangles.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable, so triangles of one material keep their order. Materials 1, 0, 1 give the order 1,
    // 0, 2 and the parts {0, 0, 3} and {1, 3, 6} as material, first index and count.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return a.triangles[x].material < a.triangles[y].material; });
    std::vector<std::uint32_t> indices;
    indices.reserve(a.triangles.size() * 3);
    parts_.clear();
    for (const std::size_t t : order) {
        // A triangle naming a vertex the geometry lacks would have GL read past the
        // vertex buffer; it is left out.
        const auto& corners = a.triangles[t].vertices;
        if (std::any_of(corners.begin(), corners.end(), [&](std::uint32_t v) { return v >= vertexCount_; })) continue;
        if (parts_.empty() || parts_.back().material != a.triangles[t].material)
            parts_.push_back({a.triangles[t].material, static_cast<int>(indices.size()), 0});
        for (const auto v : corners) indices.push_back(v);
        parts_.back().indexCount += 3;
    }

    pool_ = skinned_ ? &pools.skinned : &pools.plain;
    if (skinned_) {
        std::vector<SkinnedVertex> vertices(vertexCount_);
        for (std::size_t i = 0; i < vertexCount_; ++i) {
            vertices[i].base = vertexAt(a, i, hasNormals_, hasColours_);
            std::memcpy(vertices[i].bones, a.skin->boneIndices[i].data(), 4);
            std::copy(a.skin->weights[i].begin(), a.skin->weights[i].end(), vertices[i].weights);
        }
        vertices_ = pool_->addVertices(vertices.data(), vertices.size() * sizeof(SkinnedVertex));
    } else {
        std::vector<Vertex> vertices(vertexCount_);
        for (std::size_t i = 0; i < vertexCount_; ++i) vertices[i] = vertexAt(a, i, hasNormals_, hasColours_);
        vertices_ = pool_->addVertices(vertices.data(), vertices.size() * sizeof(Vertex));
    }
    // The pool aligns vertex ranges to its stride, so this divides evenly: with a 44-byte Vertex,
    // offset 4400 gives base vertex 100.
    baseVertex_ = static_cast<int>(vertices_.offset / pool_->stride());
    // Most meshes have fewer than 65 536 vertices: their indices take half the room.
    if (vertexCount_ <= 65536) {
        const std::vector<std::uint16_t> shortIndices(indices.begin(), indices.end());
        indices_ = pool_->addIndices(shortIndices.data(), shortIndices.size() * 2);
        indexType_ = GL_UNSIGNED_SHORT, indexSize_ = 2;
    } else {
        indices_ = pool_->addIndices(indices.data(), indices.size() * 4);
        indexType_ = GL_UNSIGNED_INT, indexSize_ = 4;
    }
}

void Mesh::bind() const { pool_->bind(); }

// firstIndex counts indices while GL wants bytes from the start of the index buffer: a range at
// 1024 with firstIndex 3 and 2-byte indices starts at 1030.
void Mesh::drawPart(const Part& part) const {
    const std::uintptr_t offset = indices_.offset + static_cast<std::uintptr_t>(part.firstIndex) * indexSize_;
    glDrawElementsBaseVertex(GL_TRIANGLES, part.indexCount, indexType_, reinterpret_cast<const void*>(offset),
                             baseVertex_);
}

}  // namespace mv2::gpu
