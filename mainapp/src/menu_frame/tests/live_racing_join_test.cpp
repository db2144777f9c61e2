/*
 * Drives the client side of a live race one step at a time: a requested join waits for the
 * server's address, connects, enters the staging room and there follows what the host sends until
 * the race starts or the connection fails. The state lives in the shell's joinState, which the
 * tests set to request a join and the steps then advance. A fake session supplies the host list,
 * connection results and one-time change flags, while the shell, online and menu recorders keep
 * what was sent. Most staging tests join through one helper, raise a change flag and run a single
 * step.
 */
#include "mainapp/src/menu_frame/live_racing_join.h"

#include "mainapp/src/menu_frame/tests/fake_join_session.h"
#include "mainapp/src/settings/settings_lists.h"
#include "mainapp/src/settings/settings_push.h"
#include "mainapp/src/settings/tests/menu_fakes.h"
#include "mainapp/src/settings/tests/menu_fixture.h"
#include "mainapp/src/tests/recording_menus.h"

#include <gtest/gtest.h>

namespace mv2::mainapp {
namespace {

using testing::FakeCatalog;
using testing::FakeJoinSession;
using testing::MenuTest;
using testing::RecordingMenus;
using testing::RecordingOnline;

// The defaults describe a plain rider in slot 3, without voice, neither host nor spectator and
// with no chosen neighbour; each test changes only what it is about.
class LiveRacingJoinTest : public MenuTest {
protected:
    LiveRacingJoinTest() {
        context.online = &online;
        LiveRacingJoin::Setup s;
        s.context = &context;
        s.settings = &settings;
        s.session = &session;
        s.menus = &menus;
        // Counts the usage reports, which a join without voice sends and a join with voice does
        // not.
        s.trackUsage = [this] { ++usageReports; };
        join = std::make_unique<LiveRacingJoin>(s);
        game->GameData->OwnSlot = 3;
        game->GameData->MetricUnits = false;
        game->GlobalData->GSVoice = 0;
        game->GlobalData->GSIAmHost = false;
        game->GlobalData->GSSpectator = false;
        game->GlobalData->GSStartNextToIndex = -1;
    }
    // Into the staging room of a joined server.
    void joinServer() {
        // Two steps are needed, one to take the address and one to connect; with no results
        // queued, the fake lets the attempt start. The recordings are then cleared, so a test sees
        // only what its own steps cause.
        online.connectAddress = "192.168.1.20:27520";
        shell.joinState = LiveRacingJoin::kJoinRequested;
        join->Step();
        join->Step();
        ASSERT_EQ(shell.joinState, LiveRacingJoin::kStaging);
        shell.sent.clear();
        shell.calls.clear();
        online.calls.clear();
        session.calls.clear();
    }
    // Looks for the whole message, character for character, so a message that differs only in
    // spacing is not found.
    bool sent(const std::string& xml) const {
        return std::find(shell.sent.begin(), shell.sent.end(), xml) != shell.sent.end();
    }

