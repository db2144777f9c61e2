/*
 * Runs the block loader over small courses built in memory and checks which blocks end up as
 * clumps, with which atomics, and what the loader writes back. Block descriptions are turned into
 * tree and stream bytes; Course puts the stream on disk, reads its table of contents and tree, and
 * hands them to the loader with the per-block arrays. A test can pair the stream with another tree
 * or damage its bytes before the Course is built. Blocks are numbered from 1, so block id sits at
 * index id - 1 in the arrays.
 */
#include "engine/world/lod_blocks.h"

#include "engine/world/tests/device_log_fixture.h"
#include "engine/world/tests/rwl_bytes.h"
#include "engine/world/tests/world_fixtures.h"
#include "platform/scene/tex_dictionary.h"
#include "tools/coursegen/course_blocks.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace mv2::world::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A block stream on disk with its table of contents, tree and tail arrays, as the
// course loader hands them over (node spheres taken from the tail).
struct Course {
    std::string streamPath;
    std::optional<scene::Toc> toc;
    std::unique_ptr<SectorTree> tree;
    // Parallel arrays with one entry per block. The loader may lower a count when it drops an
    // atomic, so after a load they no longer have to match the blocks they were filled from.
    std::vector<std::int32_t> present, counts0, counts1;
    std::vector<std::shared_ptr<scene::Clump>> clumps;
    LoadingProgress progress;
    std::vector<int> shown;

    Course(const std::filesystem::path& folder, const std::vector<coursegen::TerrainBlock>& blocks,
           const Bytes& treeFile, const Bytes& streamFile) {
        // The file name is fixed, so a second Course in the same folder overwrites the stream of
        // the first. Tests that loop over cases finish with one before they build the next.
        streamPath = (folder / "Blocks.rws").string();
        EXPECT_TRUE(coursegen::writeBytes(streamPath, streamFile));
        scene::MemoryReadStream contents(streamFile);
        toc = scene::Toc::read(contents);
        scene::MemoryReadStream treeBytes(treeFile);
        SectorLinkList links;
        std::uint32_t highest = 0;
        tree = LoadSectorTree(treeBytes, 0.05f, 50, links, highest);
        for (const auto& block : blocks) {
            present.push_back(1);
            counts0.push_back(static_cast<std::int32_t>(block.level0.size()));
            counts1.push_back(static_cast<std::int32_t>(block.level1.size()));
            // A tree may lack a node for a block, as one of the cases below does on purpose.
            if (EISectorNode* node = GetSectorNode(tree.get(), block.id)) node->bounds = block.sphere;
        }
        clumps.resize(blocks.size());
        // The callback keeps the address of this Course, so the object must not be moved or copied
        // once built. Returning it from sample() is fine, since C++17 constructs the returned
        // temporary directly in the caller's variable.
        progress.show = [this](int percent, const std::string&) { shown.push_back(percent); };
    }

    // Without a point the distance plays no part, and a level limit of 0 shuts no node out, so the
    // defaults load the whole course. The 95 is the percentage the progress should reach at the
    // end.
    bool load(const V3d* point = nullptr, float distance = 0, int levelLimit = 0, const LodBlockOptions& options = {}) {
        return DffLODBlocksLoad(*toc, streamPath, static_cast<int>(present.size()), present, counts0, counts1, clumps,
                                tree.get(), levelLimit, true, point, distance, 95, progress, options);
    }
};

class LodBlocksTest : public DeviceLogTest {
protected:
    std::vector<coursegen::TerrainBlock> blocks = coursegen::courseBlocks();
    Course sample() {
        return Course(tempRoot.path(), blocks, coursegen::sectorTreeBytes(blocks), coursegen::blockStreamBytes(blocks));
    }
};

TEST_F(LodBlocksTest, EveryBlockJoinsAClumpAtItsNode) {
    Course course = sample();
    ASSERT_TRUE(course.toc && course.tree);
    course.progress.reached = 20;
    ASSERT_TRUE(course.load());
    for (const auto& block : blocks) {
        SCOPED_TRACE(block.id);
        const auto& clump = course.clumps[block.id - 1];
        ASSERT_TRUE(clump);
        expectNear(clump->frame()->ltm().pos, block.position);
        // A merged node keeps only its coarse atomics.
        ASSERT_EQ(clump->numAtomics(), block.level == 0 ? 2 : 1);
        // New atomics go to the front of a clump's list, so the back holds the first one read: the
        // level-0 atomic of a leaf, or the sole coarse one of a merged node.
        const scene::Atomic& fine = *clump->atomics().back();  // added first
        EXPECT_EQ(fine.frame(), clump->frame());
        EXPECT_TRUE(fine.materialEffects);
        ASSERT_TRUE(fine.lightmap);
        EXPECT_EQ(fine.lightmap->filter(), scene::FilterMode::Linear);
        const scene::Sphere placed = fine.worldBoundingSphere();
        EXPECT_LT(length(placed.center - block.sphere.center), 30) << "the geometry stands where the block does";
        EXPECT_EQ(GetSectorNode(course.tree.get(), block.id)->loadState, 2);
    }
    // The table lists block 1's atomics as entries 0 and 1, block 3's from 4, the root's at 8.
    EXPECT_EQ(GetSectorNode(course.tree.get(), 1)->firstEntry0, 0);
    EXPECT_EQ(GetSectorNode(course.tree.get(), 1)->firstEntry1, 1);
    EXPECT_EQ(GetSectorNode(course.tree.get(), 3)->firstEntry0, 4);
    EXPECT_EQ(GetSectorNode(course.tree.get(), 5)->firstEntry1, 8);
    // The table has nine entries, so each is worth (95 - 20) / 9, about 8.33. The values are those
    // after entries 1, 3, 5, 7 and 9, cut to whole numbers: 20 + 8.33 = 28, 20 + 25 = 45, and so
    // on to 95.
    EXPECT_EQ(course.shown, (std::vector<int>{28, 45, 61, 78, 95})) << "from where the load stood to the target";
    EXPECT_EQ(course.progress.reached, 95);
    EXPECT_EQ(countOf(logText(), "Atomic is BAD!"), 0);
}

