/*
 * Drives the engine through start, game loop and teardown against a recorded equipment library, a
 * host window and stored settings. A test prepares adapter, course and settings first, because the
 * start reads them, then calls MV2EngineStart and inspects the form, the window procedure and the
 * recorded calls. A ride is ended by setting endRequested on the form and running
 * MV2EngineDoGameLoop, which returns false and leaves no form behind. Tests that loop over cases
 * share one host and one recorder, so what a pass changes has to be set again for the next. The
 * final test calls PlaceStartWindow directly and needs no engine start.
 */
#include "engine/core/app/tests/engine_start_fixture.h"
#include "engine/core/app/window_placement.h"
#include "engine/core/form/engine_camera_services.h"
#include "engine/core/status_events.h"

#include <deque>
#include <filesystem>

namespace mv2::core::testing {
namespace {

using namespace mv2::window;
using mv2::testing::recordingEquipment;

using RideStart = EngineStartTest;

// The rider's records as the equipment settings go out: a trainer on COM 3.
void trainerSettings(MV2Game& e) {
    // Distinct numbers make a mixed-up field visible in the recorded arguments: 2096, 3, 4, 165
    // and 181 each turn up in exactly one of the setter calls expected below.
    e.GameData->Sport = 0;
    e.GameData->Steering = true;
    e.GameData->MetricUnits = false;
    e.EquipData->EquipID = 5;
    e.EquipData->WheelCirMM = 2096;
    e.EquipData->JoystickSteering = false;
    e.EquipData->Reverse = true;
    e.EquipData->ComPort = 3;
    e.EquipData->TurnMult = 1.5f;
    e.EquipData->DeadZone = 4;
    e.EquipData->ExternalSteering = 0;
    e.EquipData->ExternalHR = 2;
    e.EquipData->Firstbeat = false;
    e.PersonalData->UserWeight = 165;
    e.PersonalData->MaxHR = 181;
    e.PersonalData->Gender = 1;
    e.PersonalData->ActivityLevel = 6;
}

TEST_F(RideStart, StartAndTeardownCallTheEquipmentLibraryInOrder) {
    useOneAdapter();
    useSampleCourse();
    storeSettings(trainerSettings);
    recordingEquipment().reset();
    // The recorder answers the look-up of the stored EquipID 5 with 7, so the expected list shows
    // which calls take the stored number (GetEquipmentID) and which take the answer
    // (ComStuffSetDeviceID, MovantrisGetEquipCaps).
    recordingEquipment().equipmentId = 7;
    recordingEquipment().capabilities[7] = 0x0000;  // tested before the course loads
    const std::string dataPath = engine()->GlobalData->DataPath;

    // A result of 0 does not prove that a ride began, since a refused course returns 0 too; the
    // form check after it does.
    EXPECT_EQ(MV2EngineStart(host, nullptr, nullptr, 0), 0);
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(engine()->EquipmentStatus, 0);
    EXPECT_TRUE(form()->rideTimerArmed);
    EXPECT_EQ(form()->joystickNumber, 999);
    EXPECT_EQ(getWindowProc(host), MainWndProc) << "the ride takes the host's window";
    EXPECT_FALSE(engineStart().keyboardSpeed);
    EXPECT_EQ(&mv2::world::CameraControlServices::Get(), &MV2CameraControlServices::Instance())
        << "the ride camera follows the engine's own riders";

    // The equipment reader's look-up of the device, then the start's.
    const std::vector<std::string> start = {
        "GetEquipmentID(0, 5)",
        "GetEquipmentID(0, 5)",
        "InitErgolink(window, " + dataPath + ")",
        "ComStuffSetSport(0)",
        "ComStuffSetDeviceID(7)",
        "ComStuffSetSteering(1)",
        "ComStuffSetWheelCir(2096)",
        "ComStuffSetJoystickSteering(0)",
        "ComStuffSetReverseSteering(1)",
        "ComStuffSetCOMPort(3)",
        "ComStuffSetTurnMultiplier(1.5)",
        "ComStuffSetDeadZone(4)",
        "ComStuffSetBodyWeight(165, 0)",
        "ComStuffSetAge(0)",  // the fitness-test values are stored as 0
        "ComStuffSetMaxHR(181)",
        "ComStuffSetHeightInCM(0)",
        "ComStuffSetGender(1)",
        "ComStuffSetActivityLevel(6)",
        "ComStuffSetExternalSteeringDevice(0)",
        "ComStuffSetExternalHRDevice(2)",
        "ComStuffEnableFirstbeat(0)",
        "MovantrisGetEquipCaps(7)",
        "MovantrisComStart(1, 0)",
        "HLDXSetCourseIsLoaded(1)",
        "MovantrisComStart(0, 1)",
    };
    // The comparison is exact from the first look-up onwards, so an extra, missing or reordered
    // call fails. The order matters most at the end: MovantrisComStart(1, 0) tests the machine,
    // the course is reported as loaded, and only then does MovantrisComStart(0, 1) follow.
    EXPECT_EQ(callsFrom("GetEquipmentID(0, 5)"), start);

    // Drops the calls of the start, so that what is checked next comes from the last frame and the
    // teardown alone.
    recordingEquipment().calls.clear();
    // The form is gone once the loop has served this request, so a pointer to it must not be kept
    // across the call.
    form()->endRequested = true;
    EXPECT_FALSE(MV2EngineDoGameLoop()) << "the ride has ended";
    // The last frame still reads the machine; the teardown then stops it.
    EXPECT_EQ(callsFrom("MovantrisComStop()"), (std::vector<std::string>{"MovantrisComStop()", "ShutdownErgolink()"}));
    EXPECT_EQ(form(), nullptr);
    EXPECT_EQ(getWindowProc(host), defWindowProc) << "the window is the system's again";
    EXPECT_TRUE(rideEndedMessageCame());
}

// A non-zero result of the connection test, 100 or 102, becomes EquipmentStatus and suppresses the
// second start. The ride itself still runs, and its teardown must stop the machine just as after a
// successful connection.
TEST_F(RideStart, AMachineThatDidNotConnectIsStillStoppedAtTheEnd) {
    useOneAdapter();
    useSampleCourse();
    storeSettings(trainerSettings);
    struct Case {
        const char* name;
        std::deque<int> results;
        int status;
    } cases[] = {{"a user ID pending at the console", {100}, 100}, {"no connection", {102}, 102}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset comes before the two assignments, which script the recorder for this pass
        // only.
        recordingEquipment().reset();
        recordingEquipment().equipmentId = 7;
        recordingEquipment().comStartResults = c.results;
        MV2EngineStart(host, nullptr, nullptr, 0);
        // An assertion rather than an expectation, because the form is dereferenced further down.
        ASSERT_NE(form(), nullptr);
        EXPECT_EQ(engine()->EquipmentStatus, c.status);
        EXPECT_EQ(recordingEquipment().callsStartingWith("MovantrisComStart").size(), 1u)
            << "a failed test is not followed by a second start";
        recordingEquipment().calls.clear();
        form()->endRequested = true;
        EXPECT_FALSE(MV2EngineDoGameLoop());
        EXPECT_EQ(callsFrom("MovantrisComStop()"),
                  (std::vector<std::string>{"MovantrisComStop()", "ShutdownErgolink()"}))
            << "the polling of a machine that waits at its console must not outlive the ride";
        EXPECT_TRUE(rideEndedMessageCame());
    }
}

TEST_F(RideStart, ACourseWithoutDescriptionOrWorldIsNotRidden) {
    useOneAdapter();
    storeSettings(trainerSettings);
    struct Case {
        const char* name;
        bool catalogued;  // Courses.txt describes the course
        // Tells how far the start gets: the catalogue entry is needed before the machine is
        // opened, whereas the world is loaded after it.
        bool opensMachine;
    } cases[] = {{"no entry in Courses.txt", false, false}, {"a world that does not load", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writing the course and then deleting its world file leaves a catalogue entry whose load
        // must fail. The case without an entry has to run first, as nothing takes the entry out
        // again between the passes.
        if (c.catalogued) std::filesystem::remove(useSampleCourse().world);
        recordingEquipment().reset();
        recordingEquipment().equipmentId = 7;
        EXPECT_EQ(MV2EngineStart(host, nullptr, nullptr, 0), 0);
        EXPECT_EQ(form(), nullptr) << "the start tore down";
        EXPECT_NE(getWindowProc(host), MainWndProc);
        EXPECT_TRUE(rideEndedMessageCame()) << "the host gets its window back";
        EXPECT_EQ(recordingEquipment().called("InitErgolink(window, " + engine()->GlobalData->DataPath + ")"),
                  c.opensMachine);
        if (c.opensMachine) {
            EXPECT_NE(engine()->LoadResult, 0);
            // The failed start does its own teardown, so these calls are expected without any pass
            // through the game loop.
            EXPECT_EQ(callsFrom("MovantrisComStop()"),
                      (std::vector<std::string>{"MovantrisComStop()", "ShutdownErgolink()"}))
                << "the machine opened for the ride is closed again";
        }
    }
}

TEST_F(RideStart, CourseFileGenerationOpensNoMachineAndEndsAtOnce) {
    useOneAdapter();
    // Sport 1 and course 4, the same pair that is handed to the generation call and read back from
    // GameData afterwards.
    useSampleCourse(1, 4);
    // Stored as non-zero so that the 0 found at the end must have been set by the generation.
    storeSettings([](MV2Game& e) { e.GameData->Sound = 2; });
    recordingEquipment().reset();
    EXPECT_EQ(MV2EngineGenPlatformSpecificCourseFiles(1, 4, host, 1), 0);
    EXPECT_TRUE(recordingEquipment().callsStartingWith("InitErgolink").empty());
    EXPECT_TRUE(recordingEquipment().callsStartingWith("MovantrisComStart").empty());
    EXPECT_EQ(form(), nullptr) << "the teardown ran";
    // The engine object outlives the form, which is why its settings can still be read after the
    // teardown.
    ASSERT_NE(engine(), nullptr);
    EXPECT_TRUE(engine()->GameData->PreviewMode);
    EXPECT_EQ(engine()->GameData->Sport, 1);
    EXPECT_EQ(engine()->GameData->CourseID, 4);
    EXPECT_EQ(engine()->GameData->Sound, 0) << "a preview has no sound";
    EXPECT_TRUE(engine()->GlobalData->InstanceAtomics);
    EXPECT_TRUE(rideEndedMessageCame());
}

// The ride starts normally and PreviewMode is switched on only before the first pass of the loop.
// That one pass must return false and remove the form, although endRequested is never set here.
TEST_F(RideStart, ALoopWhoseFramesCannotFinishStillEndsOnRequest) {
    useOneAdapter();
    useSampleCourse();
    MV2EngineStart(host, nullptr, nullptr, 0);
    ASSERT_NE(form(), nullptr);
    ASSERT_TRUE(form()->firstFrame);
    // A preview ends in its first frame without drawing one.
    engine()->GameData->PreviewMode = true;
    EXPECT_FALSE(MV2EngineDoGameLoop());
    EXPECT_EQ(form(), nullptr);
}

TEST_F(RideStart, AQuitEndsTheRideAndReachesTheHostsLoop) {
    useOneAdapter();
    useSampleCourse();
    MV2EngineStart(host, nullptr, nullptr, 0);
    ASSERT_NE(form(), nullptr);
    // The exit code 3 is arbitrary but recognisable: it must still be found in the queue after the
    // engine's loop has returned, or the host's own loop would not learn of the quit.
    postQuitMessage(3);
    EXPECT_FALSE(MV2EngineDoGameLoop());
    Msg msg;
    // Other messages may be waiting as well, so the queue is drained completely and the flag stays
    // set once the quit with code 3 has been seen.
    bool quit = false;
    while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) quit |= msg.message == WM_QUIT && msg.wParam == 3;
    EXPECT_TRUE(quit);
}

TEST_F(RideStart, TheExhibitRunsOnlyIn1680x1050) {
    useOneAdapter();
    storeSettings([](MV2Game& e) { e.GameData->ScreenRes = 4; });  // 1024 x 768, full screen
    registryState().modeName = "Kardosa";
    SetStatusEventSocket((root.path() / "no-log").string());
    EXPECT_EQ(MV2EngineStart(host, nullptr, "Kardosa", 0), 0);
    ASSERT_NE(form(), nullptr) << "no teardown";
    // Unlike a refused course, the wrong resolution leaves the form in place and only marks the
    // ride to end, so the teardown is left to the game loop.
    EXPECT_TRUE(form()->endRequested);
    EXPECT_TRUE(engine()->GlobalData->KardosaMode);
    EXPECT_EQ(registryState().modeName, "") << "the mode name counts once";
    EXPECT_EQ(engine()->GlobalData->KardosaErrorEventCode, 0x0144);
    EXPECT_TRUE(recordingEquipment().callsStartingWith("InitErgolink").empty());
    EXPECT_NE(getWindowProc(host), MainWndProc) << "the check comes before the window is taken";
}

TEST_F(RideStart, VideoModeAndWindowFollowTheStoredCode) {
    useAdapters({{"First", mv2::world::testing::typicalModes()}});
    useSampleCourse();
    // Two monitors but a single adapter: code 105 therefore falls back for want of adapter 1, not
    // for want of a second monitor.
    windows.setHeadlessMonitors(
        {{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}, {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}}});
    struct Case {
        const char* name;
        int screenRes;
        Rect client;  // on the screen
        uint32_t style;
        // A code that cannot be honoured is replaced by 0 in GameData, as with 105 and 9, while
        // the usable full-screen code 4 is kept.
        int screenResAfter;
    } cases[] = {
        {"windowed on monitor 0", 0, {560, 240, 1360, 840}, WS_OVERLAPPEDWINDOW, 0},
        {"no adapter 1: windowed on monitor 0", 105, {560, 240, 1360, 840}, WS_OVERLAPPEDWINDOW, 0},
        {"past the list", 9, {560, 240, 1360, 840}, WS_OVERLAPPEDWINDOW, 0},
        {"full screen", 4, {0, 0, 1024, 768}, WS_POPUP, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored anew in each pass, because the start may have replaced the code of the previous
        // one.
        storeSettings([&](MV2Game& e) { e.GameData->ScreenRes = c.screenRes; });
        MV2EngineStart(host, nullptr, nullptr, 0);
        ASSERT_NE(form(), nullptr);
        EXPECT_EQ(engine()->GameData->ScreenRes, c.screenResAfter);
        Rect client;
        // The client rectangle is relative to the window, so its size is added to the client
        // origin in screen coordinates. In the windowed cases 800 x 600 is centred on 1920 x 1080:
        // (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240.
        getClientRect(host, client);
        Point origin;
        clientToScreen(host, origin);
        EXPECT_EQ((Rect{origin.x, origin.y, origin.x + client.width(), origin.y + client.height()}), c.client);
        EXPECT_EQ(getWindowStyle(host) & (WS_POPUP | WS_OVERLAPPEDWINDOW), c.style);
        form()->endRequested = true;
        MV2EngineDoGameLoop();
        // Gives the next case a framed window to begin with, whatever style this ride left on the
        // shared host.
        setWindowStyle(host, WS_OVERLAPPEDWINDOW);
    }
}

// The hundreds of the code choose the monitor: 100 means monitor 1, and 300 falls back to monitor
// 0 when there is no such entry. Full screen ignores the monitors and puts the given 1280 x 1024
// at the origin. The exhibit keeps the top edge of a 600 high window, 240, but is only 500 high
// and so ends at 740.
TEST_F(RideStart, WindowPlacementByMonitor) {
    const std::vector<Rect> one = {{0, 0, 1920, 1080}};
    const std::vector<Rect> small = {{0, 0, 640, 480}};
    // For monitor 1 the left edge is (1024 + 1280 - 800) / 2 = 752 and the top edge (1024 - 600) /
    // 2 = 212.
    const std::vector<Rect> two = {{0, 0, 1024, 768}, {1024, 0, 1280, 1024}};
    // 700 x 500 has no room for 800 x 600, so the window shrinks to 640 x 480: left (1024 + 700 -
    // 640) / 2 = 542, top (500 - 480) / 2 = 10.
    const std::vector<Rect> twoSmall = {{0, 0, 1024, 768}, {1024, 0, 700, 500}};
    struct Case {
        const char* name;
        bool fullScreen, exhibit;
        int screenRes;
        std::vector<Rect> monitors;
        Rect rect;
    } cases[] = {
        {"full screen", true, false, 3, one, {0, 0, 1280, 1024}},
        {"monitor 0", false, false, 0, one, {560, 240, 1360, 840}},
        {"monitor 0, exhibit", false, true, 0, one, {560, 240, 1360, 740}},
        {"a small monitor 0", false, false, 0, small, {0, 0, 640, 480}},
        {"no such monitor", false, false, 300, one, {560, 240, 1360, 840}},
        // Between the right edges 1024 and 1280, halfway down 1024.
        {"monitor 1", false, false, 100, two, {752, 212, 1552, 812}},
        {"a small monitor 1", false, false, 100, twoSmall, {542, 10, 1182, 490}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceStartWindow(c.fullScreen, 1280, 1024, c.screenRes, c.exhibit, c.monitors), c.rect);
    }
}

}  // namespace
}  // namespace mv2::core::testing
