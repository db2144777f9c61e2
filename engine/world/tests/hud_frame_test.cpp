/*
 * Checks the rider's display, for the most part by its pixels: after drawing, the raster is read
 * back and pixels of a given colour are counted in the box where a text should stand. The tests
 * set riders, game data and the frame view, then draw either through the camera's end of frame,
 * with HudServices passing the view on, or by calling DrawHud directly. Expected boxes use the
 * layer's own measures, so layerOn has to come before they are computed.
 */
#include "engine/world/elevation_ground.h"
#include "engine/world/tests/hud_test_support.h"
#include "platform/scene/image.h"

#include <bit>
#include <cstdlib>

namespace mv2::world::testing {
namespace {

constexpr int kOwn = 0, kComputer = 2;
using Colour = std::array<int, 3>;
constexpr Colour kWhite{255, 255, 255}, kLightCyan{130, 255, 255}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kRed{255, 0, 0},
    kYellow{255, 255, 0};

// The engine's side of a frame as it will be wired: one view of the frame, which the
// camera's calls for the markers, the tags and the display hand to the layer.
class HudServices : public RecordingServices {
public:
    // Keeps a reference to the frame: changes a test makes afterwards are drawn, and the frame
    // must outlive this object.
    explicit HudServices(const EIHudFrame& view) : view_(view) {}
    void DrawProfileMarkers(EI2D& layer) override {
        // The base class notes the call in `calls`; the `::` then reaches the free function, which
        // this method's own name would hide.
        RecordingServices::DrawProfileMarkers(layer);
        ::DrawProfileMarkers(layer, view_);
    }
    void DrawRiderTags(EI2D& layer, gpu::Camera& renderCamera) override {
        RecordingServices::DrawRiderTags(layer, renderCamera);
        ::DrawRiderTags(layer, renderCamera, view_);
    }
    void DrawHud(EI2D& layer, float speed, float distance, float grade, float altitude,
                 const int32_t* trainingEffect) override {
        RecordingServices::DrawHud(layer, speed, distance, grade, altitude, trainingEffect);
        layer.DrawHud(view_, speed, distance, grade, altitude, trainingEffect);
    }

private:
    const EIHudFrame& view_;
};

class HudFrameTest : public HudTest {
protected:
    // A box of the layer (bottom-left origin, y up) in the picture's rows, widened by
    // the shadow's two pixels.
    static std::array<int, 4> pictureBox(const TextBox& b, int screenHeight) {
        // Flips y: with a screen of 768, a box at y 8 and height 20 covers rows 740 to 760, or 737
        // to 763 with the margin. The margin of 3 leaves one pixel beyond the shadow for the
        // fractions cut off by the casts.
        return {static_cast<int>(b.x) - 3, static_cast<int>(screenHeight - b.y - b.height) - 3,
                static_cast<int>(b.x + b.width) + 3, static_cast<int>(screenHeight - b.y) + 3};
    }
    static int count(const scene::Image& image, std::array<int, 4> box, Colour colour) {
        return countColour(image, box[0], box[1], box[2], box[3], colour);
    }
    void keep(const scene::Image& image, const char* name) {
        // Pictures are written to /tmp only when the environment variable is set, so a normal run
        // leaves no files.
        if (std::getenv("MV2_HUD_PICTURES")) scene::writeImage(image, std::string("/tmp/") + name + ".png");
    }
};

// A whole frame through the camera's end of frame, over a cleared picture (the course
// world is not drawn here): the column layout's statistic rows along the bottom, the
// profile with the own marker across the top, and the leaderboard under it.
TEST_F(HudFrameTest, AFrameShowsTheStatisticRowsTheProfileAndTheLeaderboard) {
    game->GameData->HUDMode = 1;
    EI2D& layer = layerOn(1024, 768);
    layer.Resize(40, 40, nullptr);
    // With no collision world and a spline level at 0 the profile has no height, which is why its
    // white line is looked for along the foot of the strip.
    const EICollisionGround noGround(nullptr, 0);
    const auto course =
        scene::Spline::create(scene::SplineType::Open, std::vector<scene::V3d>{{0, 0, 0}, {2640, 0, 0}, {5280, 0, 0}});
    layer.SetElevationProfileLeft(100, &noGround);
    layer.BuildElevationProfile(course.get(), 5280, &noGround);

    frame.timer->raceTime = 600;
    game->GameData->FreeCameraDistance = 26400;  // what the camera hands the display
    EIHudRider& own = putRider(0, kOwn, "Me");
    // Half of the 5280 ft course, which puts the marker half way; over 600 s it averages 4.4 ft/s
    // or 3.0 mph, the figure in brackets below.
    own.sessionDistance = own.courseDistance = 2640;
    putRider(1, kComputer, "Ann").gap = 600;
    putRider(2, kComputer, "Bob").gap = -300;
    HudServices services(frame);
    int terrainStandIn = 0;
    ASSERT_TRUE(camera->PrepCamera({0, 0, 0, 255}));
    ASSERT_TRUE(camera->FinalizeCamera(nullptr, 12.5f, reinterpret_cast<EITerrain*>(&terrainStandIn), nullptr));
    EXPECT_EQ(services.calls, (std::vector<std::string>{"course map", "profile markers", "rider tags", "hud"}));
    const auto image = camera->GetMainRwCamera()->raster->readPixels();
    ASSERT_TRUE(image);
    keep(*image, "hud_frame");

    const auto shown = layer.StatisticLines(frame, 12.5f, 26400, 0, 0);
    ASSERT_EQ(shown.size(), 3u) << "speed, time and distance are on by default";
    EXPECT_EQ(shown[0].value, "12.5 (3.0) ");
    EXPECT_EQ(shown[2].value, "  5.00 ");
    for (int row = 1; row <= 3; ++row) {
        SCOPED_TRACE(row);
        const EI2D::StatRow& r = layer.statRows[static_cast<std::size_t>(row - 1)];
        // The three rows stack downward while y counts up: row 1 sits two line steps above the
        // margin of 8, row 3 directly on it.
        const float bottom = static_cast<float>(2 - (row - 1) % 3) * layer.lineStep + 8;
        EXPECT_GT(count(*image, pictureBox({r.x, bottom, r.labelWidth, layer.labelHeight}, 768), kWhite), 10)
            << "the label in white";
        EXPECT_GT(
            count(*image, pictureBox({r.x + r.labelWidth, bottom, r.valueWidth, layer.labelHeight}, 768), kLightCyan),
            10)
            << "the value in light cyan";
    }
    // The strip is 40 pixels high with its left end 100 pixels in, 914 pixels wide.
    EXPECT_GT(countColour(*image, 100, 30, 1024, 40, kWhite), 500) << "the profile along the strip's foot";
    // In whole numbers 101 * 914 / 200 = 461, so the marker is looked for around column 561, from
    // 557 up to 566.
    const int markerX = 100 + 101 * 914 / 200;
    EXPECT_GT(countColour(*image, markerX - 4, 10, markerX + 5, 35, kRed), 10) << "the own marker half way along";

    // Rows follow the slots here, not the gaps: Ann is ahead by 600 ft yet comes second, after the
    // own rider.
    const auto rows = layer.LayOutRiderList(frame);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_GT(count(*image, pictureBox(rows[1].labelBox, 768), kGreen), 10) << "Ann in slot 1's green";
    EXPECT_GT(count(*image, pictureBox(rows[1].valueBox, 768), kGreen), 10) << "ahead: green";
    EXPECT_GT(count(*image, pictureBox(rows[2].labelBox, 768), kBlue), 10) << "Bob in slot 2's blue";
    EXPECT_GT(count(*image, pictureBox(rows[2].valueBox, 768), kRed), 10) << "behind: red";
    // Only the upper half of the box is searched, out to the right edge, which keeps the red of
    // Bob's neighbouring row out of the count.
    const TextBox& ahead = rows[1].valueBox;
    const int aheadTop = static_cast<int>(768 - ahead.y - ahead.height);
    EXPECT_EQ(countColour(*image, static_cast<int>(ahead.x), aheadTop, 1024,
                          aheadTop + static_cast<int>(ahead.height / 2), kRed),
              0)
        << "nothing red in Ann's row";
}

TEST_F(HudFrameTest, TheStatisticLinesShowPaceTimeDistanceAndLap) {
    lines.sport = 2;  // a rower: no gear, grade or altitude
    // With each item switched on, the rows missing from the result are left out because of the
    // sport alone.
    lines.showItem.fill(1);
    game->GameData->Sport = 2;
    game->GameData->HUDMode = 1;
    game->CourseData->HasWarmupAndRep = 1;
    game->CourseData->WarmupLaps = 2;
    EI2D& layer = layerOn(640, 480);
    frame.timer->raceTime = 600;
    EIHudRider& own = putRider(0, kOwn);
    // 4400 ft / 600 s = 7.33 ft/s, times 0.6818 = 5.0 mph or 8.05 km/h, so the average pace
    // matches the pace at the speed passed in.
    own.sessionDistance = 4400;  // 5.0 mph over the ten minutes
    own.onWarmup = true;
    own.lap = 1;
    game->GameData->HeartRate = 150;
    game->GameData->HeartRateAverage = 142;

    const auto texts = [&](float speed) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const EIHudLine& l : layer.StatisticLines(frame, speed, 5280, 0, 0)) out.emplace_back(l.label, l.value);
        return out;
    };
    const auto metric = [&] {
        game->GameData->MetricUnits = true;
        return texts(8.05f);
    }();
    EXPECT_EQ(metric, (std::vector<std::pair<std::string, std::string>>{{"Pace:", "03:43 (03:43) "},
                                                                        {"Time:", " 10:00.00 "},
                                                                        {"Distance:", "  1609 "},
                                                                        {"Lap(warmup):", "1/2 "},
                                                                        {"HR:", "150 (142)"},
                                                                        {"Stroke Rate:", "0 (0)"},
                                                                        {"Watts:", "0 (0)"}}));
    game->GameData->MetricUnits = false;
    EXPECT_EQ(texts(5)[0].second, "03:24 (03:24) ") << "per 500 yd";
    EXPECT_EQ(texts(5)[2].second, "  1760 ");
    // Below 0.5 the current pace is shown as zeros while the average in brackets stays.
    EXPECT_EQ(texts(0.4f)[0].second, "00:00 (03:24) ");

