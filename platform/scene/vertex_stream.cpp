/*
 * Streams the geometry arrays in one fixed order that the writer and the reader must both keep.
 * The reader first weighs the counts against the bytes left, then fills each vector in bulk and
 * checks its contents, so a refusal can name the exact byte offset of the bad value. A failed read
 * leaves the arrays partly filled, and the caller has to discard them. The writer does not compare
 * lengths: an optional array must be empty or hold one entry per vertex, because the reader takes
 * its length from the vertex count.
 */
#include "platform/scene/vertex_stream.h"

#include "platform/scene/stream.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace mv2::scene {
namespace {

constexpr std::uint32_t kHasNormals = 0x1, kHasPrelit = 0x2, kHasTexSet0 = 0x4, kHasTexSet1 = 0x8;
// Three vertex indices and a material index, each a 32-bit word, although the material is kept in
// 16 bits in memory.
constexpr std::uint32_t kTriangleSize = 16;
// Triangles are read this many at a time through a buffer on the stack.
constexpr std::size_t kTriangleBlock = 256;

// Padding or an extra member would shift every element after the first in a bulk read.
static_assert(sizeof(V3d) == 12 && sizeof(TexCoords) == 8 && sizeof(RGBA) == 4,
              "vertex arrays are read straight into their vectors");

bool writeV3ds(Stream& s, const std::vector<V3d>& values) {
    for (const V3d& v : values)
        if (!s.writeReal(v.x) || !s.writeReal(v.y) || !s.writeReal(v.z)) return false;
    return true;
}

// `what` names the array in a refusal ("position", "normal").
bool readV3ds(Stream& s, std::vector<V3d>& values, std::uint32_t count, const char* what) {
    // Taken before the bulk read moves the position on, so that element i can be reported at start
    // + 12 * i.
    const std::uint64_t start = s.position();
    values.resize(count);
    if (!s.readWords(std::span(values))) return false;
    // A damaged file can hold any bit pattern; points that are not numbers would
    // poison every box and distance worked out from them.
    for (std::size_t i = 0; i < values.size(); ++i) {
        const V3d& v = values[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return s.refuseAt(start + 12 * i, std::string("a ") + what + " that is not a finite number");
    }
    return true;
}

bool readTriangles(Stream& s, std::vector<Triangle>& triangles, std::uint32_t count, std::uint32_t vertexCount,
                   std::uint32_t materialCount) {
    triangles.resize(count);
    std::uint32_t words[4 * kTriangleBlock];
    for (std::size_t first = 0; first < count; first += kTriangleBlock) {
        // The last block may be short: 600 triangles are read as 256, 256 and 88.
        const std::size_t n = std::min<std::size_t>(kTriangleBlock, count - first);
        const std::uint64_t start = s.position();
        if (!s.readWords(std::span(words, 4 * n))) return false;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t* v = &words[4 * i];
            for (int k = 0; k < 3; ++k)
                if (v[k] >= vertexCount)
                    return s.refuseAt(
                        start + kTriangleSize * i + 4 * k,
                        "a triangle names vertex " + std::to_string(v[k]) + " of " + std::to_string(vertexCount));
            // The material is the fourth word of a triangle, hence the offset of 12 bytes.
            if (v[3] >= materialCount)
                return s.refuseAt(start + kTriangleSize * i + 12, "a triangle names material " + std::to_string(v[3]) +
                                                                      " of " + std::to_string(materialCount));
            // The cast loses nothing: readVertexArrays() caps materialCount at 65536, so an index
            // that got this far is at most 65535.
            triangles[first + i] = {{v[0], v[1], v[2]}, static_cast<std::uint16_t>(v[3])};
        }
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
    // An empty array gets no bit and its write loop puts out nothing, so the mask alone tells the
    // reader which arrays follow.
    if (!a.normals.empty()) mask |= kHasNormals;
    if (!a.prelit.empty()) mask |= kHasPrelit;
    if (!a.texCoords[0].empty()) mask |= kHasTexSet0;
    if (!a.texCoords[1].empty()) mask |= kHasTexSet1;
    if (!s.writeU32(static_cast<std::uint32_t>(n)) || !s.writeU32(static_cast<std::uint32_t>(a.triangles.size())) ||
        !s.writeU32(mask) || !writeV3ds(s, a.vertices) || !writeV3ds(s, a.normals))
        return false;
    // The reader copies these four bytes straight over an RGBA, so this order and the order of its
    // members must agree.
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

bool readVertexArrays(Stream& s, VertexArrays& a, std::uint32_t materialCount) {
    // Keeps accepted material indices within the 16 bits a Triangle stores, whatever the caller
    // passes.
    materialCount = std::min<std::uint32_t>(materialCount, 0x10000);
    const std::uint64_t start = s.position();
    std::uint32_t counts[3];  // vertices, triangles, the arrays present
    if (!s.readWords(std::span(counts))) return false;
    const std::uint32_t n = counts[0], triangles = counts[1], mask = counts[2];
    // Positions, normals and one texture set take 12 + 12 + 8 = 32 bytes, so 100 vertices with 50
    // triangles need 3200 + 800 = 4000.
    const std::uint64_t perVertex = 12 + ((mask & kHasNormals) ? 12 : 0) + ((mask & kHasPrelit) ? 4 : 0) +
                                    ((mask & kHasTexSet0) ? 8 : 0) + ((mask & kHasTexSet1) ? 8 : 0);
    // The resizes below rely on this check to keep a damaged count from asking for huge amounts of
    // memory. perVertex is 64 bits wide, so the product cannot wrap.
    if (!s.has(n * perVertex + std::uint64_t{triangles} * kTriangleSize))
        return s.refuseAt(start, std::to_string(n) + " vertices and " + std::to_string(triangles) +
                                     " triangles that cannot fit in what is left");
    if (!readV3ds(s, a.vertices, n, "position")) return false;
    // An array missing from the mask must come out empty even if the caller's vector held
    // something before.
    a.normals.clear();
    if ((mask & kHasNormals) && !readV3ds(s, a.normals, n, "normal")) return false;
    a.prelit.clear();
    if (mask & kHasPrelit) {
        a.prelit.resize(n);
        if (!s.readExact(a.prelit.data(), 4 * std::size_t{n})) return false;
    }
    for (int set = 0; set < 2; ++set) {
        a.texCoords[set].clear();
        if (!(mask & (set == 0 ? kHasTexSet0 : kHasTexSet1))) continue;
        a.texCoords[set].resize(n);
        if (!s.readWords(std::span(a.texCoords[set]))) return false;
    }
    return readTriangles(s, a.triangles, triangles, n, materialCount);
}

}  // namespace mv2::scene
