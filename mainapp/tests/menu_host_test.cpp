// The program's bridge to its menu movies on a headless GL device, with a small
// movie of the test's own in place of the program's: start and end, the messages
// both ways, the in-game items, the loading progress and the input rules.
#include "mainapp/src/interface/engine_video_modes.h"
#include "mainapp/src/interface/mv2kt_interface.h"
#include "platform/gpu/camera.h"
#include "platform/gpu/device.h"
#include "platform/menuhost/external_interface.h"
#include "platform/menuhost/tests/test_movie.h"
#include "testing/fake_clock.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <fstream>

namespace mv2::mainapp {
namespace {

using menuhost::FlashValue;

// The engine as the interface sees it: a camera of its own, a loading progress and a
// data folder the test sets, and the callbacks it was given.
class FakeEngine final : public InterfaceEngine {
public:
    bool EngineExists() const override { return exists; }
    gpu::Camera* RenderCamera() const override { return camera; }
    int LoadingProgress() const override { return progress; }
    std::string ReadLoadingCourseName() override { return "Lake Sorbel"; }
    std::string DataFolder() const override { return folder; }
    // Keeps both callback tables, so that a test can call them as the engine would, for example
    // menu.resize() after a change of the camera.
    void SetHikariFunctions(const EngineInterface::MenuCallbacks& m,
                            const EngineInterface::MouseCallbacks& mo) override {
        menu = m;
        mouse = mo;
    }
    // Stopping the interface sets this back to null, which is why engineFrame tests it before the
    // call.
    void SetPostRenderDraw(void (*d)(void*)) override { draw = d; }

    bool exists = true;
    // Not owned. The fixture or a test owns the camera and has to point this elsewhere before that
    // camera goes.
    gpu::Camera* camera = nullptr;
    int progress = 0;
    std::string folder;
    EngineInterface::MenuCallbacks menu;
    EngineInterface::MouseCallbacks mouse;
    void (*draw)(void*) = nullptr;
};

// The message a call to the movie carried.
std::string sentText(const std::string& call) {
    // Gives an empty string when the call does not read or has more or fewer than one argument, so
    // a comparison with a real message simply fails.
    const auto request = menuhost::ReadRequest(call);
    return request && request->arguments.size() == 1 ? request->arguments[0].getString() : std::string();
}

struct Logged {
    std::string text;
    const char* source;
    int line;
};

// Runs the real MV2KTInterface against a fake engine, a fake clock and scripted movies. What it
// sends out through its callbacks is collected in logged, stopMessages and dispatched; what
// reaches the main movie is in script.calls.
class MenuHost : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        device = gpu::Device::createHeadless(&error);
        ASSERT_TRUE(device) << error;
        camera = gpu::Camera::create();
        // 960 x 600 is the size the item coordinates are written for, so on this camera an item's
        // place equals the numbers in its config.
        camera->raster = gpu::Raster::create(960, 600, gpu::RasterType::CameraTexture);
        engine.camera = camera.get();
        engine.folder = root.path().string() + "/";
        library.add("TestShell.swf", menuhost::testing::TestMovieFactory(script));
        // The items have a script of their own, so script holds only what the main movie was sent
        // and how long it ran.
        library.add("Speedometer.swf", menuhost::testing::TestMovieFactory(itemScript));
    }
    // The interface goes first, as it was given pointers to the engine, the movies and the clock,
    // and the engine points to the camera. The device outlasts both as a member.
    void TearDown() override {
        menus.reset();
        camera.reset();
    }
    // To be called before start(), since the items are read during Start. Without this file only
    // the main movie's control exists.
    void writeConfig(const std::string& items) {
        std::ofstream(root.path() / "InGameUIConfig.xml") << "<InGameUI><items>" << items << "</items></InGameUI>";
    }
    // The callbacks capture the fixture, whose lists they fill, so the interface must not outlive
    // it. A failed Start is reported here, but the test goes on with the returned interface.
    MV2KTInterface& start() {
        MV2KTInterface::Setup s;
        s.engine = &engine;
        s.movies = &library;
        s.clock = &clock;
        s.log = [this](const std::string& text, const char* source, int line) {
            logged.push_back({text, source, line});
        };
        s.showStopMessage = [this](const std::string& text) { stopMessages.push_back(text); };
        s.dispatch = [this](const std::string& message) { dispatched.push_back(message); };
        s.applyCourseRecords = [] { return true; };
        menus = std::make_unique<MV2KTInterface>(std::move(s));
        EXPECT_TRUE(menus->Start());
        return *menus;
    }
    bool loggedText(const std::string& text) const {
        for (const Logged& l : logged) {
            if (l.text == text) return true;
        }
        return false;
    }
    // The engine's frame: its drawing over the picture, then the picture (RGBA, rows from the top).
    std::vector<uint8_t> engineFrame() {
        // The picture is cleared to opaque blue first, so a pixel that is still blue shows that no
        // menu was drawn there.
        EXPECT_TRUE(camera->beginUpdate());
        camera->clear({0, 0, 255, 255}, gpu::clear_flag::Image);
        if (engine.draw) engine.draw(nullptr);
        camera->endUpdate();
        auto image = camera->raster->readPixels();
        return std::vector<uint8_t>(image->pixels.begin(), image->pixels.end());
    }

