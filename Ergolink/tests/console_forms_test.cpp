// The console waits with their forms and without: each form driven through its
// states on a scripted window system, and the same session without dialogs
// reaching the same state of the machine.

#include "Ergolink/Ergolink.h"
#include "Ergolink/console/course_list.h"
#include "Ergolink/console/csafe_id_form.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/no_dialog_state.h"
#include "Ergolink/devices/csafe/csafe_module.h"
#include "Ergolink/devices/powerjog/powerjog_reply.h"
#include "Ergolink/tests/csafe_machine.h"
#include "Ergolink/tests/nurytec_treadmill_sim.h"
#include "Ergolink/tests/powerjog_console_sim.h"
#include "Ergolink/tests/scripted_dialogs.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "Ergolink/tests/tacx_handlebar_sim.h"
#include "platform/registry/registry.h"
#include "platform/window/dialog_script.h"
#include "platform/window/messages.h"
#include "testing/machines/axiom_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <tuple>

namespace {

using namespace ergolink;
using mv2::testing::eventually;
using mv2::window::ScriptedReply;
using mv2::window::ScriptStep;

namespace reg = mv2::registry;

// Compares whole strings, not parts of them, so a form's message has to be given in full, with its
// punctuation and double spaces.
bool showsText(const fakes::ShownForm& form, const std::string& text) {
    return std::find(form.texts.begin(), form.texts.end(), text) != form.texts.end();
}

// A session against a machine, with the library's forms (the parameter) or
// without; the registry is the test program's one, so each test names its own
// rider profile.
template <class Machine>
class ConsoleSession : public fakes::SerialMachineSession<Machine, ::testing::Test>,
                       public ::testing::WithParamInterface<bool> {
protected:
    // Calls the continuation at least once and stops at the first result other than a wait, so
    // nothing is called again after success or failure. If the console is still waiting after all
    // the calls, the wait code itself is returned and the caller's comparison fails instead of the
    // test hanging.
    int continueConnecting(int calls = 60) {
        int result = ERGOLINK_CONSOLE_WAIT;
        for (int i = 0; i < calls && result == ERGOLINK_CONSOLE_WAIT; ++i) result = NoDialogsContinueConnecting();
        return result;
    }
    // The connect as the host runs it: the start, then the continuation while
    // the library waits at the console.
    int connect() {
        // With forms the waiting is done inside the start, which then returns a final result. Only
        // a start that returns the wait code goes on to the continuation.
        const int started = MovantrisComStart(true, true);
        return started == ERGOLINK_CONSOLE_WAIT ? continueConnecting() : started;
    }
    bool withDialogs() const { return GetParam(); }

    // The clock belongs to a base class that depends on the template parameter, so it must be
    // named through this. The base is built first, which lets the initialiser take its clock.
    fakes::ScriptedDialogs dialogs{this->clock, GetParam()};
};

std::string formMode(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Forms" : "NoDialogs"; }

using PowerjogForms = ConsoleSession<fakes::PowerjogConsole>;

// Covers both waits of one connect: the line is held at first, and the interactive program is
// chosen only after the maximum grade exchange. Both modes must then leave the same commands at
// the machine and the same library state.
TEST_P(PowerjogForms, WaitsForTheConsoleAndTheInteractiveProgram) {
    ComStuffSetSport(1);
    ComStuffSetDeviceID(107);
    ComStuffSetCOMPort(1);
    machine.holdByAnotherProgram();
    machine.chooseInteractiveAfterMaxGrade();
    // Everything below depends on which path the library takes, so the test stops here if the
    // dialog flag does not match the parameter.
    ASSERT_EQ(g_ComStuff.bShowDialogs, withDialogs());
    EXPECT_EQ(connect(), ERGOLINK_CONNECTED);

    if (withDialogs()) {
        ASSERT_EQ(dialogs.shown.size(), 2u) << "the wait form, first to connect, then for the program";
        EXPECT_EQ(dialogs.shown[0].caption, "Movantris Powerjog Interface");
        EXPECT_TRUE(showsText(dialogs.shown[0], "Connecting to Powerjog..."));
        // The same form serves both waits, and its first timer tells them apart: 50 while
        // connecting, 250 while waiting for the program.
        EXPECT_EQ(dialogs.shown[0].timers.front(), 50u);
        EXPECT_TRUE(showsText(dialogs.shown[1],
                              "Please select 'Powerjog Interactive' on the treadmill control "
                              "console and press 'Select'"));
        EXPECT_EQ(dialogs.shown[1].timers.front(), 250u);
        for (const auto& form : dialogs.shown) {
            EXPECT_TRUE(form.exported) << "PowerJogWaitFrm pointed at the form while it was shown";
            EXPECT_EQ(form.result, 1);
        }
        // The global pointer is set only for the life of a form, so after the last one has closed
        // it must be null again.
        EXPECT_EQ(PowerJogWaitFrm, nullptr);
    } else {
        EXPECT_TRUE(dialogs.shown.empty());
    }
    // The same machine state either way.
    EXPECT_GE(machine.count("#!X"), 1);
    // Exact counts catch a command sent twice as well as one left out. The arrows go on with 101
    // for the program wait and off with 000 once it ends.
    EXPECT_EQ(machine.count("#?EMG"), 1);
    EXPECT_EQ(machine.count("#DARROWS 101"), 1);
    EXPECT_EQ(machine.count("#DARROWS 000"), 1);
    EXPECT_FLOAT_EQ(powerjogMaxGrade(), 10.0f);
    EXPECT_EQ(g_nNoDialogState, kNoDialogIdle);
    EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
    EXPECT_TRUE(g_ComStuff.bRunning);
}

TEST_P(PowerjogForms, CancelAtAnUnansweredConsoleFailsTheConnect) {
    if (!withDialogs()) GTEST_SKIP() << "only the form has a Cancel button";
    ComStuffSetSport(1);
    ComStuffSetDeviceID(107);
    ComStuffSetCOMPort(1);
    machine.pty().setSilent(true);
    // The two seconds before the click let the form work against the silent line first, so the
    // cancel arrives in the middle of a connect under way. The caption ties the reply to the
    // Powerjog form.
    dialogs.system.script().push(ScriptedReply::run({ScriptStep::wait(2000), ScriptStep::click(mv2::window::IDCANCEL)},
                                                    "Movantris Powerjog Interface"));
    EXPECT_EQ(MovantrisComStart(true, true), ERGOLINK_NO_CONNECTION);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // A form ends with 1 when its wait succeeded and with 2 when the rider cancelled. The connect
    // turns that 2 into its own no-connection code and gives the port back.
    EXPECT_EQ(dialogs.shown[0].result, 2);
    EXPECT_EQ(g_ComStuff.hPort, kInvalidHandle);
    EXPECT_FALSE(g_ComStuff.bRunning);
    EXPECT_EQ(g_nNoDialogState, kNoDialogIdle);
}

// Bool() runs each test of the suite twice, named by formMode. The Powerjog tests further down are
// included too, because gtest expands the parameters when the program starts, not at this line.
INSTANTIATE_TEST_SUITE_P(ConsoleForms, PowerjogForms, ::testing::Bool(), formMode);

using NurytecForms = ConsoleSession<fakes::NurytecTreadmill>;

TEST_P(NurytecForms, RemoteButtonAtTheConsole) {
    ComStuffSetSport(1);
    ComStuffSetDeviceID(115);
    ComStuffSetCOMPort(1);
    // The press comes from the hook because the start does not return while the form is up.
    // Without dialogs no form is shown and the hook stays unused, so that branch presses the
    // button itself.
    dialogs.whenShown = [&](const fakes::ShownForm&) { machine.pressRemote(); };
    // The start is called directly instead of through connect(), since the twin has to press the
    // button between the start and the first continuation.
    const int started = MovantrisComStart(true, true);
    if (withDialogs()) {
        EXPECT_EQ(started, ERGOLINK_CONNECTED);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].caption, "Movantris Nury Tec Interface");
        EXPECT_TRUE(showsText(dialogs.shown[0], "Press the REMOTE button on the treadmill console"));
        EXPECT_EQ(dialogs.shown[0].result, 1);
    } else {
        // The start must still be waiting at this point, otherwise the press below would not be
        // shown to be what completes the connect.
        ASSERT_EQ(started, ERGOLINK_CONSOLE_WAIT);
        machine.pressRemote();
        EXPECT_EQ(continueConnecting(), ERGOLINK_CONNECTED);
    }
    EXPECT_TRUE(machine.remote());
    EXPECT_TRUE(eventually([&] { return machine.running(); }));
    EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
    EXPECT_EQ(g_nNoDialogState, kNoDialogIdle);
    // A heart rate set only after the connect proves that live data is flowing. It is polled
    // because the value reaches the record some time after the machine changes.
    machine.set(20, 99);
    EXPECT_TRUE(eventually([] { return HLDXGetHR(0) == 99; }));
}

