#include "tools/serversetup/setup_form.h"

#include "platform/window/window_api.h"
#include "platform/window/window_system.h"
#include "tools/serversetup/tests/launcher_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mv2::serversetup {
namespace {

namespace fs = std::filesystem;

using namespace mv2::window;
using testing::kBikeKey;
using testing::kRunKey;

// Adds a headless window system to the launcher fixture. It uses the clock of the base class,
// which is built before it and outlives it.
class SetupFormTest : public testing::LauncherTest {
protected:
    void SetUp() override {
        // The base has to run first: it fills programs, workFolder and freePort, which options()
        // copies into the form's options.
        LauncherTest::SetUp();
        system.setLogSink([this](const std::string& line) { logged.push_back(line); });
    }
    // An empty switch text gives the plain bike launcher. The courses path is set whether or not a
    // test has written that file.
    FormOptions options(const std::string& switches = "") {
        FormOptions o;
        o.switches = ReadLauncherSwitches(switches);
        o.coursesFile = workFolder / "Courses.txt";
        o.place = {programs, workFolder};
        o.probeAddress = "127.0.0.1";
        o.firstProbePort = freePort;
        return o;
    }
    bool loggedSomething(const std::string& part) const {
        for (const auto& line : logged)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    WindowSystem system{WindowSystem::Mode::Headless, clock};
    std::vector<std::string> logged;
};

// Follows one launch through all its results: arguments, working folder, registry and heartbeat.
// The session name and password hold quotes, semicolons and command substitutions, so they arrive
// unchanged only if each is passed as one argument that no shell interprets.
TEST_F(SetupFormTest, ScriptedClicksFillTheFormStoreTheChoiceAndStartTheMainProgramWithExactArguments) {
    writeCourses(testing::kRunCourses);
    // With a profile name in the base key, the course choice belongs under "Ana\", while the
    // session settings stay in the base key.
    store(kRunKey, "ProfileName", std::string("Ana"));
    store(std::string(kRunKey) + "Ana\\", "Sport", 1);
    const std::string password = "x\"; rm -rf ~; \"";
    const std::string session = "Night \"Ride\"; $(touch hacked) `id` Club";
    // The script is queued first because run() returns only after the form has ended. Player entry
    // 10 means 12 players, since the list starts at two, and 01:30 PM becomes 810 minutes.
    system.script().push(
        ScriptedReply::run({ScriptStep::type(PEditPORT, "31000"), ScriptStep::type(PEditSESSIONNAME, session),
                            ScriptStep::type(PEditPASSWORD, password), ScriptStep::select(PComboMAXPLAYERS, 10),
                            ScriptStep::click(PCheckVOICE), ScriptStep::click(PCheckSTATICIP),
                            ScriptStep::type(DateTimePicker1, "01:30 PM"), ScriptStep::select(PListCOURSE, 1),
                            ScriptStep::select(PListPATH, 2), ScriptStep::click(PButtonLAUNCH)},
                           "Movantris 2 KT GameSpy Server Setup"));

    TGSSetupMainForm form(options("-ktn"));
    EXPECT_EQ(form.run(), 0);
    const auto started = startedWith(form.startedProgram());
    ASSERT_TRUE(started);
    EXPECT_EQ(started->program, (programs / "MV2KTRun").string());
    EXPECT_EQ(fs::path(started->folder), fs::canonical(workFolder));
    EXPECT_EQ(started->arguments,
              (std::vector<std::string>{"-w", "+host", "31000", "+name", "dummyname", "+hostname",
                                        session + " (voice-over-net) (on UDP Port: 31000)", "+password", password,
                                        "+maxplayers", "12", "+dpvoice", "1", "+starttime", "810", "+serveronly"}));
    // A shell running the session name would have created this file in the working folder.
    EXPECT_FALSE(fs::exists(workFolder / "hacked"));

    EXPECT_EQ(storedText(kRunKey, "GSLaunchSessionName"), session);
    EXPECT_EQ(storedInt(kRunKey, "GSLaunchVoice"), 1);
    EXPECT_EQ(storedInt(kRunKey, "GSLaunchMaxPlayersMinusTwo"), 10);
    EXPECT_EQ(storedInt(kRunKey, "IHaveAStaticIP"), 1);
    const std::string profile = std::string(kRunKey) + "Ana\\";
    EXPECT_EQ(storedInt(profile, "CourseID"), 1);
    EXPECT_EQ(storedInt(profile, "Sport"), 1);
    // The course key of the run course, where the main program reads it.
    EXPECT_EQ(storedInt(profile + "RN2-002\\", "AltPathIndex"), 2);
    // Nothing stores the password.
    EXPECT_FALSE(storedText(kRunKey, "GSLaunchPassword"));

    // The port probe's server said goodbye to the master.
    master.pump(clock.milliseconds());
    // Exactly one heartbeat arrives, and it names the port the probe found, not the 31000 typed
    // later.
    ASSERT_EQ(master.heartbeats().size(), 1u);
    const auto& beat = master.heartbeats()[0];
    EXPECT_TRUE(probedPort(beat.value("heartbeat"))) << beat.text;
    EXPECT_EQ(beat.text, "\\heartbeat\\" + beat.value("heartbeat") + "\\gamename\\movantris\\statechanged\\2");
}

// Enter alone presses the launch button. Nothing is stored or typed, so each argument shows its
// default except the port, which depends on what the probe found and is therefore checked on its
// own before it goes into the expected list.
TEST_F(SetupFormTest, TheDefaultFormLaunchesThePlainBikeProgramWithTheDefaultCommandLine) {
    system.script().push(ScriptedReply::run({ScriptStep::key(VK_RETURN)}, "Movantris 2 GameSpy Server Setup"));
    TGSSetupMainForm form(options());
    EXPECT_EQ(form.run(), 0);
    const auto started = startedWith(form.startedProgram());
    ASSERT_TRUE(started);
    EXPECT_EQ(started->program, (programs / "MV2Bike").string());
    ASSERT_GE(started->arguments.size(), 3u);
    const std::string port = started->arguments[2];
    EXPECT_TRUE(probedPort(port)) << port;
    EXPECT_EQ(started->arguments, (std::vector<std::string>{"-w", "+host", port, "+name", "dummyname", "+hostname",
                                                            "Movantris Trelvan Server (on UDP Port: " + port + ")",
                                                            "+maxplayers", "8", "+starttime", "0", "+serveronly"}));
    EXPECT_EQ(storedInt(kBikeKey, "CourseID"), -1);  // no Courses.txt: no course to select
    EXPECT_EQ(storedInt(kBikeKey, "Sport"), 0);
}

TEST_F(SetupFormTest, CancelAndTheCloseBoxEndTheLauncherWithoutStoringOrStarting) {
    // Each way out gets a fresh form, and the name is changed first so that a wrongly stored value
    // would show.
    for (const ScriptStep& end : {ScriptStep::click(PButtonCANCEL), ScriptStep::key(VK_ESCAPE), ScriptStep::close()}) {
        system.script().push(ScriptedReply::run({ScriptStep::type(PEditSESSIONNAME, "Changed"), end}));
        TGSSetupMainForm form(options());
        EXPECT_EQ(form.run(), 0);
        EXPECT_EQ(form.startedProgram(), -1);
        EXPECT_FALSE(storedText(kBikeKey, "GSLaunchSessionName"));
    }
    EXPECT_FALSE(fs::exists(record));
}

// The profile "no name" is read from its own subkey but written to the base key. The subkey starts
// with course 1; after choosing course 0 and launching, the base key holds 0 and the subkey still
// 1.
TEST_F(SetupFormTest, StoredValuesFillTheFormAndNoNameReadsItsSubkeyButWritesTheBaseKey) {
    writeCourses(std::string(testing::kRunCourses) +
                 "[Bike Courses]\nBK2-001=Lake\nBK2-002=Hills\n"
                 "[BK2-002]\nNumAltPaths=1\nAltPathName01=Climb\n");
    store(kBikeKey, "GSLaunchSessionName", std::string("Stored Session"));
    store(kBikeKey, "GSLaunchVoice", 1);
    store(kBikeKey, "GSLaunchMaxPlayersMinusTwo", 3);
    store(kBikeKey, "IHaveAStaticIP", 1);
    store(kBikeKey, "ProfileName", std::string("no name"));
    const std::string noName = std::string(kBikeKey) + "no name\\";
    store(noName, "CourseID", 1);
    store(noName + "BK2-002\\", "AltPathIndex", 1);

    TGSSetupMainForm form(options());
    Dialog* d = form.showModeless();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->caption(), "Movantris 2 GameSpy Server Setup");
    EXPECT_TRUE(probedPort(d->itemText(PEditPORT))) << d->itemText(PEditPORT);
    // The label shows the game port less 1000.
    EXPECT_EQ(d->itemText(PLabelGSPort), std::to_string(std::atoi(d->itemText(PEditPORT).c_str()) - 1000));
    EXPECT_EQ(d->itemText(PEditSESSIONNAME), "Stored Session");
    EXPECT_TRUE(d->isChecked(PCheckVOICE));
    EXPECT_TRUE(d->isChecked(PCheckSTATICIP));
    // The stored 3 is the number of players minus two.
    EXPECT_EQ(d->itemText(PComboMAXPLAYERS), "5");
    EXPECT_EQ(d->currentSelection(PListSPORT), 0);
    EXPECT_FALSE(d->isItemEnabled(PListSPORT));
    EXPECT_EQ(d->itemCount(PListCOURSE), 2);
    EXPECT_EQ(d->currentSelection(PListCOURSE), 1);
    EXPECT_TRUE(d->isItemVisible(PListPATH));
    EXPECT_TRUE(d->isItemVisible(PLabelPATH));
    // One further path plus the entire course makes two entries.
    EXPECT_EQ(d->itemCount(PListPATH), 2);
    EXPECT_EQ(d->currentSelection(PListPATH), 1);