    // Members are destroyed from the last to the first, so menus has to stay below everything it
    // points to, and the camera below the device.
    mv2::testing::TempDataRoot root;
    std::unique_ptr<gpu::Device> device;
    std::unique_ptr<gpu::Camera> camera;
    FakeEngine engine;
    // Time starts at 1000 ms and moves only when a test advances it, which makes the movie's
    // running time predictable.
    mv2::testing::FakeClock clock{1000};
    menuhost::testing::TestMovieScript script, itemScript;
    menuhost::MovieLibrary library;
    std::vector<Logged> logged;
    std::vector<std::string> stopMessages, dispatched;
    std::unique_ptr<MV2KTInterface> menus;
};

TEST_F(MenuHost, StartsWithTheMainMovieAndEndsWithoutAny) {
    MV2KTInterface& m = start();
    EXPECT_TRUE(m.IsStarted());
    EXPECT_TRUE(loggedText("Creating Hikari"));
    EXPECT_TRUE(loggedText("Setting Hikari path"));
    EXPECT_TRUE(loggedText("Flash control is OK"));
    // The source name and line number are compared literally as part of the log's output, so
    // altering either in the interface fails here.
    EXPECT_STREQ(logged[0].source, ".\\src\\MV2KTInterface");
    EXPECT_EQ(logged[0].line, 244);
    EXPECT_EQ(m.manager()->path(), engine.folder + "UI/row/");
    ASSERT_EQ(m.controls().size(), 1u);
    EXPECT_EQ(m.controls()[0]->getName(), "MainUI");
    EXPECT_EQ(m.manager()->focusedControl(), m.controls()[0]);
    EXPECT_TRUE(engine.menu.frame && engine.mouse.move && engine.draw) << "the engine's callbacks are registered";
    EXPECT_TRUE(m.Start()) << "a second start does nothing";

    // Stop undoes what Start set up: the controls go, the draw callback is taken back from the
    // engine, and later messages are refused with false instead of reaching a movie.
    m.Stop();
    EXPECT_FALSE(m.IsStarted());
    EXPECT_TRUE(m.controls().empty());
    EXPECT_EQ(engine.draw, nullptr) << "the engine no longer draws the menus";
    EXPECT_FALSE(m.SendToFlash("<dataUpdate id='a' type='bool' value=\"true\" />"));
}

TEST_F(MenuHost, WithoutTheMainMovieTheMenusDoNotStart) {
    // An empty library stands for the main movie not being found. Start then fails, tells the user
    // once through showStopMessage and leaves the interface not started.
    library = menuhost::MovieLibrary();
    MV2KTInterface::Setup s;
    s.engine = &engine;
    s.movies = &library;
    s.log = [this](const std::string& text, const char* source, int line) { logged.push_back({text, source, line}); };
    s.showStopMessage = [this](const std::string& text) { stopMessages.push_back(text); };
    menus = std::make_unique<MV2KTInterface>(std::move(s));
    EXPECT_FALSE(menus->Start());
    EXPECT_FALSE(menus->IsStarted());
    ASSERT_EQ(stopMessages.size(), 1u);
    EXPECT_EQ(stopMessages[0],
              "Unable to find the Adobe Flash Player.  Please go to http://www.adobe.com/go/getflashplayer and "
              "download the latest Adobe Flash Player.");
    EXPECT_TRUE(loggedText("ERROR: Unable to find the Adobe Flash Player!"));
    EXPECT_FALSE(loggedText("Flash control is OK"));
}

