/*
 * Checks the conversion of old performance files into history files, from a whole folder down to a
 * single output path. The fixture writes inputs built byte by byte into an "old" folder under a
 * temporary root, runs the converter over it, then compares the report, the folder listing and the
 * written bytes with what is expected. One result is also read back through EIHistory, which ties
 * the converter to the loader's format. The last test covers the settings that must be in place
 * before a conversion starts.
 */
#include "engine/core/old_performance_conversion.h"

#include "engine/core/ride_history.h"
#include "engine/core/tests/history_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace mv2::core::testing {
namespace {

namespace fs = std::filesystem;

struct OldSample {
    float time, speed;
    int32_t hr, cadence, power;
    float grade;
    int32_t altitude;
};

const OldSample kSamples[] = {
    {0.0f, 12.5f, 120, 85, 190, 1.5f, 410},
    {0.5f, 13.0f, 122, 86, 195, 2.0f, 412},
    {1.0f, 13.5f, 124, 87, 200, -0.5f, 409},
};

// A performance file of the earlier version: each sample is followed by a chunk
// (its old placement) that the conversion passes over.
Bytes oldFile(float version, bool withAltitude, int32_t freeSteering = 0, float total = 0) {
    Bytes b;
    b.f32(version);
    // The layout with altitude has a 12-byte header and 28 bytes of readings per sample; the one
    // without has only the 4-byte version and 24 bytes of readings.
    if (withAltitude) b.i32(freeSteering).f32(total);
    for (const OldSample& s : kSamples) {
        b.f32(s.time).f32(s.speed).i32(s.hr).i32(s.cadence).i32(s.power).f32(s.grade);
        if (withAltitude) b.i32(s.altitude);
        // The second word is the size of what follows the three leading words: 16 bytes, the four
        // numbers 1 to 4. A reader needs it to step to the next sample.
        b.u32(0x0D).u32(16).u32(0x35000).u32(1).u32(2).u32(3).u32(4);
    }
    return b;
}

// Lists one level only, folders included. A set is returned because directory iteration has no
// fixed order.
std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

class ConversionTest : public HistoryTest {
protected:
    fs::path oldFolder() const { return tempRoot.path() / "old"; }
    void writeOld(const std::string& name, const Bytes& bytes) { tempRoot.writeFile("old/" + name, bytes.str()); }
    std::string dataPath() const { return game.GlobalData->DataPath; }
};

TEST_F(ConversionTest, FolderOfOldFilesConvertsIntoExactlyTheExpectedFiles) {
    writeOld("ride1.mvp", oldFile(3.0f, true, 0, 1800));
    writeOld("steer.mvp", oldFile(3.0f, true, 1, 1800));  // free steering: not converted
    writeOld("older.mvp", oldFile(2.0f, false));          // version 2.0: not converted
    writeOld("ancient.mvp", oldFile(1.0f, false));        // no total time: nothing to save
    // The file is 12 + 3 * (28 + 28) = 180 bytes long, so dropping 10 leaves all seven readings of
    // the third sample whole. The sample must still be left out.
    Bytes cut = oldFile(3.0f, true, 0, 60);
    writeOld("Ride3.MVP", cut.cut(cut.size() - 10));  // the last sample's chunk is cut short
    writeOld("notes.txt", oldFile(3.0f, true, 0, 1800));

    // The host hands the folder over with a backslash at its end.
    const auto report = ConvertPerformanceFolder(oldFolder().string() + "\\", 4, dataPath());
    // Skipped files do not count as failures. The .txt file appears in neither list, and the
    // upper-case .MVP is taken like the lower-case one.
    EXPECT_TRUE(report.ok());
    EXPECT_EQ(std::set<std::string>(report.converted.begin(), report.converted.end()),
              (std::set<std::string>{"ride1.mvp", "Ride3.MVP"}));
    EXPECT_EQ(std::set<std::string>(report.skipped.begin(), report.skipped.end()),
              (std::set<std::string>{"steer.mvp", "older.mvp", "ancient.mvp"}));

    // The course index passed in is 4 and counts from zero, so the folder carries number 5.
    const fs::path course = dataFolder / "Courses" / "BK2-005";
    EXPECT_EQ(filesIn(course), (std::set<std::string>{"MV1-ride1.m2p", "MV1-Ride3.m2p"}));
    for (const auto& entry : fs::recursive_directory_iterator(dataFolder))  // no text export anywhere
        EXPECT_NE(entry.path().extension(), ".raw") << entry.path();

    // Same readings, identity placement, no free steering, the old total time.
    Bytes expected = header(4.0f, 0, 1800);
    for (const OldSample& s : kSamples)
        expected.append(sampleBytes(s.time, s.speed, s.hr, s.cadence, s.power, s.grade, s.altitude, scene::Matrix{}));
    EXPECT_EQ(readFile(course / "MV1-ride1.m2p"), expected.str());

    EIHistory cutShort;
    ASSERT_EQ(cutShort.Load((course / "MV1-Ride3.m2p").string()), 1);
    ASSERT_NE(cutShort.LastSample(), nullptr);
    EXPECT_EQ(cutShort.LastSample()->time, 0.5f);
}

TEST_F(ConversionTest, OlderSamplesHaveNoAltitude) {
    writeOld("ancient.mvp", oldFile(1.0f, false));
    EIHistory history;
    const auto total = ReadOldPerformanceFile((oldFolder() / "ancient.mvp").string(), history);
    // A total of 0 differs from no result: the file was read, but its layout stores no total time.
    ASSERT_TRUE(total);
    EXPECT_EQ(*total, 0.0f);
    int count = 0;
    // Power and grade are compared in every sample because a reader that expected an altitude here
    // would be four bytes off from the first sample on.
    for (const HistorySample* s = history.FirstSample(); s; s = s->next, ++count) {
        EXPECT_EQ(s->power, kSamples[count].power);
        EXPECT_EQ(s->grade, kSamples[count].grade);
        EXPECT_EQ(s->altitude, 0);
    }
    EXPECT_EQ(count, 3);

    // Eight bytes, so the header ends before the total time.
    writeOld("short.mvp", Bytes().f32(3.0f).i32(0));
    EXPECT_FALSE(ReadOldPerformanceFile((oldFolder() / "short.mvp").string(), history));
    EXPECT_FALSE(ReadOldPerformanceFile((oldFolder() / "missing.mvp").string(), history));
}

TEST(ConvertedHistoryPath, AlwaysABikeFolderNumberedAfterBK2Zero) {
    EXPECT_EQ(ConvertedHistoryPath("/d/", 4, "ride1.mvp"), "/d/Courses/BK2-005/MV1-ride1.m2p");
    EXPECT_EQ(ConvertedHistoryPath("/d/", 0, "a.MVP"), "/d/Courses/BK2-001/MV1-a.m2p");
    // At least two digits follow "BK2-0", so index 99 becomes 0100 rather than being cut to fit.
    EXPECT_EQ(ConvertedHistoryPath("/d/", 99, "x.mvp"), "/d/Courses/BK2-0100/MV1-x.m2p");
}

TEST_F(ConversionTest, FilesThatCannotBeWrittenAreReportedAsFailed) {
    writeOld("ride1.mvp", oldFile(3.0f, true, 0, 1800));
    writeOld("ride2.mvp", oldFile(3.0f, true, 0, 1800));

    // Something that is not a folder stands where the course folder must go.
    tempRoot.writeFile("data/Courses", "not a folder");
    auto report = ConvertPerformanceFolder(oldFolder().string() + "/", 4, dataPath());
    EXPECT_FALSE(report.ok());
    EXPECT_EQ(report.failed.size(), 2u);
    EXPECT_TRUE(report.converted.empty());
    EXPECT_NE(debugLog().find("ConvertPerformanceFiles() => cannot make the folder " +
                              (dataFolder / "Courses" / "BK2-005").string() + "\n"),
              std::string::npos);

    // One target is blocked; the other file still converts.
    fs::remove(dataFolder / "Courses");
    // A folder that bears the target's name keeps a file from being opened there.
    fs::create_directories(dataFolder / "Courses" / "BK2-005" / "MV1-ride1.m2p");
    report = ConvertPerformanceFolder(oldFolder().string() + "/", 4, dataPath());
    EXPECT_EQ(report.failed, std::vector<std::string>{"ride1.mvp"});
    EXPECT_EQ(report.converted, std::vector<std::string>{"ride2.mvp"});
}

TEST(ConversionStart, QuietPreviewOfTheGivenCourse) {
    // The fields that must be reset start with other values, so a passing check shows that the
    // call changed them.
    _GameStruct game;
    game.OwnSlot = 3;
    game.FollowedRider = 2;
    game.AutoStartStop = true;
    game.Steering = true;
    game.HUDMode = 4;
    game.Sound = 2;
    game.ScreenRes = 105;
    _GlobalDataStruct global;
    global.GSSpectator = true;

    PrepareConversionStart(game, global, 2, 7);
    EXPECT_TRUE(game.PreviewMode);
    EXPECT_EQ(game.OwnSlot, 0);
    EXPECT_EQ(game.FollowedRider, 0);
    EXPECT_FALSE(game.AutoStartStop);
    EXPECT_FALSE(game.Steering);
    EXPECT_EQ(game.HUDMode, 1);
    EXPECT_EQ(game.Sound, 0);
    EXPECT_EQ(game.ScreenRes, 0);
    EXPECT_EQ(game.Sport, 2);
    EXPECT_EQ(game.CourseID, 7);
    EXPECT_FALSE(global.GSSpectator);
}

}  // namespace
}  // namespace mv2::core::testing
