/*
 * Drives the request dispatcher with the XML messages the menus write and checks what comes of
 * them in the engine's data, the registry, the messages sent back and the calls noted by the two
 * recorders. A message passes from the dispatch helper through the dispatcher into the settings,
 * lists and updates objects, which share one context. The recorders gather entries across
 * requests, so a test clears them where only the next request counts. An event left in
 * shell.queuedEvent holds later messages back, so tests that go on after one reset it to kNoEvent
 * first.
 */
#include "mainapp/src/settings/request_dispatcher.h"

#include "mainapp/src/interface/data_update_writer.h"
#include "mainapp/src/settings/settings_updates.h"
#include "mainapp/src/settings/tests/lists_fixture.h"

#include <algorithm>

namespace mv2::mainapp::testing {
namespace {

using Calls = std::vector<std::string>;

class DispatcherTest : public ListsTest {
protected:
    // Done in the constructor body, when the online member already exists; from then on requests
    // to the online service end up in online.calls.
    DispatcherTest() { context.online = &online; }

    // A request as the menus write it, with its parameters.
    static std::string requestAction(const std::string& id,
                                     const std::vector<std::pair<std::string, std::string>>& params = {}) {
        // Names and values are put in unescaped, so callers must not pass quotes, ampersands or
        // angle brackets, which would break the message.
        std::string xml = "<requestAction id=\"" + id + "\">";
        for (const auto& [name, value] : params) xml += "<param name=\"" + name + "\" value=\"" + value + "\" />";
        return xml + "</requestAction>";
    }
    bool dispatch(const std::string& xml) { return dispatcher.DispatchFlashMessage(xml); }
    // Looks through everything sent since shell.sent was last cleared, so a match may stem from an
    // earlier request of the same test.
    bool sentContains(const std::string& text) const { return shell.allSent().find(text) != std::string::npos; }
    // Compares whole entries, so the text must include the prefix, such as "box 16 " before a
    // message box's title.
    bool called(const std::string& call) const {
        return std::find(shell.calls.begin(), shell.calls.end(), call) != shell.calls.end();
    }
    // The name is a path below the row key and may go deeper: "Anna\\RW2-001" asks for a course
    // key inside Anna's profile. Only the key's presence is tested, not its values.
    static bool profileKeyExists(const std::string& name) {
        registry::Key key;
        return registry::Key::open(registry::Hive::LocalMachine, std::string(kRowKey) + name + "\\", key) ==
               registry::Success;
    }
    // Also makes the named profile the one in use. The profile list in GlobalData is read again
    // separately, by ReadRegistryGlobalData.
    void storeProfile(const char* name) {
        game->PersonalData->ProfileName = name;
        settings.SaveAllSettings(true);
    }

