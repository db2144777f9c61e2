/*
 * Builds small models in memory, writes them to bytes, reads them back and compares the result
 * with the source. The models come from fixtures such as twoAtomicClump and rampWorld or are put
 * together by hand, and bytesOf turns a write call into the bytes that a MemoryReadStream then
 * feeds to the reader. Links are compared by pointer, so shared geometry, frames and the owning
 * clump must come back as links and not merely as equal data. Other tests give the readers too
 * deep, shortened or altered input and expect an empty result, or compare a clone with its source.
 */
#include "platform/scene/chunk.h"
#include "platform/scene/clump.h"
#include "platform/scene/frame_stream.h"
#include "platform/scene/hanim.h"
#include "platform/scene/tests/scene_expect.h"
#include "platform/scene/tests/scene_fixtures.h"
#include "platform/scene/world.h"

#include <gtest/gtest.h>

namespace mv2::scene {
namespace {
using testing::expectNear;

// A failed write is recorded as a test failure but does not stop the caller, which still gets
// whatever bytes were written up to then.
std::vector<std::uint8_t> bytesOf(const std::function<bool(Stream&)>& write) {
    MemoryWriteStream out;
    EXPECT_TRUE(write(out));
    return out.take();
}

TEST(ModelStreamTest, ClumpOfTwoAtomicsSurvivesARoundTrip) {
    auto clump = testing::twoAtomicClump();
    auto light = Light::create(LightType::Point);
    light->radius = 30;
    // This is the frame that atomics()[1] hangs on as well, so after reading, the light and that
    // atomic must again point at one frame.
    light->setFrame(clump->frame()->children()[1].get());
    clump->addLight(std::move(light));
    // quadGeometry makes a new material for each geometry, so these changes touch the second
    // atomic only and the first keeps its defaults.
    clump->atomics()[1]->geometry()->materials[0]->color = {1, 2, 3, 4};
    clump->atomics()[1]->geometry()->materials[0]->effects = material_effect::EnvironmentMap;
    clump->atomics()[1]->geometry()->materials[0]->envMap = Texture::create("OverHead_Light_Reflection");

    const auto bytes = bytesOf([&](Stream& s) { return clump->streamWrite(s); });
    MemoryReadStream in(bytes);
    const auto back = Clump::streamRead(in);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->numAtomics(), 2);
    // The root and its two children.
    EXPECT_EQ(back->frame()->count(), 3);
    for (int i = 0; i < 2; ++i) {
        // Pairing by index also checks the order of the atomics: if reading turned it round, the
        // names and the quad sizes (1 and 2) would no longer match.
        const Atomic& a = *back->atomics()[i];
        const Atomic& b = *clump->atomics()[i];
        ASSERT_TRUE(a.frame());
        // World positions are compared with a tolerance because they are computed through the
        // parent frame, while the stored arrays below must match exactly.
        expectNear(a.frame()->ltm().pos, b.frame()->ltm().pos);
        EXPECT_EQ(a.frame()->userData().find("name")->firstString(), b.frame()->userData().find("name")->firstString());
        EXPECT_EQ(a.geometry()->morphTarget.vertices, b.geometry()->morphTarget.vertices);
        EXPECT_EQ(a.geometry()->triangles, b.geometry()->triangles);
        EXPECT_EQ(a.geometry()->texCoords[0], b.geometry()->texCoords[0]);
        EXPECT_EQ(a.boundingSphere(), b.boundingSphere());
        // The link back to the owner must name the newly read clump.
        EXPECT_EQ(a.clump(), back.get());
    }
    const Material& m = *back->atomics()[1]->geometry()->materials[0];
    EXPECT_EQ(m.color, (RGBA{1, 2, 3, 4}));
    EXPECT_TRUE(m.hasEffect(material_effect::EnvironmentMap));
    ASSERT_TRUE(m.envMap);
    EXPECT_EQ(m.envMap->name(), "OverHead_Light_Reflection");
    ASSERT_EQ(back->lights().size(), 1u);
    EXPECT_EQ(back->lights()[0]->type(), LightType::Point);
    EXPECT_EQ(back->lights()[0]->radius, 30);
    // Both pointers belong to the clump that was read, so this holds only if the light and the
    // atomic were resolved to the same frame object.
    EXPECT_EQ(back->lights()[0]->frame(), back->atomics()[1]->frame());
}

TEST(ModelStreamTest, SharedGeometryIsWrittenOnceAndStaysShared) {
    auto clump = testing::twoAtomicClump();
    // From here both atomics hold the same geometry pointer, and the quad of size 2 is no longer
    // used by this clump.
    clump->atomics()[1]->setGeometry(clump->atomics()[0]->geometry());
    const auto bytes = bytesOf([&](Stream& s) { return clump->streamWrite(s); });
    MemoryReadStream in(bytes);
    const auto back = Clump::streamRead(in);
    ASSERT_TRUE(back);
    // Two separate geometries with equal contents would fail here, since the pointers are
    // compared.
    EXPECT_EQ(back->atomics()[0]->geometry(), back->atomics()[1]->geometry());
}

TEST(ModelStreamTest, HierarchyAndBoneIdsTravelWithTheFrames) {
    auto clump = testing::twoAtomicClump();
    clump->frame()->setHAnimId(0);
    clump->frame()->children()[0]->setHAnimId(1001);
    clump->frame()->children()[1]->setHAnimId(2001);
    // The ids are set first because the hierarchy is built from the frames as they stand at this
    // call.
    clump->frame()->setHierarchy(HAnimHierarchy::createFromFrames(*clump->frame()));
    const auto bytes = bytesOf([&](Stream& s) { return clump->streamWrite(s); });
    MemoryReadStream in(bytes);
    const auto back = Clump::streamRead(in);
    ASSERT_TRUE(back && back->frame()->hierarchy());
    const auto& h = *back->frame()->hierarchy();
    ASSERT_EQ(h.numNodes(), 3);
    // The nodes follow the frames from the root down: 0, then 1001 for the first child, then 2001
    // for the second.
    EXPECT_EQ(h.nodes()[2].id, 2001);
    EXPECT_EQ(back->frame()->children()[1]->hanimId(), 2001);
}

// Every walk of a frame tree recurses through its levels; a forged list that chains
// frames deep enough to exhaust the stack is refused, a deep but sane one is read.
TEST(ModelStreamTest, FrameChainsBeyond1024LevelsAreRefused) {
    // The two depths stand on either side of the limit, so a limit moved by one in either
    // direction fails the test.
    for (const int levels : {1024, 1025}) {
        auto root = Frame::create();
        Frame* tip = root.get();
        // addChild returns the new child, so each pass hangs one frame below the last. The root
        // comes on top of these, which gives 1025 frames for 1024 levels.
        for (int i = 0; i < levels; ++i) tip = &tip->addChild(Frame::create());
        // Writing must succeed for both depths, as bytesOf expects; only the reader applies the
        // limit.
        const auto bytes = bytesOf([&](Stream& s) { return writeFrameList(s, listFrames(*root)); });
        MemoryReadStream in(bytes);
        const auto back = readFrameList(in);
        EXPECT_EQ(back.has_value(), levels == 1024) << levels;
        if (back) {
            EXPECT_EQ(back->root->count(), levels + 1);
        }
    }
}

TEST(ModelStreamTest, WorldOfTwoSectorsSurvivesARoundTrip) {
    auto world = testing::rampWorld();
    world->flags = world_flag::Render;
    // Every optional array on the first sector; the second is drawn only.
    auto& first = const_cast<WorldSector&>(*world->sectors()[0]);
    // Each array holds one entry for each of the sector's four vertices. The second sector leaves
    // them as the fixture made them, so present and absent arrays are both covered by one file.
    first.normals = {{0, 1, 0}, {0, 0.8f, 0.6f}, {0, 1, 0}, {0.6f, 0.8f, 0}};
    first.prelit = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    // Coordinates below 0 and above 1 are valid for repeating textures and must come back
    // unclamped.
    first.texCoords[1] = {{0.5f, 0.25f}, {1, 0}, {0, -1}, {3, 4}};
    first.lightmap = Texture::create("LM_7");
    const_cast<WorldSector&>(*world->sectors()[1]).collision = false;
    const auto bytes = bytesOf([&](Stream& s) { return world->streamWrite(s); });
    MemoryReadStream in(bytes);
    const auto back = World::streamRead(in);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->numSectors(), 2);
    EXPECT_EQ(back->flags, world_flag::Render);
    EXPECT_EQ(back->materials.size(), 2u);
    // The colour comes from rampWorld and shows that the materials kept their order, which matters
    // because triangles name them by index.
    EXPECT_EQ(back->materials[1]->color, (RGBA{200, 10, 10, 255}));
    EXPECT_EQ(back->boundingBox(), world->boundingBox());
    for (int i = 0; i < 2; ++i) {
        const WorldSector& a = *back->sectors()[i];
        const WorldSector& b = *world->sectors()[i];
        EXPECT_EQ(a.vertices, b.vertices);
        EXPECT_EQ(a.normals, b.normals);
        EXPECT_EQ(a.prelit, b.prelit);
        EXPECT_EQ(a.texCoords, b.texCoords);
        EXPECT_EQ(a.triangles, b.triangles);
        EXPECT_EQ(a.collision, b.collision);
        EXPECT_EQ(a.boundingBox, b.boundingBox);
        // A sector's index must equal its place in the list after reading.
        EXPECT_EQ(a.index, i);
    }
    ASSERT_TRUE(back->sectors()[0]->lightmap);
    EXPECT_EQ(back->sectors()[0]->lightmap->name(), "LM_7");
    // A sector without a lightmap must come back with a null pointer, not with a texture that has
    // no name.
    EXPECT_FALSE(back->sectors()[1]->lightmap);
    // The second sector's collision was switched off above, so the first one alone has to make
    // this true.
    EXPECT_TRUE(back->hasCollision());
}