    // A finished rider's lines keep its finish.
    own.finishTime = 3599.5f;
    own.finishDistance = 10560;
    // The race timer runs on; 4000 s would read 1:06:40, so the old time shows that the finish
    // wins.
    frame.timer->raceTime = 4000;
    EXPECT_EQ(texts(0)[1].second, " 59:59.50 ");
    EXPECT_EQ(texts(0)[2].second, "  3520 ");
    // Without the engine's riders the labels stand alone.
    frame.ridersExist = false;
    EXPECT_EQ(texts(0)[0], (std::pair<std::string, std::string>{"Pace:", ""}));
}

TEST_F(HudFrameTest, ASpectatorSeesOneRowPerPlacedRider) {
    game->GlobalData->GSSpectator = true;
    game->GlobalData->PelotonMode = true;
    game->GameData->HUDMode = 0;
    EI2D& layer = layerOn(640, 480);
    game->Places.fill(0);  // as the frame tick ranks the riders
    for (int slot = 0; slot < 16; ++slot) {
        putRider(slot, kComputer, "Rider");
        // Slot 0 gets place 16 and slot 15 gets place 1, so a list in slot order would fail the
        // colour checks.
        game->Places[static_cast<std::size_t>(slot)] = 16 - slot;
    }
    putRider(16, kComputer, "Unplaced");  // place 0: not listed
    const auto image = drawFrame([&](EI2D& l) { l.DrawHud(frame, 0, 0, 0, 0, nullptr); });
    keep(*image, "hud_spectator");
    // The list layout's rows run down the right; the leader (slot 15, white) is row 1,
    // the last place (slot 0, red) row 16.
    const auto rowBand = [&](int row) {
        const int bottom = static_cast<int>(layer.lineStep * static_cast<float>(row) + layer.lineStep * 0.25f);
        return std::array<int, 4>{0, bottom - static_cast<int>(layer.labelHeight) - 1, 640, bottom + 1};
    };
    EXPECT_GT(count(*image, rowBand(16), kRed), 10) << "slot 0 in sixteenth place";
    EXPECT_GT(count(*image, rowBand(15), kGreen), 10) << "slot 1 in fifteenth place";
    EXPECT_EQ(count(*image, rowBand(17), kWhite) + count(*image, rowBand(17), kRed), 0) << "no seventeenth row";
    EXPECT_EQ(count(*image, rowBand(1), {230, 51, 255}), 0) << "slot 16 (purple) has no place to take row 1";
}

