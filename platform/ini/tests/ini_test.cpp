/*
 * Checks that the ini reader and writer follow the Windows private profile calls, down to buffer
 * sizes and defaults. The fixture writes one sample catalogue into a temporary folder and loads
 * it; its tests query that object or read the same file by path. The write test has a folder of
 * its own and compares the resulting text as a whole, so comments, order and blank lines count
 * too.
 */
#include "platform/ini/ini.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace mv2::ini {
namespace {

// The odd lines back expectations below: padded and quoted values, an empty value, a key repeated
// in another case, a line without '=', a repeated section and a last line without a line end.
const char* kCourses =
    "; course catalogue\r\n"
    "[BK2-001]\r\n"
    "  Name = Lakeside Loop  \r\n"
    "WorldFile=\"world.bsp\"\r\n"
    "Trees=12\r\n"
    "Negative=-40 metres\r\n"
    "Empty=\r\n"
    "name=Second name is ignored\r\n"
    "NoEquals line\r\n"
    "\r\n"
    "[bk2-001]\r\n"
    "Name=A repeated section adds nothing\r\n"
    "[Other]\r\n"
    "Key=Value";

class IniTest : public mv2::testing::DataRootTest {
protected:
    // tempRoot comes from the base class, which is built before this member, so the file is
    // written and parsed before a test body runs.
    IniFile ini = IniFile::load(tempRoot.writeFile("Courses.txt", kCourses));
};

TEST_F(IniTest, ReadsLikeThePrivateProfileCalls) {
    ASSERT_TRUE(ini.loaded());
    struct Case {
        const char *section, *key, *def;
        // The size counts the closing null: 5 leaves "Lake", 1 and 0 leave nothing, and a default
        // is cut the same way, 3 giving "df".
        size_t buffer;
        const char* expected;
    } cases[] = {
        {"BK2-001", "Name", "", 100, "Lakeside Loop"},
        {"bk2-001", "NAME", "", 100, "Lakeside Loop"},
        {"BK2-001", "WorldFile", "", 100, "world.bsp"},
        {"BK2-001", "Name", "", 5, "Lake"},
        {"BK2-001", "Name", "", 1, ""},
        {"BK2-001", "Name", "", 0, ""},
        {"BK2-001", "Empty", "dflt", 100, ""},
        {"BK2-001", "Missing", " dflt ", 100, "dflt"},
        {"Nowhere", "Name", "dflt", 3, "df"},
        {"Other", "Key", "", 100, "Value"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.getString(c.section, c.key, c.def, c.buffer), c.expected)
            << c.section << "/" << c.key << "/" << c.buffer;
}

TEST_F(IniTest, IntegersAndKeyLists) {
    EXPECT_EQ(ini.getInt("BK2-001", "Trees", 0), 12);
    EXPECT_EQ(ini.getInt("BK2-001", "Negative", 0), -40);
    EXPECT_EQ(ini.getInt("BK2-001", "Name", 7), 0);  // present but not a number
    EXPECT_EQ(ini.getInt("BK2-001", "Missing", 7), 7);
    EXPECT_EQ(ini.keys("bk2-001"), (std::vector<std::string>{"Name", "WorldFile", "Trees", "Negative", "Empty"}));
    EXPECT_TRUE(ini.keys("Nowhere").empty());
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"BK2-001", "Other"}));
}

TEST_F(IniTest, MissingFileGivesDefaults) {
    auto missing = tempRoot.path() / "nope.txt";
    EXPECT_FALSE(IniFile::load(missing).loaded());
    EXPECT_EQ(getPrivateProfileString("A", "B", "dflt", 100, missing), "dflt");
    EXPECT_EQ(getPrivateProfileInt("A", "B", -3, missing), -3);
    EXPECT_EQ(getPrivateProfileInt("BK2-001", "Trees", 0, tempRoot.path() / "Courses.txt"), 12);
}

TEST(PrivateProfileWrite, ReplacesAddsAndKeepsTheRest) {
    mv2::testing::TempDataRoot root;
    const std::filesystem::path file = root.path() / "ezupdate.cfg";
    ASSERT_TRUE(writePrivateProfileString("MV2KTRow", "Version", "2.0.0", file)) << "a new file";
    EXPECT_EQ(getPrivateProfileString("MV2KTRow", "Version", "", 100, file), "2.0.0");

    // The temporary stream closes at the end of the statement, so the next call finds the whole
    // text on disk.
    std::ofstream(file) << "; updater\n[Server]\nHost=example\n\n[mv2ktrow]\nversion = 1.0\nChannel=stable\n";
    ASSERT_TRUE(writePrivateProfileString("MV2KTRow", "Version", "2.0.1", file));
    // The new key goes behind the section's last key, ahead of the blank line.
    ASSERT_TRUE(writePrivateProfileString("Server", "Port", "80", file));
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "; updater\n[Server]\nHost=example\nPort=80\n\n[mv2ktrow]\nVersion=2.0.1\nChannel=stable\n")
        << "the key is found without regard to case and replaced in place";
    EXPECT_FALSE(writePrivateProfileString("S", "K", "v", root.path() / "missing" / "x.ini")) << "a folder is not made";
}

}  // namespace
}  // namespace mv2::ini