TEST(ModelStreamTest, StandAloneAtomicsAreFoundPastOtherChunks) {
    // This atomic belongs to no clump and is given no frame, so it must be readable from its own
    // chunk alone.
    auto atomic = Atomic::create(testing::quadGeometry(3));
    atomic->lightmap = Texture::create("LM_0");
    MemoryWriteStream out;
    // An unrelated chunk comes first, which the reader has to step over to reach the atomic.
    writeStringChunk(out, "before");
    ASSERT_TRUE(atomic->streamWrite(out));
    MemoryReadStream in(out.bytes());
    const auto back = Atomic::streamRead(in);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->geometry()->morphTarget.vertices, atomic->geometry()->morphTarget.vertices);
    ASSERT_TRUE(back->lightmap);
    EXPECT_EQ(back->lightmap->name(), "LM_0");
}

// A terrain block's atomics are written one by one in the reverse of the walk
// order, read back in file order and added: the block must walk as it did, with the
// atomics added last (its level-1 parts) first.
TEST(ModelStreamTest, AtomicsAddedLastAreWalkedFirstAndAStandAloneRoundTripKeepsTheWalk) {
    auto block = Clump::create();
    block->setFrame(Frame::create());
    // The bounding radius grows with the size of the quad, so the radii serve below to tell the
    // atomics apart.
    for (const float size : {1.0f, 2.0f, 3.0f}) {
        auto atomic = Atomic::create(testing::quadGeometry(size));
        atomic->setFrame(block->frame());
        block->addAtomic(std::move(atomic));
    }
    // The callback returns true to keep the walk going; the radii are thus collected for all the
    // atomics in the order visited.
    auto walk = [](Clump& clump) {
        std::vector<float> radii;
        clump.forAllAtomics([&](Atomic& a) {
            radii.push_back(a.boundingSphere().radius);
            return true;
        });
        return radii;
    };
    const auto walked = walk(*block);
    ASSERT_EQ(walked.size(), 3u);
    EXPECT_GT(walked[0], walked[1]);  // the 3 ft quad, added last, comes first
    EXPECT_GT(walked[1], walked[2]);

    MemoryWriteStream out;
    // atomics() lists the quads as 3, 2, 1, so going backwards writes 1, 2, 3. Reading gives 1, 2,
    // 3 again, and adding them in that order puts 3 in front once more. Writing forwards would
    // turn the walk round.
    for (auto a = block->atomics().rbegin(); a != block->atomics().rend(); ++a) ASSERT_TRUE((*a)->streamWrite(out));
    MemoryReadStream in(out.bytes());
    // The loop below ends at the first null atomic, which is what the reader returns once the
    // stream holds no more.
    auto back = Clump::create();
    back->setFrame(Frame::create());
    while (auto atomic = Atomic::streamRead(in)) back->addAtomic(std::move(atomic));
    EXPECT_EQ(walk(*back), walked);

    // A clump written whole and read back, or copied, keeps its walk too.
    MemoryWriteStream whole;
    ASSERT_TRUE(block->streamWrite(whole));
    MemoryReadStream wholeIn(whole.bytes());
    EXPECT_EQ(walk(*Clump::streamRead(wholeIn)), walked);
    EXPECT_EQ(walk(*block->clone()), walked);
}

