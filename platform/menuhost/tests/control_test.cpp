// The menu controls on a headless GL device: movies loaded by name from a library,
// calls both ways, input, and the picture drawn where it changed and laid over a
// camera's frame.
#include "platform/gpu/camera.h"
#include "platform/gpu/device.h"
#include "platform/menuhost/external_interface.h"
#include "platform/menuhost/hikari_manager.h"
#include "platform/menuhost/rw_flash_control.h"
#include "platform/menuhost/tests/test_movie.h"
#include "platform/window/messages.h"
#include "platform/window/virtual_keys.h"

#include <gtest/gtest.h>

namespace mv2::menuhost {
namespace {

struct LoggedLine {
    std::string text, source;
    int line;
};

// Builds a headless device, a 320 by 240 camera and a manager over a library with one test movie.
// The movies share the fixture's script: a test sets its fields to steer what they draw or answer
// and reads back what they recorded. Controls are local to each test, so they are destroyed before
// TearDown() runs, while the device still exists.
class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        device = gpu::Device::createHeadless(&error);
        // A failed ASSERT here ends SetUp(), and GoogleTest then skips the test body, so no test
        // runs without a device.
        ASSERT_TRUE(device) << error;
        camera = gpu::Camera::create();
        camera->raster = gpu::Raster::create(320, 240, gpu::RasterType::CameraTexture);
        ASSERT_TRUE(camera->raster);
        library.add("TestShell.swf", testing::TestMovieFactory(script));
        manager =
            std::make_unique<HikariManager>(library, [this](const std::string& text, const char* source, int line) {
                logged.push_back({text, source, line});
            });
        manager->setFullyQualifiedPath("/data/ui/row");
    }
    void TearDown() override {
        manager.reset();
        camera.reset();
    }

    // The result of load() is left unchecked, so a test can have a control without a movie. The
    // test owns the control and the manager gets a plain pointer; a control handed over later lies
    // above the earlier ones.
    std::unique_ptr<RWFlashControl> makeControl(const std::string& file, int width = 320, int height = 240,
                                                Position at = {}) {
        auto control = std::make_unique<RWFlashControl>(*manager, "MainUI", camera.get(), width, height, at);
        control->load(file, *manager);
        manager->setFlashControl(control.get());
        return control;
    }
    // One frame of the camera with the controls laid over it; its pixels (RGBA, rows from the top).
    std::vector<uint8_t> drawFrame(std::initializer_list<RWFlashControl*> controls) {
        EXPECT_TRUE(camera->beginUpdate());
        // Opaque blue stands for the 3D view, so a blue pixel in a test means nothing covered it.
        // The controls lay down the pictures of their last update; drawing a frame does not update
        // them.
        camera->clear({0, 0, 255, 255}, gpu::clear_flag::Image);
        for (RWFlashControl* c : controls) c->DrawOverlay();
        camera->endUpdate();
        auto image = camera->raster->readPixels();
        return std::vector<uint8_t>(image->pixels.begin(), image->pixels.end());
    }
    static std::array<uint8_t, 4> pixel(const std::vector<uint8_t>& pixels, int width, int x, int y) {
        // The width is that of the whole image the pixels come from: (15, 60) in a 320 wide frame
        // starts at byte (60 * 320 + 15) * 4 = 76860.
        const size_t i = (size_t(y) * width + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
    // A click at (x, y) of the window, as the render window's mouse handler gives it.
    void click(int x, int y) {
        // Down and up carry no point, so the move has to come first. The three messages wait in
        // the control's queue until the update runs them.
        manager->injectMouseMove(short(x), short(y));
        manager->injectMouseDown(0);
        manager->injectMouseUp(0);
        manager->update(true);
    }

    std::unique_ptr<gpu::Device> device;
    std::unique_ptr<gpu::Camera> camera;
    testing::TestMovieScript script;
    MovieLibrary library;
    std::unique_ptr<HikariManager> manager;
    std::vector<LoggedLine> logged;
};

TEST_F(Controls, AMovieLoadsByItsFileNameAndAMissingOneIsLogged) {
    auto main = makeControl("TestShell.swf");
    EXPECT_TRUE(main->hasMovie());
    EXPECT_TRUE(logged.empty());

    auto missing = makeControl("Speedometer.swf");
    EXPECT_FALSE(missing->hasMovie());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].text, "Could not load '/data/ui/row/Speedometer.swf', the file was not found.");
    EXPECT_EQ(logged[0].source, ".\\src\\RWFlashControl");
    EXPECT_EQ(logged[0].line, 335);
    // Without a movie the call is not sent, and the control answers with this string itself.
    EXPECT_EQ(missing->callFunction("sendToActionScript", {FlashValue(std::string("x"))}),
              FlashValue(std::string("failed")));
    missing->update(true);  // draws nothing, and does not fail
}

