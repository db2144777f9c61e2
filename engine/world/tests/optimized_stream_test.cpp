/*
 * Writes loaded course blocks as an optimized stream and checks what the course readers make of
 * whole, old, cut and damaged streams. LoadedBlocks follows the loading path: stream contents
 * first, then the sector tree, then the clumps, which need both. The round trip loads the sample
 * course, writes it, loads the result with the same tree and compares the two. The other tests
 * build streams and tails by hand or cut them at computed offsets, to fix which parts survive and
 * which are dropped.
 */
#include "engine/world/optimized_stream.h"

#include "engine/world/tests/device_log_fixture.h"
#include "platform/scene/atomic.h"
#include "platform/scene/chunk.h"
#include "tools/coursegen/course_blocks.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace mv2::world::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes tailBytes(const CourseStreamTail& tail) {
    scene::MemoryWriteStream out;
    EXPECT_TRUE(WriteStreamTail(out, tail));
    return out.take();
}

std::optional<CourseStreamContents> contentsOf(const Bytes& bytes) {
    // The reader gets a way to open the stream rather than a stream, so each call starts at byte 0
    // again. The span does not own the bytes, which must outlive the call.
    return ReadCourseStream([&] { return std::make_unique<scene::MemoryReadStream>(std::span(bytes)); });
}

// The sample course's blocks as course loading holds them after reading its stream:
// the table, the tail, the tree and a clump per block.
struct LoadedBlocks {
    CourseStreamContents contents;
    std::unique_ptr<SectorTree> tree;
    std::vector<std::shared_ptr<scene::Clump>> clumps;

    // ASSERT macros cannot be used in a constructor, so a stream that fails to read returns early
    // and leaves tree null. Tests must check tree before they use the rest.
    LoadedBlocks(const std::string& streamPath, const Bytes& treeBytes) {
        auto read = ReadCourseStreamFile(streamPath);
        EXPECT_TRUE(read && read->toc && read->tail);
        if (!read || !read->toc || !read->tail) return;
        contents = std::move(*read);
        scene::MemoryReadStream treeStream(treeBytes);
        SectorLinkList links;
        std::uint32_t highest = 0;
        tree = LoadSectorTree(treeStream, 0.05f, 50, links, highest);
        // Taken after the move above, so the reference points into this object's contents and not
        // into the emptied local.
        const CourseStreamTail& tail = *contents.tail;
        // One slot for each block of the tail, so a clump's index is its block number even where a
        // block has none.
        clumps.resize(tail.present.size());
        LoadingProgress progress;
        // The loader works on a copy of these counts while the tail itself is passed to it as
        // const; the copy is put back once loading is done.
        auto countsB = tail.countsB;
        EXPECT_TRUE(DffLODBlocksLoad(*contents.toc, streamPath, tail.blockCount(), tail.present, tail.countsA, countsB,
                                     clumps, tree.get(), 0, true, nullptr, 0, 95, progress));
        contents.tail->countsB = countsB;
    }
};

class OptimizedStreamTest : public DeviceLogTest {
protected:
    std::string path(const char* name) const { return (tempRoot.path() / name).string(); }
    std::vector<coursegen::TerrainBlock> blocks = coursegen::courseBlocks();
    LoadingProgress progress;
};