TEST_F(MenuHost, MessagesGoToTheMainMovieAndItsRequestsToTheProgram) {
    MV2KTInterface& m = start();
    EXPECT_TRUE(m.SendToFlash("<dataUpdate id='navigate' type='string' value=\"mainMenuPage\" />"));
    EXPECT_TRUE(m.SendToFlash("<dataUpdate id='password' type='string' value=\"secret\" />"));
    // Both messages reach the movie, the password too; it is only the log that leaves the password
    // out.
    ASSERT_EQ(script.calls.size(), 2u);
    EXPECT_EQ(script.calls[0],
              menuhost::WriteInvoke("sendToActionScript", {FlashValue("<dataUpdate id='navigate' type='string' "
                                                                      "value=\"mainMenuPage\" />",
                                                                      FlashValue::kWideString)}));
    // The log's copy has a newline added, so the text looked for here differs from the one sent.
    EXPECT_TRUE(loggedText("<dataUpdate id='navigate' type='string' value=\"mainMenuPage\" />\n"))
        << "copied to the debug log while the menus are not ready";
    for (const Logged& l : logged) EXPECT_EQ(l.text.find("secret"), std::string::npos) << "never the password";

    m.SetReady();
    const size_t lines = logged.size();
    // The movie's reply decides the result: a string "failed" makes SendToFlash return false,
    // although the call was delivered. The empty reply is put back afterwards so that later sends
    // succeed.
    script.answer = "<string>failed</string>";
    EXPECT_FALSE(m.SendToFlash("<dataUpdate id='a' type='int' value=\"1\" />")) << "the movie's failure";
    EXPECT_EQ(logged.size(), lines) << "nothing more is logged once ready";
    script.answer = "<null/>";

    m.ShowMessageBox("Rider <Anna> left", 48, "Race");
    // The message travels as a string inside another XML call, so its own quotes appear escaped as
    // &quot; in the recorded call.
    EXPECT_NE(script.calls.back().find("iconID=&quot;warning&quot; title=&quot;Race&quot;"), std::string::npos)
        << script.calls.back();

    // The movie's own call, with a string, a number and a second string: the strings go on in order.
    const std::string answer = script.sink(menuhost::WriteInvoke(
        "OnButtonPressed", {FlashValue("<requestAction id=\"help\"/>", FlashValue::kWideString), FlashValue(2.5f),
                            FlashValue("<requestAction id=\"quit\"/>", FlashValue::kWideString)}));
    EXPECT_EQ(answer, "<null/>");
    EXPECT_EQ(dispatched, (std::vector<std::string>{"<requestAction id=\"help\"/>", "<requestAction id=\"quit\"/>"}));
    // An injected request takes the same way out as one from the movie, without a call from the
    // movie.
    m.InjectRequest("<requestAction id=\"liveRacing\"/>");
    EXPECT_EQ(dispatched.back(), "<requestAction id=\"liveRacing\"/>");

    // The XML breaks off in the middle of a tag. The movie still gets a valid empty reply, and the
    // count stays at three: two strings from the movie and one injected request.
    EXPECT_EQ(script.sink("<invoke name=\"sendToExternal"), "<null/>") << "a call that does not read";
    EXPECT_EQ(dispatched.size(), 3u) << "changes nothing";
}

// Follows a click from the mouse to the program's request: drawing attaches the control, SetReady
// opens the input, the move puts the pointer on the button, and the press and release make the
// movie send raceNow.
TEST_F(MenuHost, AClickOnTheMainMenuSendsItsRequest) {
    MV2KTInterface& m = start();
    m.RenderControls();
    ASSERT_TRUE(m.controls()[0]->attached()) << "the first drawing attaches the main menu to the camera";
    m.SetReady();
    m.Update();
    EXPECT_TRUE(m.InjectMouseMoveAt(60, 30));
    EXPECT_TRUE(m.IsPointOverUI());
    EXPECT_TRUE(m.InjectMouseButtonDown(0));
    EXPECT_TRUE(m.InjectMouseButtonUp(0));
    m.Update();
    EXPECT_EQ(dispatched, (std::vector<std::string>{"<requestAction id=\"raceNow\"/>"}));
    const std::vector<uint8_t> picture = engineFrame();
    // Four bytes per pixel, rows from the top: this is the red byte of the pixel at x 10, y 550.
    // With + 2 the check below reads the blue byte of the same pixel, which is the clear colour
    // showing through.
    EXPECT_EQ(picture[(550 * 960 + 10) * 4], 255) << "the main menu's red lies over the frame";

    m.SetUIFrozen(true);
    const std::vector<uint8_t> frozen = engineFrame();
    EXPECT_EQ(frozen[(550 * 960 + 10) * 4 + 2], 255) << "frozen menus are not drawn";
}

