#pragma once

#include "platform/scene/bounds.h"
#include "platform/scene/clump.h"
#include "platform/scene/stream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace mv2::world {

using scene::V3d;

// The course's terrain blocks grouped into a tree of at most four children a node:
// leaves are single blocks, inner nodes merged blocks drawn from farther away. Read
// from the course's ".rwl" file (docs/formats.md); the per-frame level-of-detail
// state is the course world's, the block geometry the device's.

// One animated-tree entry of a node: the instances a tree slot lends the node's clump.
struct SectorTreeRecord {
    std::int32_t slot = -1;  // the course world's tree slot
    std::int32_t count = 0;
    std::int32_t attachStart = 0;
    std::int32_t attachDone = 0;
    std::vector<V3d> positions;
    std::vector<V3d> upVectors;  // empty when the record has none
    std::vector<std::int32_t> scalePercents;
    std::vector<std::int32_t> variants;
};
inline constexpr int kSectorTreeRecords = 20;
inline constexpr int kMaxSectorChildren = 4;

// A node owns its children; the tree owns the root. The fields a frame's selection
// reads come first, together, and the bulky tree records last, so the walk over a
// course of thousands of nodes touches as few cache lines as it can.
struct EISectorNode {
    V3d position;          // where the block's geometry and clump are placed
    scene::Sphere bounds;  // from the optimized course stream
    // Set each frame by the course world: 0 refine into the children, 1 draw this
    // node, 2 cross-fade with the children; 3 and 4 as 1 and 2 with the children
    // listed as well.
    std::int32_t lodState = 0;
    float blend = 0;           // 1 means fully this node
    std::int32_t visible = 0;  // the last visibility test's outcome
    bool inBlendList = false;
    std::array<std::unique_ptr<EISectorNode>, kMaxSectorChildren> children;
    EISectorNode* parent = nullptr;
    std::int32_t childCount = 0;
    std::int32_t level = 0;
    std::uint32_t id = 0;
    float alpha = 0;
    float farFade = 0, switchDistance = 0, nearFade = 0;
    std::int32_t frameStamp = 0;
    std::int32_t loadState = 0;     // 2 once the block loader has loaded the node's atomics
    scene::Clump* clump = nullptr;  // the node's clump; the course world owns it
    std::int32_t hasClump = 0;
    std::int32_t hasOwnBlockClump = 0;  // 0 for merged nodes
    std::int32_t countA = 0, countB = 0;
    std::int32_t firstEntry0 = 0, firstEntry1 = 0;  // stream entries of the first level-0 and level-1 atomic
    V3d secondVector, thirdVector;
    std::uint32_t valueD = 0, valueE = 0;
    // The animated-tree entries, made by the first that the node gets (null while it
    // has none): they are bulky, and a frame's walk over the nodes never reads them.
    std::unique_ptr<std::array<SectorTreeRecord, kSectorTreeRecords>> treeRecords;
};

// A link record of the file's tail: three nodes (null for id 0 or an id the index does
// not hold) and its entries, kept as they were read.
struct SectorLink {
    struct Entry {
        std::uint16_t b = 0;
        std::uint32_t c = 0, d = 0;
        std::uint8_t a = 0;
    };
    std::array<EISectorNode*, 3> nodes{};
    std::vector<Entry> entries;
};
using SectorLinkList = std::vector<SectorLink>;

// A loaded tree: the root and the index of its nodes by id.
class SectorTree {
public:
    SectorTree(std::unique_ptr<EISectorNode> root, std::vector<EISectorNode*> index)
        : root_(std::move(root)), index_(std::move(index)) {}

    EISectorNode* root() const { return root_.get(); }
    // The node of an id, or null: the index holds ids 1, 2, 3 ... up to the first id
    // the tree lacks, so later ids are not found.
    EISectorNode* node(std::int64_t id) const {
        return id >= 1 && id <= static_cast<std::int64_t>(index_.size()) ? index_[static_cast<std::size_t>(id - 1)]
                                                                         : nullptr;
    }
    std::size_t indexLength() const { return index_.size(); }

private:
    std::unique_ptr<EISectorNode> root_;
    std::vector<EISectorNode*> index_;
};

// The deepest tree a file may hold. Trees are a few levels deep; a chain as deep as
// the file allows would only exhaust the stack of the recursive walks.
inline constexpr int kMaxSectorTreeDepth = 64;

// Reads the ".rwl" tree from the stream: the nodes, the index by id, the link records
// (appended to `links`) and the fade distances. `errorFactor` is the course's error
// factor times 0.005, `fadeRadius` its fade radius; `highestId` is raised to the
// largest id met (the course's block count). Null when the file ends inside the tree,
// a node claims more than four children or the tree is deeper than
// kMaxSectorTreeDepth; the stream's refusal() then says where and why. A file that
// ends inside the link section keeps the records read so far.
std::unique_ptr<SectorTree> LoadSectorTree(scene::Stream& file, float errorFactor, float fadeRadius,
                                           SectorLinkList& links, std::uint32_t& highestId);

// Reads one node with its subtree; null (and `error` set) when it fails. A node's
// children point back to it; the node itself has no parent.
std::unique_ptr<EISectorNode> ReadSectorNode(scene::Stream& file, bool& error, std::uint32_t& highestId);

// The node of an id in the tree, or null (no tree, or an id the index lacks).
EISectorNode* GetSectorNode(const SectorTree* tree, std::int64_t id);

}  // namespace mv2::world
