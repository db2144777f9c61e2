/*
 * Drives the engine's start, toggle, frame and end calls against a host window, a fake renderer,
 * recording equipment and a clock that moves only when a test advances it. The first group starts
 * in the menus with MV2EngineStartUI and changes between menus and rides by calling
 * MV2EnginePrepForUIToggle and then MV2EngineToggleUIMode. The RideWindow group begins with a ride
 * already started and works on its camera, form and window procedure. Engine, form and device are
 * reached through shared accessors and changed in place, so the order of statements within a test
 * matters.
 */
#include "engine/core/app/tests/engine_start_fixture.h"
#include "engine/core/form/engine_dialogs.h"
#include "engine/core/form/engine_world_services.h"
#include "engine/world/ei2d.h"
#include "platform/gpu/camera.h"
#include "platform/window/dialog_script.h"

namespace mv2::core::testing {
namespace {

using namespace mv2::window;
using mv2::testing::recordingEquipment;

using UIMode = EngineStartTest;

// A null host makes the engine create its own window, which MV2EngineEndUI destroys again. The
// toggle tests pass a host instead and get that same handle back.
TEST_F(UIMode, AMenuHostGetsAWindowOfTheEnginesOwnAndOneFrameAPass) {
    useOneAdapter();
    EXPECT_EQ(MV2EngineGetNumVidAdapters(nullptr), 1);
    const HWND window = MV2EngineStartUI(nullptr, nullptr, 0, 0);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window, host);
    EXPECT_TRUE(isWindowVisible(window));
    EXPECT_EQ(engineStart().uiVideoMode, 3) << "adapter 0's 800 x 600 mode";
    Rect client;
    getClientRect(window, client);
    EXPECT_EQ((std::pair{client.width(), client.height()}), (std::pair{800, 600}));
    EXPECT_EQ(getWindowStyle(window) & WS_POPUP, WS_POPUP) << "a full-screen mode";
    ASSERT_NE(form(), nullptr);
    EXPECT_FALSE(form()->firstFrame) << "the start drew a frame";
    EXPECT_EQ(engine()->GameData->Sport, -1);
    EXPECT_EQ(getWindowProc(window), defWindowProc) << "a menu host keeps its procedure";
    // The lambda captures nothing, so the count has to live in a static. The reset keeps a
    // repeated run in the same process from starting at the old total.
    static int overlays = 0;
    overlays = 0;
    engine()->PostRenderSceneCallback = [](void* object) {
        EXPECT_EQ(object, MV2Game::GetInstance());
        ++overlays;
    };
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(MV2EngineDoGameLoop());
    EXPECT_EQ(overlays, 3) << "the host draws over every menu frame";
    engine()->PostRenderSceneCallback = nullptr;
    EXPECT_TRUE(recordingEquipment().callsStartingWith("InitErgolink").empty()) << "menus open no machine";