// The return value has two meanings to keep apart. Before the menus are ready, input is not taken
// (false); after Stop it is reported as taken (true), yet nothing is dispatched and no point
// counts as over the menus.
TEST_F(MenuHost, InputIsTakenOnlyWhileTheMenusAreReady) {
    MV2KTInterface& m = start();
    m.RenderControls();
    EXPECT_FALSE(m.InjectMouseMoveAt(60, 30)) << "not ready";
    EXPECT_FALSE(m.InjectMouseButtonDown(0));
    m.Stop();
    EXPECT_TRUE(m.InjectMouseMoveAt(60, 30)) << "stopped: taken, and nothing is passed";
    EXPECT_TRUE(m.InjectMouseButtonDown(0));
    EXPECT_TRUE(m.InjectMouseButtonUp(0));
    EXPECT_FALSE(m.IsPointOverUI());
    m.InjectWheel(true);
    m.InjectKeyEvent(0x0100, 0x26, 0);
    EXPECT_TRUE(dispatched.empty());
}

TEST_F(MenuHost, TheLoadingProgressGoesOutUntilTheRideIsReady) {
    MV2KTInterface& m = start();
    m.RenderControls();
    // Before SetReady an Update runs the movie but sends no progress. The value goes back to 0
    // before the loading page is shown, so that the 50 is not left standing.
    engine.progress = 50;
    m.Update();
    EXPECT_GT(script.draws, 0) << "the main movie runs before the menus are ready (it asks for their boot)";
    EXPECT_TRUE(script.calls.empty()) << "but hears of no loading";
    engine.progress = 0;
    m.SetReady();
    // Showing the page sends at least three messages in a fixed order: the status text with the
    // course's name comes first and the page itself third.
    m.ShowLoadingPage(1);
    ASSERT_GE(script.calls.size(), 3u);
    EXPECT_NE(script.calls[0].find("loadingCourseStatusText"), std::string::npos);
    EXPECT_NE(script.calls[0].find("Loading Lake Sorbel"), std::string::npos);
    EXPECT_NE(script.calls[2].find("loadingCoursePage"), std::string::npos);

    auto progressSent = [this](int value) {
        for (const std::string& call : script.calls) {
            if (sentText(call) == FormatIntDataUpdate("loadingCourseProgress", value)) return true;
        }
        return false;
    };
    engine.progress = 100;
    // Half a second on the fake clock has to arrive as movie time, hence more than 0.4 s. At 100
    // the movie still runs, so its last progress can be shown.
    clock.advanceMs(500);
    m.Update();
    EXPECT_TRUE(progressSent(100));
    const double atHundred = script.seconds;
    EXPECT_GT(atHundred, 0.4) << "the movie's time passed";
    engine.progress = 101;
    clock.advanceMs(500);
    m.Update();
    // The value sent before was 100, so 101 stays unsent and the movie's time stops. That is the
    // relay's rule seen from outside.
    EXPECT_FALSE(progressSent(101)) << "the ride is ready: 101 goes out only when nothing was sent before";
    EXPECT_EQ(script.seconds, atHundred) << "the movie's time stands while the ride takes over";

    const size_t calls = script.calls.size();
    // Leaving the page sends exactly two messages: the way back to the main menu, then the
    // progress. The relay has been reset in between, and the engine still reports 101, so that
    // value now goes out.
    m.ShowLoadingPage(0);
    ASSERT_EQ(script.calls.size(), calls + 2);
    EXPECT_EQ(sentText(script.calls[calls]), FormatStringDataUpdate("navigate", "mainMenuPage"));
    EXPECT_EQ(sentText(script.calls[calls + 1]), FormatIntDataUpdate("loadingCourseProgress", 101))
        << "after a reset 101 is the first value sent";
}

