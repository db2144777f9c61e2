/*
 * Checks that the menus' background number in an XML config file is set from the edition number,
 * and that the file is otherwise left as it was. Each test writes a config into a temporary
 * folder, calls SelectMenuBackground on it and reads the file back as text. The return value tells
 * whether the file was changed, so false covers both "already right" and "could not be done".
 */
#include "mainapp/src/menu_config.h"

#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace mv2::mainapp {
namespace {

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of the statement, so the text is on disk before the
// next call reads it. Old content is replaced.
void write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// The background wanted is the edition plus one: edition 0 matches the stored 1, and edition 2
// turns it into 3.
TEST(MenuBackground, FollowsTheEdition) {
    mv2::testing::TempDataRoot root;
    const std::filesystem::path file = root.path() / "config.xml";
    const std::string config =
        "<?xml version=\"1.0\"?>\n<config>\n  <sound value=\"1\"/>\n  <backgrounds>\n"
        "    <background name=\"a\"/>\n    <selectBackground value=\"1\"/>\n  </backgrounds>\n</config>\n";
    write(file, config);
    EXPECT_FALSE(SelectMenuBackground(file, 0)) << "edition 0 already has background 1";
    EXPECT_EQ(readAll(file), config) << "an unchanged file is not saved";

    EXPECT_TRUE(SelectMenuBackground(file, 2));
    EXPECT_NE(readAll(file).find("<selectBackground value=\"3\"/>"), std::string::npos);
    EXPECT_NE(readAll(file).find("<background name=\"a\"/>"), std::string::npos) << "the rest stays";
}

TEST(MenuBackground, AFileWithoutTheElementOrUnreadableIsLeftAlone) {
    mv2::testing::TempDataRoot root;
    struct Case {
        const char* name;
        std::string text;
    };
    // The element counts only at config/backgrounds/selectBackground, so a right name in the wrong
    // place must not be changed either.
    const Case cases[] = {
        {"no config element", "<settings><backgrounds><selectBackground value=\"1\"/></backgrounds></settings>"},
        {"selectBackground outside backgrounds", "<config><selectBackground value=\"1\"/></config>"},
        {"not XML", "<config><backgrounds>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = root.path() / "config.xml";
        write(file, c.text);
        EXPECT_FALSE(SelectMenuBackground(file, 1));
        EXPECT_EQ(readAll(file), c.text);
    }
    EXPECT_FALSE(SelectMenuBackground(root.path() / "missing.xml", 1));
}

}  // namespace
}  // namespace mv2::mainapp