INSTANTIATE_TEST_SUITE_P(ConsoleForms, NurytecForms, ::testing::Bool(), formMode);

using CsafeForms = ConsoleSession<fakes::CsafeMachine>;

// The user number typed at a CSAFE-2 bicycle's console.
TEST_P(CsafeForms, UserNumberAtTheConsole) {
    ComStuffSetSport(0);
    ComStuffSetDeviceID(8);
    ComStuffSetCOMPort(1);
    ComStuffSetBodyWeight(165, false);
    machine.requireId(true);
    // The 80 here is the cadence that the last check of the test reads back through the live
    // record.
    machine.setValues(0, 0x11, 80, 120, 150, 3);
    // The hook runs for both forms, the one of the test and the one of the start, so the number is
    // entered for each.
    dialogs.whenShown = [&](const fakes::ShownForm&) { machine.enterId(); };
    const int started = MovantrisComStart(true, true);
    // Both modes report a connection here, but without dialogs the start is not finished: the
    // pending state below says so, not the return code. For that reason connect() would not do, as
    // it continues only after a wait code.
    EXPECT_EQ(started, ERGOLINK_CONNECTED);
    if (withDialogs()) {
        ASSERT_EQ(dialogs.shown.size(), 2u) << "the form of the test, then of the start";
        EXPECT_EQ(dialogs.shown[0].caption, "Movantris");
        EXPECT_TRUE(showsText(dialogs.shown[0], "Waiting for a response from the exercise equipment..."));
        EXPECT_EQ(dialogs.shown[1].timers.front(), 100u);
        EXPECT_EQ(dialogs.shown[1].result, 1);
        EXPECT_EQ(CSAFE_IDForm, nullptr);
    } else {
        EXPECT_EQ(g_nNoDialogState, kCsafeFullStartAgainLater) << "the start waits for the number";
        machine.enterId();
        // The helper begins from the wait code, so it calls the continuation even though the start
        // has already returned connected.
        EXPECT_EQ(continueConnecting(), ERGOLINK_CONNECTED);
    }
    EXPECT_EQ(machine.state(), 5) << "InUse";
    EXPECT_EQ(g_nNoDialogState, kNoDialogIdle);
    EXPECT_TRUE(eventually([] { return HLDXGetCadence(0) == 80; }));
}

