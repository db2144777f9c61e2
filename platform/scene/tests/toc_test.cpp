/*
 * Checks Toc against streams built in memory. A helper lays out three small chunks; the tests scan
 * them into a table, put that table in front of the chunks and read it back, then feed in damaged
 * input. The expected offsets are worked out by hand from the 12-byte chunk header, so changing
 * the helper's chunks means changing the numbers here too.
 */
#include "platform/scene/toc.h"

#include <gtest/gtest.h>

namespace mv2::scene {
namespace {

std::vector<std::uint8_t> threeChunks() {
    MemoryWriteStream out;
    writeChunkHeader(out, chunk_id::Atomic, 4);
    out.writeU32(1);
    writeChunkHeader(out, chunk_id::Atomic, 8);
    out.writeU32(2);
    out.writeU32(3);
    writeChunkHeader(out, chunk_id::Clump, 0);
    return out.take();
}

TEST(TocTest, CreateListsEveryTopLevelChunk) {
    const auto bytes = threeChunks();
    MemoryReadStream in(bytes);
    const auto toc = Toc::create(in);
    ASSERT_TRUE(toc);
    // Each offset is the one before plus a 12-byte header and the body: 0 + 12 + 4 = 16, then 16 +
    // 12 + 8 = 36.
    const std::vector<TocEntry> expected = {
        {chunk_id::Atomic, 0, 4}, {chunk_id::Atomic, 16, 8}, {chunk_id::Clump, 36, 0}};
    EXPECT_EQ(toc->entries(), expected);
    EXPECT_EQ(toc->findEntry(chunk_id::Atomic), 0);
    EXPECT_EQ(toc->findEntry(chunk_id::Atomic, 1), 1);
    EXPECT_EQ(toc->findEntry(chunk_id::Clump), 2);
    EXPECT_EQ(toc->findEntry(chunk_id::World), -1);
}

TEST(TocTest, TableInFrontPointsAtEachChunkHeader) {
    const auto body = threeChunks();
    MemoryReadStream scan(body);
    auto toc = Toc::create(scan);
    ASSERT_TRUE(toc);
    // The table takes 12 + 4 + 3 * 12 = 52 bytes, so the offsets 0, 16 and 36 become 52, 68 and
    // 88.
    toc->shiftOffsets(toc->chunkSize());
    MemoryWriteStream out;
    ASSERT_TRUE(toc->write(out));
    EXPECT_EQ(out.position(), toc->chunkSize());
    out.write(body.data(), body.size());
    const auto file = out.take();

    MemoryReadStream in(file);
    const auto back = Toc::read(in);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->entries(), toc->entries());
    for (const auto& entry : back->entries()) {
        MemoryReadStream at(file);
        ASSERT_TRUE(at.skip(entry.offset));
        const auto header = readChunkHeader(at);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->type, entry.type);
        EXPECT_EQ(header->size, entry.size);
    }
}

TEST(TocTest, DamagedStreamsAndTablesAreRefused) {
    auto bytes = threeChunks();
    bytes.resize(bytes.size() - 3);  // last header cut short
    MemoryReadStream cut(bytes);
    EXPECT_FALSE(Toc::create(cut));

    MemoryWriteStream forged;
    writeChunkHeader(forged, chunk_id::TableOfContents, 16);
    forged.writeU32(1000000);  // entries that cannot fit in 12 bytes
    forged.skip(12);
    MemoryReadStream in(forged.bytes());
    EXPECT_FALSE(Toc::read(in));

    // A two-byte body cannot hold the four-byte count, so the size check refuses it before the
    // count is read.
    MemoryWriteStream shortTable;
    writeChunkHeader(shortTable, chunk_id::TableOfContents, 2);
    shortTable.writeU16(0);
    MemoryReadStream in2(shortTable.bytes());
    EXPECT_FALSE(Toc::read(in2));
}

}  // namespace
}  // namespace mv2::scene
