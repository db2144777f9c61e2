/*
 * Writes lines through DebugLog and compares the text of COMDebug.txt with what should be there.
 * The fixture points the log at a temporary folder before a test, then closes the log and resets
 * the folder afterwards, because both outlive a single test. Most tests read the file while the
 * log is still open, so a line has to be in the file by the time DebugLog returns.
 */
#include "Ergolink/core/debug_log.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using namespace ergolink;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DebugLogTest : public mv2::testing::DataRootTest {
protected:
    void SetUp() override {
        // The folder is used as a plain prefix of the file name, so it needs its closing slash.
        prefix = tempRoot.path().string() + "/";
        setLogFolder(prefix.c_str());
    }
    void TearDown() override {
        closeDebugLog();
        setLogFolder(nullptr);
    }
    std::filesystem::path logPath() const { return tempRoot.path() / "COMDebug.txt"; }
    std::string prefix;
};

TEST_F(DebugLogTest, TheFourLineForms) {
    // The return value is 1 for a line that was written; the last test expects 0 for one that was
    // lost.
    EXPECT_EQ(DebugLog("port gone", "Ergolink", 12, true, 5), 1);
    EXPECT_EQ(DebugLog("port gone", nullptr, 0, true, 5), 1);
    EXPECT_EQ(DebugLog("starting communication loop", "Ergolink", 40, false, 0), 1);
    EXPECT_EQ(DebugLog("100% load", nullptr, 0, false, 0), 1);
    EXPECT_EQ(readFile(logPath()),
              "Ergolink: ERROR - \"port gone\" code: 5 occured in Ergolink, line: 12\n"
              "Ergolink: ERROR - \"port gone\" code: 5\n"
              "Ergolink: starting communication loop  File: Ergolink, line: 40\n"
              "Ergolink: 100% load\n");
}

TEST_F(DebugLogTest, ReopeningAfterCloseTruncates) {
    DebugLog("first session", nullptr, 0, false, 0);
    closeDebugLog();
    DebugLog("second session", nullptr, 0, false, 0);
    EXPECT_EQ(readFile(logPath()), "Ergolink: second session\n");
}

TEST_F(DebugLogTest, LongMessagesAreCut) {
    const std::string message(5000, 'x');
    DebugLog(message.c_str(), nullptr, 0, false, 0);
    const std::string text = readFile(logPath());
    // The limit covers the whole line with its "Ergolink: " start, not just the 5000 characters of
    // the message.
    EXPECT_EQ(text.size(), static_cast<size_t>(kMaxLogLine));
}

TEST_F(DebugLogTest, LinesFromTwoThreadsStayWhole) {
    auto writer = [](const char* message) {
        for (int i = 0; i < 200; ++i) DebugLog(message, nullptr, 0, false, 0);
    };
    std::thread a(writer, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    std::thread b(writer, "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    a.join();
    b.join();
    std::istringstream lines(readFile(logPath()));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_TRUE(line == "Ergolink: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" ||
                    line == "Ergolink: bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb")
            << line;
    }
    // Two writers of 200 lines give 400; a lost or split line would change the count or fail the
    // comparison above.
    EXPECT_EQ(count, 400);
}

TEST_F(DebugLogTest, NullFolderMeansTheCurrentFolder) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(tempRoot.path());
    setLogFolder(nullptr);
    DebugLog("here", nullptr, 0, false, 0);
    // The log is closed before the working folder, which the whole process shares, is put back.
    closeDebugLog();
    std::filesystem::current_path(previous);
    EXPECT_EQ(readFile(logPath()), "Ergolink: here\n");
}

TEST_F(DebugLogTest, UnwritableFolderLosesTheLine) {
    setLogFolder("/nonexistent-folder/");
    EXPECT_EQ(DebugLog("lost", nullptr, 0, false, 0), 0);
}

}  // namespace