TEST_P(CsafeForms, CancelledUserNumberFailsTheStart) {
    if (!withDialogs()) GTEST_SKIP() << "only the form has a Cancel button";
    ComStuffSetSport(0);
    ComStuffSetDeviceID(8);
    ComStuffSetCOMPort(1);
    machine.requireId(true);
    // The second form (the start's) is cancelled with its other Cancel button.
    dialogs.system.script().push(ScriptedReply::run({ScriptStep::wait(150)}, "Movantris"));
    // Replies are used in the order pushed, so the first form needs its own entry to keep this
    // click for the second. The button is 1202, not IDCANCEL, and has to end the form with the
    // same result 2.
    dialogs.system.script().push(ScriptedReply::run({ScriptStep::wait(500), ScriptStep::click(1202)}, "Movantris"));
    // Cancelling the number gives a code of its own, different from the no-connection code of a
    // cancelled Powerjog wait, so a host can tell the two apart.
    EXPECT_EQ(MovantrisComStart(true, true), ERGOLINK_AWAITING_USER_ID);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].result, 2);
    EXPECT_FALSE(g_ComStuff.bRunning);
}

// The form waits while the console is Idle: it never puts the console in use
// itself, so the number the rider types there is what starts the ride.
TEST_P(CsafeForms, TheFormWaitsForTheNumberTypedAtTheConsole) {
    if (!withDialogs()) GTEST_SKIP() << "the no-dialog wait steps the console InUse as its own step";
    ComStuffSetSport(0);
    ComStuffSetDeviceID(8);
    ComStuffSetCOMPort(1);
    machine.setValues(0, 0x11, 80, 120, 150, 3);
    // Counts the forms so that the number is typed only during the second, the start's. The lambda
    // holds this local by reference, which is sound because the forms are shown inside the start
    // call below.
    int forms = 0;
    dialogs.whenShown = [&](const fakes::ShownForm&) {
        if (++forms == 2) machine.typeIdAfter(5);  // the start's form: the rider takes a while
    };
    EXPECT_EQ(MovantrisComStart(true, true), ERGOLINK_CONNECTED);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].result, 1);
    // The final state alone would not show the order of events, since the console ends in use
    // either way. This check fails if it was put in use before the number came.
    EXPECT_FALSE(machine.wentInUseWithoutId()) << "no GoInUse before the number";
    EXPECT_EQ(machine.state(), 5) << "InUse once the number came";
}