// Each message of the moment, alone on a cleared frame, in its colour where it belongs.
TEST_F(HudFrameTest, MessagesShowInTheirColoursWhereTheyBelong) {
    // Hides the statistic lines, so the coloured pixels counted come from the message alone.
    lines.showItem.fill(0);
    game->GameData->HUDMode = 0;
    EI2D& layer = layerOn(640, 480);
    layer.Resize(-1, 40, nullptr);
    const int H = 480, band = layer.bandHeight, lh = static_cast<int>(layer.largeHeight),
              lab = static_cast<int>(layer.labelHeight);
    const std::array<int, 4> middle{0, H / 2 - lh - 2, 640, H / 2 + 3};
    const std::array<int, 4> aboveBand{0, H - band - 2 * lh - 3, 640, H - band - lh + 3};
    // The record is made of integers, and bit_cast puts the bits of 3.5f into one; a plain
    // conversion would store 3.
    const int32_t trainingEffect[7] = {0, std::bit_cast<int32_t>(3.5f), 0, 12, 0, 0, 0};
    const struct {
        const char* name;
        std::function<void()> set;
        std::array<int, 4> where;
        Colour colour;
        const int32_t* record;
    } cases[] = {
        {"paused", [&] { game->GameData->Paused = true; }, {200, 0, 440, lh + 4}, kWhite, nullptr},
        {"waiting for the machine", [&] { game->EquipmentStatus = 100; }, middle, kWhite, nullptr},
        {"start prompt", [&] { game->GameData->ShowStartMessage = true; }, middle, kGreen, nullptr},
        {"machine paused", [&] { frame.machinePaused = true; }, middle, kGreen, nullptr},
        {"lost server",
         [&] { game->GlobalData->GSGameSpyLaunched = true; },
         {10, aboveBand[1], 200, aboveBand[3]},
         kRed,
         nullptr},
        {"gear",
         [&] { game->GameData->Gear = 7; },
         {400, H - band - 4 * lh - 8, 640, H - band - 3 * lh},
         kGreen,
         nullptr},
        {"training effect", [] {}, {0, H - band - 3 * lab - 4, 640, H - band}, kGreen, trainingEffect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one game and one frame, so what the last case set is cleared before the
        // next sets its own.
        game->GameData->Paused = game->GameData->ShowStartMessage = false;
        game->EquipmentStatus = 0;
        game->GameData->Gear = 0;
        frame.machinePaused = false;
        game->GlobalData->GSGameSpyLaunched = false;
        c.set();
        const auto image = drawFrame([&](EI2D& l) { l.DrawHud(frame, 0, 0, 0, 0, c.record); });
        const int inPlace = countColour(*image, c.where[0], c.where[1], c.where[2], c.where[3], c.colour);
        EXPECT_GT(inPlace, 20);
        // Fewer than 40 pixels of the colour may lie outside the box, which a second message in
        // that colour would exceed.
        EXPECT_LT(countColour(*image, 0, 0, 640, 480, c.colour), inPlace + 40) << "and nowhere else";
    }
    frame.multiplayer = true;
    game->GlobalData->GSGameSpyLaunched = true;
    const auto image = drawFrame([&](EI2D& l) { l.DrawHud(frame, 0, 0, 0, 0, nullptr); });
    EXPECT_EQ(countColour(*image, 0, 0, 640, 480, kRed), 0) << "the server is there while the session is";
    EXPECT_EQ(countColour(*image, 0, 0, 640, 480, kYellow), 0) << "no debug lines";
}

// The goal message of a trigger is typed out at 20 characters a second and fades for
// three seconds after its time, band and text alike.
TEST_F(HudFrameTest, TheTriggerBannerTypesItsMessageAndFadesAfterItsTime) {
    lines.showItem.fill(0);
    game->GameData->HUDMode = 2;  // no statistic lines under the banner
    EI2D& layer = layerOn(640, 480);
    float messageStart = 0;
    frame.triggerManager = true;
    frame.goalText = "Ride to the old mill and back, then rest";  // 40 characters
    // The layer writes the start time back through this pointer, so the local must outlive the
    // frames drawn.
    frame.messageStart = &messageStart;
    frame.messageDuration = 5;
    const auto at = [&](float elapsed) {
        frame.timer->raceTime = elapsed;
        return drawFrame([&](EI2D& l) { l.DrawHud(frame, 0, 0, 0, 0, nullptr); });
    };
    at(1);  // the banner is measured in the first frame and shows from the next
    EXPECT_EQ(messageStart, 0);
    ASSERT_GT(layer.bannerHeight, 0);
    at(10);
    EXPECT_EQ(messageStart, 10) << "a message starts when it is first shown";

    // Over a grey picture the band darkens the bottom and the text is the brightest.
    const auto over = [&](float elapsed) {
        frame.timer->raceTime = elapsed;
        // On black a dark band could not be seen; grey 100 leaves room to measure both the
        // darkened band and the brighter text.
        EXPECT_TRUE(camera->PrepCamera({100, 100, 100, 255}));
        layer.DrawHud(frame, 0, 0, 0, 0, nullptr);
        camera->GetRwCamera()->endUpdate();
        return camera->GetMainRwCamera()->raster->readPixels();
    };
    const int bandRow = 480 - static_cast<int>(layer.bannerY);
    const auto typed = over(11);
    keep(*typed, "hud_banner");
    EXPECT_NEAR(typed->pixel(600, bandRow)[0], 100 * (255 - 127) / 255, 3) << "the band at alpha 127";
    // The band is near 50 and the bare picture 100, so only text passes 150; the farthest such
    // pixel is where the typing has got to.
    int right = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (typed->pixel(x, y)[0] > 150) right = std::max(right, x);
    const float twenty = layer.valueFont->stringWidth(frame.goalText.substr(0, 20), layer.valueHeight);
    EXPECT_NEAR(right, 50 + twenty, 4) << "the first 20 characters after one second";

    // 7 s after the start is 2 s into the 3 s fade: a third is left, 127 / 3 = 42 for the band and
    // 255 / 3 = 85 for the text.
    const auto fading = over(17);  // 2 s after the end
    EXPECT_NEAR(fading->pixel(600, bandRow)[0], 100 * (255 - 42) / 255, 3) << "the band at a third of 127";
    int faded = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) faded = std::max<int>(faded, fading->pixel(x, y)[0]);
    const int bandGrey = 100 * (255 - 42) / 255;
    // White text at alpha 85 over the band's 83 gives 85 + 83 * 170 / 255 = 140.
    EXPECT_NEAR(faded, 85 + bandGrey * (255 - 85) / 255, 12) << "the text at a third of its alpha";
    const auto gone = over(18.1f);
    EXPECT_EQ(gone->pixel(600, bandRow)[0], 100) << "three seconds after its time the banner is gone";
    // Without the hold, 20 s after the start would show the bare 100; the band is back at its full
    // 100 * 128 / 255 = 50.
    frame.holdMessage = true;
    EXPECT_NEAR(over(30)->pixel(600, bandRow)[0], 50, 3) << "a held message stays";
}

TEST_F(HudFrameTest, NothingIsDrawnWithoutAFrameTimer) {
    // A pause would print white text, so a picture without white shows that the missing timer
    // stops the drawing.
    game->GameData->Paused = true;
    layerOn(320, 240);
    frame.timer.reset();
    const auto image = drawFrame([&](EI2D& l) { l.DrawHud(frame, 0, 0, 0, 0, nullptr); });
    EXPECT_EQ(countColour(*image, 0, 0, 320, 240, kWhite), 0);
}

}  // namespace
}  // namespace mv2::world::testing
