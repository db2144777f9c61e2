/*
 * Checks the building blocks below the dialog one at a time: switch words, mail subjects, address
 * splitting, file name reduction, the report archive and the settings export. The first tests
 * compare strings and touch no files. Those on DiagFilesTest write below the temporary root and
 * read the result back, the archive through the system's own tar so that the format is judged by
 * another program.
 */
#include "tools/diag/address_list.h"
#include "tools/diag/diag_switches.h"
#include "tools/diag/report_archive.h"
#include "tools/diag/settings_export.h"
#include "tools/diag/tests/diag_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mv2::diag {
namespace {

namespace fs = std::filesystem;

// Each row pairs a command line with all the fields it must produce, and the line is printed on
// failure to tell the rows apart. By the titles, sport 0 is cycling, 1 running or skiing and 2
// rowing. The last row shows that row beats run when both are given, and -CommonAppData is the one
// word here that turns the former key scheme off.
TEST(DiagSwitches, WordsChooseTitleVariantSportAndKeyScheme) {
    struct Case {
        const char* line;
        const char* title;
        bool crashed, bikes;
        int sport;
        bool former;
    };
    const Case cases[] = {
        {"", "Movantris 2 KT for Cycling Diagnostics Utility", false, false, 0, true},
        {"-MV2KTCrashed -row", "Movantris 2 KT for Rowing Diagnostics Utility", true, false, 2, true},
        {"-MV2BikesCrashed", "Movantris 2 for Bikes Diagnostics Utility", true, true, 0, true},
        // The KT word wins over the bikes word.
        {"-MV2KTCrashed -MV2BikesCrashed", "Movantris 2 KT for Cycling Diagnostics Utility", true, false, 0, true},
        {"-run -CommonAppData", "Movantris 2 KT for Running/Skiing Diagnostics Utility", false, false, 1, false},
        {"-run -row", "Movantris 2 KT for Rowing Diagnostics Utility", false, false, 2, true},
    };
    for (const Case& c : cases) {
        const DiagSwitches s = ReadDiagSwitches(c.line);
        EXPECT_EQ(s.title, c.title) << c.line;
        EXPECT_EQ(s.crashed, c.crashed) << c.line;
        EXPECT_EQ(s.bikesVariant, c.bikes) << c.line;
        EXPECT_EQ(s.sport, c.sport) << c.line;
        EXPECT_EQ(s.formerKeyScheme, c.former) << c.line;
    }
    // The subject is the text before the last blank, or the whole text if it has none. In the long
    // case below, the first 259 characters are 250 a's, the blank and 8 b's, so the cut falls at
    // that blank.
    EXPECT_EQ(MailSubject("Movantris 2 KT for Rowing Diagnostics Utility"), "Movantris 2 KT for Rowing Diagnostics");
    EXPECT_EQ(MailSubject("Diagnostics"), "Diagnostics");
    // Only the caption's first 259 characters count, so a blank beyond them cuts nothing.
    EXPECT_EQ(MailSubject(std::string(250, 'a') + " " + std::string(20, 'b') + " c"), std::string(250, 'a'));
}

TEST(DiagAddresses, SeparatorsSplitAndRunsOfThemAddNothing) {
    using List = std::vector<std::string>;
    // Comma, semicolon, colon and blank all separate. Runs of them, also at the start or end, must
    // not produce empty addresses, and text made only of separators gives an empty list. The last
    // check has a 200-character address cut to 150.
    EXPECT_EQ(SplitAddresses("a@x.com, b@y.com;c@z.com"), (List{"a@x.com", "b@y.com", "c@z.com"}));
    EXPECT_EQ(SplitAddresses(" ,a@x.com"), (List{"a@x.com"}));
    EXPECT_EQ(SplitAddresses(";: ,a@x.com::b@y.com ;"), (List{"a@x.com", "b@y.com"}));
    EXPECT_EQ(SplitAddresses(" , ;"), List{});
    EXPECT_EQ(SplitAddresses(std::string(200, 'a')), (List{std::string(150, 'a')}));
}

// Letters, digits, underscore and hyphen stay, and each other byte becomes one underscore. So
// "../../" turns into six of them, and the accented letter, two bytes in UTF-8, into two.
TEST(DiagAddresses, ProfileNamesAreReducedToSafeFileNameCharacters) {
    EXPECT_EQ(SafeFileNamePart("Ana_Lee-2"), "Ana_Lee-2");
    EXPECT_EQ(SafeFileNamePart("../../etc/passwd"), "______etc_passwd");
    EXPECT_EQ(SafeFileNamePart("Ana Lee; rm -rf ~"), "Ana_Lee__rm_-rf__");
    EXPECT_EQ(SafeFileNamePart("Zo\xc3\xab"), "Zo__");
    // An empty name stays empty, which gives the file names without a profile name seen in the
    // dialog's test.
    EXPECT_EQ(SafeFileNamePart(""), "");
    // Cut to 200, the name still leaves room for the words around it: "DiagnosticsFor" and ".tar"
    // bring it to 218 characters.
    EXPECT_EQ(SafeFileNamePart(std::string(254, 'a')).size(), 200u);
}

// Adds nothing to the fixture; it only gives the file tests a suite name of their own.
class DiagFilesTest : public testing::DiagTest {};

TEST_F(DiagFilesTest, TheArchiveUnpacksWithTheSystemsTarAndNamesWhatItCouldNotRead) {
    const fs::path log = tempRoot.writeFile("data/debug.txt", "line one\nline two\n");
    const std::string big(1500, 'x');  // more than one block
    const fs::path bigFile = tempRoot.writeFile("data/big.txt", big);
    const fs::path archive = tempRoot.path() / "report.tar";
    std::vector<std::string> missing;
    std::string error;
    // The unreadable entry stands in the middle to show that later ones still arrive. The big file
    // fills two blocks and 476 bytes of a third, so wrong padding would misplace the header of the
    // message that follows it.
    ASSERT_TRUE(WriteReportArchive(archive,
                                   {{"Debug.txt", log, {}},
                                    {"Gone.txt", tempRoot.path() / "data/gone.txt", {}},
                                    {"Big.txt", bigFile, {}},
                                    {"Message.txt", {}, "It froze.\n"}},
                                   &missing, &error))
        << error;
    EXPECT_EQ(missing, std::vector<std::string>{"Gone.txt"});
    // The partial file must be gone, as it was renamed to the archive.
    EXPECT_FALSE(fs::exists(archive.string() + ".part"));
    const fs::path out = unpacked(archive);
    EXPECT_EQ(read(out / "Debug.txt"), "line one\nline two\n");
    EXPECT_EQ(read(out / "Big.txt"), big);
    EXPECT_EQ(read(out / "Message.txt"), "It froze.\n");
    EXPECT_FALSE(fs::exists(out / "Gone.txt"));

    // The folder does not exist, so the partial file cannot be opened. The call also shows that a
    // null missing list is accepted and that the reason names the path.
    EXPECT_FALSE(WriteReportArchive(tempRoot.path() / "no-folder" / "report.tar", {}, nullptr, &error));
    EXPECT_NE(error.find("no-folder"), std::string::npos) << error;
}

TEST_F(DiagFilesTest, TheSettingsExportHoldsEveryValueAndSubkeyButNoPassword) {
    using testing::kLegacyBikeKey;
    // Holds both characters that need escaping, quotes and a backslash.
    store(kLegacyBikeKey, "ProfileName", "Ana \"A\" C:\\x");
    store(kLegacyBikeKey, "GSPlayerPassword", "secret");
    {
        registry::Key k;
        ASSERT_EQ(registry::Key::create(registry::Hive::LocalMachine, std::string(kLegacyBikeKey) + "Ana\\", k),
                  registry::Success);
        ASSERT_EQ(k.setInt("Weight", 75), registry::Success);
        const uint8_t bytes[] = {1, 0xab};
        ASSERT_EQ(k.setBinary("Raw", bytes, sizeof bytes), registry::Success);
    }
    const fs::path file = tempRoot.path() / "Registry.txt";
    std::string error;
    ASSERT_TRUE(ExportSettingsKey(kLegacyBikeKey, file, &error)) << error;
    // Compares the file byte for byte. Values appear in name order, not in the order stored, and
    // the subkey's block follows the values of its parent. The headings lack the trailing
    // backslash of the key passed in, and 75 appears as 4b.
    EXPECT_EQ(read(file),
              "Windows Registry Editor Version 5.00\n"
              "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quenlith Technologies, Inc.\\Movantris2]\n"
              "\"GSPlayerPassword\"=\"(withheld)\"\n"
              "\"ProfileName\"=\"Ana \\\"A\\\" C:\\\\x\"\n"
              "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quenlith Technologies, Inc.\\Movantris2\\Ana]\n"
              "\"Raw\"=hex:01,ab\n"
              "\"Weight\"=dword:0000004b\n");
    // A key that is not there fails before the output file is opened.
    EXPECT_FALSE(ExportSettingsKey("SOFTWARE\\Nobody\\", file, &error));
}

}  // namespace
}  // namespace mv2::diag
