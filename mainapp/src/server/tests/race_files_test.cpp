/*
 * Checks the texts shown for a race and the names of the files that keep its rides. Times,
 * countdowns, distances and speeds are compared with their exact wording, and rider names with the
 * form they take inside a file name. A performance file's name carries the time, gender and rider,
 * so the tests both build such names and read them back. Free names depend on the files already
 * present, which is why that test works in a temporary folder.
 */
#include "mainapp/src/server/race_files.h"

#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <fstream>

namespace mv2::mainapp {
namespace {

namespace fs = std::filesystem;

TEST(RaceTexts, TimesCountdownsAndFolders) {
    // Hundredths are cut off and not rounded: 3723456 ms ends in .45, and 59999 ms stays at 59.99
    // instead of reaching a full minute.
    const struct {
        int64_t ms;
        const char* text;
    } times[] = {{3723456, "1:02:03.45"}, {0, "0:00:00.00"}, {59999, "0:00:59.99"}, {36000000, "10:00:00.00"}};
    for (const auto& t : times) EXPECT_EQ(FormatRaceTime(t.ms), t.text) << t.ms;

    // The countdown rounds up to whole seconds: 1000 ms is still 1, while 1001 ms is already 2.
    const struct {
        int64_t remaining;
        const char* text;
    } countdowns[] = {{2500, "Starting in 3"}, {900, "Starting in 1"},  {1000, "Starting in 1"},
                      {1001, "Starting in 2"}, {3000, "Starting in 3"}, {3500, "Starting in 4"}};
    for (const auto& c : countdowns) EXPECT_EQ(CountdownText(c.remaining), c.text) << c.remaining;

    // The course index counts from 0 and the folder from 1, so index 2 gives Course03.
    EXPECT_EQ(BestTimesFolder("/s/row", 2, 2.5f, 1.0f), fs::path("/s/row/Course03/StartAt-2.50/RaceDist-1.00/"));
    // The distance is given in feet, 5280 to the mile. Speeds are rounded to two places, unlike
    // the times above.
    EXPECT_EQ(MilesText(5280.0f), "1.000   miles");
    EXPECT_EQ(SpeedText(12.345f), "12.35  mph");
}

TEST(RaceTexts, NamesAreReducedToSafeCharacters) {
    // Each unsuitable character becomes one underscore, so the length stays the same; letters,
    // digits, spaces and underscores are kept. An empty name becomes "_", so that the part is
    // never missing from a file name.
    const struct {
        const char* name;
        const char* safe;
    } names[] = {{"Rider", "Rider"}, {"../../x", "______x"},     {"a/b\\c", "a_b_c"},
                 {"", "_"},          {"Ann-Marie", "Ann_Marie"}, {"Jo Smith_2", "Jo Smith_2"}};
    for (const auto& n : names) EXPECT_EQ(SafeNamePart(n.name), n.safe) << n.name;
}

TEST(PerformanceFiles, FreeNamesCountUpAndStayInTheirFolder) {
    mv2::testing::TempDataRoot root;
    const fs::path folder = root.path() / "best";
    fs::create_directories(folder);
    auto first = FreePerformanceFile(folder, "1:02:03.45", 0, "Rider");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->filename(), "1-02-03.45_female_Rider-000.m2p");
    std::ofstream(*first) << "x";
    // The name ending in 000 is taken now, so the same request moves on to 001.
    auto second = FreePerformanceFile(folder, "1:02:03.45", 0, "Rider");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->filename(), "1-02-03.45_female_Rider-001.m2p");

    auto unsafe = FreePerformanceFile(folder, "0:00:07.25", 1, "../../x");
    ASSERT_TRUE(unsafe);
    EXPECT_EQ(unsafe->parent_path(), folder);
    EXPECT_EQ(unsafe->filename(), "0-00-07.25_male_______x-000.m2p");
}

TEST(PerformanceFiles, NamesReadBack) {
    auto female = ParsePerformanceName("1-02-03.45_female_Rider-000.m2p");
    ASSERT_TRUE(female);
    EXPECT_TRUE(female->female);
    EXPECT_EQ(female->rider, "Rider");
    EXPECT_EQ(female->TimeText(), "1:02:03.45");
    // 3600 + 120 + 3.45 s; a name holds hundredths only, so the last digit is zero.
    EXPECT_EQ(female->Milliseconds(), 3723450);

    auto male = ParsePerformanceName("0-00-59.99_male_Ben-003.m2p");
    ASSERT_TRUE(male);
    EXPECT_FALSE(male->female);
    EXPECT_EQ(male->rider, "Ben");
    // The comparison is strict: 59.99 s beats 1:02:03.45, and a ride is not faster than itself.
    EXPECT_TRUE(male->FasterThan(*female));
    EXPECT_FALSE(female->FasterThan(*male));
    EXPECT_FALSE(male->FasterThan(*male));

    for (const char* bad : {"", "x.m2p", "a-bc-de.fg_female_R-000.m2p", "1-02-03.45"})
        EXPECT_FALSE(ParsePerformanceName(bad)) << bad;
}

}  // namespace
}  // namespace mv2::mainapp