// In watch mode (the CSAFE bicycle's basic start) each tick reads the console's
// status twice, 100 ms apart: a console behind a line that echoes the request
// first is heard on the second read.
TEST_P(CsafeForms, WatchModeReadsTheStatusTwice) {
    if (!withDialogs()) GTEST_SKIP() << "the form's timer";
    ComStuffSetSport(0);
    ComStuffSetDeviceID(11);
    ComStuffSetCOMPort(1);
    int forms = 0;
    dialogs.whenShown = [&](const fakes::ShownForm&) {
        // The first form runs on a plain line. Echo is switched on only for the second, so the
        // form under test is the one that finds its own request in front of the answer.
        if (++forms < 2) return;
        machine.echo(true);
        machine.enterId();
    };
    dialogs.system.script().push(ScriptedReply::run({ScriptStep::wait(150)}, "Movantris"));
    // The cancel after three seconds is a limit: a form that never hears the number through the
    // echo ends with 2 and fails the checks instead of waiting on.
    dialogs.system.script().push(
        ScriptedReply::run({ScriptStep::wait(3000), ScriptStep::click(mv2::window::IDCANCEL)}, "Movantris"));
    EXPECT_EQ(MovantrisComStart(true, true), ERGOLINK_CONNECTED);
    machine.echo(false);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].result, 1) << "the number was seen before the rider gave up";
    EXPECT_EQ(dialogs.shown[1].timers.front(), 100u);
}

INSTANTIATE_TEST_SUITE_P(ConsoleForms, CsafeForms, ::testing::Bool(), formMode);

