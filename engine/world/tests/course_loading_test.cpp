/*
 * Loads a generated sample course into the engine and checks what a load leaves behind: the course
 * world, the lines in the debug log and the files in the data root. One test loads twice, from the
 * course files and then from the pack; the others make the pack, the collision cache or a course
 * file stale or broken and load again. The files last for one test, so a second load() finds what
 * the first wrote, while the game record is emptied and loadLog() starts anew with every load().
 */
#include "engine/world/tests/course_loading_fixture.h"

#include "platform/physics/world.h"

#include <gtest/gtest.h>
#include <iostream>
#include <regex>

namespace mv2::world::testing {
namespace {

namespace fs = std::filesystem;

// Counts by substring, not by whole line, and moves on one character after a hit, so the number in
// front of a log line is matched as plain text wherever it stands.
int countOf(const std::string& text, const std::string& line) {
    int n = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

// The sample course as every load of it must leave the course world.
void expectSampleCourse(const _GameStruct& game, const EITerrain& terrain, int trees) {
    EXPECT_EQ(game.MapWorldCount, 1);
    // The size is asserted before the element is read. A failed ASSERT leaves this helper alone;
    // the test that called it runs on.
    ASSERT_EQ(game.MapWorlds.size(), 1u);
    ASSERT_TRUE(game.MapWorlds[0]);
    EXPECT_EQ(game.MapWorlds[0]->numSectors(), 5);
    EXPECT_EQ(game.SectorNodeCount, 5);
    ASSERT_EQ(game.SectorClumps.size(), 5u);
    for (const auto& clump : game.SectorClumps) EXPECT_TRUE(clump);
    ASSERT_TRUE(game.CourseSplineTable.size() >= 1 && game.CourseSplineTable[0]);
    EXPECT_EQ(game.CourseSplineTable[0]->numControlPoints(), 32);
    EXPECT_EQ(game.SplineSearchState.lookAheadPoints, 2) << "1 + the whole spacings (75 ft) in 80 ft";

    // The root merges the level-0 atomics of its first two children with its own coarse one.
    const EISectorNode* root = GetSectorNode(game.SectorTree.get(), 5);
    ASSERT_TRUE(root);
    EXPECT_EQ(terrain.mergedClumps.size(), 1u);
    EXPECT_FALSE(root->hasOwnBlockClump);
    EXPECT_EQ(root->loadState, 2);
    EXPECT_EQ(root->countA, 2);
    EXPECT_EQ(root->countB, 1);
    ASSERT_TRUE(root->clump);
    // Two level-0 atomics and one coarse one, countA 2 + countB 1, make the 3 atomics of the
    // merged clump.
    EXPECT_EQ(root->clump->numAtomics(), 3);
    // Node ids count from 1 and SectorClumps from 0, so the own clump of node 5 is element 4. The
    // node must point to the merged clump instead.
    EXPECT_NE(root->clump, game.SectorClumps[4].get()) << "the block's own clump is put aside";

    // One tree type, its instances lent out as records of the four ground blocks.
    int types = 0, instances = 0;
    for (const auto& slot : terrain.treeSlots) types += slot != nullptr;
    EXPECT_EQ(types, 1);
    for (std::int64_t id = 1; id <= 4; ++id) {
        const EISectorNode* node = GetSectorNode(game.SectorTree.get(), id);
        ASSERT_TRUE(node && node->treeRecords);
        instances += (*node->treeRecords)[0].count;
        EXPECT_EQ((*node->treeRecords)[1].count, 0);
    }
    // The sum over the four ground blocks must equal the generator's tree count, so a tree lost on
    // the way to its block shows up here.
    EXPECT_EQ(instances, trees);

    // The dressing: the sky dome fitted to the far clip, the sun's lights, the camera on the course.
    ASSERT_TRUE(game.SkyDome);
    EXPECT_TRUE(game.SunLight && game.SunFrame);
    EXPECT_TRUE(game.FinishLine == nullptr) << "the sample course has no laps and no race distance";

    ASSERT_EQ(terrain.courseMaps.size(), 1u);
    EXPECT_TRUE(terrain.courseMaps[0]);
    EXPECT_FALSE(terrain.memFileSystem) << "the pack goes with the loading";
    EXPECT_FALSE(game.CourseTextures);
    ASSERT_TRUE(terrain.physicsWorld);
    EXPECT_EQ(terrain.physicsWorld->bodyCount(), 1u);
    EXPECT_FALSE(terrain.terrainCollision) << "outside the peloton the body alone keeps it";
}

// Both loads run with VidCardUnchanged set by the fixture. The data root starts without a pack, so
// the first load has to read the .rws stream, and the second finds the pack the first one left.
TEST_F(CourseLoadingTest, TheSampleCourseLoadsAndItsSecondLoadTakesThePack) {
    ASSERT_EQ(load(), 0) << loadLog();
    expectSampleCourse(*game->GameData, *terrain, course.treeCount);
    std::string log = loadLog();
    if (std::getenv("SHOW_LOG")) std::cout << log;
    // Each line is counted on its own, so the order of this list is not checked. The method name
    // in front ties the step number to the start of the message, so that "1." cannot match inside
    // a longer number.
    for (const char* line :
         {"0. CourseID: 0, File: Courses\\BK2-001\\DemoLoop.bsp", "1. Found rws file.", "2b. Num TOC entries: 9",
          "3. Texture Dictionary read.", "4. Collision BSP read.", "5. Collision BSP is OK.", "9. Course spline loaded",
          "6. RWL file is OK.", "6b. Textures loaded", "7. Terrain blocks loaded.", "8. Course map loaded.",
          "10. Sky dome loaded.", "99. done!"})
        EXPECT_EQ(countOf(log, std::string("EITerrain->LoadAndPrep() ") + line), 1) << line;
    EXPECT_EQ(shown.back(), 100);
    EXPECT_NE(std::find(shown.begin(), shown.end(), 95), shown.end());
    EXPECT_TRUE(fs::exists(pack())) << "the first load packs the optimized stream";
    EXPECT_FALSE(fs::exists(course.courseFolder / "DemoLoop.nps")) << "and deletes it";
    EXPECT_TRUE(fs::exists(course.courseFolder / "DemoLoop.ntc")) << "the collision cache";

    // The course files are untouched, but load() has cleared the percents and moved the log's
    // start, so the checks below see the second load alone.
    ASSERT_EQ(load(), 0) << loadLog();
    expectSampleCourse(*game->GameData, *terrain, course.treeCount);
    log = loadLog();
    EXPECT_EQ(countOf(log, "1. Found nmf file."), 1);
    EXPECT_EQ(countOf(log, "2a. Mem file opened"), 1);
    EXPECT_EQ(countOf(log, "Collision cache"), 0) << "the cache is read, not built again";
    EXPECT_EQ(shown.back(), 100);
}

TEST_F(CourseLoadingTest, AChangedDisplayAdapterReadsTheAuthoredStreamAndPacksItAgain) {
    ASSERT_EQ(load(), 0);
    const auto packed = fs::last_write_time(pack());
    game->GlobalData->VidCardUnchanged = false;
    // The pack is dated back an hour, so that a rewrite shows even if both loads fall within one
    // tick of the file clock.
    fs::last_write_time(pack(), packed - std::chrono::hours(1));
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(countOf(loadLog(), "1. Found rws file."), 1);
    EXPECT_GT(fs::last_write_time(pack()), packed - std::chrono::hours(1)) << "written again";
    expectSampleCourse(*game->GameData, *terrain, course.treeCount);
}

// A course file cut in half or overwritten with other bytes: the load fails with a line
// that names the file, the chunk and the byte where reading stopped, or mends what it
// can. Where the line says how much was left, that reaches exactly to the cut.
TEST_F(CourseLoadingTest, ACutOrOverwrittenCourseFileFailsTheLoadWithAClearLine) {
    struct Case {
        const char* name;
        fs::path file;
        bool overwrite;
        int result;
        const char* line;  // a pattern; its groups, when it has two, are the byte and what was left
    };
    // The expected results follow the file that is broken: 1 for the block stream, 2 for the
    // world, 3 for the spline, 4 for the sector tree. A cut tree index is reported but still gives
    // 0. The overwritten stream's chunk type is 0x78787878 because the letter x is byte 0x78.
    const Case cases[] = {
        {"cut stream", course.blockStream, false, 1,
         R"(2b\. Courses\\BK2-001\\DemoLoop\.rws is refused: chunk 0x14 \(atomic\) at byte (\d+): cut short: a chunk of \d+ bytes, (\d+) left)"},
        {"overwritten stream", course.blockStream, true, 1,
         R"(2b\. Courses\\BK2-001\\DemoLoop\.rws is refused: chunk 0x78787878 \(0x78787878\) at byte 0: )"},
        {"cut world", course.world, false, 2,
         R"(4\. Courses\\BK2-001\\DemoLoop\.bsp is refused: chunk 0xB \(world\) at byte 0: cut short: )"},
        {"overwritten world", course.world, true, 2, R"(4\. Collision BSP is BAD\.)"},
        {"cut spline", course.spline, false, 3,
         R"(EITerrain::ReadSplSpline\(\) Courses\\BK2-001\\DemoLoop\.spl is refused: chunk 0xC \(spline\) at byte 0: )"},
        {"cut sector tree", course.sectorTree, false, 4,
         R"(6\. Courses\\BK2-001\\DemoLoop\.rwl is refused: at byte \d+: cut short: )"},
        {"cut tree index", course.treeIndex, false, 0,
         R"(7\. Courses\\BK2-001\\DemoLoop\.tre is refused: at byte \d+: \d+ tree instances that the file cannot hold)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The contents are kept in memory in binary form, since the file is put back from them at
        // the end of the case.
        const auto whole = [&] {
            std::ifstream in(c.file, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }();
        const std::size_t cut = whole.size() / 2;
        {
            // The inner block closes the stream before load() runs; otherwise part of the damage
            // could still sit in the buffer.
            std::ofstream out(c.file, std::ios::binary | std::ios::trunc);
            out << (c.overwrite ? std::string(whole.size(), 'x') : whole.substr(0, cut));
        }
        // With a pack in place the load could take the stream from it and not meet the damaged
        // file. Removing it also gives meaning to the check that a failed load writes none.
        fs::remove(pack());
        EXPECT_EQ(load(), c.result);
        const std::string log = loadLog();
        const std::regex line(c.line);
        // The match holds iterators into log, so log has to be a named string that outlives it.
        std::smatch found;
        EXPECT_TRUE(std::regex_search(log, found, line)) << log;
        EXPECT_FALSE(std::regex_search(found.suffix().first, log.cend(), line)) << "said once";
        // Size 3 is the whole match plus two groups, which only the cut stream's pattern has. For
        // a file of 1000 bytes cut at 500, a stop at byte 420 must report 80 left.
        if (found.size() == 3) {
            EXPECT_EQ(std::stoull(found[1].str()) + std::stoull(found[2].str()), cut) << "where the file was cut";
        }
        EXPECT_EQ(countOf(log, "99. done!"), 1) << "every step that can still run has run";
        if (c.result != 0) {
            EXPECT_FALSE(fs::exists(pack())) << "a failed load writes no pack";
        }
        // The unnamed stream is closed at the end of the statement, so the next case starts from
        // whole course files. The checks above are EXPECTs, so a failed one does not skip this.
        std::ofstream(c.file, std::ios::binary | std::ios::trunc) << whole;
    }
}

TEST_F(CourseLoadingTest, ACutPackOrCacheIsMadeAgainFromTheCourseFiles) {
    ASSERT_EQ(load(), 0);
    // The pack comes first and the cache last, because the log check after the loop sees the last
    // load alone. Each pass starts with both files whole, the load before having mended the one it
    // cut.
    for (const fs::path& file : {pack(), course.courseFolder / "DemoLoop.ntc"}) {
        SCOPED_TRACE(file.string());
        fs::resize_file(file, fs::file_size(file) / 2);
        ASSERT_EQ(load(), 0) << loadLog();
        expectSampleCourse(*game->GameData, *terrain, course.treeCount);
    }
    EXPECT_EQ(countOf(loadLog(), "Collision cache Courses\\BK2-001\\DemoLoop.ntc: "), 1) << "the cut cache is said";
}

}  // namespace
}  // namespace mv2::world::testing
