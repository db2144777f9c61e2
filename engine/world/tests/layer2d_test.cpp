/*
 * Checks the 2D layer through its layout fields and through frames read back as pixels. The font
 * tables are compared directly, without an engine. The other tests start an engine and then add a
 * camera, which brings its layer with it. Settings in the game and line records must be in place
 * before that, because the layer reads them while it is made. A test that looks at pixels ends the
 * camera's update before it reads the raster back.
 */
#include "engine/world/tests/world_test_support.h"
#include "platform/scene/image.h"

#include <cstdlib>

namespace mv2::world::testing {
namespace {

using gpu::video_mode_flag::Exclusive;
using Names = std::array<std::string, 3>;

// Both functions get the same height and exhibit flag and still part ways. At 1050 lines creation
// gives t18, arial10 and t20, a resize t10, arial10 and t14. At 900 creation gives the names of
// 1200, while a resize gives those of 1024, so neither table can stand in for the other.
TEST(FontTables, FontsThreeToFiveFollowTheScreenHeightAndTheTablesOfCreationAndResizeDiffer) {
    const struct {
        int height;
        bool kardosa;
        Names creation, resize;
    } cases[] = {
        {600, false, {"t10", "arial8", "t12"}, {"t10", "arial8", "t12"}},
        {768, false, {"t14", "arial12", "t16"}, {"t14", "arial12", "t16"}},
        {800, false, {"t16", "arial14", "t18"}, {"t16", "arial14", "t18"}},
        {800, true, {"t10", "arial14", "t22"}, {"t14", "arial14", "t18"}},
        {1024, false, {"t18", "arial16", "t20"}, {"t10", "arial16", "t20"}},
        {1050, false, {"t18", "arial10", "t20"}, {"t10", "arial10", "t14"}},
        {1050, true, {"t14", "arial10", "t24"}, {"t10", "arial10", "t14"}},
        {900, false, {"t12", "arial10", "t14"}, {"t10", "arial16", "t20"}},
        {1200, false, {"t12", "arial10", "t14"}, {"t12", "arial10", "t14"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + (c.kardosa ? " exhibit" : ""));
        EXPECT_EQ(CreationFontNames(c.height, c.kardosa), c.creation);
        EXPECT_EQ(ResizeFontNames(c.height, c.kardosa), c.resize);
    }
}

// The layer belongs to the camera, so a reference from layerOn lasts until the camera is replaced
// or the fixture ends. As a member of the derived class the camera is destroyed before WorldTest's
// own members, among them the lines record whose address it was given.
class LayerTest : public WorldTest {
protected:
    // A camera of the size on a windowed (or full-screen) engine, with its 2D layer.
    EI2D& layerOn(int width, int height, bool fullScreen = false) {
        if (fullScreen) {
            startEngine({{width, height, 32, Exclusive}}, 0);
        } else {
            startWindowed();
        }
        camera = std::make_unique<EICamera>();
        // EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a
        // function that returns a reference.
        EXPECT_TRUE(camera->Add(width, height, 0, &lines, 1, false));
        const gpu::Rect whole{0, 0, width, height};
        camera->ResizeRwCamera(&whole, 0, 0);
        EXPECT_TRUE(camera->layer2D) << debugLog();
        return *camera->layer2D;
    }
    // Slots 3 to 5 are the ones the font tables fill, in the order of the names: t18, arial10, t20
    // reads as 18, 10, 20.
    std::array<float, 3> sizedFontHeights(const EI2D& layer) const {
        return {layer.fonts[3]->height(), layer.fonts[4]->height(), layer.fonts[5]->height()};
    }
    std::unique_ptr<EICamera> camera;
};

TEST_F(LayerTest, AFullScreenMode1680x1050TakesOtherFontsThanAWindowedResizeToTheSameHeight) {
    startEngine({{0, 0, 32, 0}, {1680, 1050, 32, Exclusive}}, 1);
    camera = std::make_unique<EICamera>();
    ASSERT_TRUE(camera->Add(1680, 1050, 0, &lines, 1, false));
    EI2D& layer = *camera->layer2D;
    EXPECT_EQ(sizedFontHeights(layer), (std::array<float, 3>{18, 10, 20}));
    EXPECT_EQ(layer.fontCount, 16);
    for (int slot = 0; slot < 16; ++slot) EXPECT_TRUE(layer.fonts[static_cast<std::size_t>(slot)]) << slot;
    EXPECT_EQ(layer.listFont, layer.fonts[4].get());

    ASSERT_TRUE(engine->setVideoMode(0));  // the same height, now in a window
    // Minus one and null keep the profile height and the camera, so the new video mode is what
    // changes the fonts.
    layer.Resize(-1, -1, nullptr);
    EXPECT_EQ(sizedFontHeights(layer), (std::array<float, 3>{10, 10, 14}));
    EXPECT_EQ(layer.labelHeight, 10) << "the metrics follow the new fonts";
    EXPECT_NE(debugLog().find("Resizing fonts (windowed)"), std::string::npos);
}

TEST_F(LayerTest, TheExhibitModeAt800LinesTakesSmallerFontsAtCreationThanAfterAResize) {
    game->GlobalData->KardosaMode = true;
    startWindowed();
    camera = std::make_unique<EICamera>();
    ASSERT_TRUE(camera->Add(1280, 800, 0, &lines, 1, false));
    EI2D& layer = *camera->layer2D;
    EXPECT_EQ(sizedFontHeights(layer), (std::array<float, 3>{10, 14, 22}));
    layer.Resize(-1, -1, nullptr);
    EXPECT_EQ(sizedFontHeights(layer), (std::array<float, 3>{14, 14, 18}));
}

TEST_F(LayerTest, ALayerWithoutItsMainFontsOrACameraIsNotMade) {
    startWindowed();
    auto main = std::make_unique<EICamera>();
    ASSERT_TRUE(main->Add(320, 240, 0, &lines, 1, true));
    // The two refusals have one cause each: first no camera while the fonts are in reach, then a
    // good camera with a font folder that does not exist. The folder is changed after the main
    // camera is added, so that camera is made with its fonts.
    EXPECT_FALSE(EI2D::Create(nullptr, 1.0f, &lines));
    EXPECT_NE(debugLog().find("EI2D. *** pCamera = NULL!"), std::string::npos);
    lines.fontFolder = (root.path() / "no fonts here").string();
    EXPECT_FALSE(EI2D::Create(main->GetMainRwCamera(), 1.0f, &lines));
    EXPECT_NE(debugLog().find("EI2D. *** Font load FAILED!"), std::string::npos);
    EXPECT_NE(debugLog().find("EI2D: after arial8: FAILED"), std::string::npos);
}

TEST_F(LayerTest, TheSportSwitchesItsLinesOffAndColumnsShareTheirWidestEntries) {
    game->GameData->HUDMode = 1;
    lines.showItem.fill(1);
    lines.sport = 1;  // a runner: no cadence, power or gear
    EI2D& layer = layerOn(1024, 768);
    EXPECT_EQ(layer.statLineCount, 7);
    EXPECT_EQ(lines.showItem[HudLines::Cadence] + lines.showItem[HudLines::Power] + lines.showItem[HudLines::Gear], 0)
        << "narrowed in the device's own record";
    const auto& rows = layer.statRows;
    EXPECT_EQ(rows[4].kind, 4) << "heart rate";
    EXPECT_EQ(rows[5].kind, 8) << "grade follows heart rate once the runner's lines are gone";
    // Rows fill columns of three from the top: 0 to 2, 3 to 5, then 6 alone. The two full columns
    // are the ones with lower rows to compare with their first.
    for (int column = 0; column < 2; ++column) {
        const auto& top = rows[static_cast<std::size_t>(3 * column)];
        for (int line = 1; line < 3; ++line) {
            const auto& row = rows[static_cast<std::size_t>(3 * column + line)];
            EXPECT_EQ(row.labelWidth, top.labelWidth);
            EXPECT_EQ(row.valueWidth, top.valueWidth);
            EXPECT_EQ(row.x, top.x);
        }
    }
    const float distanceLabel = layer.labelFont->stringWidth(lines.distanceLabel, layer.valueHeight);
    EXPECT_EQ(rows[0].labelWidth, distanceLabel) << "the widest label of the first column";
    // A column starts 10 after the end of the one before. With a label of 60 and a value of 80,
    // the second would start at 150.
    EXPECT_EQ(rows[3].x, rows[0].labelWidth + rows[0].valueWidth + 10);
    EXPECT_EQ(rows[6].x, rows[3].x + rows[3].labelWidth + rows[3].valueWidth + 10);
}

TEST_F(LayerTest, ASpectatorsRowsAllTakeTheNameAndTimeTemplates) {
    game->GlobalData->GSSpectator = true;
    EI2D& layer = layerOn(640, 480);
    const float name = layer.labelFont->stringWidth(lines.nameTemplate, layer.valueHeight);
    for (const auto& row : layer.statRows) EXPECT_EQ(row.labelWidth, name);
    // Row 31 lies in column 31 / 3 = 10. The columns are equally wide here, so its x is ten times
    // one column and its gap.
    EXPECT_EQ(layer.statRows[31].x, 10 * (layer.statRows[0].labelWidth + layer.statRows[0].valueWidth + 10));
}

TEST_F(LayerTest, AResizeKeepsWhatItIsNotGivenAndFitsTheBandToTheLines) {
    EI2D& layer = layerOn(640, 480);
    // The 30 asked for is not what the band gets: a positive request gives way to the height the
    // lines need. Zero, tried last, is taken as it stands.
    layer.Resize(20, 30, nullptr);
    EXPECT_EQ(layer.profileHeight, 20);
    EXPECT_EQ(layer.bandHeight, layer.GetDefaultBandHeight());
    gpu::Camera* before = layer.camera;
    layer.Resize(-1, -1, nullptr);
    EXPECT_EQ(layer.profileHeight, 20);
    EXPECT_EQ(layer.bandHeight, layer.GetDefaultBandHeight());
    EXPECT_EQ(layer.camera, before);
    layer.Resize(-1, 0, nullptr);
    EXPECT_EQ(layer.bandHeight, 0);
}

TEST_F(LayerTest, PointsProjectOntoThePictureOnlyBetweenTheNearAndBackPlanes) {
    EI2D& layer = layerOn(320, 240);
    const gpu::Camera* view = camera->GetRwCamera();  // at the origin, looking along +z
    float x = -1, y = -1;
    ASSERT_TRUE(layer.ProjectToScreen(view, {0, 0, 100}, &x, &y));
    EXPECT_NEAR(x, 160, 1e-3);
    EXPECT_NEAR(y, 120, 1e-3);
    ASSERT_TRUE(layer.ProjectToScreen(view, {0, 10, 100}, &x, &y));
    EXPECT_LT(y, 120) << "higher up the world is higher on the picture";
    // In turn: behind the camera, nearer than the near plane, two at or beyond the back plane, and
    // one between the planes but too far to the side.
    const scene::V3d refused[] = {{0, 0, -5}, {0, 0, 0.05f}, {0, 0, 1000}, {0, 0, 2000}, {500, 0, 100}};
    for (const scene::V3d p : refused) EXPECT_FALSE(layer.ProjectToScreen(view, p, &x, &y)) << p.x << "," << p.z;
    EXPECT_FALSE(layer.ProjectToScreen(nullptr, {0, 0, 100}, &x, &y));
}

// A 320 x 240 picture of the loading bar at half way and a statistic line in the
// list layout, against a small image kept with the tests. Set MV2_UPDATE_GOLDEN to
// write the image afresh.
TEST_F(LayerTest, TheLoadingBarAndAStatisticRowLookAsTheyAlwaysHave) {
    EI2D& layer = layerOn(320, 240);
    camera->DisplayLoadingScreenStatus(50, "Loading course", nullptr, {0, 0, 0, 255}, nullptr);
    // PrepCamera would clear the frame and wipe the bar drawn above.
    ASSERT_TRUE(camera->GetRwCamera()->beginUpdate());  // the loading frame again, not cleared
    layer.brush->setRGBA(layer.colourWhite);
    layer.DrawStatLabel("Speed:", 1);
    layer.brush->setRGBA(layer.colourLightCyan);
    layer.DrawStatValue("12.5 (11.0) ", 1);
    camera->GetRwCamera()->endUpdate();
    const auto image = camera->GetMainRwCamera()->raster->readPixels();
    ASSERT_TRUE(image);

    // The bar lies at y = 240 * 80 / 480 - height of the label font, from the bottom.
    const int barRow = 240 - (40 - static_cast<int>(layer.labelHeight));
    const auto colourAt = [&](int px, int py) {
        const std::uint8_t* p = image->pixel(px, py);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // The bar begins at 320 / 6, about column 53, so 20 lies outside it. Columns 100 and 220 lie
    // on either side of the middle, 160, where a half-full bar changes colour.
    EXPECT_EQ(colourAt(100, barRow), (std::array<int, 3>{0, 0, 255})) << "filled to half way";
    EXPECT_EQ(colourAt(220, barRow), (std::array<int, 3>{255, 255, 255})) << "the groove beyond the fill";
    EXPECT_EQ(colourAt(20, barRow), (std::array<int, 3>{0, 0, 0})) << "the bar starts a sixth in";
    EXPECT_EQ(colourAt(160, 120), (std::array<int, 3>{0, 0, 0}));
    int lit = 0;
    for (int py = 0; py < static_cast<int>(layer.lineStep) + 2; ++py)
        for (int px = 200; px < 305; ++px) lit += colourAt(px, py)[2] > 128;
    EXPECT_GT(lit, 20) << "the value's text in the first row at the top right";

    const std::string golden = std::string(MV2_WORLD_TEST_DATA) + "loading_bar_golden.png";
    // The variable counts as set even when empty. The picture is then written and read back below,
    // so such a run compares the frame with itself and says nothing about whether the new picture
    // is right.
    if (std::getenv("MV2_UPDATE_GOLDEN")) {
        ASSERT_TRUE(scene::writeImage(*image, golden));
    }
    const auto expected = scene::readImage(golden);
    ASSERT_TRUE(expected) << golden;
    ASSERT_EQ(expected->width, image->width);
    ASSERT_EQ(expected->height, image->height);
    // Counts channels, not pixels: of 320 * 240 * 4 = 307200, fewer than 100 may be off by more
    // than 40. The equal sizes asserted above let one index serve both pictures.
    int differing = 0;
    for (std::size_t i = 0; i < image->pixels.size(); ++i)
        differing += std::abs(int(image->pixels[i]) - int(expected->pixels[i])) > 40;
    EXPECT_LT(differing, 100) << "channels that differ from the kept picture";
}

TEST_F(LayerTest, ALoadingStatusOutsideOneToAHundredPercentDrawsTheBarEmpty) {
    EI2D& layer = layerOn(320, 240);
    for (const int percent : {0, 150}) {
        ASSERT_TRUE(camera->PrepCamera({0, 0, 0, 255}));
        layer.DrawLoadingScreenStatus(percent, "Loading");
        camera->GetRwCamera()->endUpdate();
        const auto image = camera->GetMainRwCamera()->raster->readPixels();
        // A pixel takes four bytes, with red at 0 and blue at 2. The white groove is as blue as
        // the fill, so the test for low red is what keeps it out of the count.
        int blue = 0;
        for (std::size_t i = 0; i < image->pixels.size(); i += 4)
            blue += image->pixels[i + 2] > 200 && image->pixels[i] < 50;
        EXPECT_EQ(blue, 0) << percent;
    }
}

}  // namespace
}  // namespace mv2::world::testing