TEST_F(MenuHost, InGameItemsAreLaidOutShownAndHidden) {
    // The reader goes by the name and value attributes, so the settings can be written with a
    // short tag. Item 2 stands before item 1 to show that the controls are ordered by id and not
    // by place in the file.
    writeConfig(
        "<item id='2'><a name='name' value='Speed'/><a name='file' value='Speedometer.swf'/>"
        "<a name='x' value='480'/><a name='y' value='300'/><a name='width' value='240'/>"
        "<a name='height' value='150'/><a name='isMenu' value='true'/><a name='clickable' value='false'/></item>"
        "<item id='1'><a name='name' value='Map'/><a name='file' value='Speedometer.swf'/>"
        "<a name='width' value='480'/><a name='height' value='300'/><a name='yRelativeToTop' value='false'/>"
        "<a name='y' value='10'/></item>"
        "<item id='1'><a name='name' value='Twice'/><a name='file' value='Speedometer.swf'/></item>"
        "<item id='3'><a name='name' value='Gone'/><a name='file' value='Missing.swf'/></item>");
    MV2KTInterface& m = start();
    // The main movie and ids 1, 2 and 3. The item whose movie file is missing still has a control
    // and leaves a line in the log; only the second item with id 1 is dropped.
    ASSERT_EQ(m.controls().size(), 4u);
    EXPECT_EQ(m.controls()[1]->getName(), "Map") << "ascending id, the first of two ids wins";
    EXPECT_EQ(m.controls()[2]->getName(), "Speed");
    EXPECT_TRUE(m.controls()[2]->clickable) << "a menu item is always clickable";
    EXPECT_FALSE(m.controls()[1]->getVisibility()) << "in-game items start hidden";
    EXPECT_TRUE(m.controls()[1]->alphaOption());
    EXPECT_FALSE(m.controls()[0]->transparent());
    EXPECT_TRUE(loggedText("Could not load '" + engine.folder + "UI/row/Missing.swf', the file was not found."));

    // Both factors are 2. Map grows from 480 x 300 to 960 x 600 and, bottom aligned, starts at y
    // 1200 - 600 = 600. Speed starts at 480 * 2 = 960 across and 300 * 2 = 600 down. A local
    // coordinate of 0 marks the item's edge.
    ASSERT_TRUE(m.LayoutInGameItems(camera.get(), 1920, 1200));
    short w = 0, h = 0;
    m.controls()[1]->getExtent(w, h);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(m.controls()[1]->toLocalY(600), 0) << "bottom aligned whatever its y";
    EXPECT_EQ(m.controls()[2]->toLocalX(960), 0) << "x scaled by 1920 / 960";
    EXPECT_EQ(m.controls()[2]->toLocalY(600), 0) << "y scaled by 1200 / 600 from the top";

    // Frozen on purpose first: showing the in-game items also ends the freeze, hides the main
    // movie and moves the focus to the first in-game control.
    m.SetUIFrozen(true);
    m.SetInGameUIVisible(true);
    EXPECT_FALSE(m.frozen());
    EXPECT_FALSE(m.controls()[0]->getVisibility());
    EXPECT_TRUE(m.controls()[1]->getVisibility());
    EXPECT_EQ(m.manager()->focusedControl(), m.controls()[1]);
    // The two groups take turns: true shows the items marked isMenu and hides the others, false
    // does the reverse.
    m.ShowInGameMenus(true);
    EXPECT_FALSE(m.controls()[1]->getVisibility());
    EXPECT_TRUE(m.controls()[2]->getVisibility()) << "expanded: the menu items";
    m.ShowInGameMenus(false);
    EXPECT_TRUE(m.controls()[1]->getVisibility());
    EXPECT_FALSE(m.controls()[2]->getVisibility());
    m.SetInGameUIVisible(false);
    EXPECT_TRUE(m.controls()[0]->getVisibility());
    EXPECT_FALSE(m.controls()[1]->getVisibility());
    EXPECT_EQ(m.manager()->focusedControl(), m.controls()[0]);

    // Releasing detaches the controls but keeps them. The resize callback given to the engine
    // attaches them again, so a change of the camera needs both steps.
    m.ReleaseControlSurfaces();
    for (auto* control : m.controls()) EXPECT_FALSE(control->attached());
    engine.menu.resize();
    for (auto* control : m.controls()) EXPECT_TRUE(control->attached()) << "the camera's resize lays them out again";
}