    // Members are built in this order and destroyed in reverse. The context, lists and settings
    // refer to those above them, and the join comes last because it points to nearly all of them.
    FakeCatalog catalog;
    RecordingOnline online;
    std::vector<std::string> menuCalls;
    RecordingMenus menus{menuCalls};
    MenuSettingsContext context{engine, shell, catalog};
    SettingsLists lists{context};
    MenuSettings settings{context, lists};
    FakeJoinSession session;
    int usageReports = 0;
    std::unique_ptr<LiveRacingJoin> join;
};

// The step that takes the address does not connect yet. A later attempt that fails to start leaves
// the state at kConnecting, so the next step tries again without a new request.
TEST_F(LiveRacingJoinTest, AJoinConnectsOnceTheAddressIsKnownAndRetriesUntilTheConnectionStarts) {
    shell.joinState = LiveRacingJoin::kJoinRequested;
    join->Step();  // the NAT negotiation has no address yet
    EXPECT_EQ(shell.joinState, LiveRacingJoin::kJoinRequested);
    EXPECT_TRUE(shell.calls.empty());

    online.connectAddress = "192.168.1.20:27530";
    join->Step();
    EXPECT_EQ(shell.joinState, LiveRacingJoin::kConnecting);

    // A fresh LAN list of free entries only: nothing to connect to yet.
    session.hostListChanged = true;
    // The step that sees a changed list stops there, as the exact call list shows: no connection
    // is tried although the address is known.
    join->Step();
    EXPECT_EQ(session.calls, std::vector<std::string>{"host list"});

    // The first attempt fails and the second starts. The host flag and the neighbour are set to
    // stale values here to show that connecting clears them.
    session.connectResults = {false, true};
    game->GlobalData->GSIAmHost = true;
    game->GlobalData->GSStartNextToIndex = 4;
    join->Step();
    EXPECT_EQ(shell.joinState, LiveRacingJoin::kConnecting);
    // The target is already stored after the failed attempt, but the menus must not be sent to the
    // staging room yet.
    EXPECT_EQ(game->GlobalData->GSHostIP, "192.168.1.20");
    EXPECT_EQ(game->GlobalData->GSHostPort, 27530);
    EXPECT_FALSE(game->GlobalData->GSIAmHost);
    EXPECT_EQ(game->GlobalData->GSStartNextToIndex, -1);
    EXPECT_FALSE(sent("<dataUpdate id='gotoStaging' mode='join' />"));

    join->Step();
    EXPECT_EQ(shell.joinState, LiveRacingJoin::kStaging);
    // The client's own port is the host's plus one, here 27530 + 1 = 27531.
    EXPECT_EQ(session.calls.back(), "connect 192.168.1.20:27530 from 27531 sport 2");
    EXPECT_EQ(shell.sent.back(), "<dataUpdate id='gotoStaging' mode='join' />");
    EXPECT_EQ(usageReports, 1);  // no voice: the usage report
    EXPECT_TRUE(online.calls.empty());
    // The join target reached the registry, as a restarted program reads it.
    startEngine();
    EXPECT_EQ(game->GlobalData->GSHostIP, "192.168.1.20");
    EXPECT_EQ(game->GlobalData->GSHostPort, 27530);
}

// The capture device is opened by its id, 7, and not by its place in the list; playback gets -1.
// The voice chat is switched on after both.
TEST_F(LiveRacingJoinTest, AJoinWithVoiceOpensTheFirstDevicesAndShowsTheLevels) {
    game->GlobalData->GSVoice = 1;
    game->GlobalData->GSVOIPCaptureLevel = 80;
    game->GlobalData->GSVOIPPlaybackLevel = 60;
    game->GlobalData->GSVOIPEcho = true;
    online.capture = {{7, "Headset", true}, {9, "Webcam", false}};
    online.connectAddress = "10.0.0.5:27520";
    shell.joinState = LiveRacingJoin::kJoinRequested;
    join->Step();
    join->Step();
    EXPECT_EQ(online.calls, (std::vector<std::string>{"capture 7", "playback -1", "voice chat 1"}));
    EXPECT_EQ(usageReports, 0);
    // The levels go out before gotoStaging, so the page finds them set when it opens.
    const std::vector<std::string> tail(shell.sent.end() - 4, shell.sent.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"<dataUpdate id='micInputLevel' type='int' value=\"80\" />\n",
                                              "<dataUpdate id='playbackLevel' type='int' value=\"60\" />\n",
                                              "<dataUpdate id='echoMyVoice' type='bool' value=\"true\" />\n",
                                              "<dataUpdate id='gotoStaging' mode='join' />"}));
}