    MV2EngineEndUI(false);
    EXPECT_FALSE(isWindow(window)) << "the window the engine made goes with it";
    EXPECT_FALSE(MV2EngineDoGameLoop());
}

// The failure is planted in the fake renderer before the start. The proof is what remains
// afterwards: no form, and a game loop that returns false.
TEST_F(UIMode, AStartWhoseDeviceFailsIsTornDown) {
    auto& device = useOneAdapter();
    static_cast<mv2::world::testing::FakeRenderEngine&>(device.renderEngine()).failStart = true;
    MV2EngineStartUI(host, nullptr, 0, 0);
    EXPECT_EQ(form(), nullptr) << "no menus are served from a device that did not start";
    EXPECT_FALSE(MV2EngineDoGameLoop());
}

// The last argument of the toggle picks the destination: 0 enters a ride and returns 0, while -1
// goes to the menus and returns 1. The preparing call winds up the mode being left, so after a
// ride the machine is already shut down and the frame timer gone before the toggle runs.
TEST_F(UIMode, ToggleRidesOnTheSameWindowAndComesBack) {
    auto& renderer = static_cast<mv2::world::testing::FakeRenderEngine&>(useOneAdapter().renderEngine());
    useSampleCourse();
    ASSERT_EQ(MV2EngineStartUI(host, nullptr, 0, 0), host);
    MV2EnginePrepForUIToggle();
    // Set by hand so that the toggle has something to clear.
    engine()->HistoryPaused = true;
    // Drops the calls made so far, so the last entry checked below can only come from the toggle.
    renderer.calls.clear();
    EXPECT_EQ(MV2EngineToggleUIMode(host, nullptr, 0), 0);
    EXPECT_FALSE(engine()->HistoryPaused) << "every start clears the pause of the history";
    EXPECT_EQ(renderer.calls.back(), "focus") << "the ride's device takes the focus";
    ASSERT_NE(form(), nullptr);
    EXPECT_FALSE(engineStart().uiMode);
    EXPECT_EQ(getWindowProc(host), MainWndProc);
    EXPECT_TRUE(recordingEquipment().called("InitErgolink(window, " + engine()->GlobalData->DataPath + ")"));
    EXPECT_FALSE(engine()->GlobalData->KardosaMode) << "a toggle does not switch the exhibit mode on";

    MV2EnginePrepForUIToggle();
    EXPECT_TRUE(recordingEquipment().called("ShutdownErgolink()"));
    EXPECT_EQ(engine()->FrameTimer, nullptr);
    EXPECT_EQ(MV2EngineToggleUIMode(host, nullptr, -1), 1);
    EXPECT_TRUE(engineStart().uiMode);
    EXPECT_EQ(engine()->GameData->Sport, -1);
    EXPECT_FALSE(engine()->GlobalData->KardosaMode);
    EXPECT_TRUE(MV2EngineDoGameLoop());
}

// The first ride runs its countdown so that a flag left over from it would show up in the second.
// With the machine not ready, ten frames of 500 ms, 5 seconds in all, must not start the
// countdown. One frame after the machine reports ready it starts, and eight more, 4 seconds, bring
// the timer to running.
TEST_F(UIMode, ASecondRideOnTheToggledFormHoldsItsCountdownUntilTheMachineIsReady) {
    useOneAdapter();
    useSampleCourse();
    ASSERT_EQ(MV2EngineStartUI(host, nullptr, 0, 0), host);
    // Frames half a second apart.
    const auto frames = [this](int count) {
        for (int i = 0; i < count; ++i) {
            // The clock moves before the frame is drawn, so each frame finds half a second gone
            // since the one before.
            clock.advanceMs(500);
            form()->DoFrame(101);
        }
    };
    MV2EnginePrepForUIToggle();
    ASSERT_EQ(MV2EngineToggleUIMode(host, nullptr, 0), 0);
    frames(3);
    ASSERT_TRUE(form()->countdownStarted) << "the first ride counts down";
    MV2EnginePrepForUIToggle();
    ASSERT_EQ(MV2EngineToggleUIMode(host, nullptr, -1), 1);

    recordingEquipment().okToStartCountdown = false;
    MV2EnginePrepForUIToggle();
    ASSERT_EQ(MV2EngineToggleUIMode(host, nullptr, 0), 0);
    frames(10);
    EXPECT_FALSE(form()->countdownStarted);
    ASSERT_NE(engine()->FrameTimer, nullptr);
    // The bound leaves room for a single step of 0.5 but not for a second one, so time must not
    // add up while the machine is awaited.
    EXPECT_LT(engine()->FrameTimer->clock, 0.6f) << "the countdown waits at its start";
    EXPECT_FALSE(engine()->FrameTimer->running);
    recordingEquipment().okToStartCountdown = true;
    frames(1);
    EXPECT_TRUE(form()->countdownStarted) << "the machine is ready";
    frames(8);
    EXPECT_TRUE(engine()->FrameTimer->running);
}

// Each case scripts the user's reply and compares the focus calls the renderer received. With a
// companion window the device gives up the focus and takes it back, even when the path is refused;
// without one it gets no focus call.
TEST_F(UIMode, TheFileDialogTakesTheScreenFromTheDeviceBesideACompanionWindow) {
    auto& renderer = static_cast<mv2::world::testing::FakeRenderEngine&>(useOneAdapter().renderEngine());
    CreateWindowParams params;
    params.className = "MV2AppClass";
    params.title = "Companion";
    const HWND companion = createWindow(params);
    ASSERT_EQ(MV2EngineStartUI(host, companion, 0, 0), host);
    const std::string chosen = (root.path() / "ride.m2p").string();
    // The file name alone has as many characters as the buffer, so with the folder in front it
    // cannot fit.
    const std::string tooLong = (root.path() / std::string(kMV2PathBufferSize, 'r')).string();
    struct Case {
        const char* name;
        HWND companion;
        std::string path;
        int result;
        std::vector<std::string> focus;
    } cases[] = {
        {"beside the companion", companion, chosen, IDOK, {"focus off", "focus"}},
        {"a path past the buffer is refused", companion, tooLong, 0, {"focus off", "focus"}},
        {"alone the device keeps the screen", nullptr, chosen, IDOK, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written straight into the start state, so one started engine serves the cases with and
        // without a companion.
        engineStart().companionWindow = c.companion;
        renderer.calls.clear();
        windows.script().push(ScriptedReply::choose(c.path));
        // The marker text shows that a refused path leaves the caller's buffer as it was.
        char out[kMV2PathBufferSize] = "kept";
        EXPECT_EQ(MV2EngineDoFileOpenDialog("Open", root.path().c_str(), "Rides (*.m2p)|*.m2p||", 0, out), c.result);
        EXPECT_EQ(std::string(out), c.result == IDOK ? c.path : "kept");
        EXPECT_EQ(renderer.calls, c.focus);
        EXPECT_TRUE(renderer.focused());
    }
}

// RenderWithCameraPrep draws a frame outside MV2EngineDoGameLoop and hands its data pointer to the
// callback; a null pointer is replaced by the engine object.
TEST_F(UIMode, AHostDrawsItsOwnFramesWithTheCameraAroundTheScene) {
    useOneAdapter();
    ASSERT_NE(MV2EngineStartUI(nullptr, nullptr, 0, 0), nullptr);
    // Makes the rider records, which the check of record 0 below dereferences.
    engine()->ReadRegistryCharacterData();
    static void* drawnWith = nullptr;
    engine()->SetPostRenderSceneCallback([](void* data) { drawnWith = data; });
    int hostData = 0;
    EXPECT_TRUE(engine()->RenderWithCameraPrep(true, &hostData));
    EXPECT_EQ(drawnWith, &hostData) << "the host's layer gets the host's data";
    ASSERT_NE(engine()->FrameTimer, nullptr) << "the scene made the frame clock";
    const mv2::gpu::Camera* view = EngineImplementation::GetInstance()->camera->GetRwCamera();
    EXPECT_EQ((*engine()->CharacterData)[0].RiderMatrix, &view->frame()->matrix()) << "record 0 is the camera";
    // The 100 ms should come back as a frameDelta of 0.1, since the delta is in seconds.
    clock.advanceMs(100);
    EXPECT_TRUE(engine()->RenderWithCameraPrep(false, nullptr));
    EXPECT_EQ(drawnWith, engine()) << "without data, the engine object";
    EXPECT_NEAR(engine()->FrameTimer->frameDelta, 0.1f, 0.005f) << "the frame clock stepped";

    drawnWith = nullptr;
    EXPECT_TRUE(MV2EngineDoGameLoop());
    EXPECT_EQ(drawnWith, engine()) << "a menu frame's layer";
    engine()->SetPostRenderSceneCallback(nullptr);
    // Without this reset the engine pointer from the previous frame would remain and hide whether
    // the removed callback still ran.
    drawnWith = nullptr;
    EXPECT_TRUE(MV2EngineDoGameLoop());
    EXPECT_EQ(drawnWith, nullptr);

    // Without a camera there is no frame, and no step of the clock.
    std::unique_ptr<EICamera> camera = std::move(EngineImplementation::GetInstance()->camera);
    clock.advanceMs(100);
    EXPECT_FALSE(engine()->RenderWithCameraPrep(true, nullptr));
    // The move above left the implementation's pointer null and made the local the owner, so
    // without this step the camera would be destroyed at the end of the test.
    EngineImplementation::GetInstance()->camera = std::move(camera);
}

// A ride on the host's window, with the device's camera on a 900 x 600 view.
class RideWindow : public EngineStartTest {
protected:
    RideWindow() {
        useOneAdapter();
        useSampleCourse();
        MV2EngineStart(host, nullptr, nullptr, 0);
        camera = EngineImplementation::GetInstance()->camera.get();
    }
    // Borrowed from the implementation, which owns the camera; it must not be used after that
    // owner lets the camera go.
    EICamera* camera = nullptr;
};

// A 900 x 600 view gives cells of 300 x 200. Region 4 is the middle one, and a point on its left
// edge, x 300, belongs to no region while x 301 does.
TEST_F(RideWindow, TouchRegionsSplitTheViewIntoNineWithEdgesBelongingToNone) {
    ASSERT_NE(camera, nullptr);
    camera->current->viewWidth = 900;
    camera->current->viewHeight = 600;
    camera->topBorder = 0;
    engine()->InternalGetCameraWidth();
    const MV2TouchRegion r = engine()->TouchRegions[4];
    EXPECT_EQ((std::array<int, 4>{r.x, r.y, r.width, r.height}), (std::array<int, 4>{300, 200, 299, 199}));
    EXPECT_EQ(engine()->GetTouchscreenRegion(makeLParam(300, 250)), -1);
    EXPECT_EQ(engine()->GetTouchscreenRegion(makeLParam(301, 250)), 4);
    // Region 8 starts at 600, 400, so with a size of 299 x 199 its far corner is this point, which
    // again counts as an edge.
    EXPECT_EQ(engine()->GetTouchscreenRegion(makeLParam(899, 599)), -1);

    // A press lands in its region once a rider is followed or steering is off.
    form()->steeringOff = true;
    // Column 850 / 300 = 2 and row 550 / 200 = 2 give region 2 * 3 + 2 = 8.
    sendMessage(host, WM_LBUTTONDOWN, 0, makeLParam(850, 550));
    EXPECT_TRUE(form()->endRequested) << "region 8 ends the ride";
}

TEST_F(RideWindow, JumpOnACourseOfNoLengthPlacesTheFreeCameraWithoutWrapping) {
    ASSERT_NE(form(), nullptr);
    engine()->GameData->FollowedRider = 0;
    // The free camera keeps its place while no time passes.
    engine()->FrameTimer = std::make_unique<FrameTimer>(false, clock);
    // The typed number is in miles and the result in feet. On a length of 0, 2 miles stay 10560.
    // On 5280 feet, 2.5 miles are 13200 and wrap to 2640, while 2 miles, an exact multiple, land
    // on the end at 5280 and not on 0.
    struct Case {
        float length;
        const char* typed;
        float distance;
    } cases[] = {{0, "2", 10560}, {5280, "2.5", 2640}, {5280, "2", 5280}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        engine()->GameData->Length = c.length;
        // PrepRender answers the jump request by opening the dialog, so the reply has to be queued
        // first.
        windows.script().push(ScriptedReply::run({ScriptStep::type(kJumpEditId, c.typed), ScriptStep::click(IDOK)},
                                                 "Set Distance on Spline"));
        form()->jumpRequest = true;
        form()->PrepRender();
        EXPECT_FALSE(form()->jumpRequest);
        EXPECT_EQ(engine()->GameData->FreeCameraDistance, c.distance);
        EXPECT_TRUE(engine()->GameData->FreeCameraPlaced);
    }
}

// The timer message goes through the queue and dispatchMessage, while mouse and key messages are
// sent straight to the window.
TEST_F(RideWindow, WindowProcedureRoutesItsMessages) {
    ASSERT_NE(form(), nullptr);
    // The first frame's timer brings one frame and does not come again.
    setTimer(host, kRideFrameTimerId, 5);
    clock.advanceMs(10);
    Msg msg;
    ASSERT_TRUE(peekMessage(msg, host, WM_TIMER, WM_TIMER, PM_REMOVE));
    dispatchMessage(msg);
    EXPECT_FALSE(form()->firstFrame) << "a frame was drawn";
    EXPECT_TRUE(MV2EngineWorldServices::Instance().HudFrame().timer) << "the display drew from the frame's clock";
    // Another 10 ms would make a repeating 5 ms timer due again, so an empty queue shows that it
    // was stopped.
    clock.advanceMs(10);
    EXPECT_FALSE(peekMessage(msg, host, WM_TIMER, WM_TIMER, PM_REMOVE));

    sendMessage(host, WM_RBUTTONUP, 0, 0);
    EXPECT_TRUE(form()->endRequested);
    // Cleared so that the Escape check below does not see the request left by the right button.
    form()->endRequested = false;

    // A key of the menus (no course) is left to the default handling.
    engine()->GameData->CourseID = -1;
    recordingEquipment().calls.clear();
    sendMessage(host, WM_KEYDOWN, VK_ESCAPE, 1);
    sendMessage(host, WM_KEYUP, VK_ESCAPE, static_cast<int32_t>(0xC0000001u));
    EXPECT_FALSE(form()->endRequested);
    EXPECT_TRUE(calls().empty());
}

TEST_F(RideWindow, TheExhibitLayoutBandsTheViewAndStartsTheProfileNinePercentIn) {
    ASSERT_NE(form(), nullptr);
    form()->hudLayout = 0;  // no bands, which the exhibit layout's first frame then sets
    ASSERT_TRUE(form()->PrepRender());
    form()->FinalizeRender(0, nullptr);
    ASSERT_EQ(camera->topBorder, 0);
    const int h = static_cast<int>(camera->current->viewHeight);
    ASSERT_GT(h, 0);
    form()->hudLayout = 3;
    ASSERT_TRUE(form()->PrepRender());
    form()->FinalizeRender(0, nullptr);
    // Both percentages are taken in integers and truncate: a height of 605 gives 127, and a width
    // of 805 gives a profile start of 72.
    EXPECT_EQ(camera->topBorder, 21 * h / 100);
    ASSERT_NE(camera->layer(), nullptr);
    EXPECT_FLOAT_EQ(camera->layer()->profileLeft,
                    static_cast<float>(camera->GetMainRwCamera()->raster->width() * 9 / 100));
}

// The call asks for 300 x 200, yet in sport 2 the client area ends up at the device's size. The
// client area is compared because the outer rectangle may include a frame.
TEST_F(RideWindow, ARowingWindowKeepsTheDevicesSize) {
    ASSERT_NE(form(), nullptr);
    const EngineImplementation* device = EngineImplementation::GetInstance();
    engine()->GameData->Sport = 2;
    Rect before;
    getWindowRect(host, before);
    setWindowPos(host, nullptr, before.left, before.top, 300, 200, SWP_NOZORDER);
    Rect client;
    getClientRect(host, client);
    EXPECT_EQ(client.width(), device->width);
    EXPECT_EQ(client.height(), device->height);
    Rect after;
    getWindowRect(host, after);
    EXPECT_EQ(after.left, before.left) << "the position stays";
}

}  // namespace
}  // namespace mv2::core::testing