TEST_F(OptimizedStreamTest, BlocksWrittenAndReadBackWalkAsTheyWere) {
    ASSERT_TRUE(coursegen::writeBytes(path("course.rws"), coursegen::blockStreamBytes(blocks)));
    const Bytes tree = coursegen::sectorTreeBytes(blocks);
    LoadedBlocks first(path("course.rws"), tree);
    ASSERT_TRUE(first.tree);
    std::vector<int> shown;
    progress.show = [&](int percent, const std::string&) { shown.push_back(percent); };
    ASSERT_TRUE(WriteOptimizedStream(path("course.nps"), first.clumps, *first.contents.tail, progress));
    // The five blocks share the first 85 points, 17 each; the steps from 87 on follow the blocks.
    EXPECT_EQ(shown, (std::vector<int>{0, 17, 34, 51, 68, 85, 87, 92, 97, 100}));

    // The same tree bytes serve both loads, so a difference can come from the written stream
    // alone.
    LoadedBlocks second(path("course.nps"), tree);
    ASSERT_TRUE(second.tree);
    const CourseStreamTail& a = *first.contents.tail;
    const CourseStreamTail& b = *second.contents.tail;
    EXPECT_EQ(b.version, 3.0f);
    EXPECT_EQ(b.present, a.present);
    EXPECT_EQ(b.countsA, (std::vector<std::int32_t>{1, 1, 1, 1, 0})) << "the root kept no level-0 atomic";
    EXPECT_EQ(b.countsB, a.countsB);
    EXPECT_EQ(b.spheres, a.spheres);
    ASSERT_EQ(second.clumps.size(), first.clumps.size());
    for (std::size_t j = 0; j < first.clumps.size(); ++j) {
        SCOPED_TRACE(j);
        ASSERT_TRUE(first.clumps[j] && second.clumps[j]);
        const auto& was = first.clumps[j]->atomics();
        const auto& is = second.clumps[j]->atomics();
        ASSERT_EQ(is.size(), was.size());
        // Compared position by position, so a walk in another order fails even when it holds the
        // same atomics.
        for (std::size_t k = 0; k < was.size(); ++k)
            EXPECT_EQ(is[k]->geometry()->morphTarget.vertices, was[k]->geometry()->morphTarget.vertices)
                << "atomic " << k << " of the walk";
    }

    // Every entry of the table names the header of its chunk, counted with the table in front.
    const auto& toc = *second.contents.toc;
    EXPECT_EQ(toc.numEntries(), 9);
    for (const auto& entry : toc.entries()) {
        // Opened afresh for each entry because offsets count from the start of the file, while
        // skip moves on from the current position.
        auto stream = scene::openFileStream(path("course.nps"), scene::FileMode::Read);
        ASSERT_TRUE(stream->skip(entry.offset));
        const auto header = scene::readChunkHeader(*stream);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->type, scene::chunk_id::Atomic);
        // The size in the table leaves out the chunk's own header, just as the size in that header
        // does.
        EXPECT_EQ(header->size, entry.size);
    }
}

TEST_F(OptimizedStreamTest, BlocksWithoutClumpsOldTailsAndOpenSpheres) {
    CourseStreamTail tail;
    tail.version = 2.0f;
    tail.present = {1, 1};
    tail.countsA = {1, 1};
    tail.countsB = {1, 1};
    // The radius of 0 in the first sphere is the case of interest; the second has an ordinary
    // radius that must come through unchanged.
    tail.spheres = {{{1, 2, 3, 0}}, {{4, 5, 6, 7}}};
    const Bytes old = tailBytes(tail);
    // Version and block count take 8 bytes, the present flags 4 a block and the spheres 16 a
    // block: 8 + 8 + 32 = 48.
    EXPECT_EQ(old.size(), 8u + 2 * 4 + 2 * 16) << "no counts in a tail of version 2.0";
    scene::MemoryReadStream oldStream(old);
    const auto read = ReadStreamTail(oldStream);
    ASSERT_TRUE(read);
    // These ones are not in the bytes, since a version 2.0 tail has no counts; the reader fills in
    // 1 for each block.
    EXPECT_EQ(read->countsA, (std::vector<std::int32_t>{1, 1}));
    EXPECT_EQ(read->countsB, (std::vector<std::int32_t>{1, 1}));
    EXPECT_EQ(read->spheres[0][3], kUnboundedRadius) << "a radius of 0 is seen from everywhere";
    EXPECT_EQ(read->spheres[1][3], 7.0f);

    // Block 0 has a clump of three atomics, block 1 none: a version-2.0 tail is written
    // as 3.0 with counts that match what was written.
    auto clump = scene::Clump::create();
    clump->setFrame(scene::Frame::create());
    // Three atomics against the 1 + 1 that the tail states for this block, so the writer has to
    // recount.
    for (int i = 0; i < 3; ++i) {
        auto atomic = scene::Atomic::create(blocks[0].level1[0]->geometry());
        atomic->setFrame(clump->frame());
        clump->addAtomic(std::move(atomic));
    }
    // A null clump stands for an absent block and keeps its index, so the tail's tables still line
    // up.
    const std::vector<std::shared_ptr<scene::Clump>> clumps{std::move(clump), nullptr};
    ASSERT_TRUE(WriteOptimizedStream(path("two.nps"), clumps, *read, progress));
    const auto written = ReadCourseStreamFile(path("two.nps"));
    ASSERT_TRUE(written && written->toc && written->tail);
    EXPECT_EQ(written->toc->numEntries(), 3);
    EXPECT_EQ(written->tail->version, 3.0f);
    // Taken from the clumps given, not from the tail passed in, which had both blocks present.
    EXPECT_EQ(written->tail->present, (std::vector<std::int32_t>{1, 0}));
    // Block 0 has three atomics, of which countsB keeps 1, so countsA becomes 2.
    EXPECT_EQ(written->tail->countsA, (std::vector<std::int32_t>{2, 1})) << "an absent block keeps its counts";
    EXPECT_EQ(written->tail->countsB, (std::vector<std::int32_t>{1, 1}));
    EXPECT_EQ(written->tail->spheres[1], (std::array<float, 4>{4, 5, 6, 7}));
}