TEST(ModelStreamTest, TruncatedFilesAreRefusedCleanly) {
    auto clump = testing::twoAtomicClump();
    auto world = testing::rampWorld();
    // Both models are known to write successfully before any cut is tried, so a refusal below
    // comes from the missing bytes.
    const auto clumpBytes = bytesOf([&](Stream& s) { return clump->streamWrite(s); });
    const auto worldBytes = bytesOf([&](Stream& s) { return world->streamWrite(s); });
    // Every cut short of the whole is refused, never read past its end.
    for (std::size_t cut = 0; cut < clumpBytes.size(); cut += 7) {
        std::vector<std::uint8_t> part(clumpBytes.begin(), clumpBytes.begin() + static_cast<long>(cut));
        MemoryReadStream in(part);
        EXPECT_FALSE(Clump::streamRead(in)) << cut;
    }
    // Cutting starts at 0, so empty input is covered too. Steps of 5 here and 7 above are odd, so
    // the cuts fall at all four positions within a 4-byte value.
    for (std::size_t cut = 0; cut < worldBytes.size(); cut += 5) {
        std::vector<std::uint8_t> part(worldBytes.begin(), worldBytes.begin() + static_cast<long>(cut));
        MemoryReadStream in(part);
        EXPECT_FALSE(World::streamRead(in)) << cut;
    }
}

