/*
 * Checks the path functions on real files in a temporary folder. SetUp writes the same small tree
 * before each fixture test, with names in mixed case and some that almost fit the patterns, and
 * the tests compare results with the spelling on disk. The wildcard test works on strings alone
 * and so does without the fixture.
 */
#include "platform/paths/paths.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace mv2::paths {
namespace {

class PathsTest : public mv2::testing::DataRootTest {
protected:
    void SetUp() override {
        tempRoot.writeFile("Course/Sounds/3.wav", "x");
        tempRoot.writeFile("Course/Courses.txt", "x");
        tempRoot.writeFile("Course/b.M2P", "x");
        tempRoot.writeFile("Course/a.m2p", "x");
        // This file and the folder dir.m2p are near misses for "*.m2p": one has a longer
        // extension, the other is not a regular file.
        tempRoot.writeFile("Course/c.m2px", "x");
        fs::create_directories(tempRoot.path() / "Course" / "dir.m2p");
    }
    fs::path course() const { return tempRoot.path() / "Course"; }
};

TEST_F(PathsTest, DataRootComesFromTheEnvironment) {
    EXPECT_EQ(dataRoot(), tempRoot.path());
    // Copied into a string because setenv may invalidate what getenv returned. If HOME was not set
    // it ends up empty, which dataRoot treats the same way.
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    unsetenv("MV2_DATA_DIR");
    setenv("XDG_DATA_HOME", "/tmp/xdg-here", 1);
    EXPECT_EQ(paths::dataRoot(), fs::path("/tmp/xdg-here"));
    // Each variable has to go before the next one in rank can show.
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(paths::dataRoot(), fs::path("/home/someone/.local/share"));
    setenv("HOME", home.c_str(), 1);
}

TEST_F(PathsTest, WindowsPathsResolveWithoutCase) {
    // The path through ".." leads to a file that exists, so its null result comes from the refusal
    // and not from a failed search.
    struct Case {
        const char* windows;
        const char* expected;  // relative to the course folder, or null for no match
    } cases[] = {
        {"Sounds\\3.WAV", "Sounds/3.wav"}, {".\\Courses.txt", "Courses.txt"},
        {"sounds/3.wav", "Sounds/3.wav"},  {"SOUNDS\\", "Sounds"},
        {"Sounds\\4.wav", nullptr},        {"..\\Course\\Courses.txt", nullptr},
        {"C:\\Courses.txt", nullptr},
    };
    for (const Case& c : cases) {
        auto resolved = resolve(course(), c.windows);
        if (c.expected) {
            ASSERT_TRUE(resolved) << c.windows;
            EXPECT_EQ(*resolved, course() / c.expected) << c.windows;
        } else {
            EXPECT_FALSE(resolved) << c.windows;
        }
    }
}

TEST_F(PathsTest, ExactCaseWinsOverOtherMatches) {
    // Puts 3.WAV beside the 3.wav from SetUp, which takes a case-sensitive file system.
    tempRoot.writeFile("Course/Sounds/3.WAV", "y");
    EXPECT_EQ(*resolve(course(), "Sounds\\3.WAV"), course() / "Sounds/3.WAV");
    EXPECT_EQ(*resolve(course(), "Sounds\\3.wav"), course() / "Sounds/3.wav");
}

TEST_F(PathsTest, PatternListingIsSortedAndIgnoresCaseAndFolders) {
    auto files = list(course(), "*.m2p");
    ASSERT_EQ(files.size(), 2u);
    // b.M2P was written before a.m2p, so this order does not simply follow creation.
    EXPECT_EQ(files[0], course() / "a.m2p");
    EXPECT_EQ(files[1], course() / "b.M2P");
    EXPECT_EQ(list(course(), "sounds\\*.WAV"), std::vector<fs::path>{course() / "Sounds/3.wav"});
    EXPECT_TRUE(list(course(), "Missing\\*.wav").empty());
    // The four are Courses.txt, a.m2p, b.M2P and c.m2px; Sounds and dir.m2p are folders.
    EXPECT_EQ(list(course(), "*.*").size(), 4u);
}

TEST(Wildcard, MatchesLikeTheFileSearch) {
    EXPECT_TRUE(wildcardMatch("*.m2p", "Ride.M2P"));
    EXPECT_TRUE(wildcardMatch("BK2-???", "bk2-001"));
    // Each ? takes exactly one character, so the fourth digit is left over.
    EXPECT_FALSE(wildcardMatch("BK2-???", "BK2-0001"));
    EXPECT_TRUE(wildcardMatch("a*b*c", "aXXbYYc"));
    // The second star can take the rest of the name, but no c is left for the end of the pattern.
    EXPECT_FALSE(wildcardMatch("a*b*c", "aXXbYY"));
    EXPECT_TRUE(wildcardMatch("*", ""));
}

TEST_F(PathsTest, FoldersAreTheOwnersOwn) {
    // Neither level exists yet, so the parent has to be created too.
    fs::path folder = tempRoot.path() / "a" / "b";
    ASSERT_TRUE(makeOwnerFolder(folder));
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fs::path open = tempRoot.path() / "open";
    fs::create_directory(open);
    // Set explicitly, since the umask may have kept create_directory from granting write to
    // everyone.
    chmod(open.c_str(), 0777);
    ASSERT_TRUE(makeOwnerFolder(open));
    ASSERT_EQ(stat(open.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IWOTH, 0u);

    tempRoot.writeFile("plainfile", "x");
    // mkdir fails because the name is taken, and the check that follows finds no folder there.
    EXPECT_FALSE(makeOwnerFolder(tempRoot.path() / "plainfile"));
}

}  // namespace
}  // namespace mv2::paths
