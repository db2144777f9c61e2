/*
 * Starts the engine device on a real SDL window and follows one frame from clear to pixel. The
 * test makes the window first and the device borrows its handle, so Stop must leave the window
 * alive for the test to destroy. The width goes from 640, read from the window, to 800 at the
 * windowed start, and back to 640 once the device is resized to the window.
 */
#include "engine/world/engine_implementation.h"
#include "engine/world/tests/world_test_support.h"
#include "platform/window/window_api.h"

#include <SDL2/SDL.h>

// On SDL's offscreen video driver: a real window with a GL context and no screen.
namespace mv2::world::testing {
namespace {

using namespace mv2::window;

TEST_F(WorldTest, TheDeviceDrawsIntoTheEnginesWindowAndFollowsItsSize) {
    WindowSystem system{WindowSystem::Mode::Display};
    if (!system.hasDisplay()) GTEST_SKIP() << "no SDL video here: " << SDL_GetError();
    ASSERT_TRUE(registerClass({"MV2AppClass", defWindowProc, 0}));
    CreateWindowParams params;
    params.className = "MV2AppClass";
    params.style = WS_OVERLAPPEDWINDOW;
    Rect outer{0, 0, 640, 480};
    // Grows the rectangle by the frame that the style adds, so the client area rather than the
    // outer window is 640 x 480. The 640 and 480 checks below depend on it.
    adjustWindowRect(outer, params.style);
    params.width = outer.width();
    params.height = outer.height();
    const HWND hwnd = createWindow(params);
    ASSERT_TRUE(hwnd);
    showWindow(hwnd, SW_SHOW);

    EngineImplementation device;
    device.window = hwnd;
    device.hudLines.fontFolder = MV2_FONT_FOLDER;
    ASSERT_TRUE(device.EnumDisplayAdaptersAndResolutions(false, true)) << debugLog();
    EXPECT_EQ(device.width, 640) << "the window's client size";
    ASSERT_TRUE(device.InitializeAndStart(0, "* windowed *", true)) << debugLog();
    ASSERT_TRUE(device.d3dDevice);
    EXPECT_EQ(device.d3dDevice->context().window(), system.sdlWindow(hwnd)) << "drawn on the window, not headless";
    EXPECT_EQ(device.width, 800) << "a windowed start renders at the fixed size";
    Point centre{400, 300};
    ASSERT_TRUE(clientToScreen(hwnd, centre));
    Point cursor;
    ASSERT_TRUE(getCursorPos(cursor));
    EXPECT_EQ(cursor, centre) << "the cursor waits in the middle of the view";

    // Zero for both sizes makes the device take them from the window's client area, and the camera
    // raster and the 2D layer must follow.
    device.ResizeToWindow(0, 0);
    EXPECT_EQ(device.width, 640);
    EXPECT_EQ(device.camera->GetMainRwCamera()->raster->width(), 640);
    EXPECT_EQ(device.camera->layer2D->screenHeight, 480);
    ASSERT_TRUE(device.PrepCamera({0, 120, 0, 255}));
    EXPECT_TRUE(device.camera->FinalizeCamera(hwnd, 0, nullptr, nullptr));
    const auto image = device.camera->GetMainRwCamera()->raster->readPixels();
    // Index 1 is the green channel: the 120 given to PrepCamera has to arrive in the raster.
    EXPECT_EQ(image->pixel(320, 240)[1], 120);
    device.Stop(true);
    EXPECT_TRUE(isWindow(hwnd)) << "the window outlives the device drawn on it";
    destroyWindow(hwnd);
}

}  // namespace
}  // namespace mv2::world::testing
