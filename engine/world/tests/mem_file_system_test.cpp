/*
 * Packs a small course stream and its lightmaps into one file, then checks that they read back as
 * in-memory files. The fixture writes the course into a temporary folder, builds the pack from it,
 * and most reads go through the process-wide file-system manager, so they see what other code of
 * the program would see. A living pack answers there for its own device and, while active, for
 * plain names. A second pack is refused as long as one is alive, so tests scope or reset a pack
 * before making the next.
 */
#include "engine/world/mem_file_system.h"

#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace mv2::world::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Everything a file of the file-system manager holds, or nothing when it does not open.
std::optional<std::string> readThroughManager(const std::string& path) {
    // The manager is one instance for the whole process, so the answer depends on which pack is
    // alive and active at the moment of the call.
    auto file = scene::FileSystemManager::instance().open(path, scene::FileMode::Read);
    if (!file) return std::nullopt;
    // An unknown size counts as 0 and gives empty text, which stays distinct from the nullopt of a
    // file that did not open.
    std::string text(static_cast<std::size_t>(file->size().value_or(0)), '\0');
    // Cut to the bytes really read, so a short read leaves no trailing zeros in the comparison.
    text.resize(file->read(text.data(), text.size()));
    return text;
}

class MemFileSystemTest : public ::testing::Test {
protected:
    // A stream "x.nps" with the lightmaps whose names are given, each holding its own name.
    std::string course(const std::vector<std::string>& lightmaps) {
        // The content equals the name, so a read shows which entry answered, even when the lookup
        // picked a wrong one.
        for (const auto& name : lightmaps) root.writeFile("course/Textures/" + name, name);
        return root.writeFile("course/x.nps", "stream bytes").string();
    }
    std::string packPath() const { return (root.path() / "x.nmf").string(); }
    // The file at packPath() is written on the way: tests read it once the pack is gone without
    // calling Save themselves.
    std::unique_ptr<EIMemFileSystem> packed(const std::string& stream) {
        return EIMemFileSystem::OpenOrCreate(stream, packPath(), progress);
    }

    mv2::testing::TempDataRoot root;
    LoadingProgress progress;
};

// Entry 0 is the stream, so LM_n goes to entry n + 1, and an eight-digit name goes to its number
// divided by 10000: 00120000 gives 12. 00000000 would give the stream's own entry and is refused,
// as is a number too long for an integer.
TEST(MemPackEntryRule, LightmapNamesSelectTheirEntriesAndNothingElseDoes) {
    const struct {
        const char* name;
        std::optional<int> entry;
    } cases[] = {
        {"LM_0.dds", 1},        {"LM_3.dds", 4},      {"lm_2.dds", 3},
        {"LM_9999.dds", 10000}, {"LM_10000.dds", {}}, {"LM_x.dds", {}},
        {"00010000.dds", 1},    {"00020000.dds", 2},  {"00120000.dds", 12},
        {"99990000.dds", 9999}, {"x.nps", {}},        {"Grass.dds", {}},
        {"00000000.dds", {}},   {"09999.dds", {}},    {"123456789012345678901234.dds", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LightmapEntryIndex(c.name), c.entry);
    }
}