TEST_F(Controls, CallsReachTheMovieAndItsAnswerComesBack) {
    auto main = makeControl("TestShell.swf");
    script.answer = "<string>done &amp; dusted</string>";
    const FlashValue answer = main->callFunction(
        "sendToActionScript", {FlashValue(std::string("<dataUpdate id='a' value=\"1\"/>"), FlashValue::kWideString)});
    ASSERT_EQ(script.calls.size(), 1u);
    // The argument is text inside the call's own XML and must not be read as part of it, so both
    // kinds of quote come out as entities, like the angle brackets.
    EXPECT_EQ(script.calls[0],
              "<invoke name=\"sendToActionScript\" returntype=\"xml\"><arguments><string>&lt;dataUpdate "
              "id=&apos;a&apos; value=&quot;1&quot;/&gt;</string></arguments></invoke>");
    EXPECT_EQ(answer, FlashValue("done & dusted", FlashValue::kWideString));
    script.answer = "<string>failed</string>";
    EXPECT_EQ(main->callFunction("sendToActionScript", {}).getString(), "failed");
}

TEST_F(Controls, AClickOnTheMovieReachesTheBoundFunctionUntilItIsUnbound) {
    auto main = makeControl("TestShell.swf");
    std::vector<FlashArguments> received;
    main->bind("sendToExternal", [&](IFlashControl& control, const FlashArguments& arguments) {
        EXPECT_EQ(&control, main.get());
        received.push_back(arguments);
        return FlashValue(std::string("ok"));
    });
    main->bind("", [](IFlashControl&, const FlashArguments&) { return FlashValue(); });
    main->bind("empty", nullptr);
    manager->focusControl(0, 0, main.get());
    // A new ImGui window is hidden on its first frame, and this update draws the first two, so the
    // button is there for the click.
    manager->update(true);

    EXPECT_TRUE(manager->isPointOverHikari(60, 30));
    EXPECT_TRUE(manager->injectMouseMove(60, 30)) << "over the button";
    EXPECT_TRUE(manager->injectMouseDown(0));
    EXPECT_TRUE(manager->injectMouseUp(0));
    // Runs the click in two frames, move and down in one and up in the next, so ImGui sees a press
    // and then a release. The bound function is called from inside this update.
    manager->update(true);
    ASSERT_EQ(received.size(), 1u);
    ASSERT_EQ(received[0].size(), 1u);
    EXPECT_EQ(received[0][0], FlashValue("<requestAction id=\"raceNow\"/>", FlashValue::kWideString));
    ASSERT_EQ(script.answers.size(), 1u);
    EXPECT_EQ(script.answers[0], "<string>ok</string>") << "the function's value goes back to the movie";

    EXPECT_FALSE(manager->injectMouseMove(200, 200)) << "the movie reacts to nothing there";
    main->unbind("sendToExternal");
    // The movie still makes its call, but handleFlashCall() finds no binding, and the callback
    // from load() answers with a null element.
    click(60, 30);
    EXPECT_EQ(received.size(), 1u) << "nothing bound any more";
    ASSERT_EQ(script.answers.size(), 2u);
    EXPECT_EQ(script.answers[1], "<null/>");
}