// Rows follow the table's order with unused slots left out. A talking rider gets the marks in
// front, the distance and equipment appear only where known, and the rider's own row shows just
// (me).
TEST_F(LiveRacingJoinTest, TheStagingRoomListsTheUsedSlotsWithNamesEscaped) {
    joinServer();
    // The two 5280 factors cancel, leaving 1.5 / 0.0001894, about 7920 feet. Multiplied by
    // 0.0001894 miles per foot, that shows as 1.5.
    session.seat(0, "Kai <b>&\"", 0, 2, 5280.0f / 0.0001894f / 5280.0f * 1.5f, true);  // 1.5 miles
    session.seat(2, "Ola", 2, -1);
    session.seat(5, "Me", 3, 1);
    session.session.courseIndex = 4;
    session.session.pathIndex = 1;
    // A negative lap count means a session without laps: it is sent and kept as 0, and
    // SessionWithoutLaps remembers the difference.
    session.session.lapCount = -1;
    session.session.raceDistance = 12.5f;
    session.session.startDistance = 0.25f;
    session.session.voice = 0;
    // The chosen neighbour is Ola at table index 2. With slot 1 unused, that is the second row, so
    // the index sent is 1.
    game->GlobalData->GSStartNextToIndex = 2;
    session.changes.playerListChanged = true;
    join->Step();

    ASSERT_EQ(shell.sent.size(), 3u);
    EXPECT_EQ(shell.sent[0],
              "<dataUpdate id=\"stagingPlayerList\" type=\"array\" >\n"
              "\t<player name=\" \xC2\xAB\xC2\xBB  Kai &lt;b&gt;&amp;&quot; (at: 1.5) using: road\" />\n"
              "\t<player name=\"Ola\" />\n"
              "\t<player name=\"Me (me)\" />\n"
              "</dataUpdate>");
    EXPECT_EQ(shell.sent[1],
              "<dataUpdate id='stagingInfo'\n\tselectedCourseIndex=\"4\"\n\tselectedPathIndex=\"1\"\n"
              "\tlapCount=\"0\"\n\traceDistanceInMiles=\"12.5000\"\n\tstartAtInMiles=\"0.2500\"\n"
              "\tdisplayVoiceChatMessage=\"true\"\n\tpeopleInSession=\"3\"\n/>");
    EXPECT_EQ(shell.sent[2], "<dataUpdate id='currentStagingPlayerIndex' type='int' value=\"1\" />");
    EXPECT_EQ(int{shell.staging.lapCount}, 0);
    EXPECT_TRUE(game->GlobalData->SessionWithoutLaps);
}

// With no neighbour chosen, the own row is picked by matching OwnSlot 3, not the table index 4; it
// is the second row, hence 1.
TEST_F(LiveRacingJoinTest, TheOwnRowIsCurrentWithoutAChosenNeighbourAndAHostSeesOnlyTheHeadCount) {
    joinServer();
    game->GameData->MetricUnits = true;
    // 10000 feet are 3048 metres, shown as 3.0 in metric units.
    session.seat(0, "Host", 0, 0, 10000.0f);
    session.seat(4, "Me", 3, 0);
    game->GlobalData->GSIAmHost = true;
    session.changes.sessionDataChanged = true;
    join->Step();
    ASSERT_EQ(shell.sent.size(), 3u);
    EXPECT_NE(shell.sent[0].find("\"Host (at: 3.0) using: keyboard\""), std::string::npos) << shell.sent[0];
    EXPECT_EQ(shell.sent[1], "<dataUpdate id='stagingInfo'\n\tpeopleInSession=\"2\"\n/>");
    EXPECT_EQ(shell.sent[2], "<dataUpdate id='currentStagingPlayerIndex' type='int' value=\"1\" />");
}

// The new slot must be taken before the list is built, or the row in slot 6 would not be marked as
// the rider's own.
TEST_F(LiveRacingJoinTest, TheAssignedSlotIsTakenAndTheListShownAgain) {
    joinServer();
    session.mySlot = 6;
    session.seat(1, "Me", 6, -1);
    session.changes.mySlotAssigned = true;
    join->Step();
    EXPECT_EQ(game->GameData->OwnSlot, 6);
    ASSERT_FALSE(shell.sent.empty());
    EXPECT_NE(shell.sent[0].find("\"Me (me)\""), std::string::npos);

    // Nothing changed: nothing is copied or sent.
    shell.sent.clear();
    // The fake does not record the question for changes, so an empty call list shows that the step
    // asked and then fetched nothing.
    session.calls.clear();
    join->Step();
    EXPECT_TRUE(shell.sent.empty());
    EXPECT_TRUE(session.calls.empty());
}

