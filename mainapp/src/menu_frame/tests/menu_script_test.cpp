/*
 * Exercises MenuScript twice over: the parsing of its text into steps, and the running of those
 * steps frame by frame. The fixture wires a script to plain fields and to one event log, so
 * answers, keys and failures appear as strings in `events`, while a request goes through the
 * dispatcher and shows up as `shell.queuedEvent`. Each test plays the program's loop itself: it
 * sets the state, calls MenuStep or RideTick, and moves the fake clock by hand. Elapsed time is
 * therefore what the test adds, and limits can be checked to the millisecond.
 */
#include "mainapp/src/menu_frame/menu_script.h"

#include "mainapp/src/main_program.h"
#include "mainapp/src/settings/request_dispatcher.h"
#include "mainapp/src/settings/settings_lists.h"
#include "mainapp/src/settings/settings_push.h"
#include "mainapp/src/settings/settings_updates.h"
#include "mainapp/src/settings/tests/menu_fakes.h"
#include "mainapp/src/settings/tests/menu_fixture.h"
#include "platform/window/messages.h"
#include "platform/window/virtual_keys.h"
#include "testing/fake_clock.h"

#include <gtest/gtest.h>

namespace mv2::mainapp {
namespace {

using namespace mv2::mainapp::testing;

TEST(MenuScriptParse, StepsAndTheLineThatIsNone) {
    std::string error;
    // Six lines give four steps: the comment and the blank line yield none, and neither the
    // leading spaces nor the carriage return spoils `answer no`.
    const auto steps = MenuScript::Parse(
        "# a comment\n\n  answer no\r\nride 30 20\n<requestAction id=\"raceNow\"/>\nwait-ride\n", error);
    ASSERT_TRUE(steps) << error;
    ASSERT_EQ(steps->size(), 4u);
    EXPECT_EQ((*steps)[0].kind, MenuScript::Step::Kind::Answer);
    EXPECT_FALSE((*steps)[0].yes);
    EXPECT_EQ((*steps)[1].rideSeconds, 30u);
    EXPECT_EQ((*steps)[1].rideMph, 20);
    EXPECT_EQ((*steps)[2].message, "<requestAction id=\"raceNow\"/>");
    EXPECT_EQ((*steps)[3].kind, MenuScript::Step::Kind::WaitRide);

    const auto waits = MenuScript::Parse("wait-riders 2 60\n\nwait-server 30\n", error);
    ASSERT_TRUE(waits) << error;
    ASSERT_EQ(waits->size(), 2u);
    EXPECT_EQ((*waits)[0].kind, MenuScript::Step::Kind::WaitRiders);
    EXPECT_EQ((*waits)[0].riders, 2);
    EXPECT_EQ((*waits)[0].waitSeconds, 60u);
    EXPECT_EQ((*waits)[1].kind, MenuScript::Step::Kind::WaitServer);
    EXPECT_EQ((*waits)[1].waitSeconds, 30u);
    EXPECT_EQ((*waits)[1].line, 3);

    // Beside wrong words and missing or extra arguments, these probe the ranges: 0 and 33 riders,
    // 0 and 3601 seconds, a negative ride time and a speed of 500 are all refused.
    for (const char* bad : {"answer maybe", "answer yes please", "ride 30", "ride -1 20", "ride 30 500", "wait-ride 2",
                            "quit", "wait-riders 2", "wait-riders 0 60", "wait-riders 33 60", "wait-riders 2 0",
                            "wait-server", "wait-server 0", "wait-server 30 2", "wait-server 3601"}) {
        EXPECT_FALSE(MenuScript::Parse(std::string("answer no\n") + bad + "\n", error)) << bad;
        // A result of 0 from this rfind means the error begins with the text; the valid first line
        // makes 2 the expected number.
        EXPECT_EQ(error.rfind("line 2 is not a step", 0), 0u) << error;
    }
}

class MenuScriptTest : public MenuTest {
protected:
    // The callbacks capture the fixture and read its fields at each call, so a test can change
    // `riders`, `servers` or `searchEnded` between two steps of a running script.
    MenuScript make(const std::string& text) {
        std::string error;
        auto steps = MenuScript::Parse(text, error);
        EXPECT_TRUE(steps) << error;
        MenuScript::Setup s;
        s.state = &state;
        s.dispatcher = &dispatcher;
        s.clock = &clock;
        s.answer = [this](bool yes) { events.push_back(yes ? "yes" : "no"); };
        s.postKey = [this](mv2::window::UINT message, int key) {
            events.push_back((message == mv2::window::WM_KEYUP ? "up " : "down ") + std::to_string(key));
        };
        s.stagingRiders = [this] { return riders; };
        s.listedServers = [this] { return servers; };
        s.searchEnded = [this] { return searchEnded; };
        s.fail = [this](const std::string& why) { events.push_back("failed: " + why); };
        return MenuScript(s, std::move(*steps));
    }
    // The menus are up with nothing queued.
    void menusUp() {
        state.MenusActive = true;
        state.MenuStartPending = false;
        state.QueuedUIEvent = rsNOEVENT;
        shell.queuedEvent = kNoEvent;
    }

