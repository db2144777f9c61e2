/*
 * Checks the look-ups in the course catalogue Courses.txt, together with the path and file search
 * helpers they share a folder tree with. The tests write small catalogues into a temporary root,
 * with sections for each sport and keys such as BK2-001, and read them back as a whole name table,
 * as single display names or as tree counts. Sports and courses are counted from 0 in the calls
 * and courses from 1 in the keys.
 */
#include "engine/core/course_catalogue.h"
#include "engine/core/native_paths.h"
#include "engine/core/tests/courses_fixture.h"

#include <cstring>

namespace mv2::core::testing {
namespace {

using CourseCatalogueTest = CourseTest;

// Builds one section with zero-padded keys: prefix "RW" and number 2 give "RW2-002". Leaving out a
// number makes the gap that some tests need.
std::string catalogue(const char* section, std::initializer_list<std::pair<int, std::string>> courses,
                      const char* prefix) {
    std::string text = std::string("[") + section + "]\n";
    for (const auto& [number, name] : courses) {
        char key[16];
        std::snprintf(key, sizeof key, "%s2-%03d", prefix, number);
        text += std::string(key) + "=" + name + "\n";
    }
    return text;
}

TEST_F(CourseCatalogueTest, TheNameTableFollowsTheCatalogueSections) {
    std::string bike = "[Bike Courses]\n";
    // Forty courses are more than a row of the table holds, so the last eight must be dropped
    // without spilling into the next row.
    for (int n = 1; n <= 40; ++n)
        bike += "BK2-" + std::string(n < 10 ? "00" : "0") + std::to_string(n) + "=Bike " + std::to_string(n) + "\n";
    writeCourses(bike + catalogue("Run Courses", {{1, "Park"}, {2, std::string(40, 'r')}, {4, "never read"}}, "RN") +
                 catalogue("Row Courses", {{1, "Lake"}, {2, "not found"}, {3, "after the end"}}, "RW"));
    CourseNames table;
    // A value left from before the call shows that the reading clears the whole table, also past
    // the end of a list.
    table[2][5] = "stale";
    ASSERT_TRUE(ReadCourseNameTable(table, nullptr));
    EXPECT_EQ(table[0][0], "Bike 1");
    EXPECT_EQ(table[0][31], "Bike 32");  // a row holds 32 courses
    EXPECT_EQ(table[1][0], "Park");
    // A name is cut to 29 characters, here from 40.
    EXPECT_EQ(table[1][1], std::string(29, 'r'));
    EXPECT_EQ(table[1][2], "");
    EXPECT_EQ(table[1][3], "");  // the first missing number ends the list
    EXPECT_EQ(table[2][0], "Lake");
    EXPECT_EQ(table[2][1], "");  // a course named "not found" ends its list
    EXPECT_EQ(table[2][5], "");
}

TEST_F(CourseCatalogueTest, WithoutCoursesTxtTheTableStaysEmpty) {
    CourseNames table;
    table[0][0] = "stale";
    EXPECT_FALSE(ReadCourseNameTable(table, nullptr));
    for (const auto& row : table)
        for (const auto& name : row) EXPECT_EQ(name, "");
}

TEST_F(CourseCatalogueTest, TheEngineReadsTheCatalogueOfItsDataOrInstallationFolder) {
    // The two files spell their names differently, which also shows that the catalogue is found
    // whatever the case of its name. The LegacyRegistry flag alone moves the look-up from the data
    // folder to the installation folder.
    tempRoot.writeFile("data/courses.TXT", catalogue("Bike Courses", {{1, "From data"}}, "BK"));
    tempRoot.writeFile("install/Courses.txt", catalogue("Bike Courses", {{1, "From install"}}, "BK"));
    game->GlobalData->DataPath = tempRoot.path().string() + "/data/";
    game->GlobalData->InstallPath = tempRoot.path().string() + "/install/";
    CourseNames table;
    EXPECT_TRUE(ReadCourseNameTable(table, game.get()));
    EXPECT_EQ(table[0][0], "From data");
    game->LegacyRegistry = true;
    EXPECT_TRUE(ReadCourseNameTable(table, game.get()));
    EXPECT_EQ(table[0][0], "From install");
}

TEST_F(CourseCatalogueTest, TheEngineObjectReadsTheWorkingFoldersCatalogue) {
    writeCourses();
    restartEngine();
    EXPECT_EQ(game->CourseNameTable[0][1], "Harbour Sprint");
    EXPECT_EQ(game->CourseNameTable[2][0], "Lake");
}

TEST_F(CourseCatalogueTest, DisplayNamesOfEverySport) {
    writeCourses(catalogue("Velkart Courses", {{5, "Kart track"}}, "VK") +
                 catalogue("Bike Courses", {{1, std::string(250, 'n')}}, "BK"));
    _CourseDataStruct r;
    // Sport 3 and course 4 name the key VK2-005.
    EXPECT_TRUE(ReadCourseDisplayName(&r, 3, 4));
    EXPECT_EQ(r.DisplayName, "Kart track");
    EXPECT_TRUE(ReadCourseDisplayName(&r, 0, 0));
    EXPECT_EQ(r.DisplayName.size(), kDisplayNameLimit);
    // A look-up that fails also clears the name left by the call before it.
    EXPECT_FALSE(ReadCourseDisplayName(&r, 1, 0));
    EXPECT_EQ(r.DisplayName, "");
    EXPECT_FALSE(ReadCourseDisplayName(&r, 7, 0));
}

TEST_F(CourseCatalogueTest, TreeCountsComeFromTheCoursesDataFolder) {
    game->ReadRegistryGameData();
    game->GameData->Sport = 2;
    tempRoot.writeFile("Trelvan/Movantris2KT_for_Rowing/Courses/RW2-002/treecount.ini",
                       "[TreeCount]\n01-pine=17\n02-oak=\n");
    EXPECT_EQ(ReadCourseTreeCount(0, 1, "01-pine"), 17);  // the folder follows the current sport
    // An empty value, a missing key and a missing course folder all count as 0 trees.
    EXPECT_EQ(ReadCourseTreeCount(2, 1, "02-oak"), 0);
    EXPECT_EQ(ReadCourseTreeCount(2, 1, "03-elm"), 0);
    EXPECT_EQ(ReadCourseTreeCount(2, 5, "01-pine"), 0);
}

TEST(NativePaths, CopiesWithBackslashes) {
    char* path = AllocNativePath("a/b/c.dff", 4);
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path, "a\\b\\c.dff");
    for (int i = 9; i < 14; ++i) EXPECT_EQ(path[i], 0);  // 14 bytes: the path, 4 spare and the NUL
    FreeNativePath(path);