TEST_F(MemFileSystemTest, AStreamAndFiveLightmapsPackIntoSevenEntriesAndReadBackThroughTheDevice) {
    const std::string stream = course({"LM_0.dds", "LM_1.dds", "LM_2.dds", "LM_3.dds", "LM_4.dds"});
    std::vector<int> shown;
    progress.show = [&](int percent, const std::string&) { shown.push_back(percent); };
    {
        // This pack has to be gone before the saved file is opened further down, since two packs
        // cannot serve together.
        auto pack = packed(stream);
        ASSERT_NE(pack, nullptr);
        ASSERT_EQ(pack->entries().size(), 7u);
        EXPECT_EQ(pack->GetStreamPath(), "MEM:\\x.nps");
        // The five lightmaps share the 60 points from 30 to 90, so each adds 12.
        EXPECT_EQ(shown, (std::vector<int>{0, 30, 42, 54, 66, 78, 90, 100}));
    }
    // The pack file: entry 0 the stream, 1 to 5 the lightmaps, 6 saved without a file.
    const auto entries = scene::readFileWith(packPath(), [](scene::Stream& s) { return ReadMemPack(s); });
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 7u);
    EXPECT_EQ((*entries)[0].name, "x.nps");
    for (int i = 1; i <= 5; ++i) EXPECT_EQ((*entries)[i].name, "LM_" + std::to_string(i - 1) + ".dds");
    EXPECT_FALSE((*entries)[6].holdsFile());
    EXPECT_EQ((*entries)[6].size(), 0u);
    const Bytes file = fileBytes(packPath());
    const Bytes tail{1, 0, 0, 0, '?', 0, 0, 0, 0};
    // Compares the last nine bytes backwards from the end. This form of std::equal does not check
    // the second range's length, so the file must hold at least nine bytes.
    EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), file.rbegin())) << "the spare entry is \"?\" of size 0";

    // The saved pack opens and serves the stream and the lightmaps by their names.
    auto reopened = EIMemFileSystem::Open(packPath(), true);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetStreamPath(), "MEM:\\x.nps") << "the stream keeps its own name inside the pack";
    EXPECT_EQ(readThroughManager(reopened->GetStreamPath()), "stream bytes");
    EXPECT_EQ(readThroughManager("MEM:\\LM_3.dds"), "LM_3.dds");
    // Neither the folder nor the letter case counts in the lookup, so this finds LM_4.dds.
    EXPECT_EQ(readThroughManager("Some\\Folder\\lm_4.DDS"), "LM_4.dds") << "a plain name, while the pack is default";
    EXPECT_FALSE(reopened->Save(packPath())) << "a pack read from its file is never written back";
}

// Divided by 10000 the names give entries 1 and 2. With the stream at 0 and the spare at 3 that
// makes four, where the raw numbers would ask for a table of over 20000.
TEST_F(MemFileSystemTest, NumberedLightmapsTakeTheirNumberOverTenThousand) {
    const std::string stream = course({"00010000.dds", "00020000.dds"});
    auto pack = packed(stream);
    ASSERT_NE(pack, nullptr);
    ASSERT_EQ(pack->entries().size(), 4u) << "the highest entry (2) + 2, not the highest raw number";
    EXPECT_EQ(pack->entries()[1].name, "00010000.dds");
    EXPECT_EQ(pack->entries()[2].name, "00020000.dds");
    EXPECT_FALSE(pack->entries()[3].holdsFile());
}

TEST_F(MemFileSystemTest, APackWithoutLightmapsHoldsTheStreamAndASpareEntry) {
    auto pack = packed(course({}));
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->entries().size(), 2u);
    // Without lightmaps there is nothing to share the percentage among, yet it must still arrive
    // at 100.
    EXPECT_EQ(progress.reached, 100);
}

// A name's number can point at an entry that holds another file. The pack must then refuse the
// name instead of serving that entry's bytes.
TEST_F(MemFileSystemTest, NamesThePackDoesNotHoldNeverOpenAnotherEntry) {
    const std::string stream = course({"LM_0.dds"});
    root.writeFile("course/Textures/Grass.dds", "grass on disk");
    // Maps to entry 1 just as LM_0.dds does, so the two compete for one entry.
    root.writeFile("course/Textures/00010000.dds", "numbered on disk");
    auto pack = packed(stream);
    ASSERT_NE(pack, nullptr);
    EXPECT_FALSE(pack->AddFile((root.path() / "course/Textures/00010000.dds").string()))
        << "entry 1 holds LM_0.dds already";
    EXPECT_FALSE(pack->AddFile((root.path() / "course/Textures/Grass.dds").string())) << "no entry for the name";

    const std::string textures = (root.path() / "course/Textures/").string();
    EXPECT_EQ(readThroughManager(textures + "Grass.dds"), "grass on disk") << "the disk answers what the pack lacks";
    EXPECT_EQ(readThroughManager(textures + "00010000.dds"), "numbered on disk");
    EXPECT_EQ(readThroughManager("MEM:\\Grass.dds"), std::nullopt) << "not the stream at entry 0";
    EXPECT_EQ(readThroughManager("MEM:\\00010000.dds"), std::nullopt) << "not LM_0.dds at entry 1";
    EXPECT_EQ(readThroughManager("MEM:\\LM_9.dds"), std::nullopt) << "beyond the entries";
    EXPECT_FALSE(scene::FileSystemManager::instance().exists("MEM:\\LM_1.dds")) << "an entry without a file";
}

