/*
 * Plays whole exhibit visits against the HUD layer and reads the result back from rendered pixels.
 * The fixture writes one flat-coloured image for each exhibit picture, and ride() advances race
 * time, the video clock, heart rate and distance together before drawing a frame. The probes then
 * turn a pixel's colour back into an image name. State such as the current screen, zone and stop
 * time lives in the layer and carries over from one ride() to the next, so the order of the calls
 * within a test matters.
 */
#include "engine/world/exhibit_screens.h"
#include "engine/world/tests/hud_test_support.h"
#include "platform/video/clip_writer.h"
#include "platform/video/video_player.h"
#include "testing/fake_clock.h"

#include <map>

namespace mv2::world::testing {
namespace {

using Colour = std::array<int, 3>;

// Each exhibit image in a colour of its own, so a pixel tells which one is on top.
const std::map<std::string, Colour> kImages = {
    {"Kardosa_Background", {40, 40, 40}},      {"Kardosa_Instructions", {200, 200, 200}},
    {"Kardosa_StartPed01", {200, 0, 0}},       {"Kardosa_StartPed02", {0, 200, 0}},
    {"Kardosa_InTarget01", {0, 0, 200}},       {"Kardosa_InTarget02", {200, 200, 0}},
    {"Kardosa_AboveTarget01", {200, 0, 200}},  {"Kardosa_AboveTarget02", {0, 200, 200}},
    {"Kardosa_BelowTarget01", {100, 50, 0}},   {"Kardosa_NoHR01", {0, 100, 50}},
    {"Kardosa_NoHR02", {50, 0, 100}},          {"Kardosa_NoHR03", {100, 0, 50}},
    {"Kardosa_SessionTimeout", {250, 120, 0}}, {"Kardosa_Conclusion", {120, 250, 0}},
    {"Kardosa_VideoFrame", {60, 120, 180}},
};
// Must stay at least 16 away from every image colour in some channel, or shownAt could not tell
// the video from a picture.
constexpr Colour kVideo{230, 30, 120};

// A 320 x 240 exhibit screen on the frame timer's race time: the visitor's speed and
// heart rate are given frame by frame, the companion video plays on a fake clock
// that moves with the race time, and the ride's end is recorded.
class ExhibitTest : public HudTest {
protected:
    // The pictures are written to a relative folder, so the working directory moves to the test's
    // root first; TearDown moves it back.
    void SetUp() override {
        HudTest::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(root.path());
        std::filesystem::create_directories("textures/Kardosa");
        for (const auto& [name, c] : kImages)
            ASSERT_TRUE(
                scene::writeImage(*solidImage(4, 4, {std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2]), 255}),
                                  "textures/Kardosa/" + name + ".png"));
        game->GameData->HUDMode = 3;
        game->GlobalData->KardosaMode = true;
        game->GlobalData->KardosaVideoInLayer = true;
        game->GlobalData->KardosaTargetHR = 150;
        game->GlobalData->KardosaMaxHR = 160;
        clip = (root.path() / "buddy.mp4").string();
        video::ClipRecipe recipe{32, 32, 10, "mpeg4", {{{kVideo[0], kVideo[1], kVideo[2]}, {230, 30, 120}, 10}}};
        ASSERT_TRUE(video::writeClip(clip, recipe));
        game->GlobalData->KardosaBuddyVideoFileName = clip;
        layer = &layerOn(320, 240);
        layer->Resize(-1, -1, nullptr);
        ASSERT_EQ(layer->kardosaScreen, 8) << "a re-laid-out layer with its video starts from the instructions";
        ASSERT_TRUE(layer->kardosaVideo);
        // Replaces the video overlay that the layer made for itself with one in the same place on
        // the fake clock, so playback keeps step with ride(). It starts at alpha 0 so that the
        // fade-in can be seen.
        layer->kardosaVideo =
            EIOverlay::CreateFromVideo(0, layer->kardosaVideo->rect(), clip.c_str(), camera->GetRwCamera(), clock);
        ASSERT_TRUE(layer->kardosaVideo && layer->kardosaVideo->player->waitForDecoder(2000));
        layer->kardosaVideo->SetAlpha(0);
        frame.exhibit = &screens;
        // One step before zero, so the first default frame of ride() falls exactly on race time 0.
        frame.timer->raceTime = -step;
    }
    void TearDown() override {
        layer->kardosaVideo.reset();  // it plays on this fixture's clock
        std::filesystem::current_path(previous);
    }