// Courses of the run sport in the current folder, of which the first and the
// third are installed, and a rider profile whose course is the first.
class CourseFolder {
public:
    // The current folder belongs to the whole process. The old one is saved in the initialiser
    // list, before the body changes it, because the course files are looked up relative to the
    // current folder.
    explicit CourseFolder(const std::string& profile) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(root_.path());
        // A course is known by its place in this list, counted from 0, so City Sprint is 2. Only
        // Lake Loop has a section with a road bike spline, and only its name gets a path suffix in
        // the list.
        root_.writeFile("Courses.txt",
                        "[Run Courses]\nRN2-001=Hill Run\nRN2-002=Lake Loop\nRN2-003=City Sprint\n"
                        "[RN2-002]\nRoadBikeSpline=lake.spl\n");
        // A course counts as installed when its folder holds world.bsp. The contents do not matter
        // here, so one letter is enough.
        root_.writeFile("Courses/RN2-001/world.bsp", "x");
        root_.writeFile("Courses/RN2-003/world.bsp", "x");
        root_.writeFile("Courses/RN2-003/Pic.bmp", "BM");
        root_.writeFile("Pic.bmp", "BM");
        reg::Key key, rider;
        // The settings key names the current profile, and the subkey of that name holds the
        // rider's values. Both are needed for the library to find the course and sport set below.
        reg::Key::create(reg::Hive::LocalMachine, kSettingsKeyText, key);
        key.setString("ProfileName", profile);
        key.createSubkey(profile, rider);
        rider.setInt("CourseID", 0);
        rider.setInt("Sport", 1);
        profileKey_ = rider;
    }
    // The body runs before the members are destroyed, so the process has left the temporary folder
    // by the time root_ goes away.
    ~CourseFolder() { std::filesystem::current_path(previous_); }
    // Reads the registry on each call, so a test sees what the library saved and not the value the
    // constructor wrote.
    int courseId() const {
        int32_t id = -1;
        profileKey_.readInt("CourseID", id);
        return id;
    }
    const reg::Key& profile() const { return profileKey_; }
    std::filesystem::path path(const std::string& relative) const { return root_.path() / relative; }

private:
    std::filesystem::path previous_;
    mv2::testing::TempDataRoot root_;
    reg::Key profileKey_;
};

TEST(CourseList, CoursesOfTheSportWhatIsInstalledAndTheProfilesChoice) {
    CourseFolder folder("list-rider");
    reg::Key lake;
    // The subkey is empty at first, and without a RoadBikePath value the course is listed with its
    // mountain bike path.
    folder.profile().createSubkey("RN2-002", lake);
    CourseList list;
    list.readSettings();
    EXPECT_EQ(list.sport(), 1);
    EXPECT_EQ(list.names(), (std::vector<std::string>{"Hill Run", "Lake Loop (mtn bike)", "City Sprint"}));
    lake.setInt("RoadBikePath", 1);
    // The names were built when the settings were read, so the changed path shows only after the
    // list is loaded again.
    list.load();
    EXPECT_EQ(list.names()[1], "Lake Loop (road bike)");
    EXPECT_EQ(list.selected(), 0);
    EXPECT_TRUE(list.installed(0));
    EXPECT_FALSE(list.installed(1));
    EXPECT_EQ(list.picture(), folder.path("Pic.bmp")) << "no picture of its own: the general one";
    list.selectNext();
    EXPECT_EQ(list.selected(), 2) << "past the course that is not installed";
    EXPECT_EQ(list.picture(), folder.path("Courses/RN2-003/Pic.bmp"));
    list.selectNext();
    EXPECT_EQ(list.selected(), 0) << "from the last item back to the first installed one";
    list.selectPrevious();
    EXPECT_EQ(list.selected(), 2);
    list.save();
    EXPECT_EQ(folder.courseId(), 2);
    // Removing the file leaves only course 0 installed, and the list learns of it through
    // findInstalled(). The second selectNext() then starts from 0, finds 1 and 2 missing and comes
    // back to 0, so the search must end after one round.
    std::filesystem::remove(folder.path("Courses/RN2-003/world.bsp"));
    list.findInstalled();
    list.selectNext();
    list.selectNext();
    EXPECT_EQ(list.selected(), 0) << "with no other course installed the selection stays";
}

TEST(CourseList, NoCatalogueGivesAnEmptyList) {
    mv2::testing::TempDataRoot root;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(root.path());
    CourseList list;
    list.readSettings();
    EXPECT_TRUE(list.names().empty());
    EXPECT_EQ(list.selected(), -1);
    // With no items and a selection of -1 this call only has to return, without searching for ever
    // or indexing an empty list.
    list.selectNext();
    // Restored by hand, before root is destroyed. The checks above are all EXPECT, which do not
    // leave the function, so a failed one still reaches this line.
    std::filesystem::current_path(previous);
}

