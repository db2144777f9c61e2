#include "mainapp/src/menu_frame/menu_frame.h"

#include "mainapp/src/main_program.h"
#include "mainapp/src/menu_frame/after_ride_save.h"
#include "mainapp/src/menu_frame/live_racing_join.h"
#include "mainapp/src/menu_frame/tests/fake_join_session.h"
#include "mainapp/src/settings/request_dispatcher.h"
#include "mainapp/src/settings/settings_lists.h"
#include "mainapp/src/settings/settings_push.h"
#include "mainapp/src/settings/settings_updates.h"
#include "mainapp/src/settings/tests/menu_fakes.h"
#include "mainapp/src/settings/tests/menu_fixture.h"
#include "mainapp/src/tests/recording_menus.h"
#include "testing/fake_clock.h"

#include <gtest/gtest.h>

namespace mv2::mainapp {
namespace {

using namespace mv2::mainapp::testing;

// The shell's side of the frame, recording each step in the menus' call list.
class RecordingHost final : public MenuFrameHost {
public:
    // Takes the list and the shell by reference; both must outlive the host.
    RecordingHost(std::vector<std::string>& calls, RecordingShell& shell) : calls_(calls), shell_(shell) {}
    ProgramState& state() override { return programState; }
    // Reports whether the shell was already ready, which proves that the settings came first. On
    // success it sets the camera and MenusActive, as a started engine would; on failure it leaves
    // both alone.
    bool MenuEngineStart() override {
        calls_.push_back(shell_.ready ? "engine start after the settings" : "engine start");
        if (!startSucceeds) return false;
        programState.uiCamera = this;
        programState.MenusActive = true;
        return true;
    }
    void RenderFrame() override { calls_.push_back("render"); }
    // Records the queued event but neither runs nor clears it, so a test that needs the queue
    // empty must reset it itself.
    void ProcessNextEvent() override { calls_.push_back("event " + std::to_string(programState.QueuedUIEvent)); }
    void HidePleaseWait() override { calls_.push_back("hide please-wait"); }
    void Quit() override { calls_.push_back("quit"); }

    ProgramState programState;
    bool startSucceeds = true;

private:
    std::vector<std::string>& calls_;
    RecordingShell& shell_;
};

class MenuFrameTest : public MenuTest {
protected:
    // AutoSave 2 keeps the after-ride save from asking or copying. That is why the save can be
    // built below with only an engine and a shell.
    MenuFrameTest() {
        context.online = &online;
        LiveRacingJoin::Setup j;
        j.context = &context;
        j.settings = &settings;
        j.session = &session;
        j.menus = &menus;
        join = std::make_unique<LiveRacingJoin>(j);
        host.programState.firstFrameTrace = true;
        game->GlobalData->HasCheckedForUpdatesOnce = false;
        game->PersonalData->AutoSave = 2;
    }
    // Built on first use, so a test can still set the clock or make the engine's start fail before
    // the frame exists.
    MenuFrame& frame() {
        if (!frame_) {
            MenuFrame::Setup s;
            s.host = &host;
            s.menus = &menus;
            s.clock = &clock;
            s.onlineStep = [this] { ++onlineSteps; };
            s.engine = &engine;
            s.shell = &shell;
            s.settings = &settings;
            s.dispatcher = &dispatcher;
            s.join = join.get();
            AfterRideSave::Setup a;
            a.engine = &engine;
            a.shell = &shell;
            save = std::make_unique<AfterRideSave>(a);
            s.save = save.get();
            frame_ = std::make_unique<MenuFrame>(s);
        }
        return *frame_;
    }
    // A join step asks for the host list once while connecting and not in the staging room, so
    // this counts steps only as long as no connection starts.
    int joinSteps() const {
        return static_cast<int>(std::count(session.calls.begin(), session.calls.end(), "host list"));
    }
    // Through the engine's start and the update offer, answered No.
    void startMenus() {
        // The first pass starts the engine and asks, and the second completes the remaining
        // after-start step. The No stays set in the shell for the rest of the test.
        shell.answerYes = false;
        frame().Idle();
        frame().Idle();
        calls.clear();
        shell.calls.clear();
        menus.updatesSent.clear();
    }

