/*
 * Cuts the ground into four quadrant blocks under one root block and turns them into the bytes of
 * the course's block files. courseBlocks builds the list once, and blockStreamBytes and
 * sectorTreeBytes both read it, so ids and order agree between the two. A block's id is its place
 * in the list plus one, and the tree writer relies on that. The block serialisers return an empty
 * vector on failure, which writeBytes reports as false.
 */
#include "tools/coursegen/course_blocks.h"

#include "platform/scene/chunk.h"
#include "platform/scene/stream.h"
#include "platform/scene/toc.h"
#include "tools/coursegen/terrain.h"

#include <algorithm>
#include <cstring>

namespace mv2::coursegen {
using namespace mv2::scene;
namespace {

constexpr float kHalfExtent = 500;  // the ground's half size, as the world's
// Two quadrants of this size span the ground along each axis, so it has to stay equal to
// kHalfExtent.
constexpr float kQuadrant = 500;
constexpr float kTailVersion = 3.0f;
constexpr std::size_t kExtraNameSize = 51;

// A grid of the ground as a block atomic, its vertices moved into the block's space.
std::unique_ptr<Atomic> groundAtomic(V3d origin, float x0, float z0, int cells, float cellSize) {
    GroundGrid grid = groundGrid(x0, z0, cells, cellSize);
    auto g = Geometry::create(geometry_flag::Positions | geometry_flag::Textured | geometry_flag::Textured2 |
                              geometry_flag::Prelit);
    // The grid comes in world coordinates; worldSphere adds the same origin back, so both must use
    // the block's position.
    for (V3d& v : grid.vertices) v = v - origin;
    // Sized before the vertices are moved out below, since the moved-from vector no longer gives
    // the count.
    g->prelit.assign(grid.vertices.size(), {255, 255, 255, 255});
    g->morphTarget.vertices = std::move(grid.vertices);
    g->texCoords = std::move(grid.texCoords);
    g->triangles = std::move(grid.triangles);
    auto grass = Material::create();
    grass->texture = Texture::create("Grass");
    g->materials = {grass};
    g->computeBoundingSphere();
    auto atomic = Atomic::create(g);
    atomic->lightmap = Texture::create("LM_0");
    return atomic;
}

// Gathers the vertices of both detail levels, because the root has no level-0 atomic and would
// otherwise yield no points.
Sphere worldSphere(const TerrainBlock& block) {
    std::vector<V3d> points;
    for (const auto* list : {&block.level0, &block.level1})
        for (const auto& atomic : *list)
            for (const V3d& v : atomic->geometry()->morphTarget.vertices) points.push_back(v + block.position);
    return sphereAround(points);
}

// Writes a node's record and then recurses into its children, so a parent precedes its whole
// subtree. The first failed write stops all later ones.
bool writeNode(Stream& out, const std::vector<TerrainBlock>& blocks, const TerrainBlock& node) {
    bool ok = out.writeU16(static_cast<std::uint16_t>(node.level)) && out.writeU32(node.id);
    const float zeros[6] = {};
    ok = ok && out.writeReals(std::vector<float>{node.position.x, node.position.y, node.position.z}) &&
         out.writeReals(zeros) && out.writeU32(0) && out.writeU32(0) &&
         out.writeU8(static_cast<std::uint8_t>(node.children.size()));
    // Ids start at 1 and the list is in id order, so child 3 is blocks[2]; a list in another order
    // would write the wrong nodes.
    for (const std::uint32_t child : node.children) ok = ok && writeNode(out, blocks, blocks[child - 1]);
    return ok;
}

}  // namespace

std::vector<TerrainBlock> courseBlocks() {
    std::vector<TerrainBlock> blocks;
    for (int q = 0; q < 4; ++q) {
        // The low bit of q picks the x half and the high bit the z half: q = 2 gives x0 = -500, z0
        // = 0 and a centre of (-250, 0, 250).
        const float x0 = -kHalfExtent + (q % 2) * kQuadrant, z0 = -kHalfExtent + (q / 2) * kQuadrant;
        TerrainBlock block;
        block.id = static_cast<std::uint32_t>(q + 1);
        block.position = {x0 + kQuadrant / 2, 0, z0 + kQuadrant / 2};
        // Both levels cover the same 500-unit square: 25 cells of 20 here, 5 cells of 100 below.
        block.level0.push_back(groundAtomic(block.position, x0, z0, 25, 20));
        block.level1.push_back(groundAtomic(block.position, x0, z0, 5, 100));
        blocks.push_back(std::move(block));
    }
    TerrainBlock root;
    root.id = 5;
    root.level = 1;
    root.children = {1, 2, 3, 4};
    // The root keeps the default position, and its 10 cells of 100 span the whole ground.
    root.level1.push_back(groundAtomic(root.position, -kHalfExtent, -kHalfExtent, 10, 100));
    blocks.push_back(std::move(root));
    for (TerrainBlock& block : blocks) block.sphere = worldSphere(block);
    return blocks;
}

std::vector<std::uint8_t> blockStreamBytes(const std::vector<TerrainBlock>& blocks) {
    // The chunks go to a stream of their own first, because the table that precedes them in the
    // file is built by reading them.
    MemoryWriteStream chunks;
    for (const TerrainBlock& block : blocks)
        for (const auto* list : {&block.level0, &block.level1})
            for (const auto& atomic : *list) atomic->streamWrite(chunks);
    MemoryReadStream listed(chunks.bytes());
    auto toc = Toc::create(listed);
    if (!toc) return {};
    // The offsets were taken from the start of the chunks alone; in the output the table stands in
    // front, so each moves back by the table's size.
    toc->shiftOffsets(toc->chunkSize());

    MemoryWriteStream out;
    bool ok = toc->write(out) && out.write(chunks.bytes().data(), chunks.bytes().size());
    ok = ok && out.writeReal(kTailVersion) && out.writeU32(static_cast<std::uint32_t>(blocks.size()));
    for (std::size_t i = 0; i < blocks.size(); ++i) ok = ok && out.writeU32(1);  // every block has atomics
    // For the blocks of courseBlocks the level-0 counts are 1, 1, 1, 1, 0 and the level-1 counts
    // are all 1.
    for (const TerrainBlock& block : blocks) ok = ok && out.writeI32(static_cast<std::int32_t>(block.level0.size()));
    for (const TerrainBlock& block : blocks) ok = ok && out.writeI32(static_cast<std::int32_t>(block.level1.size()));
    for (const TerrainBlock& block : blocks)
        ok = ok && out.writeReals(std::vector<float>{block.sphere.center.x, block.sphere.center.y,
                                                     block.sphere.center.z, block.sphere.radius});
    return ok ? out.take() : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> sectorTreeBytes(const std::vector<TerrainBlock>& blocks) {
    // The root is the first block that no other block lists as a child, here id 5. An empty list
    // has none and gives empty bytes.
    const auto root = std::find_if(blocks.begin(), blocks.end(), [&](const TerrainBlock& candidate) {
        return std::none_of(blocks.begin(), blocks.end(), [&](const TerrainBlock& parent) {
            return std::count(parent.children.begin(), parent.children.end(), candidate.id) > 0;
        });
    });
    MemoryWriteStream out;
    if (root == blocks.end() || !writeNode(out, blocks, *root) || !out.writeU32(0)) return {};
    return out.take();
}

std::vector<ExtraModel> courseExtraModels() {
    return {{"Barrel", {400, groundHeight(400, 0), 0}}, {"Signpost", {0, groundHeight(0, -400), -400}}};
}

std::vector<std::uint8_t> extraModelBytes(const std::vector<ExtraModel>& models) {
    MemoryWriteStream out;
    for (const ExtraModel& model : models) {
        // Zero-filled, with at most 50 characters copied, so the name stays terminated. With three
        // 4-byte reals a record comes to 51 + 12 = 63 bytes.
        char name[kExtraNameSize] = {};
        std::memcpy(name, model.name.data(), std::min(model.name.size(), kExtraNameSize - 1));
        // The file's z axis runs the other way from the world's.
        out.write(name, sizeof name);
        out.writeReal(model.worldPosition.x);
        out.writeReal(model.worldPosition.y);
        out.writeReal(-model.worldPosition.z);
    }
    return out.take();
}

bool writeBytes(std::string_view path, const std::vector<std::uint8_t>& bytes) {
    // Empty bytes mean a failed serialiser, so the file is not even opened.
    return !bytes.empty() && writeFileWith(path, [&](Stream& s) { return s.write(bytes.data(), bytes.size()); });
}

}  // namespace mv2::coursegen