TEST_F(Controls, ACallTextThatDoesNotReadIsRefusedWithALogLine) {
    auto main = makeControl("TestShell.swf");
    int calls = 0;
    main->bind("sendToExternal", [&](IFlashControl&, const FlashArguments&) {
        ++calls;
        return FlashValue();
    });
    // The sink is the way a movie calls the program. The first text has an unclosed quote and the
    // second is well-formed XML but no invoke; both are refused before the bindings are looked up.
    EXPECT_EQ(script.sink("<invoke name=\"sendToExternal><arguments></arguments>"), "<null/>");
    EXPECT_EQ(script.sink("<requestAction id=\"quit\"/>"), "<null/>");
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].text.find("does not read"), std::string::npos) << logged[0].text;
    EXPECT_EQ(script.sink("<invoke name=\"unknown\" returntype=\"xml\"></invoke>"), "<null/>");
    EXPECT_EQ(logged.size(), 2u) << "a function that is not bound is no fault";
}

TEST_F(Controls, TheWheelBecomesArrowKeysForTheFocusedControl) {
    auto main = makeControl("TestShell.swf");
    manager->update(true);
    EXPECT_FALSE(manager->injectMouseWheel(120)) << "no control has the focus";
    main->focus();
    // One step queues a key-down and a key-up, and the update after it takes them in two frames,
    // so the movie counts a single press. The size does not matter: 120 and 1 give two up keys, 0
    // and -120 two down keys.
    EXPECT_TRUE(manager->injectMouseWheel(120));
    manager->update(true);
    EXPECT_TRUE(manager->injectMouseWheel(1));
    manager->update(true);
    EXPECT_TRUE(manager->injectMouseWheel(0));
    manager->update(true);
    EXPECT_TRUE(manager->injectMouseWheel(-120));
    manager->update(true);
    EXPECT_EQ(script.upKeys, 2);
    EXPECT_EQ(script.downKeys, 2) << "a step of 0 or below is a down arrow";
    main->hide();
    EXPECT_FALSE(manager->injectMouseWheel(120)) << "a hidden control takes nothing";
}

TEST_F(Controls, TheTopmostVisibleControlTakesTheMouse) {
    auto main = makeControl("TestShell.swf");
    auto item = makeControl("TestShell.swf", 160, 120, {100, 0});
    EXPECT_EQ(item->toLocalX(150), 50);
    EXPECT_TRUE(manager->isPointOverHikari(260, 120)) << "the edge belongs to the rectangle";
    // In the item's own pixels this is (30, 30), as the item starts at x = 100 and 130 - 100 = 30.
    EXPECT_TRUE(manager->injectMouseMove(130, 30)) << "over the item's button";
    item->hide();
    EXPECT_TRUE(manager->injectMouseMove(60, 30)) << "the main movie's button";
    main->ReleaseSurfaces();
    EXPECT_FALSE(manager->isPointOverHikari(60, 30)) << "a detached control is not drawn";
}

