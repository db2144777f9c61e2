/*
 * Builds what stands on and around the terrain: a tree model, the placing of its copies, the sky
 * dome and the map picture. courseTrees ties each tree point to the level-0 block beneath it and
 * sorts the result by node, and treeIndexBytes depends on that order when it groups trees into
 * records. The two model builders share one pattern: fill a geometry, compute its bounds, then
 * wrap it in a clump with a single atomic on the clump's own frame.
 */
#include "tools/coursegen/course_dressing.h"

#include "platform/scene/atomic.h"
#include "platform/scene/stream.h"
#include "tools/coursegen/model_parts.h"
#include "tools/coursegen/terrain.h"

#include <algorithm>
#include <cmath>

namespace mv2::coursegen {
using namespace mv2::scene;
namespace {

constexpr float kDomeRadius = 1000;
constexpr int kDomeRings = 6, kDomeSegments = 16;
constexpr std::uint32_t kTreeIndexVersion = 2;
constexpr std::uint32_t kTreeType = 1;

// World points of the trees: on a ring inside the loop and near the corners.
std::vector<V3d> treePoints() {
    std::vector<V3d> points;
    for (int i = 0; i < 8; ++i) {
        // The half step keeps the points off the axes, where quadrants meet: the first lies at
        // 22.5 degrees, about (231, 96), and each quadrant gets two.
        const float a = 2 * kPi * (static_cast<float>(i) + 0.5f) / 8;
        points.push_back({250 * std::cos(a), 0, 250 * std::sin(a)});
    }
    // One more tree near each corner makes three per quadrant, twelve in all. Heights stay 0 here
    // and are filled in by courseTrees.
    for (const float x : {-450.0f, 450.0f})
        for (const float z : {-450.0f, 450.0f}) points.push_back({x, 0, z});
    return points;
}

void writeU32(MemoryWriteStream& out, std::uint32_t v) { out.writeU32(v); }

}  // namespace

std::unique_ptr<Clump> treeModel() {
    auto g = Geometry::create(geometry_flag::Positions | geometry_flag::Textured | geometry_flag::Light);
    g->materials = {texturedMaterial("Oak")};
    // The boxes are given by centre and half size, so the trunk runs from y = 0 to 8 and the crown
    // from 8 to 16, with the foot at the frame's origin.
    addBox(*g, {0, 4, 0}, {0.6f, 4, 0.6f}, 0);  // trunk
    addBox(*g, {0, 12, 0}, {3, 4, 3}, 0);       // crown
    // The geometry is lit and carries no prelit colours, so it needs normals, computed once both
    // boxes are in.
    g->computeVertexNormals();
    g->computeBoundingSphere();
    auto clump = Clump::create();
    clump->setFrame(Frame::create());
    auto atomic = Atomic::create(g);
    atomic->setFrame(clump->frame());
    clump->addAtomic(std::move(atomic));
    return clump;
}

std::vector<CourseTree> courseTrees(const std::vector<TerrainBlock>& blocks) {
    std::vector<CourseTree> trees;
    for (const V3d& p : treePoints())
        for (const TerrainBlock& block : blocks) {
            // The root covers every point as well, but trees belong to the quadrants.
            if (block.level != 0) continue;
            // The point (231, 96) against block 4, centred on (250, 250), gives about (-19, -154),
            // within 250 on both axes.
            const V3d d = p - block.position;
            // The block whose quadrant holds the point.
            if (std::abs(d.x) > 250 || std::abs(d.z) > 250) continue;
            // The ground height can serve as the y offset because the blocks stand at y = 0.
            // Scales cycle through 80, 90, 100 and 110 in the order of placing, before the sort.
            trees.push_back(
                {block.id, {d.x, groundHeight(p.x, p.z), d.z}, 80 + 10 * static_cast<int>(trees.size() % 4)});
            // The bounds include the edges, so a point on a shared border would match two blocks;
            // the first one takes it and no tree is doubled.
            break;
        }
    // The index lists the nodes in ascending order, each with its trees together.
    std::stable_sort(trees.begin(), trees.end(),
                     [](const CourseTree& a, const CourseTree& b) { return a.node < b.node; });
    return trees;
}

std::vector<std::uint8_t> treeIndexBytes(const std::vector<CourseTree>& trees) {
    // Only neighbouring repeats are dropped, so the trees must come sorted by node; otherwise a
    // node would be listed twice, with all its trees each time.
    std::vector<std::uint32_t> nodes;
    for (const CourseTree& tree : trees)
        if (nodes.empty() || nodes.back() != tree.node) nodes.push_back(tree.node);
    MemoryWriteStream out;
    writeU32(out, kTreeIndexVersion);
    writeU32(out, static_cast<std::uint32_t>(nodes.size()));
    for (const std::uint32_t node : nodes) writeU32(out, node);
    writeU32(out, static_cast<std::uint32_t>(nodes.size()));
    const std::string name = kTreeModel;
    for (const std::uint32_t node : nodes) {
        writeU32(out, node);
        writeU32(out, kTreeType);
        // The name is written without a terminating zero, so its length goes first: 7 for
        // "Oak.dff".
        writeU32(out, static_cast<std::uint32_t>(name.size()));
        out.write(name.data(), name.size());
        writeU32(out, 0);  // flags: a tree, not grass
        std::uint32_t count = 0;
        // The count stands ahead of the trees in the record, which takes a pass of its own; each
        // comparison adds 0 or 1.
        for (const CourseTree& tree : trees) count += tree.node == node;
        writeU32(out, count);
        for (const CourseTree& tree : trees) {
            if (tree.node != node) continue;
            out.writeReals(std::vector<float>{tree.offset.x, tree.offset.y, tree.offset.z, 0, 1, 0});
            out.writeI32(tree.scalePercent);
            out.writeI32(0);  // variant
        }
    }
    return out.take();
}

std::unique_ptr<Clump> skyDome(const std::string& texture) {
    auto g = Geometry::create(geometry_flag::Positions | geometry_flag::Textured | geometry_flag::Prelit);
    g->materials = {texturedMaterial(texture)};
    // Rings from the top down to the horizon; the texture's row 0 at the top.
    g->morphTarget.vertices.push_back({0, kDomeRadius, 0});
    g->texCoords[0].push_back({0.5f, 0});
    for (int r = 1; r <= kDomeRings; ++r) {
        // The angle from the zenith grows by 15 degrees a ring: ring 2 lies at 30 degrees and
        // height 866, ring 6 at 90 degrees and height 0.
        const float polar = (kPi / 2) * static_cast<float>(r) / kDomeRings;
        for (int s = 0; s < kDomeSegments; ++s) {
            const float a = 2 * kPi * static_cast<float>(s) / kDomeSegments;
            g->morphTarget.vertices.push_back({kDomeRadius * std::sin(polar) * std::cos(a),
                                               kDomeRadius * std::cos(polar),
                                               kDomeRadius * std::sin(polar) * std::sin(a)});
            g->texCoords[0].push_back({static_cast<float>(s) / kDomeSegments, static_cast<float>(r) / kDomeRings});
        }
    }
    // Vertex 0 is the top, so ring 1 starts at index 1; at(2, 3) is 1 + 16 + 3 = 20. The modulo
    // joins segment 16 back to segment 0.
    auto at = [](int ring, int segment) {
        return static_cast<std::uint32_t>(1 + (ring - 1) * kDomeSegments + (segment % kDomeSegments));
    };
    // Seen from inside: the triangles wind counter-clockwise from below.
    for (int s = 0; s < kDomeSegments; ++s) g->triangles.push_back({{0, at(1, s + 1), at(1, s)}, 0});
    for (int r = 1; r < kDomeRings; ++r)
        for (int s = 0; s < kDomeSegments; ++s) {
            // Each cell between two rings is split into two triangles along the same diagonal;
            // with the 16 of the cap the dome has 176.
            g->triangles.push_back({{at(r, s), at(r, s + 1), at(r + 1, s)}, 0});
            g->triangles.push_back({{at(r, s + 1), at(r + 1, s + 1), at(r + 1, s)}, 0});
        }
    // One colour per vertex, so this waits until all 97 vertices are in.
    g->prelit.assign(g->morphTarget.vertices.size(), {200, 200, 200, 255});
    g->computeBoundingSphere();
    auto clump = Clump::create();
    clump->setFrame(Frame::create());
    auto atomic = Atomic::create(g);
    atomic->setFrame(clump->frame());
    clump->addAtomic(std::move(atomic));
    return clump;
}

// Colours each pixel by the distance of its world point from the origin. halfExtent sets the scale
// and must match the ground for the road to appear in its true place.
std::shared_ptr<Image> courseMapImage(float halfExtent, float loopRadius) {
    constexpr int kSide = 128;
    auto image = Image::create(kSide, kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Rows run along z, columns along x, as the panel maps them.
            const float wx = (static_cast<float>(x) + 0.5f) / kSide * 2 * halfExtent - halfExtent;
            const float wz = (static_cast<float>(y) + 0.5f) / kSide * 2 * halfExtent - halfExtent;
            // Twelve units to either side of the loop: a radius of 380 paints distances between
            // 368 and 392, about three pixels.
            const bool road = std::abs(std::sqrt(wx * wx + wz * wz) - loopRadius) < 12;
            std::uint8_t* p = image->pixel(x, y);
            p[0] = road ? 90 : 60, p[1] = road ? 90 : 140, p[2] = road ? 90 : 50, p[3] = 255;
        }
    return image;
}

}  // namespace mv2::coursegen
