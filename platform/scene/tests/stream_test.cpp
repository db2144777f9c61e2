/*
 * Checks the primitive reads and writes of memory and file streams, and the position each stream
 * keeps. A failed read or skip must leave the position where it was, so that a caller can still
 * read what is there. The file tests write in one step and reopen the file in another, and the
 * last test makes sure that success is reported only once the bytes have been handed over.
 */
#include "platform/scene/stream.h"

#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

namespace mv2::scene {
namespace {

TEST(StreamTest, ValuesAreLittleEndian) {
    MemoryWriteStream out;
    ASSERT_TRUE(out.writeU32(0x04030201) && out.writeU16(0x0605) && out.writeU8(7) && out.writeI32(-2) &&
                out.writeReal(4.0f));
    // -2 is stored as FE FF FF FF, and 4.0, whose bits are 0x40800000, as 00 00 80 40.
    const std::vector<std::uint8_t> expected = {1, 2, 3, 4, 5, 6, 7, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x40};
    EXPECT_EQ(out.bytes(), expected);

    MemoryReadStream in(out.bytes());
    EXPECT_EQ(in.readU32(), 0x04030201u);
    EXPECT_EQ(in.readU16(), 0x0605u);
    EXPECT_EQ(in.readU8(), 7u);
    EXPECT_EQ(in.readI32(), -2);
    EXPECT_EQ(in.readReal(), 4.0f);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_FALSE(in.readU8());
}

TEST(StreamTest, ShortReadsAndSkipsFailWithoutMoving) {
    const std::vector<std::uint8_t> three = {1, 2, 3};
    MemoryReadStream in(three);
    EXPECT_FALSE(in.readU32());
    EXPECT_EQ(in.position(), 0u);
    EXPECT_FALSE(in.skip(4));
    // This reaches the exact end only because the failed read and the longer skip before it used
    // up nothing.
    EXPECT_TRUE(in.skip(3));
    EXPECT_EQ(in.position(), 3u);
    // A length beyond what remains is refused before anything is allocated.
    MemoryReadStream again(three);
    EXPECT_FALSE(again.readBytes(0xFFFFFFFFu));
    // The refused request took nothing, so reading begins at the first byte. One byte is then
    // left, too few for the two reals below.
    EXPECT_EQ(again.readBytes(2), (std::vector<std::uint8_t>{1, 2}));
    float reals[2];
    EXPECT_FALSE(again.readReals(reals));
}

TEST(StreamTest, FileStreamWritesAndReadsBack) {
    mv2::testing::TempDataRoot root;
    const auto path = (root.path() / "values.bin").string();
    {
        const auto out = openFileStream(path, FileMode::Write);
        ASSERT_TRUE(out);
        // Skipping while writing adds two bytes to the file, so the total is 4 + 4 + 2 = 10. The
        // inner scope closes the writer before the file is opened for reading.
        ASSERT_TRUE(out->writeReal(1.5f) && out->writeU32(42) && out->skip(2));
        EXPECT_EQ(out->position(), 10u);
    }
    const auto in = openFileStream(path, FileMode::Read);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->remaining(), 10u);
    EXPECT_EQ(in->readReal(), 1.5f);
    // Six bytes remain after the real, so a skip of 7 fails, and the next read still finds 42 in
    // its place.
    EXPECT_FALSE(in->skip(7));
    EXPECT_EQ(in->readU32(), 42u);
    EXPECT_TRUE(in->skip(2));
    EXPECT_FALSE(in->readU8());
    // A stream opened for reading refuses to write.
    EXPECT_FALSE(in->write("x", 1));
    EXPECT_FALSE(openFileStream((root.path() / "none.bin").string(), FileMode::Read));
}

TEST(StreamTest, FileStreamsKeepCountOfTheirPositionAndWhatRemains) {
    mv2::testing::TempDataRoot root;
    const auto path = (root.path() / "count.bin").string();
    ASSERT_TRUE(writeFileWith(path, [](Stream& s) { return s.writeU32(1) && s.writeU32(2); }));
    {
        const auto more = openFileStream(path, FileMode::Append);
        ASSERT_TRUE(more);
        EXPECT_EQ(more->position(), 8u);  // appending starts at the end
        ASSERT_TRUE(more->writeU16(3) && more->flush());
        EXPECT_EQ(more->position(), 10u);
    }
    const auto in = openFileStream(path, FileMode::Read);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->readU32(), 1u);
    EXPECT_EQ(in->position(), 4u);
    // The file holds two 4-byte values and the appended 2, ten bytes in all, of which four are
    // read.
    EXPECT_EQ(in->remaining(), 6u);
    EXPECT_TRUE(in->skip(0));
    EXPECT_TRUE(in->skip(4));
    EXPECT_EQ(in->position(), 8u);
    EXPECT_EQ(in->readU16(), 3u);
    EXPECT_EQ(in->remaining(), 0u);
    EXPECT_FALSE(in->readU8());
    // The failed read at the end does not move the count beyond the size of the file.
    EXPECT_EQ(in->position(), 10u);
}

TEST(StreamTest, AWriteThatNeverReachesTheDiskIsAFailure) {
    // The device takes every byte into its buffer and refuses them when they are handed over.
    const auto full = openFileStream("/dev/full", FileMode::Write);
    ASSERT_TRUE(full);
    // This succeeds because the value only reaches the buffer; the error appears at the flush.
    EXPECT_TRUE(full->writeU32(1));
    EXPECT_FALSE(full->flush());
    // The callback itself returns true here, so the failure must come from handing the bytes over
    // afterwards.
    EXPECT_FALSE(writeFileWith("/dev/full", [](Stream& s) { return s.writeU32(1); }));

    mv2::testing::TempDataRoot root;
    EXPECT_TRUE(writeFileWith((root.path() / "ok.bin").string(), [](Stream& s) { return s.writeU32(1); }));
}

}  // namespace
}  // namespace mv2::scene