    RecordingOnline online;
    // Members are built in the order they are declared, so updates must stand before the
    // dispatcher that is given it.
    SettingsUpdates updates{context, lists};
    RequestDispatcher dispatcher{context, lists, updates, settings};
};

TEST_F(DispatcherTest, ACourseChosenWithTwoParametersIsARequestAndWithThreeASetting) {
    // The second parameter has a name of no meaning here; it is there to bring the count to two.
    ASSERT_TRUE(dispatch(requestAction("selectCourse", {{"courseIndex", "1"}, {"other", "x"}})));
    EXPECT_EQ(context.selectedCourse(), 1);
    EXPECT_TRUE(sentContains("genderOptionList"));
    EXPECT_TRUE(sentContains("pastPerformanceList"));
    EXPECT_FALSE(sentContains("courseList")) << "the request sends the rider and pacer pages only";

    // Cleared so that the course list found below can only come from the three-parameter message.
    shell.sent.clear();
    // Starts at 0 so that the 1 expected afterwards must have been written by the message.
    context.tables[2].course.POV = 0;
    ASSERT_TRUE(dispatch(
        requestAction("selectCourse", {{"courseIndex", "2"}, {"pathIndex", "1"}, {"showHandleBars", "false"}})));
    EXPECT_EQ(context.selectedCourse(), 2);
    EXPECT_EQ(context.tables[2].course.AltPathIndex, 1);
    EXPECT_EQ(context.tables[2].course.POV, 1) << "the setting takes the view too";
    EXPECT_TRUE(sentContains("courseList"));
}

TEST_F(DispatcherTest, AProfileIsDeletedOnlyWhenAnotherStaysAndItIsNotInUse) {
    const std::string kLast = "box 16 Movantris 2 KT: You cannot delete the one remaining User Profile!";
    storeProfile("Anna");
    // Reads the profile list again, since the delete request goes by that list and the key was
    // only just written.
    game->ReadRegistryGlobalData(-1);
    ASSERT_EQ(game->GlobalData->ProfileList, (std::vector<std::string>{"Anna"}));
    dispatch(requestAction("deleteUserProfile", {{"userProfileName", "Anna"}}));
    EXPECT_TRUE(called(kLast));
    EXPECT_TRUE(profileKeyExists("Anna"));

    // Ben is now both stored and in use, which leaves Anna as a profile that may be deleted.
    storeProfile("Ben");
    game->ReadRegistryGlobalData(-1);
    shell.calls.clear();
    dispatch(requestAction("deleteUserProfile", {{"userProfileName", "Ben"}}));
    EXPECT_EQ(shell.calls.size(), 1u);
    EXPECT_NE(shell.calls[0].find("You cannot delete the User Profile in use!"), std::string::npos);
    EXPECT_TRUE(profileKeyExists("Ben"));

    // Neither name is in the profile list, though the second is the path of an existing key.
    // Without the check against the list, a crafted path could remove one course out of Anna's
    // records.
    dispatch(requestAction("deleteUserProfile", {{"userProfileName", "RW2-001"}}));
    dispatch(requestAction("deleteUserProfile", {{"userProfileName", "Anna\\RW2-001"}}));
    EXPECT_TRUE(profileKeyExists("Anna\\RW2-001")) << "only a stored profile's key is deleted";

    dispatch(requestAction("deleteUserProfile", {{"userProfileName", "Anna"}}));
    EXPECT_FALSE(profileKeyExists("Anna"));
    EXPECT_TRUE(profileKeyExists("Ben"));
    EXPECT_EQ(game->GlobalData->ProfileList, (std::vector<std::string>{"Ben"}));
    EXPECT_TRUE(sentContains(R"(<userProfile id="Ben" label="Ben" />)"));
}

TEST_F(DispatcherTest, HostingNeedsBothOfItsChoices) {
    // Set to false first, so that the check at the end shows the incomplete request left it alone.
    game->GlobalData->GSIAmHost = false;
    // Leaves out hostUseStaticCams, the other parameter a host request must carry.
    dispatch(requestAction("hostServer", {{"spectatorHost", "false"}}));
    EXPECT_TRUE(shell.calls.empty());
    EXPECT_TRUE(online.calls.empty());
    EXPECT_FALSE(game->GlobalData->GSIAmHost);
}

TEST_F(DispatcherTest, AHostedRaceStartsTheSessionAndOpensTheStagingRoom) {
    _GlobalDataStruct& g = *game->GlobalData;
    // Selects a LAN session, which is what gives the limit of 32 players and the profile's name
    // below; the Internet case gets 8.
    g.ListInternetServers = false;
    g.GSVOIPCaptureLevel = 80;
    game->GameData->RegistryCourseID = 1;
    context.tables[1].course.Laps = 3;
    // Has two decimals on purpose: the menus are sent "2.2" while the session record keeps the
    // full 2.25.
    context.tables[1].course.FRaceDist = 2.25f;
    context.tables[1].course.AltPathIndex = 1;
    dispatch(requestAction("hostServer", {{"spectatorHost", "false"}, {"hostUseStaticCams", "true"}}));
    EXPECT_TRUE(g.GSIAmHost);
    EXPECT_TRUE(g.UseStaticCameras);
    EXPECT_EQ(g.GSHostPort, 27520);
    EXPECT_EQ(g.GSMaxPlayers, 32);
    EXPECT_EQ(g.GSPlayerName, "Anna") << "a LAN host is named after the profile";
    EXPECT_EQ(g.GSGameName, "Movantris 2 KT in-game server: Anna");
    EXPECT_EQ(g.GSStartNextToIndex, -1);
    // The entry reads as host, with a local rider because spectatorHost is false, no address, port
    // 0 and sport 2.
    EXPECT_TRUE(called("start host 1 1 - 0 2"));
    EXPECT_TRUE(
        sentContains("<dataUpdate id = 'stagingInfo'\n\tselectedCourseIndex=\"1\"\n\tselectedPathIndex=\"1\"\n"
                     "\tlapCount=\"3\"\n\traceDistanceInMiles=\"2.2\"\n\tstartAtInMiles=\"0.0\"\n"
                     "\tdisplayVoiceChatMessage=\"true\"\n/>"));
    // The level is the 80 put into GSVOIPCaptureLevel above.
    EXPECT_TRUE(sentContains("<dataUpdate id='micInputLevel' type='int' value=\"80\" />\n"));
    EXPECT_TRUE(sentContains("<dataUpdate id='gotoStaging' mode='host' />"));
    ASSERT_EQ(shell.appliedSessions.size(), 1u);
    const mp::MV2SessionData& session = shell.appliedSessions[0];
    // The record is packed as it goes on the wire: its fields are read by value.
    const int course = session.courseIndex, path = session.pathIndex, laps = session.lapCount, sport = session.sport;
    // The comparison macros take their arguments by reference, and a reference to a packed field
    // may be misaligned, so the values are copied into locals first.
    const float distance = session.raceDistance;
    EXPECT_STREQ(session.name, "Movantris 2 KT in-game server: Anna");
    EXPECT_EQ(course, 1);
    EXPECT_EQ(path, 1);
    EXPECT_EQ(laps, 3);
    EXPECT_FLOAT_EQ(distance, 2.25f);
    EXPECT_EQ(sport, 2);
    EXPECT_EQ(shell.joinState, 2);
    // Reads the registry itself, so a value held only in memory would not pass.
    EXPECT_EQ(storedInt(kAnnaKey, "CourseID"), 1) << "the settings are saved before the session starts";
}

TEST_F(DispatcherTest, AHostThatDoesNotStartReturnsToTheMainPage) {
    shell.startHostSucceeds = false;
    // An Internet session is needed here, as it is what lowers the player limit to 8 and switches
    // voice chat off.
    game->GlobalData->ListInternetServers = true;
    game->GlobalData->GSVoice = 1;
    dispatch(requestAction("hostServer", {{"spectatorHost", "true"}, {"hostUseStaticCams", "false"}}));
    EXPECT_TRUE(called("start host 1 0 - 0 2")) << "a spectator host rides no bike";
    EXPECT_EQ(game->GlobalData->GSMaxPlayers, 8);
    EXPECT_EQ(game->GlobalData->GSVoice, 0);
    EXPECT_TRUE(called("box 16 Movantris 2 KT: Voice Chat is disabled when hosting an in-game Internet session."));
    // The navigation must be the last message sent, so that the menus end up on the main page and
    // not on an earlier page of the same request.
    EXPECT_EQ(shell.sent.back(), FormatStringDataUpdate("navigate", "mainMenuPage"));
    EXPECT_EQ(shell.joinState, 0);
}

TEST_F(DispatcherTest, JoiningAServerWaitsForItsAddressOrJoinsAtOnce) {
    struct Case {
        const char* name;
        std::vector<int> listed;
        int result;
        const char* address;
        int joinState;
        bool backToMainPage;
    } cases[] = {
        {"a server reached directly", {7}, 0, "10.0.0.7:27520", 1, false},
        {"a server behind a NAT", {7}, 0, "", 5, false},
        {"a server that failed", {7}, 3, "", 0, true},
        {"a server no longer listed", {}, 0, "10.0.0.7:27520", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are shared by all cases; without the reset, the state or page of the case before
        // could satisfy the next one.
        shell.joinState = 0;
        shell.sent.clear();
        online.listed = c.listed;
        online.connectResult = c.result;
        online.connectAddress = c.address;
        dispatch(requestAction("joinServer", {{"currentGameSpyID", "7"}}));
        EXPECT_EQ(shell.joinState, c.joinState);
        // Checks for an empty list first, because back() on an empty vector is undefined.
        EXPECT_EQ(!shell.sent.empty() && shell.sent.back() == FormatStringDataUpdate("navigate", "mainMenuPage"),
                  c.backToMainPage);
    }
}

TEST_F(DispatcherTest, LiveRacingOnTheInternetNeedsASignedInRider) {
    online.signedIn = false;
    // Switched on so that the 0 expected below shows the fall back to the LAN turned it off.
    game->GlobalData->GSVoice = 1;
    dispatch(requestAction("liveRacingUseInternet"));
    EXPECT_FALSE(game->GlobalData->ListInternetServers);
    EXPECT_NE(shell.calls.at(0).find("you must first sign in by clicking on TRELVAN SIGN IN"), std::string::npos);
    EXPECT_EQ(game->GlobalData->GSVoice, 0) << "no voice on the LAN";
    EXPECT_EQ(online.calls.back(), "refresh lan");
    EXPECT_TRUE(sentContains(FormatBoolDataUpdate("liveRacingIsInternet", false)));
    EXPECT_TRUE(sentContains("<dataUpdate id = 'stagingInfo'"));
    EXPECT_EQ(game->GlobalData->GSPlayerName, "Anna");

    online.signedIn = true;
    // Only a capture device is offered. The calls below therefore select device 4 for capture and
    // -1 for playback, whose list is empty.
    online.capture = {{4, "Headset", true}};
    online.calls.clear();
    shell.calls.clear();
    dispatch(requestAction("liveRacingUseInternet"));
    EXPECT_TRUE(game->GlobalData->ListInternetServers);
    // The whole list is compared, so the order counts too: browsing stops before the devices are
    // chosen and the new server list is asked for last.
    EXPECT_EQ(online.calls, (Calls{"stop browsing", "capture 4", "playback -1", "voice chat 0", "refresh internet"}));

    online.calls.clear();
    dispatch(requestAction("liveRacingPage"));
    EXPECT_TRUE(game->GlobalData->ListInternetServers) << "another live-racing id switches nothing";
    EXPECT_EQ(online.calls.back(), "refresh internet");
    // The list was cleared before the signed-in request, so neither that request nor this one
    // showed a message box.
    EXPECT_TRUE(shell.calls.empty());
}

TEST_F(DispatcherTest, AMessageThatArrivesWhileAnEventIsQueuedRunsOnceItIsHandled) {
    shell.queuedEvent = kEnterRideEvent;
    // A false return tells that the message was kept for later and has not run.
    EXPECT_FALSE(dispatch(requestAction("setLanguage", {{"languageID", "Deutsch"}})));
    EXPECT_FALSE(dispatch(requestAction("setLanguage", {{"languageID", "Francais"}})));
    EXPECT_EQ(game->GlobalData->Language, "English") << "nothing runs while the ride is being entered";
    EXPECT_EQ(dispatcher.pendingMessages(), 2u);
    // Asking for the kept messages while the event is still queued must neither run nor drop them.
    dispatcher.DispatchPendingMessages();
    EXPECT_EQ(dispatcher.pendingMessages(), 2u);

    shell.queuedEvent = kNoEvent;
    dispatcher.DispatchPendingMessages();
    // Deutsch was kept first and Francais second; run the other way round, the language would end
    // as Deutsch.
    EXPECT_EQ(game->GlobalData->Language, "Francais") << "both ran, in order";
    EXPECT_EQ(dispatcher.pendingMessages(), 0u);

    shell.queuedEvent = kMainMenuEvent;
    dispatch(requestAction("setLanguage", {{"languageID", "Dansk"}}));
    shell.queuedEvent = kNoEvent;
    // Dansk is still waiting when Norsk arrives. If the new message ran ahead of it, Dansk would
    // be applied last and remain.
    EXPECT_TRUE(dispatch(requestAction("setLanguage", {{"languageID", "Norsk"}})));
    EXPECT_EQ(game->GlobalData->Language, "Norsk") << "a kept message runs before the next one";
}

TEST_F(DispatcherTest, ChangesMadeInTheMenusReachTheRegistryWhenTheyQuitAndSurviveARestart) {
    // Starts on course 0, so that course 2 at the end has to come from the script.
    game->GameData->RegistryCourseID = 0;
    const char* script[] = {
        R"(<requestAction id="selectCourse"><param name="courseIndex" value="2" /><param name="thirdPerson" value="false" /><param name="pathIndex" value="0" /></requestAction>)",
        R"(<dataUpdate id="setLapCount"><param name="lapCount" value="4" /></dataUpdate>)",
        R"(<dataUpdate id="setMetric"><param name="metric" value="true" /></dataUpdate>)",
        R"(<requestAction id="setSampleRate"><param name="sampleRateIndex" value="4" /></requestAction>)",
        R"(<dataUpdate id="setSteeringDeadZone"><param name="steeringDeadZone" value="25" /></dataUpdate>)",
        R"(<dataUpdate id="pacerList"><pacer name="Watts" type="constantPower" gender="female" power="210" /></dataUpdate>)",
        R"(<requestAction id="quit" />)",
    };
    // Each step is a message of its own. Quit stands last because it queues an event, and messages
    // after that would be kept instead of run.
    for (const char* step : script) ASSERT_TRUE(dispatch(step)) << step;
    ASSERT_EQ(shell.queuedEvent, kQuitEvent);

    // Replaces the engine object, so what the engine holds from here on was read back from the
    // registry.
    startEngine();
    // Hands the course number read from the registry to ApplyCourseRecords as the course to
    // select.
    game->GameData->RegistryCourseID = game->GameData->CourseID;
    ASSERT_TRUE(settings.ApplyCourseRecords());
    EXPECT_EQ(context.selectedCourse(), 2);
    EXPECT_TRUE(game->GameData->MetricUnits);
    // The script sent sample rate index 4, and what is stored is the rate of 60 it selects, not
    // the index.
    EXPECT_EQ(game->PersonalData->SampleRate, 60);
    EXPECT_EQ(game->EquipData->DeadZone, 25);
    EXPECT_EQ(context.tables[2].course.Laps, 4);
    EXPECT_EQ(context.tables[2].course.POV, 0);
    // The pacer sits in entry 1 of the character list belonging to the course selected by the
    // script, course 2.
    EXPECT_EQ(context.tables[2].characters[1].Name, "Watts");
    EXPECT_EQ(context.tables[2].characters[1].Power, 210);
}

TEST_F(DispatcherTest, ARequestThatHandsTheProgramOnEndsItsMessage) {
    // One message with an XML declaration, a comment and three elements: the update before quit
    // must take effect, and the request after it must not.
    ASSERT_TRUE(dispatch(std::string("<?xml version=\"1.0\"?><!-- menus -->") +
                         R"(<dataUpdate id="setDrinkInterval"><param name="drinkInterval" value="25" /></dataUpdate>)" +
                         requestAction("quit") + requestAction("setLanguage", {{"languageID", "Deutsch"}})));
    EXPECT_EQ(game->PersonalData->DrinkInterval, 25);
    EXPECT_EQ(shell.queuedEvent, kQuitEvent);
    EXPECT_EQ(game->GlobalData->Language, "English") << "what followed the quit request was not run";
    EXPECT_EQ(storedInt(kAnnaKey, "DrinkInterval"), 25) << "quitting saves every setting";

    // The quit event has to be taken away first, or the next message would be kept and its
    // malformed text never examined.
    shell.queuedEvent = kNoEvent;
    // The closing tag is missing. The result is true all the same, since it tells that the message
    // was dealt with, not that a request in it ran.
    EXPECT_TRUE(dispatch("<requestAction id=\"setLanguage\"><param name=\"languageID\" value=\"Deutsch\" />"));
    EXPECT_EQ(game->GlobalData->Language, "English") << "a malformed message does nothing";
    // An unknown request is passed over and does not end the message: the signOut behind it still
    // runs and sends the last status.
    EXPECT_TRUE(dispatch(requestAction("noSuchRequest") + requestAction("signOut")));
    EXPECT_EQ(shell.sent.back(), FormatStringDataUpdate("signInStatus", "notSignedIn"));
}

TEST_F(DispatcherTest, TheAdapterRequestChangesTheModeOnlyWhenItDiffers) {
    // Makes adapter 0 with mode 3 the current choice, so the first request asks for what is
    // already set and queues no event.
    videoModes.subSystem = 0;
    videoModes.mode = 3;
    dispatch(requestAction("setGraphicsAdapter", {{"videoModeIndex", "3"}, {"graphicsAdapterIndex", "0"}}));
    EXPECT_EQ(shell.queuedEvent, kNoEvent);
    EXPECT_EQ(shell.requestedMode, 3);

    dispatch(requestAction("setGraphicsAdapter", {{"videoModeIndex", "2"}, {"graphicsAdapterIndex", "0"}}));
    EXPECT_EQ(shell.queuedEvent, kChangeVideoModeEvent);
    EXPECT_EQ(game->GameData->ScreenRes, 3) << "the second true-colour mode is mode 3 of the adapter";
    // Accepts the value under either the profile's key or the row key. A missing value becomes -1,
    // which cannot be mistaken for 3.
    EXPECT_EQ(storedInt(kAnnaKey, "ScreenRes").value_or(-1) == 3 || storedInt(kRowKey, "ScreenRes").value_or(-1) == 3,
              true);

    // Clears the mode change queued by the request before, which would otherwise hold this one
    // back.
    shell.queuedEvent = kNoEvent;
    dispatch(requestAction("setGraphicsAdapter", {{"videoModeIndex", "1"}, {"graphicsAdapterIndex", "1"}}));
    // The stored number covers the adapter as well: the choice on adapter 0 was stored as 3, and
    // this one on adapter 1 as 101.
    EXPECT_EQ(game->GameData->ScreenRes, 101);
    EXPECT_EQ(shell.requestedSubsystem, 1);
}

TEST_F(DispatcherTest, PagesAndTheBootRequest) {
    // Plays a video mode change that has not yet reached the menus; the next page request has to
    // act on it and clear the flag.
    shell.videoModeChanged = true;
    game->GlobalData->FirstRun = false;
    dispatch(requestAction("navigate", {{"navID", "profilePage"}}));
    EXPECT_EQ(shell.queuedEvent, kMainMenuEvent) << "the menus restart on the new mode";
    EXPECT_FALSE(shell.videoModeChanged);

    shell.queuedEvent = kNoEvent;
    dispatch(requestAction("navigate", {{"navID", "mainMenuPage"}}));
    EXPECT_TRUE(called("end session"));
    // Nothing has cleared this list, so it also shows that the profile page request made no online
    // call.
    EXPECT_EQ(online.calls, (Calls{"end voice", "stop browsing"}));

    game->GlobalData->PelotonMode = true;
    shell.pelotonLAN = true;
    shell.calls.clear();
    dispatch(requestAction("bootComplete"));
    EXPECT_TRUE(shell.menuStartPending);
    EXPECT_TRUE(shell.afterRidePending);
    // Booting in this mode injects two key events, in this order, which differ only in their
    // message number.
    EXPECT_EQ(shell.calls, (Calls{"key 0x100 13 0x1c0001", "key 0x102 13 0x1c0001"}));
}

TEST_F(DispatcherTest, SigningInUsesTheStoredPasswordForItsMarkAndAsksForTheAgreementOnce) {
    _GlobalDataStruct& g = *game->GlobalData;
    g.GSPlayerPassword = "pedal-hard-42";
    g.GameSpyEULARead = false;
    // The first sign-in is refused at the agreement; the e-mail address is kept even so, but
    // nothing reaches the online service.
    shell.agreementAccepted = false;
    auto signIn = [&](const char* password) {
        dispatch(requestAction(
            "signIn",
            {{"emailAddress", "anna@rides.example"}, {"password", password}, {"gameSpyProfileLabel", "anna"}}));
    };
    signIn(MenuSettings::kStoredPasswordMark);
    EXPECT_TRUE(online.calls.empty()) << "no sign-in without the agreement";
    EXPECT_EQ(g.OnlineEmailAddress, "anna@rides.example");
    shell.agreementAccepted = true;
    // The mark is replaced by the stored password, so the service gets "pedal-hard-42", while a
    // typed password goes through as it is.
    signIn(MenuSettings::kStoredPasswordMark);
    signIn("new-secret");
    EXPECT_TRUE(g.GameSpyEULARead);
    EXPECT_EQ(online.calls, (Calls{"sign in anna pedal-hard-42", "sign in anna new-secret"}));
    // Asked at the refused and at the accepted sign-in. The third finds GameSpyEULARead set and
    // does not ask again.
    EXPECT_EQ(std::count(shell.calls.begin(), shell.calls.end(), "agreement"), 2);
}

TEST_F(DispatcherTest, ANewProfileIsReadAndShownAndABadNameRefused) {
    dispatch(requestAction("addNewUserProfile", {{"newUserProfileName", "Carl"}}));
    EXPECT_EQ(game->PersonalData->ProfileName, "Carl");
    EXPECT_TRUE(sentContains("userProfileList"));
    EXPECT_TRUE(sentContains("equipmentList"));
    // Read after the request has finished, so a please-wait notice left on screen would show up
    // here.
    EXPECT_FALSE(shell.pleaseWaitShown);
    EXPECT_TRUE(profileKeyExists("Anna")) << "the old profile was saved first";

    shell.calls.clear();
    // A profile name becomes part of a registry path, so one with a backslash could point outside
    // the profile's own key. It is refused with a single shell call and Carl stays in use.
    dispatch(requestAction("changeSelectedUserProfile", {{"profileName", "..\\Movantris2"}}));
    EXPECT_EQ(game->PersonalData->ProfileName, "Carl");
    EXPECT_EQ(shell.calls.size(), 1u);
}

TEST_F(DispatcherTest, EachHeaderClickSortsTheOtherWay) {
    for (int click = 0; click < 3; ++click)
        dispatch(requestAction("serverColumnHeaderClicked", {{"columnIndex", "1"}}));
    // The recorder starts as ascending and keeps the direction it is given, so the first click
    // sorts up and each later one turns it round.
    EXPECT_EQ(online.calls, (Calls{"sort 1 up", "sort 1 down", "sort 1 up"}));
}

TEST_F(DispatcherTest, TheStartNextToChoiceNamesTheNthPlayerInTheRoom) {
    // A port marks these two records as players in the room, in list positions 4 and 9; the record
    // at 4 is the rider's own.
    shell.players[4].port = 27520;
    shell.players[9].port = 27521;
    game->GameData->OwnSlot = 4;
    struct Case {
        // Selection 1 is the second player present, at position 9. Selection 0 is the rider's own
        // record and gives -1. Selection 5 goes past the two players, and the number itself is
        // kept.
        int selected, startNextTo;
    } cases[] = {{1, 9}, {0, -1}, {5, 5}};
    for (const Case& c : cases) {
        dispatch(requestAction("currentStagingPlayerIndex", {{"selectedIndex", std::to_string(c.selected)}}));
        EXPECT_EQ(game->GlobalData->GSStartNextToIndex, c.startNextTo) << c.selected;
    }
}

TEST_F(DispatcherTest, AStagedRaceStartsOnTheSessionsCourse) {
    // A reference to the shell's own record, so the values set here are the ones the dispatcher
    // reads.
    mp::MV2SessionData& staging = shell.staging;
    staging.courseIndex = 2;
    staging.pathIndex = 0;
    staging.lapCount = 5;
    staging.raceDistance = 0;
    game->EquipData->EquipID = 3;
    dispatch(requestAction("stagingRaceNow"));
    EXPECT_EQ(shell.joinState, 3);
    EXPECT_EQ(context.selectedCourse(), 2);
    EXPECT_EQ(context.tables[2].course.Laps, 5);
    // The rider's own equipment number is copied into the session's data as the race starts.
    EXPECT_EQ(game->GlobalData->GSEquipID, 3);
    EXPECT_TRUE(called("start time 0"));
    EXPECT_EQ(shell.queuedEvent, kEnterRideNextFrameEvent);
    // Course index 2 is stored under RW2-003, the key number being one above the index; finding
    // the 5 laps there shows that the session's course was also saved.
    EXPECT_EQ(storedInt(kAnnaKey + "RW2-003\\", "Laps"), 5);
}

}  // namespace
}  // namespace mv2::mainapp::testing
