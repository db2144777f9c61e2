/*
 * Draws image and video overlays into a small camera and checks the pixels, then checks where the
 * 2D layer places its own overlays. OverlayTest sets up a 64 by 48 camera and a folder with one
 * test image, and its draw helper renders one overlay over black and reads the result back. Video
 * tests write a short clip first and move a fake clock by hand, since playback state changes as
 * the overlay is drawn. The layer tests also switch the working directory, because the layer finds
 * its images by relative path.
 */
#include "engine/world/ei_overlay.h"
#include "engine/world/tests/world_test_support.h"
#include "platform/video/clip_writer.h"
#include "platform/video/video_player.h"
#include "testing/fake_clock.h"

namespace mv2::world::testing {
namespace {

using gpu::Rect;

// A camera to draw into, and a folder of images that the overlays read.
class OverlayTest : public WorldTest {
protected:
    void SetUp() override {
        startWindowed();
        ASSERT_TRUE(camera.Add(64, 48, 0, &lines, 1, true));
        const Rect whole{0, 0, 64, 48};
        camera.ResizeRwCamera(&whole, 0, 0);
        folder = root.path() / "textures";
        std::filesystem::create_directories(folder);
        // Two rows of different colour let a test see whether the image is drawn the right way up.
        auto halves = solidImage(4, 2, {255, 0, 0, 255});
        for (int x = 0; x < 4; ++x) halves->pixel(x, 1)[0] = 0, halves->pixel(x, 1)[1] = 255;  // red over green
        ASSERT_TRUE(scene::writeImage(*halves, (folder / "halves.png").string()));
    }
    std::shared_ptr<scene::Image> draw(EIOverlay& overlay) {
        // Clears to opaque black and opens the camera's update. The overlay has to be drawn before
        // endUpdate, and the pixels are read after it.
        EXPECT_TRUE(camera.PrepCamera({0, 0, 0, 255}));
        overlay.Render();
        camera.GetRwCamera()->endUpdate();
        return camera.GetMainRwCamera()->raster->readPixels();
    }

