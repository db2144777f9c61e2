/*
 * Provides the building blocks that the vehicle and prop models are put together from: materials,
 * boxes, wheels, named frames, bones and atomics. Geometry is filled first and its normals and
 * bounding sphere computed afterwards, as they depend on the finished vertices and triangles.
 * Frames are built as a tree, and a skeleton is attached last, once its bones exist and carry
 * their ids. Functions that return a frame by reference hand back a node of the parent's tree.
 */
#include "tools/coursegen/model_parts.h"

#include "platform/scene/hanim.h"

#include <cmath>

namespace mv2::coursegen {
using namespace mv2::scene;

MaterialPtr texturedMaterial(const std::string& texture) {
    auto material = Material::create();
    material->texture = Texture::create(texture);
    return material;
}

// Can be called repeatedly on one geometry: `base` is the vertex count before this box, and its
// triangles are offset by it. A `bone` of 0 or more needs a geometry that already has a skin, and
// must fit in a byte.
void addBox(Geometry& g, V3d centre, V3d half, std::uint16_t material, int bone) {
    const auto base = static_cast<std::uint32_t>(g.morphTarget.vertices.size());
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the sides: bit 0 is x, bit 1 is y and bit 2 is z. Corner 5 is thus
        // at +x, -y, +z. The face table below depends on this numbering.
        const V3d corner{i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z};
        g.morphTarget.vertices.push_back(centre + corner);
        g.texCoords[0].push_back({i & 1 ? 1.0f : 0.0f, i & 2 ? 1.0f : 0.0f});
        if (bone >= 0) {
            g.skin->boneIndices.push_back({static_cast<std::uint8_t>(bone), 0, 0, 0});
            g.skin->weights.push_back({1, 0, 0, 0});
        }
    }
    // Faces as quads of corner numbers, each listed counter-clockwise from outside.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    // A quad a, b, c, d becomes triangles a, b, c and a, c, d, which keeps its winding. For a
    // second box, with base 8, the quad 4, 5, 7, 6 gives 12, 13, 15 and 12, 15, 14.
    for (const auto& f : faces) {
        g.triangles.push_back({{base + f[0], base + f[1], base + f[2]}, material});
        g.triangles.push_back({{base + f[0], base + f[2], base + f[3]}, material});
    }
}

GeometryPtr boxGeometry(const std::string& texture, V3d centre, V3d half) {
    auto g = Geometry::create(geometry_flag::Positions | geometry_flag::Textured | geometry_flag::Light);
    g->materials = {texturedMaterial(texture)};
    addBox(*g, centre, half, 0);
    g->computeVertexNormals();
    g->computeBoundingSphere();
    return g;
}

GeometryPtr wheelGeometry(const std::string& texture, float radius) {
    auto g = Geometry::create(geometry_flag::Positions | geometry_flag::Textured | geometry_flag::Light);
    g->materials = {texturedMaterial(texture)};
    g->materials[0]->effects = material_effect::UVAnimation;
    // Must match the name under which roadBikeUVAnims in models.cpp stores the animation.
    g->materials[0]->uvAnimNames = {"spokes"};
    constexpr int kSegments = 16;
    // Vertex 0 is the hub and 1 to 16 are the rim, which the triangle loop below counts on.
    g->morphTarget.vertices.push_back({0, 0, 0});
    g->texCoords[0].push_back({0.5f, 0.5f});
    for (int i = 0; i < kSegments; ++i) {
        const float a = 2 * kPi * i / kSegments;
        g->morphTarget.vertices.push_back({0, radius * std::sin(a), radius * std::cos(a)});
        g->texCoords[0].push_back({0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    for (std::uint32_t i = 0; i < kSegments; ++i) {
        // The modulo closes the disc: for i = 15, a is 16 and b goes back to 1.
        const std::uint32_t a = 1 + i, b = 1 + (i + 1) % kSegments;
        g->triangles.push_back({{0, a, b}, 0});
        g->triangles.push_back({{0, b, a}, 0});  // seen from both sides
    }
    g->computeVertexNormals();
    g->computeBoundingSphere();
    return g;
}

Frame& namedChild(Frame& parent, const std::string& name, V3d at) {
    Frame& child = parent.addChild(Frame::create());
    // Replace sets the position outright, so `at` is relative to the parent frame.
    child.translate(at, CombineOp::Replace);
    child.userData().set("name", {name});
    return child;
}

Frame& rootBone(Frame& modelFrame) {
    Frame& bone = modelFrame.addChild(Frame::create());
    bone.setHAnimId(0);
    return bone;
}

// Call this after all bones below have been added and given their ids, because the hierarchy is
// collected from the frames as they are now.
void attachSkeleton(Frame& rootBone) {
    rootBone.setHierarchy(
        HAnimHierarchy::createFromFrames(rootBone, hanim_flag::UpdateModellingMatrices | hanim_flag::UpdateLtms));
}

void addAtomic(Clump& clump, GeometryPtr geometry, Frame& frame) {
    auto atomic = Atomic::create(std::move(geometry));
    atomic->setFrame(&frame);
    clump.addAtomic(std::move(atomic));
}

// The box stays at `centre` as given; boxProp in models.cpp is the variant that lifts it onto the
// ground.
std::unique_ptr<Clump> boxModel(const std::string& texture, V3d centre, V3d half) {
    auto clump = Clump::create();
    clump->setFrame(Frame::create());
    addAtomic(*clump, boxGeometry(texture, centre, half), *clump->frame());
    return clump;
}

// Clip 6 lasts 1.3333 s and clip 1 about 2.29 s (16 / 7). An n of -6 would divide by zero.
float clipDuration(int n) { return 1.3333f * 12 / static_cast<float>(6 + n); }

}  // namespace mv2::coursegen
