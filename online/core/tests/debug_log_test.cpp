/*
 * Checks which messages the debug log lets through and how they look at each destination. A
 * message passes a mask kept per category and type, then goes to the debugger output or a
 * callback, and to a log file when one is set. The destinations and masks are global, so the
 * fixture points the debugger output at a temporary file and resets everything afterwards. Name
 * lookup and hex dump formatting are checked on their own.
 */
#include "online/core/debug_log.h"

#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace mv2::online {
namespace {

std::string readFile(const std::filesystem::path& file) {
    // Binary mode keeps "\r\n" as written. A file that does not exist reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class DebugLogTest : public testing::DataRootTest {
protected:
    void SetUp() override { OnlineLogSetDebuggerOutput(debugger); }
    // Without this reset the next test would start with open masks, or write to files of a removed
    // directory.
    void TearDown() override {
        OnlineLogSetAllMasks(0);
        OnlineLogSetFile({});
        OnlineLogSetCallback(nullptr);
        OnlineLogSetDebuggerOutput({});
    }
    // Initialised after the base class, so the temporary root already exists.
    std::filesystem::path debugger = tempRoot.path() / "online_debug.txt";
};

TEST_F(DebugLogTest, SilentUntilAMaskLetsTheLevelThrough) {
    OnlineLog(LogCommon, LogNetwork, LogLevelNotice, "hidden %d\n", 1);
    OnlineLogSetMask(LogCommon, LogNetwork, LogLevelWarning);
    OnlineLog(LogCommon, LogNetwork, LogLevelNotice, "hidden %d\n", 2);
    // The mask was set for LogNetwork only; the same category with another type stays silent.
    OnlineLog(LogCommon, LogState, LogLevelWarning, "hidden %d\n", 3);
    OnlineLog(LogCommon, LogNetwork, LogLevelWarning, "shown %d\n", 4);
    // A category outside the table must be dropped without being used as an index.
    OnlineLog(99, LogNetwork, LogLevelWarning, "out of range\n");
    EXPECT_EQ(readFile(debugger), "----- GAMESPY:  shown 4\n");
}

TEST_F(DebugLogTest, LogFileLinesCarryCategoryTypeAndLevelNames) {
    const auto file = tempRoot.path() / "log.txt";
    OnlineLogSetFile(file);
    OnlineLogSetAllMasks(LogLevelAll);
    // The line ending belongs to the message: this one keeps "\r\n" and the next a bare "\n".
    OnlineLog(LogQr2, LogMisc, LogLevelWarning, "refused %s\r\n", "key");
    OnlineLog(LogHttp, LogMemory, LogLevelCall, "call\n");
    OnlineLog(LogPresence, LogFile, LogLevelNone, "none\n");
    EXPECT_EQ(readFile(file), "[ QR2][MISC][****] refused key\r\n[HTTP][ MEM][  ->] call\n[ GP ][FILE][None] none\n");
    // The debugger output gets the same messages.
    EXPECT_EQ(readFile(debugger), "----- GAMESPY:  refused key\r\n----- GAMESPY:  call\n----- GAMESPY:  none\n");
}

// Outside the test because the callback is a lambda without captures.
std::string captured;

TEST_F(DebugLogTest, CallbackReplacesTheDebuggerOutput) {
    captured.clear();
    OnlineLogSetCallback([](int category, int, int level, const char* format, va_list args) {
        char text[64];
        vsnprintf(text, sizeof text, format, args);
        captured += std::to_string(category) + ":" + std::to_string(level) + ":" + text;
    });
    OnlineLogSetMask(LogNatNeg, LogState, LogLevelNotice);
    OnlineLog(LogNatNeg, LogState, LogLevelNotice, "cookie %u", 7u);
    // 7 is the value of LogNatNeg and 16 that of LogLevelNotice; the text has no prefix.
    EXPECT_EQ(captured, "7:16:cookie 7");
    // The debugger file is not even created while a callback is set.
    EXPECT_FALSE(std::filesystem::exists(debugger));
}

TEST_F(DebugLogTest, LongMessagesAreCutTo255Characters) {
    OnlineLogSetAllMasks(LogLevelAll);
    OnlineLog(LogApp, LogMisc, LogLevelNotice, "%s", std::string(400, 'x').c_str());
    // The limit applies to the message alone; the prefix comes on top of the 255 characters.
    EXPECT_EQ(readFile(debugger), "----- GAMESPY:  " + std::string(255, 'x'));
}

TEST(DebugLogNames, LevelNameFollowsTheHighestSetBit) {
    EXPECT_STREQ(OnlineLogLevelName(1), "*ERR");
    EXPECT_STREQ(OnlineLogLevelName(2), "****");
    EXPECT_STREQ(OnlineLogLevelName(4), "----");
    // 6 is 4 + 2, and the higher bit gives the name.
    EXPECT_STREQ(OnlineLogLevelName(6), "----");
    EXPECT_STREQ(OnlineLogLevelName(16), "    ");
    EXPECT_STREQ(OnlineLogLevelName(64), "  ->");
    EXPECT_STREQ(OnlineLogLevelName(128), "None");
    EXPECT_STREQ(OnlineLogCategoryName(LogCommon), " CMN");
    EXPECT_STREQ(OnlineLogCategoryName(LogD2G), "D2G");
    EXPECT_STREQ(OnlineLogTypeName(LogState), "STAT");
}

TEST(HexDump, LinesGroupFourDigitsAndShowPrintableBytes) {
    // A full line takes 39 characters of hex, 2 spaces and 16 of text, 57 in all, plus the
    // terminator.
    char line[65];
    const unsigned char full[] = "ABCDEFGHIJKLMNOP";
    OnlineHexDumpLine(full, 16, line);
    EXPECT_STREQ(line, "4142 4344 4546 4748 494A 4B4C 4D4E 4F50  ABCDEFGHIJKLMNOP");
    const unsigned char shortLine[] = {'a', ' ', 0x01};
    OnlineHexDumpLine(shortLine, 3, line);
    // The hex part is 7 characters, so 34 spaces bring the text to column 41, as on a full line.
    // The space byte shows as a dot, like the control byte.
    EXPECT_EQ(std::string(line), "6120 01" + std::string(34, ' ') + "a..");
}

TEST_F(DebugLogTest, HexDumpWritesOneLinePerSixteenBytes) {
    OnlineLogSetAllMasks(LogLevelAll);
    // 20 bytes make one full line and one of 4 bytes, whose 9 hex characters are padded with 32
    // spaces to the same column.
    const unsigned char data[20] = {};
    OnlineLogHexDump(LogPeer, LogNetwork, LogLevelNotice, data, sizeof data);
    const std::string text = readFile(debugger);
    EXPECT_EQ(text.find("----- GAMESPY:    0000 0000"), 0u);
    EXPECT_NE(text.find("\r\n----- GAMESPY:    0000 0000" + std::string(32, ' ') + "....\r\n"), std::string::npos);
}

}  // namespace
}  // namespace mv2::online