    EICamera camera;
    std::filesystem::path folder;
};

TEST_F(OverlayTest, AnImageOverlayDrawsItsTextureIntoItsRectangle) {
    auto overlay =
        EIOverlay::Create(0, {8, 8, 32, 16}, "halves", nullptr, folder.string().c_str(), camera.GetRwCamera());
    ASSERT_TRUE(overlay);
    EXPECT_FLOAT_EQ(overlay->reciprocalDepth, 10) << "one over the camera's near clip distance";
    // A reference to the quad's own vertices, so the checks further down see what SetAlpha and
    // Resize change.
    const auto& v = overlay->quad->vertices;
    // The image is 4 by 2 texels, so half a texel is 0.5 / 4 = 0.125 across and 0.5 / 2 = 0.25
    // down, which puts the other edge at 0.75.
    EXPECT_FLOAT_EQ(v[3].u, 0.125f) << "half a texel in from the edge";
    EXPECT_FLOAT_EQ(v[0].v, 0.75f);
    const auto image = draw(*overlay);
    // The rectangle runs from y 8 to 24, so the two rows of the image meet at 16: y 10 is in the
    // red half and y 20 in the green one.
    EXPECT_EQ(image->pixel(20, 10)[0], 255) << "the image's top row at the rectangle's top";
    EXPECT_EQ(image->pixel(20, 20)[1], 255);
    EXPECT_EQ(image->pixel(4, 4)[0] + image->pixel(44, 30)[1], 0) << "nothing outside the rectangle";

    overlay->SetAlpha(100);
    EXPECT_EQ(v[2].colour.alpha, 100);
    const Rect moved{0, 0, 16, 16};
    overlay->Resize(&moved);
    EXPECT_EQ(overlay->rect(), moved);
    // A caller that fades an overlay therefore has to set its alpha again after resizing it.
    EXPECT_EQ(v[2].colour.alpha, 255) << "a resize makes the vertices opaque again";
    // A null rectangle changes nothing.
    overlay->Resize(nullptr);
    EXPECT_EQ(overlay->rect(), moved);
}

TEST_F(OverlayTest, AMissingImageGivesNoOverlayAndAnEmptyPathKeepsTheImagePath) {
    EXPECT_FALSE(EIOverlay::Create(0, {0, 0, 8, 8}, "absent", nullptr, folder.string().c_str(), camera.GetRwCamera()));
    // From here on the empty folder argument relies on this path instead of replacing it with
    // nothing.
    scene::setImagePath(folder.string());
    EXPECT_TRUE(EIOverlay::Create(0, {0, 0, 8, 8}, "halves", nullptr, "", camera.GetRwCamera()));
    EXPECT_FALSE(EIOverlay::Create(0, {0, 0, 8, 8}, "halves", nullptr, "", nullptr)) << "no depth without a camera";
    auto blank = EIOverlay::Create(0, {0, 0, 8, 8}, nullptr, nullptr, "", camera.GetRwCamera());
    ASSERT_TRUE(blank) << "an overlay whose texture comes later";
    EXPECT_FALSE(blank->quad->texture);
    blank->SetTexture(scene::readTexture("halves"));
    EXPECT_TRUE(blank->quad->texture);
    // The image path is not part of the fixture and would outlast this test, so it is cleared
    // here.
    scene::setImagePath("");
}

TEST_F(OverlayTest, AVideoOverlayPlaysAtItsFirstDrawAndIsFinishedHalfASecondBeforeItsEnd) {
    const auto clip = root.path() / "buddy.mp4";
    // Ten pictures at 10 a second make one second, so the overlay counts as finished from 0.5 s
    // on.
    video::ClipRecipe recipe{16, 16, 10, "mpeg4", {{{200, 0, 0}, {200, 0, 0}, 10}}};
    std::string error;
    ASSERT_TRUE(video::writeClip(clip.string(), recipe, &error)) << error;
    mv2::testing::FakeClock clock;
    EXPECT_FALSE(EIOverlay::CreateFromVideo(0, {0, 0, 64, 48}, (root.path() / "none.mp4").string().c_str(),
                                            camera.GetRwCamera(), clock));
    auto video = EIOverlay::CreateFromVideo(0, {0, 0, 64, 48}, clip.string().c_str(), camera.GetRwCamera(), clock);
    ASSERT_TRUE(video);
    EXPECT_TRUE(video->isVideo());
    const Rect other{1, 1, 2, 2};
    video->Resize(&other);
    EXPECT_EQ(video->rect(), (Rect{0, 0, 64, 48})) << "a video keeps its place";

    // The fake clock does not hurry the decoder, so the test waits in real time, up to two
    // seconds, for a picture to be ready.
    ASSERT_TRUE(video->player->waitForDecoder(2000));
    // Playback starts with this draw, not with creation, so the times below count from here: 0.4
    // s, then 0.55 s.
    auto image = draw(*video);
    EXPECT_EQ(video->player->state(), video::VideoPlayer::State::Playing);
    // The clip's compression is lossy, so colours are compared with a tolerance.
    EXPECT_NEAR(image->pixel(32, 24)[0], 200, 12);
    EXPECT_FALSE(video->finished);
    clock.advanceMs(400);
    draw(*video);
    EXPECT_FALSE(video->finished);
    clock.advanceMs(150);
    draw(*video);
    EXPECT_TRUE(video->finished) << "at 0.55 s of a one-second video";

    video->SetAlpha(0);
    image = draw(*video);
    EXPECT_LT(image->pixel(32, 24)[0], 5) << "faded out";
    video->StopVideo();
    EXPECT_EQ(video->player->state(), video::VideoPlayer::State::Stopped);
}

TEST_F(OverlayTest, AVideoOverlayShowsThePictureDueOnItsClockAndFadesByItsAlpha) {
    const auto clip = root.path() / "runs.mp4";
    // Five red pictures and fifteen blue ones at 10 a second: red until 0.5 s, blue until the end
    // at 2 s.
    video::ClipRecipe recipe{16, 16, 10, "mpeg4", {{{200, 0, 0}, {200, 0, 0}, 5}, {{0, 0, 200}, {0, 0, 200}, 15}}};
    ASSERT_TRUE(video::writeClip(clip.string(), recipe));
    mv2::testing::FakeClock clock;
    auto video = EIOverlay::CreateFromVideo(0, {16, 8, 32, 32}, clip.string().c_str(), camera.GetRwCamera(), clock);
    ASSERT_TRUE(video);
    // Moves the clock on by ms, waits for the decoder and draws. The steps add up over the calls:
    // 0, 450, 550, 550 again for the fade, 1450, 1550 and at last 4050 ms.
    const auto colourAt = [&](int ms) {
        clock.advanceMs(ms);
        EXPECT_TRUE(video->player->waitForDecoder(2000));
        const auto image = draw(*video);
        return std::array<int, 3>{image->pixel(32, 24)[0], image->pixel(32, 24)[1], image->pixel(32, 24)[2]};
    };
    EXPECT_NEAR(colourAt(0)[0], 200, 12);
    EXPECT_NEAR(colourAt(450)[0], 200, 12) << "the first run lasts half a second";
    const auto second = colourAt(100);
    EXPECT_NEAR(second[2], 200, 12);
    EXPECT_LT(second[0], 20);
    EXPECT_FALSE(video->finished);

    video->SetAlpha(128);
    const auto faded = colourAt(0);
    // 200 * 128 / 255 is about 100, as the ground is black.
    EXPECT_NEAR(faded[2], 100, 12) << "half its alpha over black";
    video->SetAlpha(255);
    // Called for its draw alone, since finished is brought up to date when the overlay is drawn.
    colourAt(900);
    EXPECT_FALSE(video->finished) << "at 1.45 s of two";
    colourAt(100);
    EXPECT_TRUE(video->finished) << "from half a second before the end";
    EXPECT_NEAR(colourAt(2500)[2], 200, 12) << "the last picture stays after the end";
    EXPECT_EQ(video->player->state(), video::VideoPlayer::State::Ended) << "it does not loop";
}

TEST_F(OverlayTest, AnImageFadedByItsAlphaBlendsWithWhatLiesUnder) {
    auto overlay =
        EIOverlay::Create(0, {8, 8, 32, 16}, "halves", nullptr, folder.string().c_str(), camera.GetRwCamera());
    ASSERT_TRUE(overlay);
    overlay->SetAlpha(64);
    // The red row at 255 with alpha 64 over black leaves 255 * 64 / 255 = 64.
    EXPECT_NEAR(draw(*overlay)->pixel(20, 10)[0], 64, 4);
}

// The panel's frame and the exhibit screens come from image folders of the program.
class LayerScreensTest : public OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        previous = std::filesystem::current_path();
        // The layer looks for its images under a relative textures folder, so the test must stand
        // in the temporary root before it creates one.
        std::filesystem::current_path(root.path());
    }
    // Runs even when an ASSERT ends the test body early, so the directory is restored in that case
    // too.
    void TearDown() override { std::filesystem::current_path(previous); }
    std::filesystem::path previous;
};