// The rider picks the course with the console's arrow keys: right (to the next
// installed course), then up.
TEST_P(PowerjogForms, CourseChosenAtTheConsole) {
    CourseFolder folder(withDialogs() ? "course-forms" : "course-twin");
    ComStuffSetSport(1);
    ComStuffSetDeviceID(107);
    ComStuffSetCOMPort(1);
    g_ComStuff.nConsoleCourseSelect = 1;  // no export sets it
    machine.chooseInteractiveAfterMaxGrade();
    // The keys wait for the arrows because the console offers a choice only then. From course 0
    // the right key skips 1, which is not installed, and lands on 2; the up key confirms it.
    machine.keysOnceArrowsShow({"KRA", "KUA"});
    EXPECT_EQ(connect(), ERGOLINK_CONNECTED);
    if (withDialogs()) {
        ASSERT_EQ(dialogs.shown.size(), 2u) << "the wait to connect, then the course form";
        const fakes::ShownForm& form = dialogs.shown[1];
        EXPECT_TRUE(form.exported);
        EXPECT_TRUE(showsText(form, "Hill Run"));
        EXPECT_TRUE(showsText(form, "City Sprint"));
        EXPECT_TRUE(showsText(form, folder.path("Courses/RN2-003/Pic.bmp").string()));
        EXPECT_TRUE(showsText(form,
                              "Use the Left and Right Arrow keys to select a course.  When you have made your "
                              "selection, press the Up Arrow."));
        EXPECT_EQ(form.result, 1);
        EXPECT_EQ(folder.courseId(), 2) << "the choice is saved";
    } else {
        EXPECT_EQ(folder.courseId(), 0) << "the twin takes the profile's course and saves nothing";
    }
    // The arrow pattern names the wait: 111 for choosing a course, 101 for the interactive
    // program. The course choice replaces the program wait, so 101 must not appear, and 000 still
    // ends it once.
    EXPECT_EQ(machine.count("#DARROWS 111"), 1);
    EXPECT_EQ(machine.count("#DARROWS 000"), 1);
    EXPECT_EQ(machine.count("#DARROWS 101"), 0) << "no interactive wait after the course";
    EXPECT_EQ(g_nNoDialogState, kNoDialogIdle);
    EXPECT_TRUE(g_ComStuff.bRunning);
}

// The Tacx trainer's course at its handlebar: the loop puts the keys into
// byButton, the form takes them.
class TacxCourseForms : public ::testing::TestWithParam<bool> {
protected:
    // The clock goes in before the library is initialised so that it runs on the test's time from
    // the start. TearDown takes it out last, after the stop and the shutdown, which may still use
    // it.
    void SetUp() override {
        setLibraryClock(&clock);
        InitErgolink(nullptr, (logFolder.path().string() + "/").c_str());
        ComStuffSetSport(0);
        ComStuffSetDeviceID(29);
        g_ComStuff.nConsoleCourseSelect = 1;  // no export sets it
    }
    void TearDown() override {
        MovantrisComStop();
        ShutdownErgolink();
        setLibraryClock(nullptr);
    }
    bool withDialogs() const { return GetParam(); }

    mv2::testing::TempDataRoot logFolder;
    mv2::testing::PacedClock clock{1000};
    fakes::TacxHandlebarSim handlebar;
    fakes::FakeJoystick stick;
    // Must stay below clock: members are initialised in the order of declaration, and this one
    // takes the clock.
    fakes::ScriptedDialogs dialogs{clock, GetParam()};
};