    // Frames every `every` seconds up to `until`, the visitor at that speed and heart rate.
    void ride(float until, float speed, int heartRate, float every = 0.25f) {
        // Runs whole steps and stops before passing the limit; the small tolerance keeps rounding
        // from dropping the last frame. From 31.5 with one-second steps, ride(127) ends at 126.5,
        // not at 127.
        while (frame.timer->raceTime + every <= until + 1e-3f) {
            frame.timer->raceTime += every;
            frame.timer->frameDelta = every;
            clock.advanceMs(static_cast<int64_t>(every * 1000));
            game->GameData->HeartRate = heartRate;
            // Miles per hour to feet per second: 6 mph is 8.8 ft/s, or 2.2 ft in a quarter-second
            // frame. The distance is in feet because it is compared with RaceDistFeet.
            distance += speed * 1.4666667f * every;
            ASSERT_TRUE(camera->PrepCamera({0, 0, 0, 255}));
            // The HUD is drawn on the main camera, so the render camera's update is closed before
            // the main one opens. shownAt reads the main camera's raster.
            camera->GetRwCamera()->endUpdate();
            camera->GetMainRwCamera()->beginUpdate();
            layer->DrawHud(frame, speed, distance, 0, 0, nullptr);
            camera->GetMainRwCamera()->endUpdate();
        }
    }
    // The image on top at a point of the last frame ("" for none, "video" for the video).
    std::string shownAt(int x, int y) const {
        const auto image = camera->GetMainRwCamera()->raster->readPixels();
        const std::uint8_t* p = image->pixel(x, y);
        const auto near = [&](const Colour& c) {
            return std::abs(p[0] - c[0]) < 16 && std::abs(p[1] - c[1]) < 16 && std::abs(p[2] - c[2]) < 16;
        };
        // The frame is cleared to black, so a nearly black pixel means that nothing was drawn
        // there.
        if (p[0] + p[1] + p[2] < 16) return "";
        if (near(kVideo)) return "video";
        // Drops the eight characters of "Kardosa_" from the name.
        for (const auto& [name, c] : kImages)
            if (near(c)) return name.substr(8);
        return "?";
    }
    // Where the whole-screen images, the prompts, the zone images and the video show.
    std::string screen() const { return shownAt(40, 60); }
    // This point also lies on the video's frame image, so prompt() gives "VideoFrame" while the
    // video shows.
    std::string prompt() const { return shownAt(240, 60); }
    std::string zone() const { return shownAt(180, 150); }
    std::string videoSpot() const { return shownAt(260, 170); }

    static constexpr float step = 0.25f;
    std::filesystem::path previous;
    mv2::testing::FakeClock clock;
    std::string clip;
    EI2D* layer = nullptr;
    int endRequests = 0;
    // The callback just counts, so a test can keep riding after an end request.
    EIExhibitScreens screens{[this] { ++endRequests; }};
    float distance = 0;
};