// A failure wins over any other change reported in the same step. Returning to kIdle is what lets
// the next request go through the same path again.
TEST_F(LiveRacingJoinTest, AServerThatDoesNotAnswerEndsTheSessionAndTheRiderMayJoinAgain) {
    joinServer();
    session.changes.connectionFailed = true;
    session.changes.playerListChanged = true;  // only the failure is handled
    join->Step();
    EXPECT_EQ(online.calls, (std::vector<std::string>{"end voice", "stop browsing"}));
    EXPECT_EQ(session.calls, std::vector<std::string>{"end session"});
    EXPECT_EQ(shell.sent,
              std::vector<std::string>{"<dataUpdate id='navigate' type='string' value=\"mainMenuPage\" />"});
    EXPECT_EQ(shell.calls, std::vector<std::string>{"box 16 Movantris 2 KT: The selected server is not responding; "
                                                    "please try another server."});
    EXPECT_EQ(shell.joinState, LiveRacingJoin::kIdle);

    // Another server, chosen from the list.
    online.connectAddress = "192.168.1.30:27520";
    shell.joinState = LiveRacingJoin::kJoinRequested;
    join->Step();
    join->Step();
    EXPECT_EQ(shell.joinState, LiveRacingJoin::kStaging);
    EXPECT_EQ(session.calls.back(), "connect 192.168.1.30:27520 from 27521 sport 2");
}

// The start reads the staging data kept in the shell, so the test fills that directly and not the
// session block. The ride is only queued here; the menu side enters it later.
TEST_F(LiveRacingJoinTest, TheRaceStartTakesTheHostsCourseAndQueuesTheRide) {
    joinServer();
    shell.staging.courseIndex = 2;
    shell.staging.pathIndex = 1;
    shell.staging.lapCount = 3;
    shell.staging.raceDistance = 6.0f;
    shell.staging.startDistance = 0.5f;
    session.changes.raceStarted = true;
    session.changes.connectionLost = false;
    join->Step();
    EXPECT_EQ(game->GameData->RegistryCourseID, 2);
    const _CourseDataStruct& course = context.tables[2].course;
    EXPECT_EQ(course.AltPathIndex, 1);
    EXPECT_EQ(course.Laps, 3);
    EXPECT_FLOAT_EQ(course.FRaceDist, 6.0f);
    EXPECT_FLOAT_EQ(course.FStartAt, 0.5f);
    EXPECT_EQ(shell.queuedEvent, kEnterRideNextFrameEvent);
    EXPECT_EQ(shell.waitCursor, 0);
}

// A spectator or Peloton station has nobody to press start, so new session data alone makes it
// ride. It leaves for the main menu page and requests the race instead of showing the staging
// room.
TEST_F(LiveRacingJoinTest, StationsThatFollowTheHostRideWhenTheRaceIsSet) {
    struct Case {
        bool peloton, spectator, host, sessionData;
        bool rides;
    };
    const Case cases[] = {
        {false, true, false, true, true},    // a spectator client
        {true, false, false, true, true},    // a peloton station
        {false, true, true, true, false},    // a spectator that hosts
        {false, true, false, false, false},  // only the player list changed
        {false, false, false, true, false},  // a rider
    };
    // Connecting clears GSIAmHost, so the host flag must be set after joining. Each case joins
    // afresh, which also empties the recordings.
    for (const Case& c : cases) {
        joinServer();
        menus.requests.clear();
        shell.pelotonLAN = c.peloton;
        game->GlobalData->GSSpectator = c.spectator;
        game->GlobalData->GSIAmHost = c.host;
        session.session.lapCount = 2;
        session.changes.sessionDataChanged = c.sessionData;
        session.changes.playerListChanged = !c.sessionData;
        join->Step();
        if (c.rides) {
            EXPECT_EQ(menus.requests, std::vector<std::string>{"<requestAction id=\"stagingRaceNow\"/>"});
            EXPECT_EQ(shell.sent,
                      std::vector<std::string>{"<dataUpdate id='navigate' type='string' value=\"mainMenuPage\" />"});
            EXPECT_EQ(int{shell.staging.lapCount}, 2);
        } else {
            EXPECT_TRUE(menus.requests.empty());
            EXPECT_EQ(shell.sent.size(), 3u);  // the staging room
        }
    }
}

// A ride already waiting must not have its course or player data changed beneath it, even though
// the player list is reported as changed.
TEST_F(LiveRacingJoinTest, NothingIsCopiedWhileARideIsQueued) {
    joinServer();
    shell.queuedEvent = kEnterRideEvent;
    session.changes.playerListChanged = true;
    join->Step();
    EXPECT_TRUE(session.calls.empty());
    EXPECT_TRUE(shell.sent.empty());
}

}  // namespace
}  // namespace mv2::mainapp