TEST_F(OptimizedStreamTest, CutAndDamagedStreamsKeepWhatTheyCanAndSayWhy) {
    const Bytes whole = coursegen::blockStreamBytes(blocks);
    scene::MemoryReadStream listed(whole);
    const auto toc = scene::Toc::read(listed);
    ASSERT_TRUE(toc);
    // The tail starts right behind the last chunk: its offset, plus 12 bytes of chunk header, plus
    // its size.
    const std::size_t tailAt = toc->entries().back().offset + 12 + toc->entries().back().size;
    // Behind the 8 bytes of version and block count stand three tables of 4 bytes a block, 12 for
    // each of the five blocks, before the spheres.
    const std::size_t spheresAt = tailAt + 8 + 5 * 12;
    struct Case {
        const char* name;
        std::size_t length;
        bool tail, spheresCut;
    };
    // The second case keeps two whole spheres and five bytes of the next. The third keeps the
    // present flags whole and ends three bytes into the counts.
    const Case cases[] = {
        {"whole", whole.size(), true, false},
        {"cut inside block 3's sphere", spheresAt + 2 * 16 + 5, true, true},
        {"cut inside the counts", tailAt + 8 + 5 * 4 + 3, false, false},
        {"cut before the tail", tailAt, false, false},
        {"cut inside the atomics", tailAt / 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.length));
        const auto contents = contentsOf(cut);
        ASSERT_TRUE(contents);
        // The table stands at the front, so it survives all these cuts, including the one that
        // loses half of the atomics.
        EXPECT_TRUE(contents->toc);
        ASSERT_EQ(contents->tail.has_value(), c.tail);
        if (!c.tail) {
            ASSERT_TRUE(contents->refusal) << "the log can say why";
            continue;
        }
        EXPECT_EQ(contents->tail->spheresCut, c.spheresCut);
        if (c.spheresCut) {
            // A sphere that is cut counts as missing altogether, though its first four bytes were
            // there, and the ones before it stay.
            EXPECT_EQ(contents->tail->spheres[2], (std::array<float, 4>{0, 0, 0, 0}));
            EXPECT_NE(contents->tail->spheres[1][3], 0.0f);
        }
    }

    // Counts are held to what a block can have, so sums of them stay numbers.
    Bytes counted = tailBytes({3.0f, {1}, {0x7FFFFFF0}, {-5}, {{{0, 0, 0, 1}}}, false});
    scene::MemoryReadStream countedStream(counted);
    const auto held = ReadStreamTail(countedStream);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->countsA[0], kMaxBlockAtomics);
    EXPECT_EQ(held->countsB[0], 0);

    // A block count the stream cannot hold makes nothing.
    Bytes huge = tailBytes({3.0f, {1}, {1}, {1}, {{{0, 0, 0, 1}}}, false});
    // Bytes 4 to 7 are the block count, behind the four bytes of the version.
    huge[4] = huge[5] = huge[6] = huge[7] = 0xFF;
    scene::MemoryReadStream hugeStream(huge);
    EXPECT_FALSE(ReadStreamTail(hugeStream));
}

TEST_F(OptimizedStreamTest, AnAuthoredStreamOfClumpsHasItsTailAfterTheLastClump) {
    scene::MemoryWriteStream out;
    for (int i = 0; i < 2; ++i) {
        auto clump = scene::Clump::create();
        clump->setFrame(scene::Frame::create());
        auto atomic = scene::Atomic::create(blocks[0].level1[0]->geometry());
        atomic->setFrame(clump->frame());
        clump->addAtomic(std::move(atomic));
        // No table is written in front, so the reader has to pass over the clumps themselves to
        // find where the tail begins.
        ASSERT_TRUE(clump->streamWrite(out));
    }
    CourseStreamTail tail{1.0f, {1, 1}, {1, 1}, {1, 1}, {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}}, false};
    ASSERT_TRUE(WriteStreamTail(out, tail));
    const auto contents = contentsOf(out.bytes());
    ASSERT_TRUE(contents);
    EXPECT_FALSE(contents->toc);
    EXPECT_EQ(contents->clumpCount, 2);
    ASSERT_TRUE(contents->tail);
    EXPECT_EQ(contents->tail->spheres[1], (std::array<float, 4>{5, 6, 7, 8}));

    // Three bytes are too few for a chunk header. That still gives contents, just empty ones, and
    // not a failed read.
    const Bytes nothing{1, 2, 3};
    const auto empty = contentsOf(nothing);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->toc || empty->tail);
    EXPECT_EQ(empty->clumpCount, 0);
}

}  // namespace
}  // namespace mv2::world::testing