    // Another course brings its own paths, the first chosen.
    d->userSelect(PListCOURSE, 0);
    // BK2-001 has no section of its own, so only the entire course is left.
    EXPECT_EQ(d->itemCount(PListPATH), 1);
    EXPECT_EQ(d->currentSelection(PListPATH), 0);
    d->userClick(PButtonLAUNCH);
    EXPECT_TRUE(startedWith(form.startedProgram()));
    d->destroy();

    EXPECT_EQ(storedInt(kBikeKey, "CourseID"), 0);
    EXPECT_EQ(storedInt(kBikeKey, "Sport"), 0);
    EXPECT_EQ(storedInt(std::string(kBikeKey) + "BK2-001\\", "AltPathIndex"), 0);
    EXPECT_EQ(storedInt(noName, "CourseID"), 1);  // left as it was
}

TEST_F(SetupFormTest, ThePortIsCheckedOnLeavingItsFieldAndTheStartTimeKeepsAWholeTime) {
    TGSSetupMainForm form(options());
    Dialog* d = form.showModeless();
    ASSERT_NE(d, nullptr);
    struct Case {
        const char* typed;
        const char* port;  // after leaving the field
        const char* label;
    } cases[] = {
        {"31005", "31005", "30005"},
        {"999", "27520", "26520"},  // refused with a beep, defaults back
        {"1000", "1000", "0"},
        {"70000", "70000", "69000"},
    };
    // Typing alone checks nothing; the check runs when the click on another control takes the
    // focus away. 1000 is the lowest port accepted, and 70000 passes because there is no upper
    // limit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        d->userType(PEditPORT, c.typed);
        d->userClick(PCheckSTATICIP);  // the focus moves on
        EXPECT_EQ(d->itemText(PEditPORT), c.port);
        EXPECT_EQ(d->itemText(PLabelGSPort), c.label);
    }
    EXPECT_TRUE(loggedSomething("beep"));

