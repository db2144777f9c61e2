#pragma once

#include "platform/scene/bounds.h"
#include "platform/scene/color.h"
#include "platform/scene/material.h"
#include "platform/scene/skin.h"

#include <array>
#include <memory>
#include <vector>

namespace mv2::scene {

class Stream;

// Geometry flags: what the vertices carry and how the surface is lit.
namespace geometry_flag {
constexpr std::uint32_t Positions = 0x02;
constexpr std::uint32_t Textured = 0x04;
constexpr std::uint32_t Prelit = 0x08;
constexpr std::uint32_t Normals = 0x10;
constexpr std::uint32_t Light = 0x20;
constexpr std::uint32_t ModulateMaterialColor = 0x40;
constexpr std::uint32_t Textured2 = 0x80;
}  // namespace geometry_flag

struct Triangle {
    std::array<std::uint32_t, 3> vertices{};
    std::uint16_t material = 0;
    friend bool operator==(const Triangle&, const Triangle&) = default;
};

struct TexCoords {
    float u = 0, v = 0;
    friend bool operator==(const TexCoords&, const TexCoords&) = default;
};

// The vertex positions and normals of a model, with their bounding sphere.
// Models here have one such target (no morphing).
struct MorphTarget {
    std::vector<V3d> vertices;
    std::vector<V3d> normals;
    Sphere boundingSphere;
};

// A triangle mesh with its materials; shared by the atomics that draw it.
class Geometry {
public:
    static std::shared_ptr<Geometry> create(std::uint32_t flags = geometry_flag::Positions | geometry_flag::Light);

    std::uint32_t flags = 0;
    std::vector<Triangle> triangles;
    MorphTarget morphTarget;
    std::vector<RGBA> prelit;                         // per vertex, with the Prelit flag
    std::array<std::vector<TexCoords>, 2> texCoords;  // one or two sets, per vertex
    std::vector<MaterialPtr> materials;
    std::shared_ptr<Skin> skin;

    int numVertices() const { return static_cast<int>(morphTarget.vertices.size()); }
    int numTriangles() const { return static_cast<int>(triangles.size()); }
    int numTexCoordSets() const { return texCoords[1].empty() ? (texCoords[0].empty() ? 0 : 1) : 2; }
    bool hasFlag(std::uint32_t flag) const { return (flags & flag) != 0; }

    // Sets the bounding sphere of the vertices.
    void computeBoundingSphere();
    // Face normals are worked into smooth vertex normals (and the Normals flag set).
    void computeVertexNormals();
    // Moves every vertex (and turns every normal) by a matrix; the sphere follows.
    void transform(const Matrix& m);
    // True when every array agrees with the vertex count and every index is in range.
    bool isValid() const;

    // Our geometry chunk (docs/formats.md). Writing fails (false) for a geometry
    // that is not valid or a stream that takes no more bytes. Reading refuses (null)
    // a geometry that is cut short or whose counts, indices or sizes disagree; the
    // stream's refusal() says where and why.
    bool streamWrite(Stream& stream) const;
    static std::shared_ptr<Geometry> streamRead(Stream& stream);
};
using GeometryPtr = std::shared_ptr<Geometry>;

// The unit normal of a triangle (right-handed winding), zero for a degenerate one.
V3d faceNormal(V3d a, V3d b, V3d c);

}  // namespace mv2::scene