    FakeCatalog catalog;
    RecordingOnline online;
    std::vector<std::string> calls;
    RecordingMenus menus{calls};
    RecordingHost host{calls, shell};
    MenuSettingsContext context{engine, shell, catalog};
    SettingsLists lists{context};
    MenuSettings settings{context, lists};
    SettingsUpdates updates{context, lists};
    RequestDispatcher dispatcher{context, lists, updates, settings};
    FakeJoinSession session;
    std::unique_ptr<LiveRacingJoin> join;
    std::unique_ptr<AfterRideSave> save;
    mv2::testing::FakeClock clock{1000};
    int onlineSteps = 0;

private:
    // Declared last and so destroyed first, while everything its setup points to still exists.
    std::unique_ptr<MenuFrame> frame_;
};

TEST_F(MenuFrameTest, TheOnlineStepRunsAfterMoreThan20MsAndTheJoinStepAfterMoreThan50) {
    shell.joinState = LiveRacingJoin::kConnecting;
    // Failed attempts keep the state at kConnecting; a success would enter the staging room and
    // end the count.
    session.connectResults.assign(100, false);  // each join step tries again
    // Near the millisecond count's wrap, which the periods must survive.
    clock.setMs(0xFFFFFFFFull - 30);
    startMenus();
    const int online0 = onlineSteps, join0 = joinSteps();
    struct Step {
        uint64_t advanceMs;
        int online, join;  // steps run so far
    };
    // The periods must be exceeded, not just reached. The online step runs at 21 ms and again at
    // 50, while the join step waits for 51. The count wraps during the 29 ms advance, and the last
    // one, of 100 ms, runs each step once with no catching up.
    const Step steps[] = {{20, 0, 0}, {1, 1, 0}, {29, 2, 0}, {1, 2, 1}, {21, 3, 1}, {100, 4, 2}};
    for (const Step& s : steps) {
        clock.advanceMs(s.advanceMs);
        frame().Idle();
        EXPECT_EQ(onlineSteps - online0, s.online) << clock.milliseconds();
        EXPECT_EQ(joinSteps() - join0, s.join) << clock.milliseconds();
    }
}

// Drawing comes before the queued event is handled. The splash screen's continue button is enabled
// by the first update sent.
TEST_F(MenuFrameTest, TheFirstPassStartsTheEngineAfterTheSettingsAndThenDrawsTheMenus) {
    ASSERT_TRUE(menus.Start());
    calls.clear();
    frame().Idle();
    EXPECT_EQ(calls, (std::vector<std::string>{"engine start after the settings", "render", "event 36"}));
    EXPECT_EQ(menus.updates, 1);
    EXPECT_FALSE(host.programState.firstFrameTrace);
    EXPECT_EQ(menus.updatesSent.front(), "<dataUpdate id='enableContinueFromSplash' type='bool' value=\"true\" />");
}

// After a failed start the pass must stop at once: a render would use menus that were never set
// up.
TEST_F(MenuFrameTest, AnEngineThatDoesNotStartEndsTheProgramWithNothingDrawn) {
    host.startSucceeds = false;
    frame().Idle();
    EXPECT_EQ(calls, (std::vector<std::string>{"engine start after the settings", "quit"}));
}

// A message that arrives while an event is queued is kept, and the call returns false. The
// dispatcher looks at the shell's queued event, so clearing that one is enough for the next pass
// to run the message.
TEST_F(MenuFrameTest, KeptMessagesRunOnceTheQueuedEventIsHandled) {
    startMenus();
    host.programState.QueuedUIEvent = kQuitEvent;
    shell.queuedEvent = kQuitEvent;
    EXPECT_FALSE(dispatcher.DispatchFlashMessage("<requestAction id=\"setMicThreshold\" value=\"40\"/>"));
    EXPECT_EQ(dispatcher.pendingMessages(), 1u);
    shell.queuedEvent = kNoEvent;  // the event ran
    frame().Idle();
    EXPECT_EQ(dispatcher.pendingMessages(), 0u);
}

// A Yes launches the updater and then queues the program's end. The flag is stored as well, so the
// engine started again below still finds it set.
TEST_F(MenuFrameTest, TheUpdateIsOfferedOnceARunAndNeverAfterAYes) {
    frame().Idle();
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"ask Movantris 2 KT: " + std::string(MenuFrame::kUpdateQuestion),
                                                     "updater " + game->GlobalData->DataPath + "MV2KTRow_EZUpdate/"}));
    EXPECT_EQ(host.programState.QueuedUIEvent, rsQUITAPP);
    EXPECT_TRUE(game->GlobalData->HasCheckedForUpdatesOnce);
    startEngine();  // the next run
    EXPECT_TRUE(game->GlobalData->HasCheckedForUpdatesOnce);
}

// After a No the start stays pending for one more pass. The third pass shows that the question
// does not come back once the start is complete.
TEST_F(MenuFrameTest, ANoKeepsTheMenusAndTheQuestionIsNotAskedAgain) {
    shell.answerYes = false;
    frame().Idle();
    EXPECT_EQ(shell.calls.size(), 1u);
    EXPECT_TRUE(host.programState.MenuStartPending);  // one more after-start step
    frame().Idle();
    frame().Idle();
    EXPECT_EQ(shell.calls.size(), 1u);
    EXPECT_FALSE(host.programState.MenuStartPending);
    EXPECT_NE(host.programState.QueuedUIEvent, rsQUITAPP);
}

TEST_F(MenuFrameTest, AfterARideTheMenusThawAndTheMainOrLiveRacingPageIsQueued) {
    ASSERT_TRUE(menus.Start());
    for (bool peloton : {false, true}) {
        startMenus();
        host.programState.pelotonLAN = peloton;
        host.programState.MenuStartPending = true;
        host.programState.AfterRidePending = true;
        // The counter is never reset, so only the difference counts: this pass updates the menus
        // twice, where the very first pass does so once.
        const int updatesBefore = menus.updates;
        frame().Idle();
        EXPECT_FALSE(host.programState.AfterRidePending);
        EXPECT_FALSE(host.programState.MenuStartPending);
        EXPECT_EQ(menus.updates - updatesBefore, 2);
        EXPECT_EQ(host.programState.QueuedUIEvent, peloton ? rsLIVERACINGPAGE : rsMAINMENU);
        EXPECT_EQ(calls.back(), "hide please-wait");
        EXPECT_TRUE(shell.calls.empty());  // the profile never saves; no update offer after a ride
        // The recording host leaves the event queued, so it is cleared here before the next round
        // starts.
        host.programState.QueuedUIEvent = rsNOEVENT;
    }
}

}  // namespace
}  // namespace mv2::mainapp
