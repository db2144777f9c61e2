/*
 * Checks how the camera object divides the screen between a main camera covering all of it and a
 * second one that renders the band between a top and a bottom border. A node must be added before
 * it can be resized or prepared, and adding one also selects it. ResizeRwCamera then sets the
 * band, and the tests read the raster rectangles or the pixels that result.
 */
#include "engine/world/tests/world_test_support.h"

namespace mv2::world::testing {
namespace {

using gpu::Rect;

class CameraBandsTest : public WorldTest {
protected:
    void SetUp() override { startWindowed(); }

    // Fills the whole render camera's raster (whatever band it has) with a colour.
    void fillRenderCamera(EICamera& camera, scene::RGBA colour) {
        const gpu::Raster& r = *camera.GetRwCamera()->raster;
        const float w = static_cast<float>(r.width()), h = static_cast<float>(r.height());
        // A strip builds its triangles from corners 0, 1, 2 and 1, 2, 3, so the corners go row by
        // row; going round the edge would leave part of the band unfilled. Coordinates count from
        // the raster's own corner.
        const gpu::Im2DVertex quad[] = {{0, 0, colour}, {w, 0, colour}, {0, h, colour}, {w, h, colour}};
        engine->device()->immediate().render2D(gpu::PrimitiveType::TriStrip, quad);
    }
};

TEST_F(CameraBandsTest, BordersOf40And60On1024x768LeaveA1024x668ViewWhileThe2DLayerSeesTheWhole) {
    EICamera camera;
    ASSERT_TRUE(camera.Add(1024, 768, 0, &lines, 1, false));
    const Rect whole{0, 0, 1024, 768};
    camera.ResizeRwCamera(&whole, 40, 60);
    gpu::Camera* render = camera.GetRwCamera();
    ASSERT_NE(render, camera.GetMainRwCamera()) << "the second camera renders the band";
    EXPECT_EQ(render->raster->rect(), (Rect{0, 40, 1024, 668}));
    ASSERT_TRUE(camera.layer2D);
    EXPECT_EQ(camera.layer2D->screenWidth, 1024);
    EXPECT_EQ(camera.layer2D->screenHeight, 768);

    // The colour passed here has no green, so the green channel shows which rows the later fill
    // reached.
    ASSERT_TRUE(camera.PrepCamera({200, 0, 0, 255}));
    EXPECT_EQ(camera.current->viewWidth, 1024);
    EXPECT_EQ(camera.current->viewHeight, 768) << "the bands count in the height the 2D layer sees";
    fillRenderCamera(camera, {0, 200, 0, 255});
    // The update is closed before the main raster is read back.
    render->endUpdate();
    const auto image = camera.GetMainRwCamera()->raster->readPixels();
    ASSERT_TRUE(image);
    // Rows on both sides of each edge: the band starts at 40 and its last row is 40 + 668 - 1 =
    // 707.
    for (const auto& [y, green] :
         {std::pair{0, false}, {39, false}, {40, true}, {707, true}, {708, false}, {767, false}})
        EXPECT_EQ(image->pixel(512, y)[1], green ? 200 : 0) << "row " << y;

    camera.ResizeRwCamera(nullptr, -1, -1);
    EXPECT_EQ(camera.topBorder, 40);
    EXPECT_EQ(camera.bottomBorder, 60);
    EXPECT_EQ(camera.GetRwCamera()->raster->rect(), (Rect{0, 40, 1024, 668})) << "-1 keeps a border";
    // Only the top border goes; the bottom one stays at 60, which leaves 768 - 60 = 708 rows.
    camera.ResizeRwCamera(nullptr, 0, -1);
    EXPECT_EQ(camera.GetRwCamera()->raster->rect(), (Rect{0, 0, 1024, 708}));
}

TEST_F(CameraBandsTest, TheExhibitViewKeepsTheLeftOfTheScreenBesideItsPanels) {
    game->GlobalData->KardosaMode = true;
    EICamera camera;
    ASSERT_TRUE(camera.Add(1680, 1050, 0, &lines, 1, true));
    const Rect whole{0, 0, 1680, 1050};
    camera.ResizeRwCamera(&whole, 100, 50);
    const Rect& view = camera.GetRwCamera()->raster->rect();
    EXPECT_EQ(view.x, 75);
    EXPECT_EQ(view.x + view.w, 1045);
    EXPECT_EQ(view.y, 100);
    // The borders still apply in this mode: 1050 - 100 - 50 = 900.
    EXPECT_EQ(view.h, 900);
}

// Built on WorldTest itself, because the SetUp of CameraBandsTest would already have started a
// windowed engine.
TEST_F(WorldTest, AFullScreenModeSizesTheCameraToTheMode) {
    startEngine(typicalModes(), 4);  // 1024 x 768 full screen
    EICamera camera;
    EXPECT_TRUE(camera.fullScreen);
    ASSERT_TRUE(camera.Add(800, 600, 0, &lines, 1, true));
    const Rect asked{0, 0, 800, 600};
    camera.ResizeRwCamera(&asked, 0, 0);
    EXPECT_EQ(camera.GetMainRwCamera()->raster->width(), 1024);
    EXPECT_EQ(camera.GetMainRwCamera()->raster->height(), 768);
    EXPECT_FLOAT_EQ(camera.GetMainRwCamera()->viewWindowX / camera.GetMainRwCamera()->viewWindowY, 1024.0f / 768)
        << "the view window keeps the picture's shape";
}

TEST_F(CameraBandsTest, NodesAreSelectedByIndexAndAMissingOneFallsBackToTheFirst) {
    EICamera camera;
    EXPECT_EQ(camera.GetRwCamera(), nullptr);
    ASSERT_TRUE(camera.Add(64, 64, 1, &lines, 1, true));
    ASSERT_TRUE(camera.Add(32, 32, 1, &lines, 1, true));
    EXPECT_EQ(camera.currentIndex, 1);
    EXPECT_EQ(camera.GetMainRwCamera()->raster->width(), 32);
    EXPECT_TRUE(camera.SelectNode(0));
    EXPECT_EQ(camera.GetMainRwCamera()->raster->width(), 64);
    // The call reports failure yet still changes the selection, so a caller that ignores the
    // result works on the first node.
    EXPECT_FALSE(camera.SelectNode(5));
    EXPECT_EQ(camera.current, camera.first);
}

}  // namespace
}  // namespace mv2::world::testing
