#pragma once

#include "platform/scene/geometry.h"

namespace mv2::scene {

class Stream;

// The vertex and triangle arrays that geometries and world sectors share, by reference.
struct VertexArrays {
    std::vector<V3d>& vertices;
    std::vector<V3d>& normals;
    std::vector<RGBA>& prelit;
    std::array<std::vector<TexCoords>, 2>& texCoords;
    std::vector<Triangle>& triangles;
};

// Counts, a mask of the optional arrays present, then positions, normals,
// prelight colours, texture coordinates and triangles (docs/formats.md).
bool writeVertexArrays(Stream& stream, const std::vector<V3d>& vertices, const std::vector<V3d>& normals,
                       const std::vector<RGBA>& prelit, const std::array<std::vector<TexCoords>, 2>& texCoords,
                       const std::vector<Triangle>& triangles);
// Every count is checked against the bytes left before anything is allocated.
// False, with the refusal recorded on the stream, when the arrays are cut short, a
// position or normal is not a finite number, or a triangle names a vertex past the
// count or a material at or past `materialCount` (which a reader that has its
// materials already passes; the format allows 65536).
bool readVertexArrays(Stream& stream, VertexArrays& arrays, std::uint32_t materialCount = 0x10000);

}  // namespace mv2::scene