TEST_P(TacxCourseForms, SelectAtTheHandlebar) {
    CourseFolder folder(withDialogs() ? "tacx-forms" : "tacx-twin");
    // The rider holds select: it starts the trainer and chooses the course.
    dialogs.whenShown = [&](const fakes::ShownForm&) { handlebar.pressKeys(0xEF); };
    int result = MovantrisComStart(true, true);
    if (withDialogs()) {
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].caption, "Movantris Tacx Interface");
        EXPECT_TRUE(showsText(dialogs.shown[0], "Looking for Tacx on USB port..."));
        EXPECT_TRUE(showsText(dialogs.shown[0],
                              "Use the Up and Down Arrow keys to select a course.  When you have "
                              "made your selection, press the Enter key."));
        EXPECT_EQ(dialogs.shown[0].result, 1);
    } else {
        ASSERT_EQ(result, ERGOLINK_CONSOLE_WAIT);
        EXPECT_EQ(g_nNoDialogState, kCourseSelectPending);
        // A single continuation completes the twin, as it takes the profile's course and waits for
        // no key. The hook that presses select never ran in this mode.
        result = NoDialogsContinueConnecting();
    }
    EXPECT_EQ(result, ERGOLINK_CONNECTED);
    EXPECT_EQ(g_nNoDialogState, kNoDialogIdle);
    EXPECT_TRUE(g_ComStuff.bRunning);
    // Exactly one open device also shows that the handle used during the selection was closed and
    // not left beside the new one.
    EXPECT_EQ(handlebar.openDevices(), 1) << "the trainer was reopened after the choice";
    // The count is taken after the connect, so reads made during the selection do not help. At
    // least four more are needed to pass.
    const int reads = handlebar.reads();
    EXPECT_TRUE(eventually([&] { return handlebar.reads() > reads + 3; })) << "the trainer's loop runs";
}

TEST_P(TacxCourseForms, CancelClosesTheTrainer) {
    if (!withDialogs()) GTEST_SKIP() << "only the form has a Cancel button";
    CourseFolder folder("tacx-cancel");
    dialogs.system.script().push(
        ScriptedReply::run({ScriptStep::wait(1000), ScriptStep::click(mv2::window::IDCANCEL)}));
    // The form's cancel result comes back to the host as it is, not turned into one of the named
    // connection codes.
    EXPECT_EQ(MovantrisComStart(true, true), 2) << "the selection's result";
    EXPECT_FALSE(g_ComStuff.bRunning);
    EXPECT_EQ(handlebar.openDevices(), 0);
    EXPECT_EQ(folder.courseId(), 0);
}

INSTANTIATE_TEST_SUITE_P(ConsoleForms, TacxCourseForms, ::testing::Bool(), formMode);

// The course chosen at an Axiom trainer's console (codes 3, 31 and 34), with the
// course form or its twin: the form finds the trainer, starts it, and the
// trainer's start button selects the course shown; the twin takes the
// profile's course once the trainer answers.
class AxiomCourseForms : public fakes::SerialMachineSession<mv2::testing::AxiomSim, ::testing::Test>,
                         public ::testing::WithParamInterface<std::tuple<int, bool>> {
protected:
    // The base sets up the session first; the sport, device, port and course switch are then
    // written over the state it leaves.
    void SetUp() override {
        SerialMachineSession::SetUp();
        ComStuffSetSport(0);
        ComStuffSetDeviceID(code());
        ComStuffSetCOMPort(1);
        g_ComStuff.nConsoleCourseSelect = 1;  // no export sets it
    }
    int code() const { return std::get<0>(GetParam()); }
    bool withDialogs() const { return std::get<1>(GetParam()); }

    fakes::ScriptedDialogs dialogs{clock, std::get<1>(GetParam())};
};