// The screen numbers checked here are 8 for the instructions, 3 for the start prompts, 4 for
// riding, 6 for the time-out and 7 for the conclusion.
TEST_F(ExhibitTest, AVisitGoesFromTheInstructionsThroughTheZonesToTheTimeOutAndTheEnd) {
    ride(5, 0, 0);
    EXPECT_EQ(screen(), "Instructions");
    EXPECT_EQ(layer->kardosaScreen, 8) << "five seconds of instructions";
    ride(6, 0, 0);
    EXPECT_EQ(prompt(), "StartPed02");
    ride(7, 0, 0);
    EXPECT_EQ(prompt(), "StartPed01") << "the prompts take turns every second";
    EXPECT_EQ(screen(), "Instructions");

    ride(10, 6, 160);  // pedalling, with a heart rate right at the top of the target
    EXPECT_EQ(layer->kardosaScreen, 4);
    // The last still frame was at 7, so the first pedalled one is at 7.25. Later limits count from
    // it: the instructions go at 12.25, the video and zones may start at 22.25, and the visit
    // times out at 127.25.
    EXPECT_FLOAT_EQ(layer->kardosaSessionStart, 7.25f);
    ride(12, 6, 160);
    EXPECT_EQ(screen(), "Instructions") << "over the riding screen for its first five seconds";
    ride(22, 6, 160);
    EXPECT_EQ(screen(), "Background");
    EXPECT_EQ(zone(), "Background") << "no target images in the first 15 s";
    EXPECT_EQ(videoSpot(), "Background");
    EXPECT_FALSE(game->GlobalData->KardosaReachedTarget);

    // A quarter-second frame moves the alpha by about 125, so the few frames since 22.25 are
    // enough to make the video nearly opaque.
    ride(22.75f, 6, 160);
    EXPECT_EQ(videoSpot(), "video") << "the video fades in 15 s into the ride";
    EXPECT_EQ(prompt(), "VideoFrame");
    ride(25, 6, 160);
    EXPECT_TRUE(layer->kardosaVideo->finished);
    EXPECT_EQ(layer->kardosaVideo->alpha, 0) << "and out once it has played";
    EXPECT_EQ(videoSpot(), "Background");
    // Zone 3 is the wait between zones. Three seconds from 22.25 end at 25.25, so 25 is too early
    // and 26 late enough.
    EXPECT_EQ(layer->kardosaZone, 3) << "still waiting out the zone change";
    ride(26, 6, 160);
    EXPECT_EQ(layer->kardosaZone, 4);
    EXPECT_EQ(zone(), "InTarget01") << "the top of the target counts as in it";
    EXPECT_TRUE(game->GlobalData->KardosaReachedTarget);
    EXPECT_EQ(game->GlobalData->KardosaStatusCode, 1);
    ride(27.5f, 6, 160);
    EXPECT_EQ(zone(), "InTarget02") << "the two in-target images blink";
    EXPECT_GT(countColour(*camera->GetMainRwCamera()->raster->readPixels(), 180, 200, 320, 240, {255, 127, 0}), 0)
        << "the target heart rate in orange";

    // The first frame at 161 is 27.75, so the three seconds are up exactly at 30.75.
    ride(30.75f, 6, 161);
    EXPECT_EQ(layer->kardosaZone, 5) << "a new zone waits three seconds";
    EXPECT_EQ(zone(), "Background") << "showing neither zone meanwhile";
    ride(31.5f, 6, 161);
    EXPECT_EQ(zone(), "AboveTarget01") << "one beat above the top";
    // The frames now fall on half seconds: this ride ends at 126.5, short of the limit at 127.25,
    // and the next one at 127.5, past it.
    ride(127, 6, 161, 1);
    EXPECT_EQ(layer->kardosaScreen, 4);
    ride(128, 6, 161, 1);
    EXPECT_EQ(screen(), "SessionTimeout") << "two minutes after the first pedal stroke";

    // Standing still begins at 128.5. This ride ends at 157.5, after 29 s; the next reaches 159.5,
    // after 31 s.
    ride(158, 0, 0, 1);
    EXPECT_EQ(layer->kardosaScreen, 6);
    ride(160, 0, 0, 1);
    EXPECT_EQ(screen(), "Conclusion") << "after 30 s standing still without a heart rate";
    EXPECT_EQ(countColour(*camera->GetMainRwCamera()->raster->readPixels(), 0, 180, 320, 240, {255, 127, 0}), 0)
        << "no text lines on the conclusion";
    // Ends at 248.5, exactly 120 s after the first still frame; the one further frame at 249.5
    // goes past the two minutes.
    ride(249, 0, 0, 1);
    EXPECT_EQ(endRequests, 0);
    ride(250, 0, 0, 1);
    EXPECT_GT(endRequests, 0) << "two minutes of standing still end the ride";
}

TEST_F(ExhibitTest, StandingStillEndsTheVisitAndPedallingAgainBringsItBack) {
    ride(6, 0, 0);
    ASSERT_EQ(layer->kardosaScreen, 3);
    // With this status the machine counts as unconnected.
    game->EquipmentStatus = 100;
    ride(35, 0, 0, 1);
    EXPECT_EQ(endRequests, 0);
    ride(36, 0, 0, 1);
    EXPECT_GT(endRequests, 0) << "an unconnected machine ends the ride instead of concluding";
    EXPECT_NE(layer->kardosaScreen, 7);

    game->EquipmentStatus = 0;
    endRequests = 0;
    // Forgets when the standing still began, so the 30 s count afresh from the next frame at 37:
    // 67 is exactly 30 s and not enough, 68 is.
    layer->kardosaStopTime = -1;
    ride(67, 0, 0, 1);
    EXPECT_NE(layer->kardosaScreen, 7) << "30 s, not more";
    ride(68, 0, 0, 1);
    ASSERT_EQ(layer->kardosaScreen, 7);
    ride(69, 0, 90, 1);
    EXPECT_EQ(prompt(), "StartPed01") << "a heart rate on the conclusion brings back the prompts";
    ride(70, 3, 90, 1);
    EXPECT_EQ(layer->kardosaScreen, 4);
    EXPECT_EQ(endRequests, 0);
}

