/*
 * Checks how a sector file's bytes become a tree of nodes, an index from id to node, fade
 * distances and link records. The tests build or generate a file in memory, pass it through
 * `load`, and compare the resulting tree, links, highest id or refusal text with values worked out
 * by hand. Node records have to be complete for a tree to result, while a link section that ends
 * early costs just the records it cuts short.
 */
#include "engine/world/sector_tree.h"

#include "engine/world/tests/rwl_bytes.h"
#include "engine/world/tests/world_fixtures.h"
#include "platform/scene/chunk.h"
#include "tools/coursegen/course_blocks.h"

#include <gtest/gtest.h>

namespace mv2::world::testing {
namespace {

// The course's error factor 10 and fade radius 50, as the course loader passes them.
constexpr float kErrorFactor = 10 * 0.005f;
constexpr float kFadeRadius = 50;

// What one load leaves behind. The links point at nodes the tree owns, so both are kept together
// and the links are usable just as long as `tree` lives.
struct Loaded {
    std::unique_ptr<SectorTree> tree;
    SectorLinkList links;
    std::uint32_t highestId = 0;
    std::string refusal;
};

Loaded load(const std::vector<std::uint8_t>& bytes) {
    Loaded loaded;
    scene::MemoryReadStream stream(bytes);
    loaded.tree = LoadSectorTree(stream, kErrorFactor, kFadeRadius, loaded.links, loaded.highestId);
    // The reason is copied out here because the stream, a local, is gone once this function
    // returns.
    if (stream.refusal()) loaded.refusal = stream.refusal()->reason;
    return loaded;
}

TEST(SectorTree, SingleLeafAndItsIndex) {
    struct Case {
        std::uint32_t id;
        std::size_t indexLength;
    };
    // The index runs from id 1 without gaps. A lone id 1 gives length 1; a lone id 7 leaves id 1
    // missing, so the length is 0 and looking up 7 finds nothing, though 7 is still the highest
    // id.
    for (const Case c : {Case{1, 1}, Case{7, 0}}) {
        SCOPED_TRACE(c.id);
        const auto loaded = load(RwlBytes().leaf(c.id, {1, 2, 3}).linkCount(0).bytes);
        ASSERT_TRUE(loaded.tree);
        const EISectorNode& root = *loaded.tree->root();
        expectNear(root.position, {1, 2, 3});
        EXPECT_EQ(root.childCount, 0);
        EXPECT_EQ(root.parent, nullptr);
        // A leaf has no children to hand over to, so its three distances stay 0 whatever the error
        // factor and radius.
        EXPECT_EQ(root.farFade, 0);
        EXPECT_EQ(root.switchDistance, 0);
        EXPECT_EQ(root.nearFade, 0);
        EXPECT_EQ(loaded.tree->indexLength(), c.indexLength);
        EXPECT_EQ(GetSectorNode(loaded.tree.get(), c.id), c.indexLength ? &root : nullptr);
        EXPECT_EQ(loaded.highestId, c.id);
        EXPECT_TRUE(loaded.links.empty());
    }
}

TEST(SectorTree, FieldsChildrenAndParents) {
    const auto loaded = load(RwlBytes()
                                 .node(1, 3, 2, {10, 0, 10}, {1, 2, 3}, {4, 5, 6}, 0xDEADBEEF, 77)
                                 .leaf(1, {5, 0, 5})
                                 .leaf(2, {15, 0, 15})
                                 .linkCount(0)
                                 .bytes);
    ASSERT_TRUE(loaded.tree);
    const EISectorNode& root = *loaded.tree->root();
    EXPECT_EQ(root.level, 1);
    EXPECT_EQ(root.id, 3u);
    expectNear(root.secondVector, {1, 2, 3});
    expectNear(root.thirdVector, {4, 5, 6});
    EXPECT_EQ(root.valueD, 0xDEADBEEFu);
    EXPECT_EQ(root.valueE, 77u);
    ASSERT_EQ(root.childCount, 2);
    EXPECT_EQ(root.children[0]->id, 1u);
    EXPECT_EQ(root.children[1]->id, 2u);
    // Slots past `childCount` stay null.
    EXPECT_EQ(root.children[2], nullptr);
    EXPECT_EQ(root.children[1]->parent, &root);
    EXPECT_EQ(root.loadState, 0);
    EXPECT_EQ(root.clump, nullptr);
    EXPECT_EQ(GetSectorNode(loaded.tree.get(), 3), &root);
    EXPECT_EQ(GetSectorNode(loaded.tree.get(), 2), root.children[1].get());
    EXPECT_EQ(GetSectorNode(nullptr, 1), nullptr);
}

TEST(SectorTree, IndexStopsAtTheFirstMissingId) {
    // Ids 1, 2, 3, 5 (and a second node claiming id 2, later in depth-first order).
    const auto loaded = load(RwlBytes().node(1, 5, 4).leaf(1).node(0, 2, 1).leaf(2).leaf(3).leaf(0).linkCount(0).bytes);
    ASSERT_TRUE(loaded.tree);
    // Id 4 is missing, so the index ends at 3. Node 5 is in the tree, and counts for `highestId`,
    // but cannot be looked up.
    EXPECT_EQ(loaded.tree->indexLength(), 3u);
    EXPECT_EQ(GetSectorNode(loaded.tree.get(), 5), nullptr);
    EXPECT_EQ(GetSectorNode(loaded.tree.get(), 0), nullptr);
    EXPECT_EQ(GetSectorNode(loaded.tree.get(), -1), nullptr);
    EXPECT_EQ(GetSectorNode(loaded.tree.get(), 2), loaded.tree->root()->children[1].get())
        << "the first in depth-first order";
    EXPECT_EQ(loaded.highestId, 5u);
}

TEST(SectorTree, FadeDistancesFromTheChildrenOut) {
    RwlBytes bytes;
    bytes.node(2, 9, 2).node(1, 5, 4);
    for (std::uint32_t id = 1; id <= 4; ++id) bytes.leaf(id);
    bytes.node(1, 8, 1).leaf(6).linkCount(0);
    const auto loaded = load(bytes.bytes);
    ASSERT_TRUE(loaded.tree);
    const EISectorNode& root = *loaded.tree->root();
    const EISectorNode& blocks = *root.children[0];
    // 10 x 0.005 x 25000 = 1250 beats the children's far fades (0) plus the radius.
    EXPECT_FLOAT_EQ(blocks.switchDistance, 1250);
    EXPECT_FLOAT_EQ(blocks.farFade, 1300);
    EXPECT_FLOAT_EQ(blocks.nearFade, 1200);
    EXPECT_FLOAT_EQ(root.children[1]->switchDistance, 1250);
    // The root has to clear its children's far fade: 1300 + 50 = 1350, more than the 1250 of the
    // error term. Its fades lie one radius to either side, so its near fade, 1300, is exactly
    // where its children's far fade ends.
    EXPECT_FLOAT_EQ(root.switchDistance, 1350);
    EXPECT_FLOAT_EQ(root.farFade, 1400);
    EXPECT_FLOAT_EQ(root.nearFade, 1300);
    EXPECT_EQ(blocks.children[3]->farFade, 0);

    // With a small error factor the fade radius sets the distances.
    scene::MemoryReadStream stream(bytes.bytes);
    SectorLinkList links;
    std::uint32_t highest = 0;
    const auto small = LoadSectorTree(stream, 0.001f, 50, links, highest);
    ASSERT_TRUE(small);
    // The error term is now 0.001 x 25000 = 25, less than the leaves' far fade plus the radius, 0
    // + 50. That puts this node's far fade at 100 and the root's switch at 100 + 50 = 150.
    EXPECT_FLOAT_EQ(small->root()->children[0]->switchDistance, 50);
    EXPECT_FLOAT_EQ(small->root()->switchDistance, 150);
}

TEST(SectorTree, DamagedTreesAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;  // part of the refusal's words
    };
    auto cutInSecondNodesThirdVector = RwlBytes().node(1, 2, 1).leaf(1).linkCount(0).bytes;
    // One whole record of 51 bytes, then 30 bytes of the next (level 2, id 4, two vectors of 12),
    // then 6 of the third vector's 12, which ends the file in the middle of a float.
    cutInSecondNodesThirdVector.resize(51 + 30 + 6);
    RwlBytes chain;
    for (std::uint32_t depth = 0; depth < 100000; ++depth) chain.node(0, depth + 1, 1);
    chain.leaf(100001).linkCount(0);
    // The last two files are complete down to their link count, so they are refused for their
    // shape alone; the ones before them run out of bytes.
    const Case cases[] = {
        {"empty file", {}, ""},
        {"cut inside the third vector of the second node", cutInSecondNodesThirdVector, ""},
        {"a child missing", RwlBytes().node(1, 1, 2).leaf(2).bytes, ""},
        {"five children", RwlBytes().node(1, 1, 5).leaf(2).leaf(3).leaf(4).leaf(5).leaf(6).linkCount(0).bytes,
         "5 children (at most 4)"},
        {"a one-child chain 100000 deep", chain.bytes, "more than 64 levels deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = load(c.bytes);
        EXPECT_FALSE(loaded.tree);
        EXPECT_TRUE(loaded.links.empty());
        EXPECT_NE(loaded.refusal, "");
        EXPECT_NE(loaded.refusal.find(c.reason), std::string::npos) << loaded.refusal;
    }
}

TEST(SectorTree, LinkRecordsAreResolvedAndACutSectionKeepsWhatWasRead) {
    RwlBytes bytes;
    bytes.node(1, 3, 2).leaf(1).leaf(2);
    // An entry takes 11 bytes, so the third record is 14 + 15 x 11 = 179 bytes long. Losing one
    // byte drops that record whole, its 14 complete entries included, and leaves the two before
    // it.
    bytes.linkCount(3).link(1, 0, 9, 1).link(3, 2, 1, 0).link(2, 2, 2, 5);
    bytes.bytes.resize(bytes.bytes.size() - 1);  // the third record loses its last byte
    const auto loaded = load(bytes.bytes);
    ASSERT_TRUE(loaded.tree) << "the tree stands without its link section";
    ASSERT_EQ(loaded.links.size(), 2u);
    const EISectorNode& root = *loaded.tree->root();
    const SectorLink& first = loaded.links[0];
    EXPECT_EQ(first.nodes[0], root.children[0].get());
    EXPECT_EQ(first.nodes[1], nullptr) << "id 0 is none";
    EXPECT_EQ(first.nodes[2], nullptr) << "an id the index lacks";
    ASSERT_EQ(first.entries.size(), 3u);
    EXPECT_EQ(first.entries[2].a, 2);
    EXPECT_EQ(first.entries[2].b, 102);
    EXPECT_EQ(first.entries[2].c, 1002u);
    EXPECT_EQ(first.entries[2].d, 2002u);
    EXPECT_EQ(loaded.links[1].nodes[0], &root);
    EXPECT_TRUE(loaded.links[1].entries.empty());

    // Counts that the file cannot hold end where the file does, with nothing made for them.
    const auto boasting = load(RwlBytes().leaf(1).linkCount(0xFFFFFFFF).u32(1).u32(1).u32(1).u16(0xFFFF).u8(7).bytes);
    ASSERT_TRUE(boasting.tree);
    // The first record claims 3 x 65535 entries but has one byte of them, so it is never finished
    // and not kept.
    EXPECT_TRUE(boasting.links.empty());
}

TEST(SectorTree, TheGeneratedCoursesTree) {
    const auto blocks = coursegen::courseBlocks();
    const auto loaded = load(coursegen::sectorTreeBytes(blocks));
    ASSERT_TRUE(loaded.tree);
    EXPECT_EQ(loaded.highestId, 5u);
    // The leaves take ids 1 to 4 and the root 5, so no gap cuts the index short and every node can
    // be looked up.
    EXPECT_EQ(loaded.tree->indexLength(), 5u);
    const EISectorNode& root = *loaded.tree->root();
    EXPECT_EQ(root.id, 5u);
    EXPECT_EQ(root.level, 1);
    ASSERT_EQ(root.childCount, 4);
    for (std::uint32_t id = 1; id <= 4; ++id) {
        const EISectorNode* leaf = GetSectorNode(loaded.tree.get(), id);
        ASSERT_TRUE(leaf);
        EXPECT_EQ(leaf->parent, &root);
        expectNear(leaf->position, blocks[id - 1].position);
    }
}

}  // namespace
}  // namespace mv2::world::testing
