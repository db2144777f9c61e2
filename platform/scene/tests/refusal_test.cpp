/*
 * Checks what a failed read reports: the chunk type, the byte offset and the reason. A sound world
 * is written to bytes, then cut or altered at a computed place, saved as a file and read through
 * World::readFile, which fills in a StreamRefusal. The last tests look at the refusal kept by the
 * stream itself and at how long it is kept.
 */
#include "platform/scene/chunk.h"
#include "platform/scene/tests/scene_fixtures.h"
#include "platform/scene/world.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace mv2::scene {
namespace {

std::vector<std::uint8_t> worldBytes(const World& world) {
    MemoryWriteStream out;
    EXPECT_TRUE(world.streamWrite(out));
    return out.take();
}

// Copying the bytes avoids a misaligned read. The value is taken in the machine's own byte order,
// so it matches the file on little-endian machines, and the caller must make sure four bytes exist
// at the offset.
std::uint32_t u32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, &bytes[at], 4);
    return value;
}

void putU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    std::memcpy(&bytes[at], &value, 4);
}

class RefusalTest : public mv2::testing::DataRootTest {
protected:
    // The temporary stream is closed at the end of its statement, so the file is complete before
    // its path is returned. Each call overwrites the same file, and opening it for writing drops
    // the earlier contents.
    std::string fileOf(const std::vector<std::uint8_t>& bytes) const {
        const auto path = tempRoot.path() / "course.bsp";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // Also expects the read to fail, so a damaged file that is accepted shows up here and not just
    // as an empty refusal.
    StreamRefusal refusalOf(const std::vector<std::uint8_t>& bytes) const {
        StreamRefusal refusal;
        EXPECT_FALSE(World::readFile(fileOf(bytes), &refusal));
        return refusal;
    }
};

// A world file cut short is refused at its world chunk, whose body runs past the
// end of the file; one cut inside the first header, before any chunk.
TEST_F(RefusalTest, ACutWorldFileNamesTheChunkAndOffsetThatRefusedIt) {
    const auto whole = worldBytes(*testing::rampWorld());
    // The cut at 12 keeps exactly the world's header and nothing of its body, so the reason ends
    // in "0 left".
    for (const std::size_t cut : {whole.size() - 1, whole.size() / 2, std::size_t{12}}) {
        SCOPED_TRACE(cut);
        const StreamRefusal refusal = refusalOf({whole.begin(), whole.begin() + static_cast<long>(cut)});
        EXPECT_EQ(refusal.chunkType, chunk_id::World);
        EXPECT_EQ(refusal.offset, 0u);
        // The header takes 12 bytes, so the promised body is the whole size less 12, and what is
        // left of it is the cut less 12.
        EXPECT_EQ(refusal.reason, "cut short: a body of " + std::to_string(whole.size() - 12) + " bytes, " +
                                      std::to_string(cut - 12) + " left");
    }
    const StreamRefusal header = refusalOf({whole.begin(), whole.begin() + 5});
    // With only 5 bytes the type could not be read, so it stays 0.
    EXPECT_EQ(header.chunkType, 0u);
    EXPECT_EQ(header.offset, 0u);
    EXPECT_EQ(header.reason, "cut short: a chunk header of 12 bytes, 5 left");

    StreamRefusal missing;
    // A missing file is reported through the same structure, and with no chunk to name the
    // description starts at the byte.
    EXPECT_FALSE(World::readFile((tempRoot.path() / "none.bsp").string(), &missing));
    EXPECT_EQ(describeRefusal(missing), "at byte 0: the file does not open");
}

// Damage inside a sector is refused where it stands, as an offset in the file,
// however deep the chunk that holds it.
TEST_F(RefusalTest, DamageInsideASectorIsRefusedAtItsByteInTheFile) {
    auto world = testing::rampWorld();
    const auto whole = worldBytes(*world);
    // The world's struct (flags, sector count) stands at 24, its material list at 32;
    // each sector: header, collision flag, counts, 4 positions, 4 texture coordinates,
    // 2 triangles, the lightmap's name.
    const std::size_t sector0 = 32 + 12 + u32At(whole, 36);
    const std::size_t sector1 = sector0 + 12 + u32At(whole, sector0 + 4);
    // Skips the header, the collision flag and 12 bytes of counts, the first of which is the
    // vertex count at 12 bytes before the positions.
    auto positionsOf = [](std::size_t sector) { return sector + 12 + 4 + 12; };
    // Four positions of 12 bytes and four texture coordinates of 8 come to 80 bytes. A triangle
    // then takes 16: three vertex indices and a material.
    auto trianglesOf = [&](std::size_t sector) { return positionsOf(sector) + 4 * 12 + 4 * 8; };

    // The value is written over the four bytes at the first offset; the chunk, second offset and
    // reason are what the refusal must say.
    struct Case {
        const char* name;
        std::size_t at;
        std::uint32_t value;
        std::uint32_t chunk;
        std::size_t offset;
        std::string reason;
    };
    // The two offsets can differ. The position case puts a NaN into the y of the third position,
    // but the refusal names the start of that position, 4 bytes earlier. A sector count of 3 is
    // small enough to pass the size check, so it fails only when the third header is sought at the
    // end of the file.
    const Case cases[] = {
        {"a triangle's vertex", trianglesOf(sector1) + 16 + 4, 99, chunk_id::WorldSector, trianglesOf(sector1) + 20,
         "a triangle names vertex 99 of 4"},
        {"a triangle's material", trianglesOf(sector0) + 12, 2, chunk_id::WorldSector, trianglesOf(sector0) + 12,
         "a triangle names material 2 of 2"},
        {"a position", positionsOf(sector1) + 12 * 2 + 4, 0x7FC00000u, chunk_id::WorldSector,
         positionsOf(sector1) + 12 * 2, "a position that is not a finite number"},
        {"a sector's vertex count", positionsOf(sector0) - 12, 1000000, chunk_id::WorldSector,
         positionsOf(sector0) - 12, "1000000 vertices and 2 triangles that cannot fit in what is left"},
        {"a sector's type", sector1, 0x99, 0x99, sector1, "a world sector chunk belongs here"},
        {"the sector count", 28, 1000, chunk_id::Struct, 28, "1000 sectors that cannot fit in what is left"},
        {"one sector too many", 28, 3, chunk_id::World, whole.size(), "cut short: a chunk header of 12 bytes, 0 left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a fresh copy keeps the damage of one case out of the next.
        auto damaged = whole;
        putU32(damaged, c.at, c.value);
        const StreamRefusal refusal = refusalOf(damaged);
        EXPECT_EQ(refusal.chunkType, c.chunk);
        EXPECT_EQ(refusal.offset, c.offset);
        EXPECT_EQ(refusal.reason, c.reason);
    }

    auto damaged = whole;
    putU32(damaged, trianglesOf(sector1) + 16 + 4, 99);
    // Without a file the refusal is not handed to the caller but stays on the stream, with the
    // same offset.
    MemoryReadStream in(damaged);
    EXPECT_FALSE(World::streamRead(in));
    ASSERT_TRUE(in.refusal());
    EXPECT_EQ(describeRefusal(*in.refusal()), "chunk 0x4D560004 (world sector) at byte " +
                                                  std::to_string(trianglesOf(sector1) + 20) +
                                                  ": a triangle names vertex 99 of 4");
}

TEST(StreamRefusal, TheFirstRefusalIsKeptUntilCleared) {
    const std::uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    MemoryReadStream in(bytes);
    EXPECT_FALSE(in.refusal());
    EXPECT_TRUE(in.readU32());
    // The first read took four of the six bytes, so this one fails at offset 4 with 2 left. That
    // is the cause expected below.
    EXPECT_FALSE(in.readU32());
    EXPECT_FALSE(in.readU32());  // what failed because of the first cause is not what is kept
    in.refuse("later");
    ASSERT_TRUE(in.refusal());
    EXPECT_EQ(in.refusal()->offset, 4u);
    EXPECT_EQ(in.refusal()->reason, "cut short: reading 4 bytes, 2 left");
    in.clearRefusal();
    EXPECT_FALSE(in.refusal());
}

}  // namespace
}  // namespace mv2::scene