TEST_F(MenuHost, AnInGameItemOnThe3DViewMovesWithIt) {
    writeConfig(
        "<item id='1'><a name='name' value='Button'/><a name='file' value='Speedometer.swf'/>"
        "<a name='relativeTo3DViewport' value='true'/><a name='yRelativeToTop' value='false'/>"
        "<a name='width' value='150'/><a name='height' value='60'/></item>"
        "<item id='2'><a name='name' value='Logo'/><a name='file' value='Speedometer.swf'/>"
        "<a name='relativeTo3DViewport' value='false'/><a name='yRelativeToTop' value='false'/>"
        "<a name='width' value='150'/><a name='height' value='60'/></item>");
    MV2KTInterface& m = start();
    ASSERT_TRUE(m.LayoutInGameItems(camera.get(), 960, 600));
    m.SetReady();
    m.SetInGameUIVisible(true);
    m.controls()[2]->show();
    // On the 600 pixel high window an item 60 high starts at 600 - 60 = 540.
    EXPECT_EQ(m.controls()[1]->toLocalY(540), 0) << "bottom aligned on the window";

    // The ride's display takes 40 pixels above and 50 below the 3D view.
    auto band = gpu::Camera::create();
    // The 3D view covers rows 40 to 550 of the window's raster. An item 60 high on its lower edge
    // starts at 550 - 60 = 490, which is 50 less than before.
    band->raster = gpu::Raster::createSubRaster(camera->raster, {0, 40, 960, 510});
    engine.camera = band.get();
    engineFrame();
    EXPECT_EQ(m.controls()[1]->toLocalY(490), 0) << "moved up onto the 3D view";
    EXPECT_TRUE(m.controls()[1]->shifted);
    EXPECT_EQ(m.controls()[2]->toLocalY(540), 0) << "an item of the window stays";
    // The second frame with the same view must not move the item by another 50, to 440. The
    // shifted flag tells that the move is already in place.
    engineFrame();
    EXPECT_EQ(m.controls()[1]->toLocalY(490), 0) << "moved once";

    // With the full camera back, the next frame takes the move back and clears the flag. Both
    // changes happen while drawing, so a frame is needed before the position can be checked.
    engine.camera = camera.get();
    engineFrame();
    EXPECT_EQ(m.controls()[1]->toLocalY(540), 0) << "back without the display";
    EXPECT_FALSE(m.controls()[1]->shifted);
    // The fixture's end destroys the menus after this, with no render camera set, as in
    // FakeEngine's initial state.
    engine.camera = nullptr;
}

// The texts have padded numbers, as in " 800 x  600", which must read like unpadded ones. A text
// without a width, or an empty one, gives no mode at all instead of one with zeros.
TEST(EngineVideoModes, ReadTheEnginesModeTexts) {
    struct Case {
        const char* text;
        std::optional<MenuVideoMode> mode;
    } cases[] = {
        {"* windowed *", MenuVideoMode{0, 0, 32, true}},
        {"32bit: 1280 x 1024 (Fullscreen)", MenuVideoMode{1280, 1024, 32, false}},
        {"16bit:  800 x  600 (Fullscreen)", MenuVideoMode{800, 600, 16, false}},
        {"32bit: x 600", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto mode = EngineVideoModes::ReadModeText(c.text);
        ASSERT_EQ(mode.has_value(), c.mode.has_value()) << c.text;
        if (!mode) continue;
        EXPECT_EQ(mode->windowed, c.mode->windowed) << c.text;
        // For a windowed mode only the flag is compared; the sizes and depth in the table's first
        // row are not checked.
        if (mode->windowed) continue;
        EXPECT_EQ(mode->width, c.mode->width) << c.text;
        EXPECT_EQ(mode->height, c.mode->height) << c.text;
        EXPECT_EQ(mode->depth, c.mode->depth) << c.text;
    }
}

}  // namespace
}  // namespace mv2::mainapp
