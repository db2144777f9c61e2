// The program's menus on the engine library's own frame, headless on EGL: the main
// menu is drawn over the engine's picture from the settings the program pushed, and
// the rider's clicks on it reach the program as the page's requests.
#include "mainapp/menus/menu_movies.h"
#include "mainapp/menus/test_shell_movie.h"
#include "mainapp/src/interface/engine_video_modes.h"
#include "mainapp/src/interface/library_interface_engine.h"
#include "mainapp/src/interface/mv2kt_interface.h"
#include "mainapp/src/main_program.h"
#include "mainapp/src/menu_frame/menu_frame.h"
#include "mainapp/src/menu_frame/program_frame_host.h"
#include "mainapp/src/menu_frame/program_menus.h"
#include "platform/gpu/gl.h"
#include "platform/scene/image.h"
#include "platform/window/window_api.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace mv2::mainapp {
namespace {

// What the engine's frame showed last, read where the menus draw: after them, before it is shown.
struct FrameCapture {
    // The library takes a bare function pointer, which can carry no object, so the menus' own draw
    // function is kept in a static. It stays null until the menus register one, and drawAndRead
    // then skips the menus and only reads the frame.
    static inline void (*menusDraw)(void*) = nullptr;
    static inline std::shared_ptr<scene::Image> last;
    static void drawAndRead(void* engine) {
        if (menusDraw) menusDraw(engine);
        // The viewport gives the size and corner of what is being drawn, and the bound draw
        // framebuffer is remembered because the steps below bind others in its place.
        GLint viewport[4] = {}, target = 0;
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
        const int w = viewport[2], h = viewport[3];
        // The frame may be multisampled: it is resolved into a picture of its own to be read.
        GLuint texture = 0, framebuffer = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(target));
        // Source and destination have the same size, as a multisample resolve requires, so each
        // pixel lands on its own place without scaling. The copy also moves the viewport's corner
        // to 0, 0.
        glBlitFramebuffer(viewport[0], viewport[1], viewport[0] + w, viewport[1] + h, 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        // Reading now comes from the single-sample copy: glReadPixels fails on a multisampled
        // framebuffer.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        auto image = scene::Image::create(w, h);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image->pixels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // Binds the engine's target for both drawing and reading, before the temporary framebuffer
        // is deleted. Deleting a bound framebuffer would leave framebuffer 0 in its place, and the
        // engine would go on drawing there.
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(target));
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
        last = image;  // the engine's rasters keep their top row first, as images do
    }
};

// The engine library as the menus see it, with the capture after the menus' drawing.
class CapturingEngine final : public InterfaceEngine {
public:
    explicit CapturingEngine(EngineLibrary& engine) : library_(engine) {}
    bool EngineExists() const override { return library_.EngineExists(); }
    gpu::Camera* RenderCamera() const override { return library_.RenderCamera(); }
    int LoadingProgress() const override { return library_.LoadingProgress(); }
    std::string ReadLoadingCourseName() override { return library_.ReadLoadingCourseName(); }
    std::string DataFolder() const override { return library_.DataFolder(); }
    void SetHikariFunctions(const EngineInterface::MenuCallbacks& m,
                            const EngineInterface::MouseCallbacks& mo) override {
        library_.SetHikariFunctions(m, mo);
    }
    // Keeps the menus' function aside and gives the library drawAndRead instead, which calls it
    // first and then reads the picture. The static is set before the library gets the callback, so
    // a frame drawn right after already has the menus in it. A null draw unregisters the capture
    // as well.
    void SetPostRenderDraw(void (*draw)(void*)) override {
        FrameCapture::menusDraw = draw;
        library_.SetPostRenderDraw(draw ? &FrameCapture::drawAndRead : nullptr);
    }

private:
    LibraryInterfaceEngine library_;
};