TEST_F(LodBlocksTest, BlocksOutOfReachOrWithoutANodeArePassedOver) {
    struct Case {
        const char* name;
        Bytes tree;
        bool point;
        float distanceBeyond;  // the load distance is this far short of block 4
        int levelLimit;
        std::vector<bool> loaded;
    };
    RwlBytes deepRoot;  // the sample tree with its root one level higher
    deepRoot.node(2, 5, 4);
    for (std::uint32_t id = 1; id <= 4; ++id) deepRoot.leaf(id, blocks[id - 1].position);
    deepRoot.linkCount(0);
    RwlBytes withoutThree;
    // The tree still names blocks 4 and 5; it is the gap at 3 that keeps them from being found.
    withoutThree.node(1, 5, 3).leaf(1, blocks[0].position).leaf(2, blocks[1].position).leaf(4, blocks[3].position);
    withoutThree.linkCount(0);
    const Case cases[] = {
        {"the far block 30 ft out of reach", coursegen::sectorTreeBytes(blocks), true, 30, 0, {1, 1, 1, 0, 1}},
        {"all in reach", coursegen::sectorTreeBytes(blocks), true, -30, 0, {1, 1, 1, 1, 1}},
        {"a node above the level limit", deepRoot.bytes, false, 0, 1, {1, 1, 1, 1, 0}},
        // Ids stop at 2 in the index: blocks 3 to 5 have no node.
        {"blocks without a node", withoutThree.bytes, false, 0, 0, {1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Course course(tempRoot.path(), blocks, c.tree, coursegen::blockStreamBytes(blocks));
        const V3d point = blocks[0].position;
        // Distance from block 1 to the near edge of block 4's sphere. With centres 1000 apart and
        // a radius of 200 it is 800: a load distance of 770 leaves block 4 out, and 830 takes it
        // in.
        const float reach = length(blocks[3].position - point) - blocks[3].sphere.radius;
        ASSERT_TRUE(course.load(c.point ? &point : nullptr, reach - c.distanceBeyond, c.levelLimit));
        for (std::size_t j = 0; j < blocks.size(); ++j) {
            EXPECT_EQ(course.clumps[j] != nullptr, c.loaded[j]) << "block " << j + 1;
            // A block passed over must not shift the entries of those after it.
            if (course.clumps[j]) {
                // The vertex count tells whose geometry arrived: 676 for a leaf, 121 for a merged
                // node. If the entries of a skipped block 4 were not stepped over, block 5 would
                // get a leaf's 676 instead of its 121.
                EXPECT_EQ(course.clumps[j]->atomics().back()->geometry()->numVertices(),
                          blocks[j].level == 0 ? 26 * 26 : 11 * 11);
            }
        }
    }
}

// A stream built for the shadow, ice and damage cases: one merged node (id 1, level 1)
// with a level-0 atomic and three level-1 atomics (textures "Grass", "TreeShadow",
// "White_Ice"), and a leaf (id 2) whose single atomic is damaged.
struct Handmade {
    std::vector<coursegen::TerrainBlock> blocks;
    Bytes stream, tree;
};

std::unique_ptr<scene::Atomic> texturedAtomic(const char* texture) {
    auto g = scene::Geometry::create();
    g->morphTarget.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // The order 0, 2, 1 turns the face upwards: (0, 0, 1) x (1, 0, 0) = (0, 1, 0).
    g->triangles = {{{0, 2, 1}, 0}};
    g->materials = {scene::Material::create()};
    g->materials[0]->texture = scene::Texture::create(texture);
    g->computeBoundingSphere();
    auto made = scene::Atomic::create(g);
    // Set to Generic so that the Default pipeline expected of the ice in one case below shows a
    // change.
    made->pipeline = scene::atomic_pipeline::Generic;
    return made;
}

Handmade handmade() {
    Handmade h;
    h.blocks.resize(2);
    h.blocks[0].id = 1;
    h.blocks[0].level = 1;
    h.blocks[0].position = {100, 0, 0};
    h.blocks[0].level0.push_back(texturedAtomic("Grass"));
    for (const char* texture : {"Grass", "TreeShadow", "White_Ice"})
        h.blocks[0].level1.push_back(texturedAtomic(texture));
    h.blocks[1].id = 2;
    h.blocks[1].position = {-100, 0, 0};
    h.blocks[1].level0.push_back(texturedAtomic("Grass"));
    for (auto& block : h.blocks) block.sphere = {block.position, 5};
    h.stream = coursegen::blockStreamBytes(h.blocks);
    h.tree = RwlBytes().node(1, 1, 1, h.blocks[0].position).leaf(2, h.blocks[1].position).linkCount(0).bytes;
    return h;
}

TEST_F(LodBlocksTest, ShadowsIceAndDamagedAtomics) {
    auto texturesHere = scene::TexDictionary::create();
    for (const char* name : {"Ice_02_n", "OverHead_Light_Reflection"}) texturesHere->add(scene::Texture::create(name));
    // The current dictionary is global and is where the ice finds its normal map by name. It is
    // reset at the end so that later tests do not see these textures.
    scene::TexDictionary::setCurrent(texturesHere);
    struct Case {
        const char* name;
        LodBlockOptions options;
        int level1Left, atomics;
    };
    const Case cases[] = {
        {"shadows kept", {}, 3, 3},
        {"shader shadows drop the shadow atomic", {{}, false, true}, 2, 2},
        {"no tree shadows drop it too", {{}, true, false}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built afresh for each case, because the bytes are damaged below and the load changes the
        // counts.
        Handmade h = handmade();
        // Damage the leaf's atomic: its geometry chunk's type, 24 bytes into its chunk.
        scene::MemoryReadStream listed(h.stream);
        const auto toc = scene::Toc::read(listed);
        ASSERT_TRUE(toc);
        // The leaf's block is written last, so its atomic is the last entry. The XOR flips all
        // eight bits, which changes the byte whatever it held.
        h.stream[toc->entries().back().offset + 12 + 12 + 20 + 12] ^= 0xFF;
        Course course(tempRoot.path(), h.blocks, h.tree, h.stream);
        ASSERT_TRUE(course.load(nullptr, 0, 0, c.options));
        // The loader writes the reduced count back: three level-1 atomics less the shadow leave 2.
        EXPECT_EQ(course.counts1[0], c.level1Left);
        ASSERT_TRUE(course.clumps[0]);
        ASSERT_EQ(course.clumps[0]->numAtomics(), c.atomics) << "the merged node's level-0 atomic is not kept";
        EXPECT_FALSE(course.clumps[1]) << "the damaged atomic joined no clump";
        // White_Ice is the last level-1 texture in the stream, so its atomic stands at the front
        // whether or not the shadow was dropped.
        const scene::Atomic& ice = *course.clumps[0]->atomics().front();  // added last
        const auto& material = *ice.geometry()->materials[0];
        if (c.options.noTreeShadows) {
            EXPECT_EQ(ice.pipeline, scene::atomic_pipeline::Default);
            EXPECT_FALSE(material.hasEffect(scene::material_effect::NormalMap));
        } else {
            EXPECT_TRUE(material.hasEffect(scene::material_effect::NormalMap));
            ASSERT_TRUE(material.normalMap && material.normalEnvMap);
            EXPECT_EQ(material.normalMap->name(), "Ice_02_n");
            EXPECT_EQ(material.normalMap->filter(), scene::FilterMode::LinearMipLinear);
        }
    }
    // One damaged atomic in each of the three cases; the load itself still succeeds.
    EXPECT_EQ(countOf(logText(), "EngineImplementation::DffLODBlocksLoad() Atomic is BAD!"), 3);
    scene::TexDictionary::setCurrent(nullptr);
}

TEST_F(LodBlocksTest, NothingToWalk) {
    Course course = sample();
    const scene::Toc empty;
    EXPECT_FALSE(DffLODBlocksLoad(empty, course.streamPath, 5, course.present, course.counts0, course.counts1,
                                  course.clumps, course.tree.get(), 0, true, nullptr, 0, 95, course.progress));
    EXPECT_FALSE(DffLODBlocksLoad(*course.toc, course.streamPath + ".missing", 5, course.present, course.counts0,
                                  course.counts1, course.clumps, course.tree.get(), 0, true, nullptr, 0, 95,
                                  course.progress));
    // With no block present the load reports failure, although the table and the file are both
    // good.
    std::fill(course.present.begin(), course.present.end(), 0);
    EXPECT_FALSE(course.load());
    // Arrays shorter than the count claims are not read past.
    EXPECT_TRUE(DffLODBlocksLoad(*course.toc, course.streamPath, 1000, std::vector<std::int32_t>(2, 1), course.counts0,
                                 course.counts1, course.clumps, course.tree.get(), 0, true, nullptr, 0, 95,
                                 course.progress));
    // Two present flags against a claimed 1000 blocks: the walk stops after block 2. The empty
    // third clump also shows that the failed loads before left nothing there.
    EXPECT_TRUE(course.clumps[1] && !course.clumps[2]);
    EXPECT_EQ(countOf(logText(), "Atomic is BAD!"), 0);
}

}  // namespace
}  // namespace mv2::world::testing