    // Not a number: the conversion error is shown and the form stays.
    d->userType(PEditPORT, "abc");
    d->userClick(PCheckVOICE);
    EXPECT_TRUE(loggedSomething("'abc' is not a valid integer value."));
    // Launching with a bad port neither starts a program nor ends the form, so no WM_QUIT may be
    // waiting. The filter looks for that message alone and leaves others in the queue.
    d->userClick(PButtonLAUNCH);
    EXPECT_EQ(form.startedProgram(), -1);
    Msg msg;
    EXPECT_FALSE(peekMessage(msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));

    d->userType(DateTimePicker1, "12:45 PM");
    // A one-digit minute is no whole time, so leaving the field brings back the last one that was.
    d->userType(DateTimePicker1, "12:4");  // half typed
    d->userClick(PCheckVOICE);
    EXPECT_EQ(d->itemText(DateTimePicker1), "12:45 PM");
    d->userType(PEditPORT, "31000");
    d->userClick(PButtonLAUNCH);
    const auto started = startedWith(form.startedProgram());
    ASSERT_TRUE(started);
    // The minutes stand just before the closing "+serveronly": 12 * 60 + 45 = 765.
    EXPECT_EQ(started->arguments[std::size(started->arguments) - 2], "765");
    // This time the launch went through, and the form has posted WM_QUIT to end the launcher.
    EXPECT_TRUE(peekMessage(msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    d->destroy();
}

TEST_F(SetupFormTest, AStartThatFailsIsReportedAndTheLauncherEndsAllTheSame) {
    // Without its link the program cannot be started. The launcher still returns 0, and -1 marks
    // that there is no process.
    fs::remove(programs / "MV2Bike");
    system.script().push(ScriptedReply::run({ScriptStep::click(PButtonLAUNCH)}));
    TGSSetupMainForm form(options());
    EXPECT_EQ(form.run(), 0);
    EXPECT_EQ(form.startedProgram(), -1);
    EXPECT_TRUE(loggedSomething("The server was not started"));

    // A stored sport the list lacks selects none, and no program serves it.
    store(kBikeKey, "Sport", 5);
    system.script().push(ScriptedReply::run({ScriptStep::click(PButtonLAUNCH)}));
    TGSSetupMainForm other(options());
    EXPECT_EQ(other.run(), 0);
    EXPECT_TRUE(loggedSomething("No program serves sport -1"));
    EXPECT_EQ(storedInt(kBikeKey, "Sport"), -1);
}

}  // namespace
}  // namespace mv2::serversetup
