// The program's start on a real X display (an Xvfb server of the test's own): the
// splash's picture on the screen, the render window shown, and the end when the
// window is closed as its close box does.

#include "mainapp/src/app.h"
#include "mainapp/src/tests/recording_menus.h"
#include "platform/window/window_api.h"
#include "testing/temp_data_root.h"
#include "testing/xvfb_server.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace mv2::mainapp {
namespace {

using namespace mv2::window;

struct Rgb {
    int r, g, b;
};

// What the screen showed at a point of the splash, taken while the engine lists
// the adapters for its menu start (the splash goes right after).
struct SplashSeen {
    const mv2::testing::XvfbServer* server = nullptr;
    int adapterCalls = 0;
    std::vector<Rgb> pixels;
} seen;

const std::vector<std::pair<int, int>> kSplashPoints = {{330, 170}, {30, 320}, {30, 30}};  // sun, water, sky

int (*realAdapters)(HWND) = nullptr;
int adaptersSeeingTheSplash(HWND window) {
    if (++seen.adapterCalls == 2) {
        // The splash, 660 x 420, is centred on the 1024 x 768 screen.
        const int left = (1024 - CMV2KTApp::kSplashWidth) / 2, top = (768 - CMV2KTApp::kSplashHeight) / 2;
        for (const auto& [x, y] : kSplashPoints) {
            const std::vector<uint8_t> rgb = seen.server->screenshot(left + x, top + y, 1, 1);
            seen.pixels.push_back(rgb.size() == 3 ? Rgb{rgb[0], rgb[1], rgb[2]} : Rgb{-1, -1, -1});
        }
    }
    return realAdapters(window);
}

// Menus that close the program's window through the X server after a few frames.
class ClosingMenus : public testing::RecordingMenus {
public:
    ClosingMenus(std::vector<std::string>& calls, const mv2::testing::XvfbServer& server)
        : RecordingMenus(calls), server_(server) {}
    void RenderControls() override {
        RecordingMenus::RenderControls();
        if (renders == 5) {
            windowShown = server_.hasViewableWindow("Movantris 2 KT for Rowing");
            closeSent = server_.closeWindow("Movantris 2 KT for Rowing");
        }
        if (renders > 5000) postQuitMessage(3);  // the close never came
    }
    bool windowShown = false, closeSent = false;

private:
    const mv2::testing::XvfbServer& server_;
};

void expectNear(const Rgb& got, const Rgb& wanted, const char* what) {
    EXPECT_NEAR(got.r, wanted.r, 8) << what;
    EXPECT_NEAR(got.g, wanted.g, 8) << what;
    EXPECT_NEAR(got.b, wanted.b, 8) << what;
}

TEST(OnAnXDisplay, TheProgramShowsItsSplashAndWindowAndEndsWhenClosed) {
    mv2::testing::XvfbServer server;
    std::string why;
    if (!server.start(why)) GTEST_SKIP() << why;
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    mv2::testing::TempDataRoot root;
    WindowSystem windows(WindowSystem::Mode::Display);
    if (!windows.hasDisplay()) GTEST_SKIP() << "SDL cannot open " << server.display() << ": " << SDL_GetError();

    EngineLibrary engine;
    ASSERT_TRUE(engine.load(MV2_ENGINE_LIBRARY_PATH)) << engine.error();
    seen.server = &server;
    realAdapters = engine.GetNumVidAdapters;
    engine.GetNumVidAdapters = adaptersSeeingTheSplash;

    std::vector<std::string> calls;
    ClosingMenus menus(calls, server);
    MainProgram::Setup setup;
    setup.engine = &engine;
    setup.menus = &menus;
    setup.commandLine = CommandLine({"-w"});
    setup.programFolder = MV2_RESOURCES_FOLDER;
    MainProgram program(std::move(setup));
    CMV2KTApp app(program);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.Run(), 0) << "closing the window ends the program cleanly";

    ASSERT_EQ(seen.pixels.size(), 3u) << "the engine's menu start listed the adapters";
    expectNear(seen.pixels[0], {240, 150, 30}, "the splash's sun");
    expectNear(seen.pixels[1], {40, 110, 170}, "the splash's water");
    expectNear(seen.pixels[2], {16, 40, 88}, "the splash's sky");
    EXPECT_TRUE(menus.windowShown) << "the render window is on the screen";
    EXPECT_TRUE(menus.closeSent);
    EXPECT_FALSE(server.hasViewableWindow("Movantris 2 KT")) << "no window is left";
}

}  // namespace
}  // namespace mv2::mainapp
