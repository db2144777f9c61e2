/*
 * Runs the engine's dialogs against a scripted window system and checks their results and the
 * values they leave behind. A test pushes its reply first, then opens the dialog, which plays the
 * reply's steps and closes. Answers come back through the return value and the shared dialog
 * values, or as a path from the choosers. One test also hosts a network manager, to show that a
 * modal dialog keeps it running.
 */
#include "engine/core/form/engine_dialogs.h"
#include "engine/core/form/tests/form_fixture.h"
#include "engine/mp/mp_exports.h"
#include "engine/mp/tests/fake_mp_engine.h"
#include "platform/window/dialog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace mv2::core::testing {
namespace {

using namespace mv2::window;

using EngineDialogs = FormTest;

// Callers and scripts address dialogs by these numbers and captions. The stop button carries
// IDCANCEL, so pressing it closes the form like a cancel.
TEST_F(EngineDialogs, ResourcesKeepTheirNumbersCaptionsAndSizes) {
    EXPECT_EQ(jumpDialogResource().id, 131);
    EXPECT_EQ(jumpDialogResource().caption, "Set Distance on Spline");
    EXPECT_EQ(jumpDialogResource().cx, 187);
    EXPECT_EQ(selectCourseDialogResource().id, 1000);
    EXPECT_EQ(selectCourseDialogResource().cy, 188);
    EXPECT_EQ(serverFormResource().controls.at(0).text, "&Stop Server");
    EXPECT_EQ(serverFormResource().controls.at(0).id, IDCANCEL);
}

// The field starts with the current distance, so OK without typing keeps 3.5. Cancel drops the
// typed 9, while text that is no finite number is taken as 0 on OK.
TEST_F(EngineDialogs, JumpShowsTheDistanceAndTakesWhatIsTyped) {
    auto& values = engineDialogValues();
    struct Case {
        const char* name;
        std::vector<ScriptStep> steps;
        int result;
        float miles;
    } cases[] = {
        {"OK as shown", {ScriptStep::key(VK_RETURN)}, IDOK, 3.5f},
        {"typed", {ScriptStep::type(kJumpEditId, "7.25"), ScriptStep::click(IDOK)}, IDOK, 7.25f},
        {"cancelled", {ScriptStep::type(kJumpEditId, "9"), ScriptStep::click(IDCANCEL)}, IDCANCEL, 3.5f},
        {"not a number", {ScriptStep::type(kJumpEditId, "far"), ScriptStep::click(IDOK)}, IDOK, 0.0f},
        {"no distance is infinite", {ScriptStep::type(kJumpEditId, "inf"), ScriptStep::click(IDOK)}, IDOK, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The distance is shared between dialogs, so each case puts it back to 3.5; otherwise the
        // result of the case before would show in the field.
        values.jumpMiles = 3.5f;
        windows.script().push(ScriptedReply::run(c.steps, "Set Distance on Spline"));
        CDialogJump dialog(window);
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_FLOAT_EQ(values.jumpMiles, c.miles);
    }
    // The text has 20 digits and the last is cut off, which makes the value ten times smaller than
    // the full number.
    EXPECT_FLOAT_EQ(jumpMilesFromText("12345678901234567899"), 1234567890123456789.0f) << "19 characters are read";
}

// Counts the LAN search's pings that a client manager sends to a socket of the test:
// one for each pass of the manager that finds no packet.
class PingCounter {
public:
    // Port 0 lets the system pick a free port. The address is read back after binding, because
    // only then is the number known.
    PingCounter() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~PingCounter() { ::close(fd_); }
    int port() const { return port_; }
    // The datagrams that came, waiting at most 500 ms after the last one.
    int count() {
        int n = 0;
        pollfd p{fd_, POLLIN, 0};
        char buffer[2048];
        while (::poll(&p, 1, 500) > 0 && ::recv(fd_, buffer, sizeof buffer, 0) > 0) ++n;
        return n;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A modal dialog blocks its caller, so it has to run the manager's passes itself. The script keeps
// it open for 1000 ms; at one pass every 100 ms that makes about 10 pings, with one more or less
// allowed for timing.
TEST_F(EngineDialogs, CourseChoiceKeepsTheRaceRunningAndTakesADoubleClick) {
    mv2::mp::testing::FakeMPEngine mpEngine;
    mv2::mp::MPEndpoints endpoints;
    endpoints.bindAddress = "127.0.0.1";
    endpoints.anyClientPort = true;
    auto manager = std::make_unique<mv2::mp::MV2MPManager>(mpEngine, clock, endpoints);
    PingCounter pings;
    ASSERT_TRUE(manager->Start(false, true, "127.0.0.1", pings.port(), 0, false));
    // The dialog is not given the manager; it reaches it through this instance pointer.
    mv2::mp::MV2MPManager::SetInstance(manager.get());

    game->GameData->CourseID = 4;
    windows.script().push(ScriptedReply::run({ScriptStep::wait(1000), ScriptStep::doubleClick(kCourseListId, 13)},
                                             "Select a New Course"));
    CDialogSelectLANCourse dialog(window);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The choice is an index from zero while the captions count from one, so row 13 is the course
    // labelled 14.
    EXPECT_EQ(engineDialogValues().chosenCourse, 13) << "14 - Alpe d'Huez";
    const int passes = pings.count();
    EXPECT_GE(passes, 9);
    EXPECT_LE(passes, 11) << "a pass every 100 ms";

    windows.script().push(ScriptedReply::run({ScriptStep::click(IDCANCEL)}, "Select a New Course"));
    CDialogSelectLANCourse cancelled(window);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    // Cancel writes -1 over the 13 left by the first dialog, so an old choice cannot be mistaken
    // for a new one.
    EXPECT_EQ(engineDialogValues().chosenCourse, -1);
    // The shared pointer is cleared first, since the manager is deleted when the test ends.
    mv2::mp::MV2MPManager::SetInstance(nullptr);
    manager->ShutdownPeers();
}

// No manager is set here, so the dialog must also work without a network session. Course 2 is
// selected on opening, and OK without a click returns it.
TEST_F(EngineDialogs, CourseChoiceListsTheCoursesOnceWithTheCurrentOneSelected) {
    game->GameData->CourseID = 2;
    windows.script().push(ScriptedReply::run({ScriptStep::click(IDOK)}, "Select a New Course"));
    CDialogSelectLANCourse dialog(window);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(engineDialogValues().chosenCourse, 2) << "OK takes the current selection";
    EXPECT_STREQ(kCourseChoiceNames[13], "14 - Alpe d'Huez");
    EXPECT_STREQ(kCourseChoiceNames[16], "17 - Sydney 2K");
}

TEST_F(EngineDialogs, ServerFormEndsWithItsStopButton) {
    windows.script().push(ScriptedReply::run({ScriptStep::click(IDCANCEL)}, "ServerForm"));
    EXPECT_EQ(MV2KT_GSServerForm().DoModal(), IDCANCEL);
}

TEST_F(EngineDialogs, ChoosersAnswerWithThePathOrNothing) {
    root.writeFile("rides/ride.m2p", "x");
    const std::string path = (root.path() / "rides/ride.m2p").string();
    windows.script().push(ScriptedReply::choose(path));
    CMV2FileDialog file("Open", root.path().string(), "Rides (*.m2p)|*.m2p||", 0);
    EXPECT_EQ(file.DoModal(window), IDOK);
    EXPECT_EQ(file.path(), path);

    // The folder chooser reports a cancel as an empty optional, unlike the file dialog, which has
    // a result code and a separate path.
    windows.script().push(ScriptedReply::cancel());
    EXPECT_EQ(CFolderDialog(window).Browse("Folder", 0, root.path().string()), std::nullopt);
    windows.script().push(ScriptedReply::choose(root.path().string()));
    EXPECT_EQ(CFolderDialog(window).Browse("Folder", 0, root.path().string()), root.path().string());
}

}  // namespace
}  // namespace mv2::core::testing