    ProgramState state;
    FakeCatalog catalog;
    // Members are built in declaration order: `catalog` has to precede the context, and the
    // context everything below that is constructed from it.
    MenuSettingsContext context{engine, shell, catalog};
    SettingsLists lists{context};
    SettingsUpdates updates{context, lists};
    MenuSettings settings{context, lists};
    RequestDispatcher dispatcher{context, lists, updates, settings};
    mv2::testing::FakeClock clock{5000};
    std::vector<std::string> events;
    int riders = 0, servers = 0;
    bool searchEnded = false;
};

TEST_F(MenuScriptTest, AnswersGoAtOnceAndMessagesOneAFrameOnceTheMenusAreIdle) {
    MenuScript script = make("answer no\n<requestAction id=\"raceNow\"/>\nanswer yes\n<requestAction id=\"quit\"/>\n");
    // menusUp has not been called yet, so the race request is held back, and the second answer
    // stays behind it because steps run in order.
    script.MenuStep();  // the menus are still starting
    EXPECT_EQ(events, std::vector<std::string>{"no"});
    EXPECT_EQ(shell.queuedEvent, kNoEvent);

    menusUp();
    script.MenuStep();
    EXPECT_EQ(shell.queuedEvent, kEnterRideEvent);  // the race, and nothing more this frame
    EXPECT_EQ(events, std::vector<std::string>{"no"});
    // Stands in for the program having taken up the ride event: a queued event keeps the next
    // request waiting but lets an answer through.
    state.QueuedUIEvent = kEnterRideEvent;
    script.MenuStep();
    EXPECT_EQ(events, (std::vector<std::string>{"no", "yes"})) << "answers wait for their questions";
    EXPECT_FALSE(script.finished()) << "no message while the ride is queued";

    menusUp();
    script.MenuStep();
    EXPECT_EQ(shell.queuedEvent, kQuitEvent);
    EXPECT_TRUE(script.finished());
}

TEST_F(MenuScriptTest, TheRiderHoldsTheSpeedEndsTheRideAndTheScriptWaitsForTheMenus) {
    MenuScript script = make("ride 2 12\nwait-ride\n<requestAction id=\"quit\"/>\n");
    menusUp();
    script.MenuStep();
    EXPECT_FALSE(script.finished());

    state.RideActive = true;
    const std::string pageUp = "down " + std::to_string(mv2::window::VK_PRIOR);
    const std::string escape = "up " + std::to_string(mv2::window::VK_ESCAPE);
    // The ticks fall at 0, 100, up to 2400 ms of the ride, so five of them come at or after the 2
    // s mark and would expose a repeated Escape.
    for (int tick = 0; tick < 25; ++tick) {
        script.RideTick();
        clock.advanceMs(100);
    }
    // Three presses reach 12 mph (5 each), then Escape after 2 s, once.
    EXPECT_EQ(events, (std::vector<std::string>{pageUp, pageUp, pageUp, escape}));

    state.RideActive = false;
    state.AfterRidePending = true;
    // The tick after RideActive drops is what counts the ride as ended; `wait-ride` needs
    // AfterRidePending cleared as well.
    script.RideTick();
    EXPECT_EQ(script.ridesEnded(), 1);
    script.MenuStep();
    EXPECT_FALSE(script.finished()) << "the after-ride step is still due";
    state.AfterRidePending = false;
    script.MenuStep();
    script.MenuStep();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(shell.queuedEvent, kQuitEvent);
}

TEST_F(MenuScriptTest, WaitingForRidersGoesOnOnceTheyAreThereAndFailsTheScriptWhenTheyAreNot) {
    const std::string text = "# the host\nwait-riders 2 10\n<requestAction id=\"quit\"/>\n";
    menusUp();
    MenuScript met = make(text);
    riders = 1;
    met.MenuStep();
    // One millisecond short of the 10 s limit: with one rider of two, the script neither goes on
    // nor fails.
    clock.advanceMs(9999);
    met.MenuStep();
    EXPECT_EQ(shell.queuedEvent, kNoEvent);
    riders = 2;
    met.MenuStep();
    met.MenuStep();
    EXPECT_TRUE(met.finished());
    EXPECT_EQ(shell.queuedEvent, kQuitEvent);
    EXPECT_TRUE(events.empty());

    // The time counts from the step's start, not from the script's.
    shell.queuedEvent = kNoEvent;
    riders = 1;
    MenuScript late = make(text);
    late.MenuStep();
    clock.advanceMs(9999);
    late.MenuStep();
    EXPECT_FALSE(late.failed());
    // 9999 + 1 reaches exactly 10000 ms, which is already a failure. The second MenuStep after it
    // shows that the failure is logged once and that the quit request stays unsent.
    clock.advanceMs(1);
    late.MenuStep();
    late.MenuStep();
    EXPECT_TRUE(late.failed());
    EXPECT_TRUE(late.finished());
    EXPECT_EQ(events, std::vector<std::string>{"failed: line 2: the staging room listed 1 of 2 riders after 10 s"});
    EXPECT_EQ(shell.queuedEvent, kNoEvent) << "no step runs after a failed one";
}

TEST_F(MenuScriptTest, WaitingForAHostSearchesAgainWhenASearchEndedWithoutOne) {
    RecordingOnline online;
    context.online = &online;
    // With the Internet list off, a repeated search is recorded as "refresh lan".
    engine.game()->GlobalData->ListInternetServers = false;
    menusUp();
    MenuScript script = make("wait-server 20\n<requestAction id=\"quit\"/>\n");
    script.MenuStep();
    EXPECT_TRUE(online.calls.empty()) << "the search under way is not cut short";

    searchEnded = true;
    script.MenuStep();
    // The clock has not moved since the previous step, so this call must not start another search.
    script.MenuStep();
    EXPECT_EQ(online.calls, std::vector<std::string>{"refresh lan"}) << "one search a second at most";
    clock.advanceMs(1000);
    script.MenuStep();
    EXPECT_EQ(online.calls.size(), 2u);

    // `searchEnded` is still true here, yet a listed server ends the wait.
    servers = 1;
    script.MenuStep();
    script.MenuStep();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(shell.queuedEvent, kQuitEvent);

    servers = 0;
    MenuScript lost = make("\nwait-server 20\n");
    lost.MenuStep();
    clock.advanceMs(20000);
    lost.MenuStep();
    EXPECT_EQ(events.back(), "failed: line 2: no race host was found in 20 s");
}

}  // namespace
}  // namespace mv2::mainapp
