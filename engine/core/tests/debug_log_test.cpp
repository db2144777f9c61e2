/*
 * Checks what WriteDebugLog leaves in debug.txt: the line formats, the length limit, the exhibit
 * mode, and a file that is linked elsewhere or cannot be opened. The tests point DataPath of the
 * global record at the temporary root, write messages and read the file back with logText.
 * Messages add to the same file until CloseDebugLog ends the run; the next message then starts the
 * file anew.
 */
#include "engine/core/debug_log.h"
#include "engine/core/tests/settings_test_support.h"

#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <sstream>

namespace mv2::core::testing {
namespace {

class DebugLogTest : public SettingsTest {
protected:
    DebugLogTest() {
        // A log still open from an earlier test would keep its old file, so it is closed before
        // the path changes.
        CloseDebugLog();
        game->GlobalData = std::make_unique<_GlobalDataStruct>();
        game->GlobalData->DataPath = tempRoot.path().string() + "/";
    }
    ~DebugLogTest() override { CloseDebugLog(); }

    // Reads the file while the log may still be open, so the tests also rely on a message having
    // reached the file when WriteDebugLog returns.
    std::string logText() const {
        std::ifstream in(tempRoot.path() / "debug.txt", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// The line number is written only with a path, so the 7 is dropped. The last argument decides
// whether the line ends, which is why "no path" and the text after it share one line.
TEST_F(DebugLogTest, TheFourFormats) {
    WriteDebugLog("text", "path", 12, true, 5, true);
    WriteDebugLog("text", nullptr, 0, true, -3, true);
    WriteDebugLog("MV2Game::LoadCourse() 1. After loading course.", ".\\ClassBuilder\\MV2Game", 831, false, 0, true);
    WriteDebugLog("no path", nullptr, 7, false, 0, false);
    WriteDebugLog(" plain 100% literal %s %n", nullptr, 0, false, 0, true);
    EXPECT_EQ(logText(),
              "ERROR - \"text\" code: 5 occured in path, line: 12\n"
              "ERROR - \"text\" code: -3\n"
              "MV2Game::LoadCourse() 1. After loading course.  File: .\\ClassBuilder\\MV2Game, line: 831\n"
              "no path plain 100% literal %s %n\n");
}

// 499 characters fit: 498 letters and the line end, or the nine characters up to the opening quote
// and 490 letters.
TEST_F(DebugLogTest, FormattedLinesAreCutAt500Characters) {
    std::string longText(600, 'a');
    WriteDebugLog(longText.c_str(), "file", 1, false, 0, true);   // cut, but still ends its line
    WriteDebugLog(longText.c_str(), nullptr, 0, false, 0, true);  // plain lines are written whole
    WriteDebugLog(longText.c_str(), nullptr, 0, true, 7, false);
    EXPECT_EQ(logText(), std::string(498, 'a') + "\n" + longText + "\n" + "ERROR - \"" + std::string(490, 'a'));
}

TEST_F(DebugLogTest, TheExhibitModeKeepsOnlyPlainMessages) {
    game->GlobalData->KardosaMode = true;
    WriteDebugLog("x", nullptr, 0, false, 0, true);
    WriteDebugLog("x", "path", 3, false, 0, true);
    WriteDebugLog("x", nullptr, 0, true, 1, true);
    EXPECT_EQ(logText(), "x\n");
}

TEST_F(DebugLogTest, NothingIsWrittenWithoutTheGlobalRecord) {
    game->GlobalData.reset();
    WriteDebugLog("x", nullptr, 0, false, 0, true);
    EXPECT_FALSE(std::filesystem::exists(tempRoot.path() / "debug.txt"));
}

TEST_F(DebugLogTest, EachRunStartsANewFileAndFollowsNoPlantedLink) {
    WriteDebugLog("first run", nullptr, 0, false, 0, true);
    CloseDebugLog();
    WriteDebugLog("second run", nullptr, 0, false, 0, true);
    EXPECT_EQ(logText(), "second run\n");
    CloseDebugLog();

    auto victim = tempRoot.writeFile("victim.txt", "keep me");
    std::filesystem::remove(tempRoot.path() / "debug.txt");
    // The log's name now leads to another file; opening must replace the link, or the message
    // would land in victim.txt.
    std::filesystem::create_symlink(victim, tempRoot.path() / "debug.txt");
    WriteDebugLog("third run", nullptr, 0, false, 0, true);
    EXPECT_FALSE(std::filesystem::is_symlink(tempRoot.path() / "debug.txt"));
    EXPECT_EQ(logText(), "third run\n");
    std::ifstream in(victim);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "keep me");

    struct stat st {};
    ASSERT_EQ(::stat((tempRoot.path() / "debug.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(DebugLogTest, AFileThatCannotBeOpenedDropsTheMessageAndTheNextOneTriesAgain) {
    // A directory of the same name makes the open fail.
    std::filesystem::create_directory(tempRoot.path() / "debug.txt");
    WriteDebugLog("lost", nullptr, 0, false, 0, true);
    std::filesystem::remove(tempRoot.path() / "debug.txt");
    WriteDebugLog("kept", nullptr, 0, false, 0, true);
    EXPECT_EQ(logText(), "kept\n");
}

}  // namespace
}  // namespace mv2::core::testing