    char* blank = AllocNativePath(nullptr, 8);
    ASSERT_NE(blank, nullptr);
    // Without a path the block is as long as the spare size asked for, and zeroed.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(blank[i], 0);
    FreeNativePath(blank);
    FreeNativePath(nullptr);
}

// Two folders differ only in case. A search takes one of them and does not merge their files, so
// the first search must not return run.anm.
TEST_F(CourseCatalogueTest, FileSearchFindsFilesWithoutRegardToCase) {
    tempRoot.writeFile("Anims/walk.ANM", "");
    tempRoot.writeFile("anims/run.anm", "");
    tempRoot.writeFile("Anims/notes.txt", "");
    FileFindData data;
    auto search = FileFindFirst("ANIMS\\*.anm", data);
    ASSERT_NE(search, nullptr);
    // FileFindFirst() has already filled in the first hit, so the list starts with it before the
    // loop asks for more.
    std::vector<std::string> found{data.fileName};
    while (FileFindNext(search.get(), data)) found.push_back(data.fileName);
    EXPECT_EQ(found, (std::vector<std::string>{"walk.ANM"}));  // the exact folder name wins

    auto absolute = FileFindFirst((tempRoot.path().string() + "/anims/*.ANM").c_str(), data);
    ASSERT_NE(absolute, nullptr);
    EXPECT_EQ(data.fileName, "run.anm");
    EXPECT_FALSE(FileFindNext(absolute.get(), data));
    // A pattern without a hit gives no search object at all.
    EXPECT_EQ(FileFindFirst("Anims\\*.wav", data), nullptr);
}

}  // namespace
}  // namespace mv2::core::testing