// The entry holds its own name, LM_0.dds, so it is 8 bytes long. A seek of -9 from the end would
// land at -1, and one of -3 lands at 5 with three bytes left to read.
TEST_F(MemFileSystemTest, AnEntryIsReadAndSoughtOnlyWithinItsBytes) {
    auto pack = packed(course({"LM_0.dds"}));
    ASSERT_NE(pack, nullptr);
    auto file = scene::FileSystemManager::instance().open("MEM:\\LM_0.dds", scene::FileMode::Read);
    ASSERT_NE(file, nullptr);
    char buffer[64] = {};
    EXPECT_EQ(file->read(buffer, sizeof buffer), 8u) << "no byte past the entry";
    EXPECT_TRUE(file->seek(0, scene::SeekOrigin::Begin));
    EXPECT_FALSE(file->eof());
    EXPECT_TRUE(file->seek(0, scene::SeekOrigin::End));
    EXPECT_TRUE(file->eof());
    EXPECT_FALSE(file->seek(1, scene::SeekOrigin::Current)) << "past the end";
    EXPECT_FALSE(file->seek(-9, scene::SeekOrigin::End)) << "before the start";
    EXPECT_EQ(file->position(), 8u) << "a refused seek leaves the position";
    EXPECT_TRUE(file->seek(-3, scene::SeekOrigin::End));
    EXPECT_EQ(file->read(buffer, sizeof buffer), 3u);
}

TEST_F(MemFileSystemTest, SuspendingHandsPlainNamesBackToTheDisk) {
    const std::string stream = course({"LM_0.dds"});
    auto pack = packed(stream);
    ASSERT_NE(pack, nullptr);
    const std::string plain = "LM_0.dds";
    root.writeFile("LM_0.dds", "the disk's own");
    const fs::path previous = fs::current_path();
    // A plain name is looked up on disk relative to the working directory, so the test moves to
    // where the disk's own LM_0.dds lies.
    fs::current_path(root.path());
    EXPECT_EQ(readThroughManager(plain), "LM_0.dds");
    // Suspending takes away the plain names alone; the device prefix keeps working until the pack
    // is destroyed.
    pack->SetActive(false);
    EXPECT_EQ(readThroughManager(plain), "the disk's own");
    EXPECT_EQ(readThroughManager("MEM:\\LM_0.dds"), "LM_0.dds") << "the device still answers by its prefix";
    pack->SetActive(true);
    EXPECT_EQ(readThroughManager(plain), "LM_0.dds");
    pack.reset();
    EXPECT_EQ(readThroughManager(plain), "the disk's own");
    EXPECT_EQ(readThroughManager("MEM:\\LM_0.dds"), std::nullopt) << "the device goes with its pack";
    // The checks since the directory change are EXPECTs, so a failed one still reaches this line
    // and later tests start in the right directory.
    fs::current_path(previous);
}

TEST_F(MemFileSystemTest, OnlyOnePackServesAtATime) {
    auto first = packed(course({}));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(EIMemFileSystem::Create(course({}), 2, true, true), nullptr);
    first.reset();
    // The new pack is a temporary that dies at the end of this statement, so it does not block the
    // next test.
    EXPECT_NE(EIMemFileSystem::Create(course({}), 2, true, true), nullptr);
}

TEST_F(MemFileSystemTest, ACutOrDamagedPackIsRefusedWhole) {
    {
        // Scoped so that it is gone before the damaged files are opened. Otherwise Open would give
        // null merely because a pack was serving, and the checks would pass for the wrong reason.
        auto pack = packed(course({"LM_0.dds", "LM_1.dds"}));
        ASSERT_NE(pack, nullptr);
    }
    const Bytes whole = fileBytes(packPath());
    const fs::path damaged = root.path() / "damaged.nmf";
    // Cuts at nothing at all, inside the four-byte entry count, five bytes into the first entry,
    // and one byte short of the end.
    for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{9}, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // Open reads them.
        std::ofstream(damaged, std::ios::binary)
            .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(cut));
        EXPECT_EQ(EIMemFileSystem::Open(damaged.string(), true), nullptr);
    }
    Bytes huge = whole;
    huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;  // four billion entries
    std::ofstream(damaged, std::ios::binary)
        .write(reinterpret_cast<const char*>(huge.data()), static_cast<std::streamsize>(huge.size()));
    // Read from memory here because Open gives just a null, while the stream keeps the reason for
    // its refusal.
    scene::MemoryReadStream stream(huge);
    EXPECT_FALSE(ReadMemPack(stream));
    ASSERT_TRUE(stream.refusal());
    EXPECT_NE(stream.refusal()->reason.find("cannot fit"), std::string::npos);
}

}  // namespace
}  // namespace mv2::world::testing
