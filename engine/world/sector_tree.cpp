/*
 * Reads a tree of sector nodes from a stream, with the links between them, and works out the
 * distances at which each node switches and fades. LoadSectorTree runs the steps in order: nodes,
 * index by id, links resolved through that index, then fades from the leaves up. A fault in the
 * nodes gives no tree at all, while a fault in the links only ends the list early. The links hold
 * plain pointers into the tree, so they are good only as long as it lives.
 */
#include "engine/world/sector_tree.h"

#include <algorithm>
#include <string>

namespace mv2::world {

namespace {

// The distance at which an error factor of 1 would switch a node.
constexpr float kErrorDistance = 25000;
// Bytes of one link entry: u8 a, u16 b, u32 c, u32 d.
constexpr std::uint64_t kLinkEntrySize = 11;

// Marks the read failed; the reader stops at the first failure.
std::nullptr_t fail(bool& error) {
    // The null result lets a reader set the flag and leave in one return statement.
    error = true;
    return nullptr;
}

bool readVector(scene::Stream& file, V3d& v) {
    std::array<float, 3> xyz{};
    if (!file.readReals(xyz)) return false;
    v = {xyz[0], xyz[1], xyz[2]};
    return true;
}

// Reads one node and then, recursively, its children, which follow it directly in the stream. A
// failure at any depth discards the whole tree, as each level returns null in turn.
std::unique_ptr<EISectorNode> readNode(scene::Stream& file, bool& error, std::uint32_t& highestId, int depth) {
    if (error) return nullptr;
    // Tested before anything is read, so a malformed file cannot exhaust the stack. The root has
    // depth 0, which allows exactly kMaxSectorTreeDepth levels.
    if (depth >= kMaxSectorTreeDepth) {
        file.refuse("the sector tree is more than " + std::to_string(kMaxSectorTreeDepth) + " levels deep");
        return fail(error);
    }
    const auto level = file.readU16();
    const auto id = file.readU32();
    if (!level || !id) return fail(error);
    auto node = std::make_unique<EISectorNode>();
    node->level = *level;
    node->id = *id;
    // Only ever raised, so the caller's starting value counts too.
    highestId = std::max(highestId, *id);

    if (!readVector(file, node->position) || !readVector(file, node->secondVector) ||
        !readVector(file, node->thirdVector))
        return fail(error);
    const auto valueD = file.readU32();
    const auto valueE = file.readU32();
    const auto childCount = file.readU8();
    if (!valueD || !valueE || !childCount) return fail(error);
    node->valueD = *valueD;
    node->valueE = *valueE;
    if (*childCount > kMaxSectorChildren) {
        // The count byte has just been read, so the position one back points at it. The test comes
        // before the loop because the children array has a fixed size.
        file.refuseAt(file.position() - 1, "a sector node with " + std::to_string(*childCount) + " children (at most " +
                                               std::to_string(kMaxSectorChildren) + ")");
        return fail(error);
    }
    node->childCount = *childCount;
    for (int i = 0; i < node->childCount; ++i) {
        auto child = readNode(file, error, highestId, depth + 1);
        if (!child) return nullptr;
        // The plain back pointer stays valid because the node lives on the heap and does not move
        // when its unique_ptr does.
        child->parent = node.get();
        node->children[static_cast<std::size_t>(i)] = std::move(child);
    }
    return node;
}

void collectPreorder(EISectorNode& node, std::vector<EISectorNode*>& nodes) {
    nodes.push_back(&node);
    for (auto& child : node.children)
        if (child) collectPreorder(*child, nodes);
}

// Ids 1, 2, 3 ... up to the first the tree lacks, each to the first node that carries
// it in depth-first order; one walk of the tree, not one search per id.
std::vector<EISectorNode*> indexById(EISectorNode& root) {
    std::vector<EISectorNode*> nodes;
    collectPreorder(root, nodes);
    // One slot per node is enough, since n nodes cannot carry an unbroken run of ids past n. Ids
    // 1, 2, 2 and 5 give four slots: the first 2 wins, 5 is ignored, and the cut at the empty
    // third slot leaves two.
    std::vector<EISectorNode*> index(nodes.size(), nullptr);
    for (EISectorNode* node : nodes)
        if (node->id >= 1 && node->id <= index.size() && !index[node->id - 1]) index[node->id - 1] = node;
    index.erase(std::find(index.begin(), index.end(), nullptr), index.end());
    return index;
}

EISectorNode* lookUp(const std::vector<EISectorNode*>& index, std::uint32_t id) {
    return id >= 1 && id <= index.size() ? index[id - 1] : nullptr;
}

// Appends every link record the file holds completely; the count is not trusted for
// anything but when to stop.
void readLinks(scene::Stream& file, const std::vector<EISectorNode*>& index, SectorLinkList& links) {
    const auto count = file.readU32();
    // A file that ends before the count simply has no links; the tree is still returned.
    if (!count) return;
    for (std::uint32_t r = 0; r < *count; ++r) {
        SectorLink link;
        for (EISectorNode*& node : link.nodes) {
            const auto id = file.readU32();
            if (!id) return;
            // An id outside the index gives a null end, and the link is kept with it.
            node = lookUp(index, *id);
        }
        const auto n = file.readU16();
        // The bytes are checked before the entries are allocated, so a wrong count cannot ask for
        // memory the file does not back. For n = 2 that is six entries, or 66 bytes.
        if (!n || !file.has(3 * kLinkEntrySize * *n)) return;
        link.entries.resize(3 * std::size_t{*n});
        for (SectorLink::Entry& entry : link.entries) {
            const auto a = file.readU8();
            const auto b = file.readU16();
            const auto c = file.readU32();
            const auto d = file.readU32();
            if (!a || !b || !c || !d) return;
            // The byte read first goes last in the entry; the order differs from the file's.
            entry = {*b, *c, *d, *a};
        }
        // Added only once complete, so a cut-off record is dropped and those before it remain.
        links.push_back(std::move(link));
    }
}

// Children first: a parent switches beyond where its children have faded out.
void computeFades(EISectorNode& node, float errorDistance, float fadeRadius) {
    if (node.childCount == 0) {
        node.farFade = node.switchDistance = node.nearFade = 0;
        return;
    }
    // Starting from at least the fade radius keeps nearFade from going below zero.
    float switchDistance = std::max(errorDistance, fadeRadius);
    for (auto& child : node.children) {
        if (!child) continue;
        computeFades(*child, errorDistance, fadeRadius);
        switchDistance = std::max(switchDistance, child->farFade + fadeRadius);
    }
    node.switchDistance = switchDistance;
    node.farFade = switchDistance + fadeRadius;
    node.nearFade = switchDistance - fadeRadius;
}

}  // namespace

std::unique_ptr<EISectorNode> ReadSectorNode(scene::Stream& file, bool& error, std::uint32_t& highestId) {
    return readNode(file, error, highestId, 0);
}

std::unique_ptr<SectorTree> LoadSectorTree(scene::Stream& file, float errorFactor, float fadeRadius,
                                           SectorLinkList& links, std::uint32_t& highestId) {
    bool error = false;
    auto root = ReadSectorNode(file, error, highestId);
    if (!root) return nullptr;
    auto index = indexById(*root);
    readLinks(file, index, links);
    computeFades(*root, errorFactor * kErrorDistance, fadeRadius);
    // Moving the root leaves the nodes where they are, so the pointers in the index and the links
    // still hold.
    return std::make_unique<SectorTree>(std::move(root), std::move(index));
}

EISectorNode* GetSectorNode(const SectorTree* tree, std::int64_t id) { return tree ? tree->node(id) : nullptr; }

}  // namespace mv2::world
