/*
 * Drives the window system through SDL on a real X server, from window size to drawn pixels to a
 * key event turned into a message. The environment must be set before the WindowSystem is built,
 * since SDL picks its video driver and display from it. The GL device is made on the window and
 * released before it.
 */
#include "platform/gpu/device.h"
#include "platform/gpu/gl.h"
#include "platform/window/tests/recorder.h"
#include "platform/window/window_api.h"
#include "testing/xvfb_server.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// One real X window, on an Xvfb server that the test starts and stops itself.
namespace mv2::window {
namespace {

using testing::seenOf;

TEST(RealX, AWindowGetsItsSizeKeysAndPixels) {
    mv2::testing::XvfbServer server;
    std::string why;
    // A machine without a usable server skips the test instead of failing it.
    if (!server.start(why)) GTEST_SKIP() << why;
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    WindowSystem system(WindowSystem::Mode::Display);
    if (!system.hasDisplay()) GTEST_SKIP() << "SDL cannot open " << server.display() << ": " << SDL_GetError();

    const HWND hwnd = testing::makeWindow("Movantris", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ASSERT_TRUE(hwnd);
    Rect wanted{0, 0, 320, 240};
    adjustWindowRect(wanted, WS_OVERLAPPEDWINDOW);
    setWindowPos(hwnd, nullptr, 40, 30, wanted.width(), wanted.height(), SWP_NOZORDER);
    std::string error;
    auto device = gpu::Device::createOnWindow(system.sdlWindow(hwnd), &error);
    ASSERT_TRUE(device) << error;

    Msg msg;
    const uint32_t start = SDL_GetTicks();
    // X handles sizing asynchronously, so messages are pumped for half a second before sizes are
    // compared.
    while (SDL_GetTicks() - start < 500) {
        if (getMessage(msg, nullptr, 0, 0, 20) == 1) dispatchMessage(msg);
    }
    Rect client;
    getClientRect(hwnd, client);
    EXPECT_EQ(client, (Rect{0, 0, 320, 240}));
    int w = 0, h = 0;
    SDL_GetWindowSize(system.sdlWindow(hwnd), &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);

    ASSERT_TRUE(device->context().makeCurrent());
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::array<std::uint8_t, 4> pixel{};
    // Reads the centre of the 320 by 240 area before presenting, because a swap may leave the back
    // buffer undefined.
    glReadPixels(160, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    device->context().present();

    // Drops what creation and sizing recorded, leaving just the key.
    testing::seen().clear();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(system.sdlWindow(hwnd));
    e.key.keysym.scancode = SDL_SCANCODE_KP_6;
    e.key.keysym.sym = SDLK_KP_6;
    SDL_PushEvent(&e);
    while (getMessage(msg, nullptr, 0, 0, 200) == 1) dispatchMessage(msg);
    const auto keys = seenOf(WM_KEYDOWN);
    ASSERT_EQ(keys.size(), 1u);
    // Bits 16 to 23 of lParam hold the scan code.
    EXPECT_EQ((static_cast<uint32_t>(keys[0].lParam) >> 16) & 0xFF, 0x4Du);
    // The device draws on the window, so it goes first.
    device.reset();
    destroyWindow(hwnd);
}

}  // namespace
}  // namespace mv2::window
