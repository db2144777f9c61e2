/*
 * Draws the course map panel into a small picture and checks which cell it shows, where the frame
 * and the riders' dots fall, and when a panel is refused. The fixture writes a map texture whose
 * quarters have four plain colours, so counting a colour in a box tells which cell is on screen. A
 * test places riders by slot, draws a frame with drawMap(), then reads the pixels or the map's
 * fields; the cell is chosen during Render, so a frame has to be drawn before it is read.
 */
#include "engine/world/course_map.h"
#include "engine/world/tests/hud_test_support.h"
#include "platform/scene/world.h"

namespace mv2::world::testing {
namespace {

using gpu::Rect;
using Colour = std::array<int, 3>;

// The map's four cells in colours no dot has: its texture's quarters (rows from the top
// are the rows of smaller z).
constexpr Colour kCell0{100, 0, 0}, kCell1{0, 100, 0}, kCell2{0, 0, 100}, kCell3{100, 100, 0};

// Stands in for the game's riders: a slot that was never put has no frame, and the map gets null
// for it, which is how it sees that nobody rides there.
class Riders : public EICourseMapRiders {
public:
    // The slot is used as an index without a check, so it must lie between 0 and kSlots - 1. The
    // pointer leads into the array, so a later put() on that slot changes what it shows.
    const scene::Matrix* RiderFrame(int slot) const override {
        const auto& frame = frames[static_cast<std::size_t>(slot)];
        return frame ? &*frame : nullptr;
    }
    void put(int slot, scene::V3d position, scene::V3d right = {1, 0, 0}) {
        scene::Matrix m;
        m.pos = position;
        m.right = right;
        frames[static_cast<std::size_t>(slot)] = m;
    }
    std::array<std::optional<scene::Matrix>, kSlots> frames;
};

// A course sector 1000 ft square with its map in a course folder, the frame pieces in
// the program's textures folder, and an 800 x 600 camera with its 2D layer.
class CourseMapTest : public HudTest {
protected:
    // The working folder moves to the data root because the textures are named relative to it. The
    // old folder is kept so that TearDown can go back before the temporary root goes away.
    void SetUp() override {
        HudTest::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(root.path());
        // White edges round a clear back, so the map shows through as it is.
        std::filesystem::create_directories("textures");
        for (const char* piece : {"sf_ul", "sf_ur", "sf_top", "sf_ll", "sf_lr", "sf_bot", "sf_l", "sf_r"})
            ASSERT_TRUE(scene::writeImage(*solidImage(16, 16, {255, 255, 255, 255}),
                                          std::string("textures/") + piece + ".png"));
        // Alpha 0 lets the map's colours through unmixed, which the exact colour counts below
        // depend on.
        ASSERT_TRUE(scene::writeImage(*solidImage(16, 16, {0, 0, 0, 0}), "textures/sf_bk.png"));
        std::filesystem::create_directories("course");
        auto map = scene::Image::create(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Pixel (40, 10) is right of the middle and in the upper half, so it belongs to
                // cell 1, the one with larger x and smaller z.
                const Colour& c = y < 32 ? (x < 32 ? kCell0 : kCell1) : (x < 32 ? kCell2 : kCell3);
                std::uint8_t* p = map->pixel(x, y);
                p[0] = static_cast<std::uint8_t>(c[0]), p[1] = static_cast<std::uint8_t>(c[1]);
                p[2] = static_cast<std::uint8_t>(c[2]), p[3] = 255;
            }
        ASSERT_TRUE(scene::writeImage(*map, "course/map.png"));
        // At 1000 ft square the map gets a 2 x 2 grid, so a cell is 500 ft wide, the figure behind
        // the dot positions below.
        world = sectorWorld(1000, 1000);
        layerOn(800, 600);
    }
    void TearDown() override { std::filesystem::current_path(previous); }

