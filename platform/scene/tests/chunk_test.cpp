/*
 * Checks the chunk format against bytes put together by hand, and that readers refuse chunks whose
 * sizes do not fit. Each test writes to memory, may alter or cut the bytes, and reads them back
 * through a fresh stream. The offsets used rest on a 12-byte header of three words: type, body
 * size and stamp.
 */
#include "platform/scene/chunk.h"

#include <gtest/gtest.h>

#include <cstring>

namespace mv2::scene {
namespace {

// Splits the value without using the stream's own writers, so a mistake in their byte order cannot
// hide in the expected bytes.
std::vector<std::uint8_t> le32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

void append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

TEST(ChunkTest, MatrixChunkHasTheHistoryFileBytes) {
    Matrix m;
    m.right = {1, 2, 3};
    m.up = {4, 5, 6};
    m.at = {7, 8, 9};
    m.pos = {10, 11, 12};
    m.flags = 0x20003;  // bits beyond the type are not written
    MemoryWriteStream out;
    ASSERT_TRUE(writeMatrixChunk(out, m));

    std::vector<std::uint8_t> expected;
    append(expected, le32(0x0D));
    // The outer body is the inner header of 12 bytes plus 52 of data. Those 52 are twelve floats
    // and one word of flags, and the outer header brings the total to 76.
    append(expected, le32(64));
    append(expected, le32(kLibraryStamp));
    append(expected, le32(0x01));
    append(expected, le32(52));
    append(expected, le32(kLibraryStamp));
    for (int i = 1; i <= 12; ++i) {
        std::uint32_t bits;
        const float value = static_cast<float>(i);
        std::memcpy(&bits, &value, 4);
        append(expected, le32(bits));
    }
    append(expected, le32(3));
    ASSERT_EQ(out.bytes().size(), 76u);
    EXPECT_EQ(out.bytes(), expected);

    MemoryReadStream in(out.bytes());
    const auto back = readMatrixChunk(in);
    ASSERT_TRUE(back);
    // Only the low bits were written, so the original must lose the others before the comparison.
    m.flags = 3;
    EXPECT_EQ(*back, m);
    EXPECT_EQ(in.remaining(), 0u);
}

TEST(ChunkTest, MatrixReaderSkipsOtherChunksAndIgnoresTheStamp) {
    MemoryWriteStream out;
    writeChunkHeader(out, chunk_id::String, 3);
    out.write("abc", 3);
    writeMatrixChunk(out, Matrix::translation({1, 2, 3}));
    auto bytes = out.take();
    // The string chunk takes 12 + 3 = 15 bytes, and the stamp stands 8 bytes into the next header.
    bytes[15 + 8] = 0x99;  // another writer's stamp on the matrix chunk
    MemoryReadStream in(bytes);
    const auto m = readMatrixChunk(in);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->pos, (V3d{1, 2, 3}));
}

TEST(ChunkTest, TruncatedAndOversizedChunksAreRefused) {
    MemoryWriteStream out;
    writeMatrixChunk(out, Matrix::identity());
    const auto whole = out.take();
    // The cuts fall before everything, inside the outer header, right after it, inside the matrix
    // data, and one byte before the end.
    for (std::size_t cut : {std::size_t{0}, std::size_t{5}, std::size_t{12}, std::size_t{30}, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
        MemoryReadStream in(part);
        EXPECT_FALSE(readMatrixChunk(in));
    }
    // A header that claims more than the stream holds.
    MemoryWriteStream liar;
    writeChunkHeader(liar, chunk_id::Clump, 0xFFFFFFF0u);
    liar.writeU32(0);
    MemoryReadStream in(liar.bytes());
    EXPECT_FALSE(readChunkHeader(in));
    MemoryReadStream again(liar.bytes());
    EXPECT_FALSE(findChunk(again, chunk_id::Atomic));
    // A matrix chunk whose inner struct claims more than the outer chunk holds.
    auto forged = whole;
    // Byte 16 is the low byte of the inner size, after 12 bytes of outer header and 4 of type, so
    // 52 becomes 200.
    forged[16] = 200;
    // With this padding the stream itself holds enough bytes; only the outer chunk's limit of 64
    // can expose the false size.
    forged.resize(forged.size() + 200);
    MemoryReadStream bad(forged);
    EXPECT_FALSE(readMatrixChunk(bad));
}

TEST(ChunkTest, FindChunkPassesOverOthersAndReadsTheBody) {
    MemoryWriteStream out;
    writeChunkHeader(out, chunk_id::Struct, 2);
    out.writeU16(7);
    writeChunkHeader(out, chunk_id::Clump, 4);
    out.writeU32(99);
    MemoryReadStream in(out.bytes());
    const auto header = findChunk(in, chunk_id::Clump);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->size, 4u);
    EXPECT_EQ(header->version, kLibraryStamp);
    EXPECT_EQ(readChunkBody(in, *header), le32(99));
    MemoryReadStream none(out.bytes());
    EXPECT_FALSE(findChunk(none, chunk_id::World));
    MemoryReadStream wrong(out.bytes());
    // Unlike findChunk, this does not search: the Struct chunk comes first, so asking for a Clump
    // fails.
    EXPECT_FALSE(expectChunk(wrong, chunk_id::Clump));
}

}  // namespace
}  // namespace mv2::scene
