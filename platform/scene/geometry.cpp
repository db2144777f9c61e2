/*
 * Builds, checks and stores triangle meshes. The per-vertex arrays run in parallel, and triangles
 * point into them and into the material list by index, so isValid is the gate both for writing and
 * for accepting a mesh that was read. A stored geometry is one chunk holding a struct chunk with
 * the fields and arrays, then the material list, then a skin if there is one; streamRead takes
 * them in that same order.
 */
#include "platform/scene/geometry.h"

#include "platform/scene/chunk.h"
#include "platform/scene/vertex_stream.h"

#include <bit>
#include <string>

namespace mv2::scene {

GeometryPtr Geometry::create(std::uint32_t flags) {
    auto geometry = std::make_shared<Geometry>();
    geometry->flags = flags | geometry_flag::Positions;
    return geometry;
}

// With a = (0,0,0), b = (1,0,0) and c = (0,1,0) the result is (0,0,1); swapping two corners turns
// it the other way.
V3d faceNormal(V3d a, V3d b, V3d c) { return normalized(cross(b - a, c - a)); }

void Geometry::computeBoundingSphere() { morphTarget.boundingSphere = sphereAround(morphTarget.vertices); }

void Geometry::computeVertexNormals() {
    auto& normals = morphTarget.normals;
    const auto& v = morphTarget.vertices;
    normals.assign(v.size(), V3d{});
    for (const Triangle& t : triangles) {
        // The cross product is left unnormalised because its length is twice the triangle's area:
        // a right triangle with legs of 2 adds a vector of length 4, one with legs of 1 adds
        // length 1. Indices are not checked here, so they must already be in range.
        const V3d n = cross(v[t.vertices[1]] - v[t.vertices[0]], v[t.vertices[2]] - v[t.vertices[0]]);
        for (const auto index : t.vertices) normals[index] += n;  // weighted by area
    }
    // A vertex that no triangle uses still has the zero sum from assign and gets the up vector
    // instead, so it too ends with a unit normal.
    for (V3d& n : normals)
        if (normalizeInPlace(n) == 0) n = {0, 1, 0};
    flags |= geometry_flag::Normals;
}

void Geometry::transform(const Matrix& m) {
    for (V3d& p : morphTarget.vertices) p = transformPoint(p, m);
    // Normals are made unit length again because a matrix that scales would change it.
    for (V3d& n : morphTarget.normals) n = normalized(transformVector(n, m));
    computeBoundingSphere();
}

bool Geometry::isValid() const {
    const std::size_t n = morphTarget.vertices.size();
    if (!morphTarget.normals.empty() && morphTarget.normals.size() != n) return false;
    if (hasFlag(geometry_flag::Prelit) && prelit.size() != n) return false;
    for (const auto& set : texCoords)
        if (!set.empty() && set.size() != n) return false;
    for (const Triangle& t : triangles) {
        for (const auto index : t.vertices)
            if (index >= n) return false;
        // With an empty material list even material 0 is out of range, so a mesh with triangles
        // needs at least one material.
        if (t.material >= materials.size()) return false;
    }
    return !skin || skin->isValidFor(n);
}

bool Geometry::streamWrite(Stream& stream) const {
    if (!isValid()) return false;
    return writeChunk(stream, chunk_id::Geometry, [&](Stream& out) {
        const bool fields = writeChunk(out, chunk_id::Struct, [&](Stream& s) {
            const Sphere& sphere = morphTarget.boundingSphere;
            return s.writeU32(flags) && s.writeReal(sphere.center.x) && s.writeReal(sphere.center.y) &&
                   s.writeReal(sphere.center.z) && s.writeReal(sphere.radius) &&
                   writeVertexArrays(s, morphTarget.vertices, morphTarget.normals, prelit, texCoords, triangles);
        });
        return fields && writeMaterialList(out, materials) && (!skin || skin->streamWrite(out));
    });
}

GeometryPtr Geometry::streamRead(Stream& stream) {
    auto chunk = openChunk(stream, chunk_id::Geometry);
    if (!chunk) return nullptr;
    auto fields = openChunk(*chunk, chunk_id::Struct);
    if (!fields) return nullptr;
    auto g = create();
    // The flags word is read as a float together with the sphere, and bit_cast takes its bits back
    // unchanged.
    float values[5];  // the flags' bits, then the bounding sphere: centre and radius
    if (!fields->readWords(std::span(values))) return nullptr;
    g->flags = std::bit_cast<std::uint32_t>(values[0]);
    g->morphTarget.boundingSphere = {{values[1], values[2], values[3]}, values[4]};
    VertexArrays arrays{g->morphTarget.vertices, g->morphTarget.normals, g->prelit, g->texCoords, g->triangles};
    if (!readVertexArrays(*fields, arrays)) return nullptr;
    // Kept so that both a refused list and a triangle with a bad material index can be reported at
    // the list's start.
    const std::uint64_t listStart = chunk->position();
    auto materials = readMaterialList(*chunk);
    if (!materials) {
        chunk->refuseAt(listStart, "the geometry's materials are refused", chunk_id::MaterialList);
        return nullptr;
    }
    g->materials = std::move(*materials);
    // Bytes left after the materials are what tells that a skin follows; no flag is consulted.
    if (chunk->remaining() > 0) {
        const std::uint64_t skinStart = chunk->position();
        g->skin = Skin::streamRead(*chunk, g->morphTarget.vertices.size());
        if (!g->skin) {
            chunk->refuseAt(skinStart, "the geometry's skin is refused", chunk_id::Skin);
            return nullptr;
        }
    }
    // The triangles come before the materials in the chunk, so their material indices can be
    // checked only now.
    for (const Triangle& t : g->triangles)
        if (t.material >= g->materials.size()) {
            chunk->refuseAt(listStart, "a triangle names material " + std::to_string(t.material) + " of " +
                                           std::to_string(g->materials.size()));
            return nullptr;
        }
    if (!g->isValid()) {
        chunk->refuseAt(0, g->hasFlag(geometry_flag::Prelit) && g->prelit.size() != g->morphTarget.vertices.size()
                               ? "prelit without a prelight colour for every vertex"
                               : "arrays that disagree with the vertex count");
        return nullptr;
    }
    return g;
}

}  // namespace mv2::scene