    // Three vertices are enough, as the map takes its extent from the world's box: x from 0 to
    // acrossX, z from 0 to acrossZ. EXPECT is used because ASSERT cannot stand in a function that
    // returns a value.
    static std::unique_ptr<scene::World> sectorWorld(float acrossX, float acrossZ) {
        auto w = scene::World::create();
        auto sector = std::make_unique<scene::WorldSector>();
        sector->vertices = {{0, 0, 0}, {acrossX, 0, 0}, {0, 10, acrossZ}};
        sector->normals.assign(3, {0, 1, 0});
        EXPECT_TRUE(w->addSector(std::move(sector)));
        return w;
    }
    // A grid of 0 leaves the size to the map, which works it out from the world; another value is
    // the course's own choice.
    std::unique_ptr<EICourseMap> makeMap(Rect rect = {10, 10, 200, 200}, int grid = 0) {
        return EICourseMap::Create(world.get(), rect, "map", "mapm", "course/", camera.get(), grid);
    }
    // One frame of the panel over a cleared picture, drawn on the main camera as the
    // end of a frame draws it.
    std::shared_ptr<scene::Image> drawMap(EICourseMap& map, int slot, bool followCamera = false, bool wide = false) {
        EXPECT_TRUE(camera->PrepCamera({0, 0, 0, 255}));
        // The first camera's update is closed before the main camera's begins, as the panel is
        // drawn and read back on the main one.
        camera->GetRwCamera()->endUpdate();
        camera->GetMainRwCamera()->beginUpdate();
        map.Render(riders, slot, followCamera, wide);
        camera->GetMainRwCamera()->endUpdate();
        return camera->GetMainRwCamera()->raster->readPixels();
    }
    static Colour at(const scene::Image& image, int x, int y) {
        const std::uint8_t* p = image.pixel(x, y);
        return {p[0], p[1], p[2]};
    }

