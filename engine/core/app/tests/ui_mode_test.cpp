#include "engine/core/app/tests/engine_start_fixture.h"
#include "engine/core/form/engine_dialogs.h"
#include "engine/core/form/engine_world_services.h"
#include "platform/window/dialog_script.h"

namespace mv2::core::testing {
namespace {

using namespace mv2::window;
using mv2::testing::recordingEquipment;

using UIMode = EngineStartTest;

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

TEST_F(UIMode, AStartWhoseDeviceFailsIsTornDown) {
    auto& device = useOneAdapter();
    static_cast<mv2::world::testing::FakeRenderEngine&>(device.renderEngine()).failStart = true;
    MV2EngineStartUI(host, nullptr, 0, 0);
    EXPECT_EQ(form(), nullptr) << "no menus are served from a device that did not start";
    EXPECT_FALSE(MV2EngineDoGameLoop());
}

TEST_F(UIMode, ToggleRidesOnTheSameWindowAndComesBack) {
    useOneAdapter();
    useSampleCourse();
    ASSERT_EQ(MV2EngineStartUI(host, nullptr, 0, 0), host);
    MV2EnginePrepForUIToggle();
    EXPECT_EQ(MV2EngineToggleUIMode(host, nullptr, 0), 0);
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

// A ride on the host's window, with the device's camera on a 900 x 600 view.
class RideWindow : public EngineStartTest {
protected:
    RideWindow() {
        useOneAdapter();
        useSampleCourse();
        MV2EngineStart(host, nullptr, nullptr, 0);
        camera = EngineImplementation::GetInstance()->camera.get();
    }
    EICamera* camera = nullptr;
};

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
    EXPECT_EQ(engine()->GetTouchscreenRegion(makeLParam(899, 599)), -1);

    // A press lands in its region once a rider is followed or steering is off.
    form()->steeringOff = true;
    sendMessage(host, WM_LBUTTONDOWN, 0, makeLParam(850, 550));
    EXPECT_TRUE(form()->endRequested) << "region 8 ends the ride";
}

TEST_F(RideWindow, JumpOnACourseOfNoLengthPlacesTheFreeCameraWithoutWrapping) {
    ASSERT_NE(form(), nullptr);
    engine()->GameData->FollowedRider = 0;
    // The free camera keeps its place while no time passes.
    engine()->FrameTimer = std::make_unique<FrameTimer>(false, clock);
    struct Case {
        float length;
        const char* typed;
        float distance;
    } cases[] = {{0, "2", 10560}, {5280, "2.5", 2640}, {5280, "2", 5280}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        engine()->GameData->Length = c.length;
        windows.script().push(ScriptedReply::run({ScriptStep::type(kJumpEditId, c.typed), ScriptStep::click(IDOK)},
                                                 "Set Distance on Spline"));
        form()->jumpRequest = true;
        form()->PrepRender();
        EXPECT_FALSE(form()->jumpRequest);
        EXPECT_EQ(engine()->GameData->FreeCameraDistance, c.distance);
        EXPECT_TRUE(engine()->GameData->FreeCameraPlaced);
    }
}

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
    clock.advanceMs(10);
    EXPECT_FALSE(peekMessage(msg, host, WM_TIMER, WM_TIMER, PM_REMOVE));

    sendMessage(host, WM_RBUTTONUP, 0, 0);
    EXPECT_TRUE(form()->endRequested);
    form()->endRequested = false;

    // A key of the menus (no course) is left to the default handling.
    engine()->GameData->CourseID = -1;
    recordingEquipment().calls.clear();
    sendMessage(host, WM_KEYDOWN, VK_ESCAPE, 1);
    sendMessage(host, WM_KEYUP, VK_ESCAPE, static_cast<int32_t>(0xC0000001u));
    EXPECT_FALSE(form()->endRequested);
    EXPECT_TRUE(calls().empty());
}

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