TEST_F(LayerScreensTest, TheNineFramePiecesSurroundTheStatisticsPanel) {
    std::filesystem::create_directories("textures");
    for (const auto& piece : std::filesystem::directory_iterator(MV2_WORLD_TEST_DATA "../../data/textures"))
        std::filesystem::copy_file(piece.path(), std::filesystem::path("textures") / piece.path().filename());
    auto layer = EI2D::Create(camera.GetMainRwCamera(), 1.33f, &lines);
    ASSERT_TRUE(layer);
    for (const auto* piece : {&layer->frameUL, &layer->frameUR, &layer->frameLL, &layer->frameLR, &layer->frameTop,
                              &layer->frameBottom, &layer->frameLeft, &layer->frameRight, &layer->frameBack})
        ASSERT_TRUE(*piece);
    // The layer holds this position as a float while rectangles are whole pixels, so it is
    // truncated before the comparison.
    const int x = static_cast<int>(layer->labelX);
    EXPECT_EQ(layer->frameUL->rect(), (Rect{x, 0, 16, 16}));
    // The pieces are 16 pixels wide and the camera 64, so the right-hand corner starts at 48 and
    // ends flush with the edge.
    EXPECT_EQ(layer->frameUR->rect(), (Rect{64 - 16, 0, 16, 16}));
    EXPECT_EQ(layer->frameBack->rect().x, static_cast<int>(layer->labelX + 16));
    EXPECT_EQ(layer->frameBack->rect().y, 16);
    EXPECT_EQ(layer->frameLL->rect().y, layer->frameBack->rect().h + 16) << "the bottom row under the back";
}