TEST_F(Controls, ThePictureLiesOverTheFrameOpaqueOrSeeThrough) {
    auto opaque = makeControl("TestShell.swf", 100, 50, {10, 20});
    opaque->setTransparent(false, false);
    manager->update(true);
    auto pixels = drawFrame({opaque.get()});
    // The control covers x 10 to 109 and y 20 to 69, so (15, 60) is (5, 40) in its picture and
    // (100, 25) is (90, 5). The points (5, 25) and (15, 75) lie outside it.
    EXPECT_EQ(pixel(pixels, 320, 15, 60), (std::array<uint8_t, 4>{255, 0, 0, 255})) << "the movie's red, low left";
    EXPECT_EQ(pixel(pixels, 320, 100, 25), (std::array<uint8_t, 4>{0, 0, 0, 255}))
        << "where the movie draws nothing an opaque control is black";
    EXPECT_EQ(pixel(pixels, 320, 5, 25), (std::array<uint8_t, 4>{0, 0, 255, 255})) << "the frame beside it";
    EXPECT_EQ(pixel(pixels, 320, 15, 75), (std::array<uint8_t, 4>{0, 0, 255, 255})) << "the frame below it";

    opaque->setTransparent(true, true);
    script.colour = 0x800000FFu;  // half see-through red
    manager->update(true);
    pixels = drawFrame({opaque.get()});
    EXPECT_EQ(pixel(pixels, 320, 100, 25), (std::array<uint8_t, 4>{0, 0, 255, 255})) << "the frame shows through";
    const auto blended = pixel(pixels, 320, 15, 60);
    // The quad adds premultiplied red to the frame times 1 - alpha. Alpha 128 of 255 gives red 128
    // and leaves blue 255 * 127 / 255 = 127; the tolerance allows for rounding.
    EXPECT_NEAR(blended[0], 128, 2);
    EXPECT_NEAR(blended[2], 127, 2);
    const std::vector<uint8_t> picture = opaque->readPicture();
    EXPECT_EQ(pixel(picture, 100, 90, 10)[3], 0) << "nothing drawn: alpha 0";
    EXPECT_NEAR(pixel(picture, 100, 5, 40)[3], 128, 1);

    opaque->hide();
    pixels = drawFrame({opaque.get()});
    EXPECT_EQ(pixel(pixels, 320, 15, 60), (std::array<uint8_t, 4>{0, 0, 255, 255})) << "a hidden control is not drawn";
}

TEST_F(Controls, OnlyWhatChangedIsDrawnAgain) {
    auto main = makeControl("TestShell.swf");
    manager->update(true);
    ASSERT_TRUE(main->lastDrawnArea());
    EXPECT_EQ(*main->lastDrawnArea(), (DirtyArea::Rect{0, 0, 320, 240})) << "the first picture is drawn whole";
    manager->update(true);
    EXPECT_FALSE(main->lastDrawnArea()) << "nothing changed";

    script.boxX = 200;
    manager->update(true);
    ASSERT_TRUE(main->lastDrawnArea());
    const DirtyArea::Rect area = *main->lastDrawnArea();
    EXPECT_LT(area.right - area.left, 320) << "only the movie's window, not the whole control";
    script.colour = 0xFF00FF00u;
    manager->update(true);
    const std::vector<uint8_t> picture = main->readPicture();
    EXPECT_EQ(pixel(picture, 320, 5, 230), (std::array<uint8_t, 4>{0, 255, 0, 255})) << "drawn again in green";

    // Nothing has changed in the movie, so a redraw of the whole control can come from the
    // invalidation alone.
    main->invalidateTotally();
    manager->update(true);
    EXPECT_EQ(*main->lastDrawnArea(), (DirtyArea::Rect{0, 0, 320, 240}));
}

TEST_F(Controls, OperationsOfTheControl) {
    auto main = makeControl("TestShell.swf", 0, 0, {});
    short w = 0, h = 0;
    main->getExtent(w, h);
    EXPECT_EQ(w, 320) << "a size of 0 takes the camera's";
    EXPECT_EQ(h, 240);
    float u = 0, v = 0;
    main->getUVScale(u, v);
    EXPECT_EQ(u, 1.0f);
    EXPECT_EQ(v, 1.0f);
    main->setQuality(1);
    main->setQuality(6);
    EXPECT_EQ(main->quality(), 1) << "6 is no quality";
    main->move(0, 30);
    EXPECT_EQ(main->toLocalY(40), 10);
    main->ReleaseSurfaces();
    EXPECT_EQ(main->toLocalY(40), 0) << "no overlay";
    // There is no overlay to move, so this step is lost: after attaching at (1, 2), window x = 1
    // is local 0, not shifted by the 5.
    main->move(5, 5);
    EXPECT_TRUE(main->AttachToCamera(camera.get(), 64, 32, {1, 2}));
    EXPECT_TRUE(main->attached());
    EXPECT_EQ(main->toLocalX(1), 0);
    main->update(true);
    // The dirty area took the new size when the control was attached, so the first redraw is 64 by
    // 32 and not 320 by 240.
    EXPECT_EQ(*main->lastDrawnArea(), (DirtyArea::Rect{0, 0, 64, 32}));
}

}  // namespace
}  // namespace mv2::menuhost
