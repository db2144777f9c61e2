#include "platform/gpu/device.h"
#include "platform/gpu/gl.h"
#include "platform/window/tests/recorder.h"
#include "platform/window/window_api.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// One real X window, on an Xvfb server that the test starts and stops itself.
namespace mv2::window {
namespace {

using testing::seenOf;

class XvfbServer {
public:
    // Starts Xvfb on a free display; false (with the reason) where it cannot.
    bool start(std::string& why) {
        int fds[2];
        if (pipe(fds) != 0) return why = "no pipe", false;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   "-nolisten", "unix", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) return close(fds[0]), why = "no fork", false;
        // Xvfb writes its display number once it accepts clients; at most 10 s.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) return why = "Xvfb did not start (is it installed?)", false;
        display_ = ":" + number;
        return true;
    }
    const std::string& display() const { return display_; }
    ~XvfbServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

TEST(RealX, AWindowGetsItsSizeKeysAndPixels) {
    XvfbServer server;
    std::string why;
    if (!server.start(why)) GTEST_SKIP() << why;
    // Without a Unix socket Xvfb listens on an abstract one, which Xlib finds by the display name.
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
    glReadPixels(160, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    device->context().present();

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
    EXPECT_EQ((static_cast<uint32_t>(keys[0].lParam) >> 16) & 0xFF, 0x4Du);
    device.reset();
    destroyWindow(hwnd);
}

}  // namespace
}  // namespace mv2::window