TEST_P(AxiomCourseForms, StartButtonSelectsTheCourse) {
    // Each code and mode gets its own profile, such as axiom-34-forms, so no run reads a course
    // saved by another.
    CourseFolder folder("axiom-" + std::to_string(code()) + (withDialogs() ? "-forms" : "-twin"));
    // The rider holds the trainer's start button once it looks for a course.
    dialogs.whenShown = [&](const fakes::ShownForm&) { machine.press(0x04, 200); };
    int result = MovantrisComStart(true, true);
    if (withDialogs()) {
        ASSERT_EQ(dialogs.shown.size(), 1u);
        const fakes::ShownForm& form = dialogs.shown[0];
        EXPECT_EQ(form.caption, "Movantris PowerTrain Interface");
        EXPECT_TRUE(showsText(form, "Looking for PowerTrain on COM 1 ..."));
        EXPECT_TRUE(showsText(form,
                              "Use the '+' and '-' keys to select a course.  When you have made your selection, "
                              "press the Enter key."));
        EXPECT_TRUE(showsText(form, "Hill Run")) << "the profile's course";
        ASSERT_EQ(form.fonts.size(), 1u);
        EXPECT_EQ(form.fonts[0].second.face, "Arial") << "the course name";
        EXPECT_EQ(form.fonts[0].second.pointSize, 16);
        EXPECT_TRUE(form.fonts[0].second.bold);
        EXPECT_EQ(form.result, 1);
    } else {
        ASSERT_EQ(result, ERGOLINK_CONSOLE_WAIT);
        EXPECT_EQ(g_nNoDialogState, kCourseSelectPending);
        result = NoDialogsContinueConnecting();
    }
    EXPECT_EQ(result, ERGOLINK_CONNECTED);
    EXPECT_EQ(g_nNoDialogState, kNoDialogIdle);
    EXPECT_TRUE(g_ComStuff.bRunning) << "the trainer started by the selection rides on";
    // Brake values sent during the selection are left out by counting from here. Growth beyond
    // three more shows that the loop is still exchanging data after the form has closed.
    const size_t brakes = machine.brakes().size();
    EXPECT_TRUE(eventually([&] { return machine.brakes().size() > brakes + 3; })) << "its loop answers every batch";
}

TEST_P(AxiomCourseForms, CancelStopsAndClosesTheTrainer) {
    if (!withDialogs()) GTEST_SKIP() << "only the form has a Cancel button";
    CourseFolder folder("axiom-cancel-" + std::to_string(code()));
    dialogs.system.script().push(
        ScriptedReply::run({ScriptStep::wait(1000), ScriptStep::click(mv2::window::IDCANCEL)}));
    EXPECT_EQ(MovantrisComStart(true, true), 2) << "the selection's result";
    EXPECT_FALSE(g_ComStuff.bRunning);
    EXPECT_EQ(g_ComStuff.hPort, kInvalidHandle);
    // The trainer was already started for the selection, so a cancel has to end its loop as well
    // as close the port.
    EXPECT_TRUE(g_bLoopStopped);
}

// Gives names such as Code31Forms. gtest accepts only letters, digits and underscores here and
// needs each name to be unique, which code and mode together ensure.
std::string axiomMode(const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
    return "Code" + std::to_string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "Forms" : "NoDialogs");
}

// Three codes by two modes make six runs of each test; the cancel test skips the three without a
// form.
INSTANTIATE_TEST_SUITE_P(ConsoleForms, AxiomCourseForms,
                         ::testing::Combine(::testing::Values(3, 31, 34), ::testing::Bool()), axiomMode);

// No machine is connected here: the Powerjog session only lends its clock and scripted dialogs.
// The wait must last as long without a form as with one.
TEST_P(PowerjogForms, AxiomDisconnectWaitsFourSeconds) {
    // The clock may already have slept during the set-up, so only the difference from this reading
    // counts.
    const uint64_t before = clock.sleptMs();
    AxiomDisconnectWait();
    if (withDialogs()) {
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].caption, "Movantris PowerTrain Interface");
        EXPECT_EQ(dialogs.shown[0].timers, std::vector<uint32_t>{4000}) << "it closes itself";
        EXPECT_EQ(dialogs.shown[0].result, 1);
        EXPECT_TRUE(dialogs.shown[0].exported);
    }
    EXPECT_GE(clock.sleptMs() - before, 4000u);
}

}  // namespace