    std::filesystem::path previous;
    std::unique_ptr<scene::World> world;
    Riders riders;
};

// In the table a side of 60000 ft in either direction gives 5 cells a side, but 1200 x 5000 stays
// at 2 where 2000 x 2000 gets 3, so a moderately long side is not enough while the other is short.
TEST_F(CourseMapTest, TheGridFollowsTheWorldsSizeAndAPanelNeedsItsTextureWorldAndARoomyGrid) {
    const struct {
        float x, z;
        int grid;
    } cases[] = {{60000, 500, 5}, {500, 60000, 5}, {2000, 2000, 3}, {2000, 1000, 2}, {1200, 5000, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " x " + std::to_string(c.z));
        world = sectorWorld(c.x, c.z);
        auto map = makeMap();
        ASSERT_TRUE(map);
        EXPECT_EQ(map->gridSize, c.grid);
        EXPECT_FLOAT_EQ(map->worldMaxX, c.x);
        EXPECT_FLOAT_EQ(map->worldMaxZ, c.z);
    }
    EXPECT_EQ(makeMap({10, 10, 200, 200}, 4)->gridSize, 4) << "a course's own grid size stands";
    EXPECT_FALSE(makeMap({10, 10, 200, 200}, 11)) << "more cells than the quad block holds";
    EXPECT_FALSE(makeMap({10, 10, 200, 200}, -1));
    // Without a world there is no extent to divide, and no image named nomap was written, so both
    // calls must return null.
    EXPECT_FALSE(EICourseMap::Create(nullptr, {10, 10, 200, 200}, "map", "mapm", "course/", camera.get(), 0));
    EXPECT_FALSE(EICourseMap::Create(world.get(), {10, 10, 200, 200}, "nomap", "", "course/", camera.get(), 0));
}

TEST_F(CourseMapTest, ThePanelShowsTheRidersCellFramedWithADotPerRider) {
    auto map = makeMap();
    ASSERT_TRUE(map);
    EXPECT_EQ(map->gridSize, 2);
    ASSERT_TRUE(map->borderUR && map->borderBack);
    // The panel ends at x 10 + 200 = 210. The corner piece starts 2 pixels inside that, at 208,
    // and the back runs from 16 to 16 + 192 = 208, right up to it.
    EXPECT_EQ(map->borderUR->rect(), (Rect{208, 0, 16, 16}));
    EXPECT_EQ(map->borderBack->rect(), (Rect{16, 16, 192, 188}));
    // Quad 1 (column 1, row 0) shows the texture's top-right quarter over the whole panel.
    const auto* q = &map->quad->vertices[4];
    EXPECT_FLOAT_EQ(q[3].x, 10);
    EXPECT_FLOAT_EQ(q[1].y, 210);
    // The coordinates run between the centres of the outer texels, 0.5/64 to 63.5/64. Half way is
    // 0.0078 + 0.4922 = 0.5, where column 1 begins and row 0 ends.
    EXPECT_FLOAT_EQ(q[3].u, 0.5f / 64 + (1 - 1.0f / 64) / 2);
    EXPECT_FLOAT_EQ(q[0].v, 0.5f / 64 + (1 - 1.0f / 64) / 2) << "the bottom corners take the row's far edge";

    riders.put(0, {100, 0, 400});
    riders.put(3, {250, 0, 125});
    riders.put(5, {900, 0, 100});  // in the next cell: no dot on this one
    auto image = drawMap(*map, 0);
    EXPECT_EQ(map->cellIndex, 0);
    EXPECT_FLOAT_EQ(map->cellMaxX, 500);
    // The box is chosen clear of the dots and the frame, so each of its 2500 pixels must have the
    // cell's colour.
    EXPECT_EQ(countColour(*image, 150, 150, 200, 200, kCell0), 50 * 50) << "the first cell fills the panel";
    // The dots: slot 0 at x 10 + 100 / 500 x 200, y 10 + 400 / 500 x 200; slot 3 yellow.
    EXPECT_EQ(at(*image, 50, 170), (Colour{255, 0, 0}));
    // Slot 3 lies at x 10 + 250 / 500 x 200 = 110 and y 10 + 125 / 500 x 200 = 60.
    EXPECT_EQ(at(*image, 110, 60), (Colour{255, 255, 0}));
    EXPECT_EQ(countColour(*image, 0, 0, 800, 600, {255, 127, 0}), 0) << "slot 5 lies on a cell not shown";
    EXPECT_EQ(brightest(*image, 250, 300, 800, 600), (std::array<int, 3>{0, 0, 0})) << "nothing beside the panel";
    EXPECT_EQ(brightest(*image, 0, 0, 10, 10), (std::array<int, 3>{255, 255, 255})) << "the frame's corner piece";

    riders.put(0, {600, 0, 400});
    image = drawMap(*map, 0);
    EXPECT_EQ(map->cellIndex, 1) << "a rider crossing into the next cell takes the map with it at once";
    EXPECT_EQ(countColour(*image, 150, 150, 200, 200, kCell1), 50 * 50);
    // The dot stays where it was: 600 ft is 100 ft into the second cell, and 10 + 100 / 500 x 200
    // is 50 again.
    EXPECT_EQ(at(*image, 50, 170), (Colour{255, 0, 0}));

    // Undivided by any limit this would be column 3 and row 4. Both are held to 1, which gives
    // cell 1 + 1 x 2 = 3.
    riders.put(0, {1500, 0, 2000});  // beyond the world's far corner
    drawMap(*map, 0);
    EXPECT_EQ(map->cellIndex, 3) << "the last cell, not one of the next row";
}

TEST_F(CourseMapTest, DotsOnOneSpotMoveApartAlongTheirRidersRightAxes) {
    auto map = makeMap();
    ASSERT_TRUE(map);
    // The unit by which dots are moved apart follows the picture's height: at 600 pixels it is
    // about 3.125, so a shift of 2 D is 6.25 pixels.
    const float D = 600 * 0.0052083f;
    riders.put(2, {250, 0, 250}, {0, 0, 2});  // right along +z: down the panel
    // Levelled, (0, 5, 2) becomes (0, 0, 2) and points down the panel, so its left is up. The
    // shift is 2 D and not twice that, so the length of the axis does not count.
    riders.put(1, {250, 0, 250}, {0, 5, 2});  // the axis is levelled before it is used
    riders.put(0, {250, 0, 250}, {-1, 0, 0});
    // LayOutDots is given no slot to centre on, so a frame is drawn first to set the map's cell.
    drawMap(*map, 0);
    const auto dots = map->LayOutDots(riders, false);
    ASSERT_EQ(dots.size(), 3u);
    EXPECT_EQ(dots[0].slot, 2) << "from the highest slot down";
    EXPECT_FLOAT_EQ(dots[0].x, 110);
    EXPECT_FLOAT_EQ(dots[0].y, 110);
    EXPECT_EQ(dots[1].slot, 1);
    EXPECT_NEAR(dots[1].y, 110 - 2 * D, 1e-3) << "the second dot goes to its rider's left";
    EXPECT_EQ(dots[2].slot, 0);
    EXPECT_NEAR(dots[2].x, 110 - 2 * D, 1e-3) << "the third to its rider's right";

    const auto followed = map->LayOutDots(riders, true);
    ASSERT_EQ(followed.size(), 1u);
    EXPECT_EQ(followed[0].slot, 0) << "a map that follows the camera marks the own rider alone";
    game->GlobalData->PelotonMode = true;
    // Slot 5 is in the cell shown, so its place is not what keeps it out; in the peloton neither
    // it nor slot 2 gets a dot.
    riders.put(5, {100, 0, 100});
    const auto peloton = map->LayOutDots(riders, false);
    ASSERT_EQ(peloton.size(), 2u);
    EXPECT_EQ(peloton[0].slot, 1);
    EXPECT_EQ(peloton[1].slot, 0);
}

TEST_F(CourseMapTest, AMapThatFollowsTheCameraTakesTheCameraCell) {
    auto map = makeMap();
    ASSERT_TRUE(map);
    // The camera at x 100, z 900 is in column 0, row 1, hence cell 2, while the rider at x 900, z
    // 100 is in cell 1. The two differ, so the index tells which one the map went by.
    camera->GetRwCamera()->frame()->matrix().pos = {100, 50, 900};
    riders.put(0, {900, 0, 100});
    drawMap(*map, 0, true);
    EXPECT_EQ(map->cellIndex, 2) << "the camera's cell";
    drawMap(*map, 7);
    EXPECT_EQ(map->cellIndex, 2) << "a slot without a rider keeps to the camera";
    drawMap(*map, 0);
    EXPECT_EQ(map->cellIndex, 1);
}

TEST_F(CourseMapTest, WithAScreenBorderTwoCellsStandSideBySideInsideAnOutline) {
    const Rect whole{0, 0, 800, 600};
    camera->ResizeRwCamera(&whole, 40, 0);
    auto map = makeMap({10, 10, 150, 150});
    ASSERT_TRUE(map);
    riders.put(0, {700, 0, 100});  // the last cell of the first row
    riders.put(1, {100, 0, 100});
    auto image = drawMap(*map, 0, false, true);
    EXPECT_EQ(map->cellIndex, 1);
    EXPECT_EQ(countColour(*image, 20, 100, 150, 150, kCell0), 130 * 50) << "the cell before it on the left";
    EXPECT_EQ(countColour(*image, 170, 100, 300, 150, kCell1), 130 * 50) << "and the current cell on the right";
    // Slot 0 at 200 ft into its cell, on the right: 10 + 150 + 60; slot 1 on the left.
    EXPECT_EQ(at(*image, 220, 40), (Colour{255, 0, 0}));
    // Slot 1 is at 10 + 100 / 500 x 150 = 40 both across and down, in the left half, which shows
    // cell 0.
    EXPECT_EQ(at(*image, 40, 40), (Colour{0, 255, 0}));
    EXPECT_GT(brightest(*image, 4, 80, 7, 90)[0], 100) << "the outline's left side";
    // Two cells of 150 from x 10 end at 310, so the wide outline is looked for around there; with
    // one cell it closes around 160.
    EXPECT_GT(brightest(*image, 309, 80, 312, 90)[0], 100) << "the wide outline closes after two cells";
    EXPECT_EQ(brightest(*image, 0, 0, 4, 4), (std::array<int, 3>{0, 0, 0})) << "no frame pieces";

    image = drawMap(*map, 0, false, false);
    EXPECT_GT(brightest(*image, 159, 80, 162, 90)[0], 100) << "a narrow outline closes after one";
}

TEST_F(CourseMapTest, AResizeMovesTheCellsAndTheFrame) {
    auto map = makeMap();
    ASSERT_TRUE(map);
    map->Resize({10, 10, 100, 80});
    EXPECT_EQ(map->rect(), (Rect{10, 10, 100, 80}));
    ASSERT_TRUE(map->borderBack);
    // The back keeps its margins at the new size: it ends at 108, 2 short of the panel's right
    // edge, and at 84, 6 short of its bottom, as it did at 200 x 200.
    EXPECT_EQ(map->borderBack->rect(), (Rect{16, 16, 92, 68}));
    EXPECT_FLOAT_EQ(map->quad->vertices[4 * 3 + 1].x, 110);
    EXPECT_FLOAT_EQ(map->quad->vertices[4 * 3 + 1].y, 90);
    // The dot falls at x 10 + 490 / 500 x 100 = 108 and y about 88, beyond the box that ends at
    // 100, 80.
    riders.put(0, {990, 0, 990});  // its dot by the far corner, off the probed box
    const auto image = drawMap(*map, 0);
    EXPECT_EQ(countColour(*image, 20, 20, 100, 80, kCell3), 80 * 60) << "inside the frame's edges";
    EXPECT_EQ(countColour(*image, 111, 12, 300, 300, kCell3), 0);
}

}  // namespace
}  // namespace mv2::world::testing