TEST_F(LayerScreensTest, ExhibitScreensLoadWhatExistsAndTheCompanionVideoGoesWhereTheSettingSays) {
    // Set before the layer is created, because Create decides by it which overlays to make.
    game->GlobalData->KardosaMode = true;
    std::filesystem::create_directories("textures/Kardosa");
    // Just three of the exhibit images exist. The instructions screen is left out on purpose and
    // must stay null without making Create fail.
    for (const char* name : {"Kardosa_Background", "Kardosa_VideoFrame", "Kardosa_NoHR01"})
        ASSERT_TRUE(
            scene::writeImage(*solidImage(4, 4, {1, 2, 3, 255}), std::string("textures/Kardosa/") + name + ".png"));
    video::ClipRecipe recipe{16, 16, 10, "mpeg4", {{{0, 0, 200}, {0, 0, 200}, 10}}};
    game->GlobalData->KardosaBuddyVideoFileName = (root.path() / "buddy.mp4").string();
    ASSERT_TRUE(video::writeClip(game->GlobalData->KardosaBuddyVideoFileName, recipe));

    // Has to exist before the layer, as the video is handed over during Create and would otherwise
    // go unrecorded.
    RecordingServices services;
    auto layer = EI2D::Create(camera.GetMainRwCamera(), 1.33f, &lines);
    ASSERT_TRUE(layer);
    ASSERT_TRUE(layer->kardosaBackground);
    EXPECT_EQ(layer->kardosaBackground->rect(), (Rect{0, 0, 64, 48}));
    ASSERT_TRUE(layer->kardosaNoHR01);
    // The lower right quarter of the 64 by 48 camera.
    EXPECT_EQ(layer->kardosaNoHR01->rect(), (Rect{32, 24, 32, 24}));
    ASSERT_TRUE(layer->kardosaVideoFrame);
    EXPECT_EQ(layer->kardosaVideoFrame->alpha, 0) << "the frame fades in with the video";
    EXPECT_FALSE(layer->kardosaInstructions);
    EXPECT_FALSE(layer->frameUL) << "no statistics panel in the exhibit mode";
    EXPECT_FALSE(layer->kardosaVideo);
    EXPECT_EQ(services.calls, std::vector<std::string>{"exhibit video handed over"});
    ASSERT_TRUE(services.exhibitVideo);
    EXPECT_EQ(services.exhibitVideo->rect(), (Rect{0, 0, 64, 48}));
    // Lays everything out again, which makes a second video and hands it over once more.
    layer->Resize(-1, -1, nullptr);
    EXPECT_EQ(services.calls.size(), 2u) << "the held video is made again for the new size";

    game->GlobalData->KardosaVideoInLayer = true;
    services.calls.clear();
    // The new layer is complete before the assignment destroys the old one, so for a moment both
    // exist.
    layer = EI2D::Create(camera.GetMainRwCamera(), 1.33f, &lines);
    ASSERT_TRUE(layer && layer->kardosaVideo);
    // The place is given in a picture of 1680 by 1050 and scaled to the camera in whole numbers,
    // which gives {42, 25, 19, 17}. Multiplying comes first; dividing first would round each
    // factor down to 0.
    EXPECT_EQ(layer->kardosaVideo->rect(), (Rect{64 * 1112 / 1680, 48 * 552 / 1050, 64 * 514 / 1680, 48 * 386 / 1050}));
    EXPECT_EQ(layer->kardosaVideo->alpha, 0);
    EXPECT_TRUE(services.calls.empty());
    EXPECT_EQ(layer->kardosaScreen, 0);
    layer->Resize(-1, -1, nullptr);
    EXPECT_EQ(layer->kardosaScreen, 8) << "after a re-layout the visit starts from the instructions";
}

}  // namespace
}  // namespace mv2::world::testing
