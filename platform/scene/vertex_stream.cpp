#include "platform/scene/vertex_stream.h"

#include "platform/scene/stream.h"

#include <cmath>

namespace mv2::scene {
namespace {

constexpr std::uint32_t kHasNormals = 0x1, kHasPrelit = 0x2, kHasTexSet0 = 0x4, kHasTexSet1 = 0x8;
constexpr std::uint32_t kTriangleSize = 16;

bool writeV3ds(Stream& s, const std::vector<V3d>& values) {
    for (const V3d& v : values)
        if (!s.writeReal(v.x) || !s.writeReal(v.y) || !s.writeReal(v.z)) return false;
    return true;
}

bool readV3ds(Stream& s, std::vector<V3d>& values, std::uint32_t count) {
    values.resize(count);
    for (V3d& v : values) {
        float xyz[3];
        if (!s.readReals(xyz)) return false;
        // A damaged file can hold any bit pattern; points that are not numbers would
        // poison every box and distance worked out from them.
        if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) return false;
        v = {xyz[0], xyz[1], xyz[2]};
    }
    return true;
}

}  // namespace

bool writeVertexArrays(Stream& s, const std::vector<V3d>& vertices, const std::vector<V3d>& normals,
                       const std::vector<RGBA>& prelit, const std::array<std::vector<TexCoords>, 2>& texCoords,
                       const std::vector<Triangle>& triangles) {
    const struct {
        const std::vector<V3d>& vertices;
        const std::vector<V3d>& normals;
        const std::vector<RGBA>& prelit;
        const std::array<std::vector<TexCoords>, 2>& texCoords;
        const std::vector<Triangle>& triangles;
    } a{vertices, normals, prelit, texCoords, triangles};
    const auto n = a.vertices.size();
    std::uint32_t mask = 0;
    if (!a.normals.empty()) mask |= kHasNormals;
    if (!a.prelit.empty()) mask |= kHasPrelit;
    if (!a.texCoords[0].empty()) mask |= kHasTexSet0;
    if (!a.texCoords[1].empty()) mask |= kHasTexSet1;
    if (!s.writeU32(static_cast<std::uint32_t>(n)) || !s.writeU32(static_cast<std::uint32_t>(a.triangles.size())) ||
        !s.writeU32(mask) || !writeV3ds(s, a.vertices) || !writeV3ds(s, a.normals))
        return false;
    for (const RGBA& c : a.prelit)
        if (!s.writeU8(c.red) || !s.writeU8(c.green) || !s.writeU8(c.blue) || !s.writeU8(c.alpha)) return false;
    for (const auto& set : a.texCoords)
        for (const TexCoords& uv : set)
            if (!s.writeReal(uv.u) || !s.writeReal(uv.v)) return false;
    for (const Triangle& t : a.triangles)
        if (!s.writeU32(t.vertices[0]) || !s.writeU32(t.vertices[1]) || !s.writeU32(t.vertices[2]) ||
            !s.writeU32(t.material))
            return false;
    return true;
}

bool readVertexArrays(Stream& s, VertexArrays& a) {
    const auto n = s.readU32();
    const auto triangles = s.readU32();
    const auto mask = s.readU32();
    if (!n || !triangles || !mask) return false;
    const std::uint64_t perVertex = 12 + ((*mask & kHasNormals) ? 12 : 0) + ((*mask & kHasPrelit) ? 4 : 0) +
                                    ((*mask & kHasTexSet0) ? 8 : 0) + ((*mask & kHasTexSet1) ? 8 : 0);
    if (!s.has(*n * perVertex + std::uint64_t{*triangles} * kTriangleSize)) return false;
    if (!readV3ds(s, a.vertices, *n)) return false;
    a.normals.clear();
    if ((*mask & kHasNormals) && !readV3ds(s, a.normals, *n)) return false;
    a.prelit.clear();
    if (*mask & kHasPrelit) {
        a.prelit.resize(*n);
        for (RGBA& c : a.prelit)
            if (!s.readExact(&c, 4)) return false;
    }
    for (int set = 0; set < 2; ++set) {
        a.texCoords[set].clear();
        if (!(*mask & (set == 0 ? kHasTexSet0 : kHasTexSet1))) continue;
        a.texCoords[set].resize(*n);
        for (TexCoords& uv : a.texCoords[set]) {
            float values[2];
            if (!s.readReals(values)) return false;
            uv = {values[0], values[1]};
        }
    }
    a.triangles.resize(*triangles);
    for (Triangle& t : a.triangles) {
        std::uint32_t v[4];
        for (auto& value : v) {
            const auto read = s.readU32();
            if (!read) return false;
            value = *read;
        }
        if (v[0] >= *n || v[1] >= *n || v[2] >= *n || v[3] > 0xFFFF) return false;
        t = {{v[0], v[1], v[2]}, static_cast<std::uint16_t>(v[3])};
    }
    return true;
}

}  // namespace mv2::scene