// A race distance of 0 sets no limit, even after a million feet; otherwise 999 of 1000 ft rides on
// and 1001 times out.
TEST_F(ExhibitTest, TheVisitTimesOutBeyondTheCoursesRaceDistance) {
    const struct {
        float raceDistance, ridden;
        int screen;
    } cases[] = {{1000, 999, 4}, {1000, 1001, 6}, {0, 1e6f, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.raceDistance) + " ft race, " + std::to_string(c.ridden) + " ft ridden");
        game->GameData->RaceDistFeet = c.raceDistance;
        layer->kardosaScreen = 4;
        // Restarting the session in each case keeps the two-minute limit from causing the time-out
        // instead.
        layer->kardosaSessionStart = frame.timer->raceTime;
        distance = c.ridden;
        // A speed just above zero counts as riding yet adds less than a thousandth of a foot, so
        // the distance stays on its side of the limit.
        ride(frame.timer->raceTime + step, 0.001f, 150);
        EXPECT_EQ(layer->kardosaScreen, c.screen);
    }
}

TEST_F(ExhibitTest, ALostHeartRateBlinksItsImagesAndThenTheThirdAlone) {
    ride(7.5f, 4, 155);
    ride(20, 4, 155);  // the heart rate has long counted
    ride(20.25f, 4, 0);
    // Losing the heart rate leaves the old zone at once; zone 1, with its blinking images, follows
    // after the wait.
    EXPECT_EQ(layer->kardosaZone, 0);
    ride(20.5f, 4, 0);
    EXPECT_EQ(zone(), "NoHR01");
    ride(22, 4, 0);
    EXPECT_EQ(layer->kardosaZone, 1);
    EXPECT_EQ(zone(), "NoHR02");
    std::vector<std::string> seen;
    // Steps one frame at a time until the blink counter reaches 22, noting a picture just when it
    // differs from the last one, so the list holds the order and not the durations.
    while (layer->kardosaBlinks < 22) {
        ride(frame.timer->raceTime + step, 4, 0);
        if (seen.empty() || seen.back() != zone()) seen.push_back(zone());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"NoHR02", "NoHR01", "NoHR02", "NoHR01", "NoHR02", "NoHR01", "Background",
                                              "NoHR03", "Background"}));
    // A returning heart rate goes through the waiting zone again and clears the blink counter, so
    // the next loss starts with the first two images.
    ride(frame.timer->raceTime + step, 4, 140);
    EXPECT_EQ(layer->kardosaZone, 3);
    EXPECT_EQ(layer->kardosaBlinks, 0);
}

TEST_F(ExhibitTest, TheVideoFadesByTheFramesLength) {
    const struct {
        float frameDelta;
        bool finished;
        int from, to;
    } cases[] = {{0.001f, false, 0, 1},
                 {0.02f, false, 0, 10},
                 {0.02f, false, 250, 255},
                 {0.02f, true, 100, 90},
                 {0.5f, true, 100, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frameDelta) + (c.finished ? " s, played" : " s"));
        layer->kardosaScreen = 4;
        layer->kardosaSessionStart = 0;
        // Twenty seconds into the session is past the 15 s before which the video stays hidden.
        // DrawVideo is called directly, so no other drawing changes the alpha.
        frame.timer->raceTime = 20;
        frame.timer->frameDelta = c.frameDelta;
        layer->kardosaVideo->SetAlpha(static_cast<std::uint8_t>(c.from));
        layer->kardosaVideo->finished = c.finished;
        screens.DrawVideo(*layer, frame);
        EXPECT_EQ(layer->kardosaVideo->alpha, c.to);
        ASSERT_TRUE(layer->kardosaVideoFrame);
        EXPECT_EQ(layer->kardosaVideoFrame->alpha, c.to) << "the frame image keeps the video's alpha";
    }
}

}  // namespace
}  // namespace mv2::world::testing