// Builds the program with the real engine library, the real menus and a headless window system,
// then lets the test drive it frame by frame through program->Idle(). The objects point at each
// other, so the order in which SetUp makes them and TearDown drops them matters.
class MenusOnTheEngine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.load(MV2_ENGINE_LIBRARY_PATH)) << engine.error();
        // The program's movies; the main one is kept at hand to find its buttons.
        menus::AddMenuMovies(library);
        library.add(menus::kMainMovieFile,
                    [this](menuhost::FlashCallSink sink) -> std::unique_ptr<menuhost::MenuMovie> {
                        auto movie = std::make_unique<menus::TestShellMovie>(std::move(sink), menus::MenuLog{});
                        // The movie's owner is whoever called this factory; shell only looks at
                        // it. It is null until the main movie has been made, so a test checks it
                        // after the start.
                        shell = movie.get();
                        return movie;
                    });
        MV2KTInterface::Setup s;
        s.engine = &interfaceEngine;
        s.movies = &library;
        // Each request is noted first and then handled as in the program. programMenus is looked
        // up when a request comes, since it is made further down; no request may arrive before
        // that.
        s.dispatch = [this](const std::string& message) {
            requests.push_back(message);
            programMenus->dispatcher.DispatchFlashMessage(message);
        };
        s.applyCourseRecords = [this] {
            programMenus->MenusStarted();
            return true;
        };
        menus = std::make_unique<MV2KTInterface>(std::move(s));
        MainProgram::Setup setup;
        setup.engine = &engine;
        setup.menus = menus.get();
        setup.commandLine = CommandLine({"-w"});
        setup.programFolder = root.path();
        program = std::make_unique<MainProgram>(std::move(setup));
        // The menus' code and the menu frame, as the program has them.
        programMenus = std::make_unique<ProgramMenus>(*program, *menus);
        ASSERT_TRUE(programMenus->load()) << programMenus->error();
        frameHost = std::make_unique<ProgramFrameHost>(*program);
        MenuFrame::Setup f;
        f.host = frameHost.get();
        f.menus = menus.get();
        f.clock = &mv2::SystemClock::Instance();
        // The setup must be complete here, because the frame is made from it on the next line.
        programMenus->AddTo(f);
        frame = std::make_unique<MenuFrame>(f);
        program->SetMenuFrame([this] { frame->Idle(); });
    }
    void TearDown() override {
        // SetUp stops at its first failed assertion, so the program may not have been made.
        if (!program) return;
        program->RsEventHandler(rsRWTERMINATE, nullptr);
        const mv2::window::HWND render = program->GetMainWindow();
        if (mv2::window::isWindow(render)) {
            // The window outlives its use by the program: with the default procedure in place,
            // messages sent while it is destroyed no longer reach the program's handler.
            mv2::window::setWindowProc(render, mv2::window::defWindowProc);
            mv2::window::destroyWindow(render);
        }
        // The frame goes before the host and the menus it was given pointers to, and the menus go
        // after the program, which holds one too.
        frame.reset();
        frameHost.reset();
        program.reset();
        programMenus.reset();
        menus.reset();
        // The picture is static and would otherwise still be there when the next test looks for
        // one.
        FrameCapture::last.reset();
    }

    mv2::testing::TempDataRoot root;
    mv2::window::WindowSystem windows{mv2::window::WindowSystem::Mode::Headless};
    EngineLibrary engine;
    // Built from engine, so it must stay declared after it.
    CapturingEngine interfaceEngine{engine};
    menuhost::MovieLibrary library;
    menus::TestShellMovie* shell = nullptr;
    std::vector<std::string> requests;
    std::unique_ptr<MV2KTInterface> menus;
    std::unique_ptr<MainProgram> program;
    std::unique_ptr<ProgramMenus> programMenus;
    std::unique_ptr<ProgramFrameHost> frameHost;
    std::unique_ptr<MenuFrame> frame;
};

// The colours of a picture, and how many of its pixels differ from another's.
size_t colourCount(const scene::Image& image) {
    // Each pixel becomes one number from its red, green and blue, with alpha left out: 255, 128, 0
    // gives 0x0080FF. An empty picture counts 0.
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < image.pixels.size(); i += 4)
        colours.insert(uint32_t(image.pixels[i]) | uint32_t(image.pixels[i + 1]) << 8 |
                       uint32_t(image.pixels[i + 2]) << 16);
    return colours.size();
}
// Compares red, green and blue at the same byte offset, so the count means something only for
// pictures of equal width. Where one is longer, its surplus pixels are not counted.
size_t differingPixels(const scene::Image& a, const scene::Image& b) {
    size_t count = 0;
    for (size_t i = 0; i + 3 < a.pixels.size() && i + 3 < b.pixels.size(); i += 4)
        count += !std::equal(a.pixels.begin() + long(i), a.pixels.begin() + long(i) + 3, b.pixels.begin() + long(i));
    return count;
}

