/*
 * Drives the diagnostics dialog and its headless run from the switches to the finished mail. Tests
 * store registry values, run the utility and then check what it left: logged texts, files in the
 * data folder, the unpacked archive and the arguments recorded by a test mail program. Dialog
 * input is scripted, and the replies must be queued before DoModal() because they are consumed
 * while it runs. A test that wants the mail to be taken calls installMailProgram() first;
 * otherwise the utility finds none.
 */
#include "tools/diag/diag_dialog.h"
#include "tools/diag/diag_main.h"

#include "platform/window/window_system.h"
#include "testing/fake_clock.h"
#include "tools/diag/tests/diag_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace mv2::diag {
namespace {

namespace fs = std::filesystem;

using namespace mv2::window;
using testing::kLegacyBikeKey;
using testing::kLegacyRowKey;

// Names the rowing data folder; dataFolder() puts the data root in front.
constexpr const char* kRowFolder = "Movantris2KT_for_Rowing";

// Adds a headless window system to the file fixture and keeps each line it logs, so tests can look
// for message texts that no one sees on a screen.
class DiagDialogTest : public testing::DiagTest {
protected:
    void SetUp() override {
        // The base fixture comes first: it sets up the folders and environment the utility runs
        // in.
        DiagTest::SetUp();
        system.setLogSink([this](const std::string& line) { logged.push_back(line); });
    }
    // Matches part of a line, since the log puts the box's caption and other words around the
    // text.
    bool loggedSomething(const std::string& part) const {
        for (const auto& line : logged)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    // Declared before the window system, which is constructed with it; members are built in
    // declaration order.
    mv2::testing::FakeClock clock{0};
    // The mail program's end is waited for in real time; the stand-in ends at once.
    Clock& mailClock = SystemClock::Instance();
    WindowSystem system{WindowSystem::Mode::Headless, clock};
    std::vector<std::string> logged;
};

// One dialog run covers both outcomes of OK. The first click meets an empty description and brings
// up the refusal box, then the script types addresses and three blanks, and the second click
// closes the dialog and sends the mail.
TEST_F(DiagDialogTest, OkRefusesAnEmptyDescriptionThenHandsTheArchiveToTheMailProgram) {
    installMailProgram();
    store(kLegacyRowKey, "ProfileName", "Ana");
    const std::string caption = "Movantris 2 KT for Rowing Diagnostics Utility";
    // Only an empty text is refused: blanks are a description.
    system.script().push(
        ScriptedReply::run({ScriptStep::click(IDOK), ScriptStep::type(IDC_ADDRESSES, "a@x.com, b@y.com;c@z.com"),
                            ScriptStep::type(IDC_DESCRIPTION, "   "), ScriptStep::click(IDOK)}));
    system.script().push(ScriptedReply::button(IDOK, caption));  // the refusal's box
    // The row switch decides the caption, the data folder and the registry key, so the profile
    // name stored above is found only with it.
    DiagSession session(ReadDiagSwitches("-MV2KTCrashed -row"));
    CMV2KTDiagDlg dialog(session, mailClock);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(loggedSomething(std::string("message box \"") + caption + "\": " + kNoDescriptionText));

    ASSERT_TRUE(dialog.outcome());
    EXPECT_TRUE(dialog.outcome()->handedOver) << dialog.outcome()->error;
    EXPECT_TRUE(loggedSomething(kThanksText));
    const fs::path folder = dataFolder(kRowFolder);
    const fs::path archive = folder / "DiagnosticsForAna.tar";
    const auto mail = tools::testing::ReadStandInRecord(record);
    ASSERT_TRUE(mail);
    // Compares the whole argument list, order included: options first, then support's address
    // ahead of the typed ones. The subject is the caption without its last word, and the three
    // different separators in the typed text yield three addresses.
    EXPECT_EQ(mail->arguments, (std::vector<std::string>{"--utf8", "--subject", "Movantris 2 KT for Rowing Diagnostics",
                                                         "--body", "   ", "--attach", archive.string(),
                                                         "support@trelvan.com", "a@x.com", "b@y.com", "c@z.com"}));
    const fs::path out = unpacked(archive);
    EXPECT_NE(read(out / "DxDiagForAna.txt").find("System Information"), std::string::npos);
    // A typed address has no display name, so it stands in for the name as well.
    EXPECT_NE(read(out / "Message.txt").find("To: a@x.com <a@x.com>"), std::string::npos);
    EXPECT_FALSE(fs::exists(out / "Registry.txt"));  // the KT variant exports nothing
}

// The first half opens the dialog without a script, once for each command line, and checks the
// note and caption. The second half types a description and cancels, which must leave no outcome
// and no mail.
TEST_F(DiagDialogTest, TheCrashWordHidesTheCrashNoteAndCancelSendsNothing) {
    installMailProgram();
    struct Case {
        const char* line;
        bool noteShown;
        const char* caption;
    };
    for (const Case& c : {Case{"-MV2KTCrashed -row", false, "Movantris 2 KT for Rowing Diagnostics Utility"},
                          Case{"", true, "Movantris 2 KT for Cycling Diagnostics Utility"}}) {
        DiagSession session(ReadDiagSwitches(c.line));
        CMV2KTDiagDlg dialog(session, clock);
        Dialog* d = dialog.showModeless();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->isItemVisible(IDC_CRASH_NOTE), c.noteShown) << c.line;
        EXPECT_EQ(d->caption(), c.caption);
        d->destroy();
    }
    system.script().push(ScriptedReply::run({ScriptStep::type(IDC_DESCRIPTION, "Lost"), ScriptStep::click(IDCANCEL)}));
    DiagSession session(ReadDiagSwitches(""));
    CMV2KTDiagDlg dialog(session, clock);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(dialog.outcome());
    // The test mail program writes this file when it takes a mail, so its absence shows that none
    // was handed over.
    EXPECT_FALSE(fs::exists(record));
    // The report was written at start, with no profile name in its name.
    EXPECT_TRUE(fs::exists(dataFolder("Movantris2KT_for_Cycling") / "DxDiagFor.txt"));
}

// The main program ends by a crash, leaving its log half written; the utility it
// offers (started as "-MV2KTCrashed -row") gathers the files without a mail program.
TEST_F(DiagDialogTest, AfterACrashOfTheMainProgramTheReportArchiveHoldsTheLogAndThePathIsShown) {
    // The name tries to climb out of the folder: its two dots, slash and blank each become an
    // underscore in the file names expected below.
    store(kLegacyRowKey, "ProfileName", "../Ana Lee");
    const fs::path folder = dataFolder(kRowFolder);
    fs::create_directories(folder);
    // A real child process dies here, so the log is left behind as a crash leaves it.
    const pid_t mainProgram = fork();
    ASSERT_GE(mainProgram, 0);
    if (mainProgram == 0) {
        std::ofstream log(folder / "debug.txt");
        // The flush is needed because a process killed by a signal runs no destructors, and
        // buffered text would be lost.
        log << "Engine started\nLoading course RW2-001\n" << std::flush;
        // With the default action restored, the signal ends the child even if a handler was
        // installed in the parent.
        std::signal(SIGABRT, SIG_DFL);
        raise(SIGABRT);
        // Reached only if the signal did not kill the child; it then leaves at once instead of
        // going on with the parent's tests, and the WIFSIGNALED check fails.
        _exit(0);
    }
    int status = 0;
    // Waiting also ensures that the log is complete before it is gathered.
    ASSERT_EQ(waitpid(mainProgram, &status, 0), mainProgram);
    ASSERT_TRUE(WIFSIGNALED(status));

    const DiagCommandLine line =
        ReadDiagCommandLine({"-MV2KTCrashed", "-row", "--description", "It froze on the hill (row 3)"});
    std::ostringstream out;
    // The result is 1 because the mail was not handed over, yet the archive is written and its
    // path printed for sending by hand.
    EXPECT_EQ(RunHeadlessDiag(line, mailClock, out), 1);  // no mail program here
    const fs::path archive = folder / "DiagnosticsFor___Ana_Lee.tar";
    ASSERT_TRUE(fs::exists(archive)) << out.str();
    EXPECT_NE(out.str().find(archive.string()), std::string::npos) << out.str();
    // The files to attach are listed one to a line, the system report before the log.
    EXPECT_NE(out.str().find((folder / "DxDiagFor___Ana_Lee.txt").string() + "\n" + (folder / "debug.txt").string()),
              std::string::npos)
        << out.str();
    const fs::path unpackedFolder = unpacked(archive);
    // Inside the archive the log is called Debug.txt, although the file on disk is debug.txt.
    EXPECT_EQ(read(unpackedFolder / "Debug.txt"), "Engine started\nLoading course RW2-001\n");
    EXPECT_TRUE(fs::exists(unpackedFolder / "DxDiagFor___Ana_Lee.txt"));
    EXPECT_NE(read(unpackedFolder / "Message.txt").find("It froze on the hill (row 3)"), std::string::npos);
    // The profile name reached no other folder.
    EXPECT_FALSE(fs::exists(tempRoot.path() / "Trelvan" / "Ana Lee.txt"));
    // Exactly one folder, the rowing one, may exist here; a second entry would mean that the
    // name's "../" had been followed.
    EXPECT_EQ(std::distance(fs::directory_iterator(tempRoot.path() / "Trelvan"), fs::directory_iterator{}), 1);
}

TEST_F(DiagDialogTest, TheBikesVariantAttachesTheSettingsExportAndNamesThreeFilesWhenTheMailProgramRefuses) {
    // A mail program that refuses the mail: the stand-in without its record file.
    installMailProgram();
    // Must come after SetUp(), which sets the variable. The program is still found and started,
    // but ends with exit code 3, the code checked in the output below.
    unsetenv("MV2_STANDIN_RECORD");
    store(kLegacyBikeKey, "ProfileName", "Ben");
    std::ostringstream out;
    EXPECT_EQ(RunHeadlessDiag(ReadDiagCommandLine({"-MV2BikesCrashed", "--description", "Crash"}), mailClock, out), 1);
    const fs::path folder = dataFolder("Movantris2KT_for_Cycling");
    // Three files are expected, the registry export last. The log is named even though this test
    // never writes one.
    EXPECT_NE(out.str().find("cause Movantris 2 to crash.  Also attach the following files:\n\n" +
                             (folder / "DxDiagForBen.txt").string() + "\n" + (folder / "debug.txt").string() + "\n" +
                             (folder / "Registry.txt").string() + "\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("refused the mail (exit code 3)"), std::string::npos) << out.str();
    const fs::path unpackedFolder = unpacked(folder / "DiagnosticsForBen.tar");
    EXPECT_NE(read(unpackedFolder / "Registry.txt").find("\"ProfileName\"=\"Ben\""), std::string::npos);
}

// Both option values resemble switches. They must stay out of switchText, so the sport remains 0,
// and "-run" must arrive as the address text. An option without a value is an error, and so is
// --copy-to with a value but no --description.
TEST(DiagCommandLine, OptionValuesAreNoSwitchesAndOptionsNeedTheirValues) {
    const DiagCommandLine c = ReadDiagCommandLine({"-MV2KTCrashed", "--description", "my rowing", "--copy-to", "-run"});
    EXPECT_EQ(c.switchText, "-MV2KTCrashed");
    EXPECT_TRUE(c.headless);
    EXPECT_EQ(ReadDiagSwitches(c.switchText).sport, 0);
    EXPECT_EQ(c.addresses, "-run");
    EXPECT_NE(ReadDiagCommandLine({"--description"}).error, "");
    EXPECT_NE(ReadDiagCommandLine({"--copy-to", "a@x.com"}).error, "");
}

}  // namespace
}  // namespace mv2::diag