TEST(ModelStreamTest, ForgedCountsAndIndicesAreRefused) {
    auto world = testing::rampWorld();
    auto bytes = bytesOf([&](Stream& s) { return world->streamWrite(s); });
    // The world's sector count sits after the world header, the struct header and the flags.
    auto forged = bytes;
    // This is byte 31, the highest byte of the little-endian count at byte 28, so the count of 2
    // becomes 0x40000002, over a billion sectors.
    forged[2 * kChunkHeaderSize + 4 + 3] = 0x40;
    MemoryReadStream in(forged);
    EXPECT_FALSE(World::streamRead(in));

    // A triangle naming a vertex beyond the list.
    auto geometry = testing::quadGeometry(1);
    // The quad has four vertices, so valid indices run from 0 to 3. The writer has to refuse this
    // itself, before such a model gets into a file.
    geometry->triangles[0].vertices[1] = 99;
    MemoryWriteStream out;
    EXPECT_FALSE(geometry->streamWrite(out));
}

TEST(ModelStreamTest, CloneSharesGeometryOnCopiedFrames) {
    auto clump = testing::twoAtomicClump();
    const auto copy = clump->clone();
    ASSERT_EQ(copy->numAtomics(), 2);
    EXPECT_EQ(copy->frame()->count(), 3);
    for (int i = 0; i < 2; ++i) {
        // The clone points at the same geometry, so a change made to it through either clump shows
        // in both.
        EXPECT_EQ(copy->atomics()[i]->geometry(), clump->atomics()[i]->geometry());
        EXPECT_NE(copy->atomics()[i]->frame(), clump->atomics()[i]->frame());
        // The copied frames must hang below the copied root; a parent left in the source clump
        // would tie the two models together.
        EXPECT_EQ(copy->atomics()[i]->frame()->parent(), copy->frame());
        expectNear(copy->atomics()[i]->frame()->ltm().pos, clump->atomics()[i]->frame()->ltm().pos);
    }
}

}  // namespace
}  // namespace mv2::scene