TEST_F(MenusOnTheEngine, TheMainMenuIsDrawnFromThePushedSettingsAndItsClicksAreRequests) {
    ASSERT_EQ(program->StartSkeleton(), 1);
    ASSERT_TRUE(menus->IsStarted());
    ASSERT_TRUE(shell) << "the main movie was loaded";
    program->RsEventHandler(rsINPUTDEVICEATTACH, nullptr);
    program->Idle();  // the settings push, the engine's start in menu mode, the first menu frame
    ASSERT_TRUE(program->state().uiCamera);
    EXPECT_TRUE(menus->IsReady()) << "the menu frame pushed every setting";
    ASSERT_EQ(engine.GetInstance()->PostRenderSceneCallback, &FrameCapture::drawAndRead)
        << "the menus draw in the engine's frame";
    for (int i = 0; i < 3; ++i) program->Idle();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "<requestAction id=\"bootComplete\"/>"), requests.end())
        << "the main movie asked for its boot";

    // The rider's clicks, as the render window's mouse handler gives them.
    auto click = [this](const char* label) {
        // Looks the label up in what the movie shows now, so a false result also tells that the
        // expected page is not up.
        const menus::ScreenMap::Area* area = shell->screen().find(label);
        if (!area) return false;
        // The middle of the area: from x0 = 100 to x1 = 300 the mouse goes to 200. The move comes
        // first, as the button calls carry no position.
        menus->InjectMouseMove(int((area->x0 + area->x1) / 2), int((area->y0 + area->y1) / 2));
        menus->InjectMouseDown(0);
        menus->InjectMouseUp(0);
        return true;
    };
    ASSERT_TRUE(click("Continue")) << "the splash page";
    for (int i = 0; i < 2; ++i) program->Idle();
    ASSERT_TRUE(shell->screen().find("Race Now")) << "the main menu is shown";
    EXPECT_EQ(shell->mainMenu().versionText(), program->state().versionText) << "from the settings push";
    ASSERT_TRUE(FrameCapture::last);
    // A copy to compare with, since every later frame puts a new picture in last.
    const scene::Image before = *FrameCapture::last;
    ASSERT_TRUE(scene::writeImage(before, (root.path() / "main_menu.png").string()));
    EXPECT_GT(colourCount(before), 8u) << "the frame is not blank";

    // Another pushed value shows at once.
    menus->SendDataUpdate("<dataUpdate id=\"versionText\" type=\"string\" value=\"Version: 9.8.7 of the test\" />");
    program->Idle();
    ASSERT_TRUE(FrameCapture::last);
    EXPECT_GT(differingPixels(before, *FrameCapture::last), 20u) << "the main menu is drawn from the values pushed";

    // Drops the requests of the start, such as bootComplete, so that the exact comparison below
    // sees the click's alone.
    requests.clear();
    ASSERT_TRUE(click("Race Now"));
    menus->Update();  // the menus' part of the next frame, without the ride it asks for
    EXPECT_EQ(requests, (std::vector<std::string>{"<requestAction id=\"raceNow\"/>"}));
    EXPECT_EQ(program->state().QueuedUIEvent, kEnterRideEvent) << "the request reached the dispatcher";
    program->state().QueuedUIEvent = kNoEvent;
}

TEST_F(MenusOnTheEngine, TheSettingsPagesListTheEnginesAdaptersAndModes) {
    ASSERT_EQ(program->StartSkeleton(), 1);
    program->Idle();
    ASSERT_TRUE(program->state().uiCamera);
    EngineVideoModes modes(engine, [] { return std::pair<int, int>{0, 0}; });
    ASSERT_GE(modes.numSubSystems(), 1);
    EXPECT_EQ(modes.currentSubSystem(), 0);
    // Two modes are needed, as mode 1 is selected below.
    ASSERT_GE(modes.numVideoModes(), 2);
    ASSERT_TRUE(modes.videoModeInfo(0));
    EXPECT_TRUE(modes.videoModeInfo(0)->windowed) << "the windowed mode comes first";
    // The count is one past the last index: with 2 modes, 0 and 1 are valid and 2 gives nothing.
    EXPECT_FALSE(modes.videoModeInfo(modes.numVideoModes()));
    ASSERT_TRUE(modes.setVideoMode(1));
    EXPECT_EQ(modes.currentVideoMode(), 1) << "selected for listing";
    ASSERT_TRUE(modes.setVideoMode(0));
    EXPECT_EQ(modes.currentVideoMode(), 0) << "back to the running mode";
    EXPECT_FALSE(modes.setSubSystem(modes.numSubSystems()));
}

}  // namespace
}  // namespace mv2::mainapp
