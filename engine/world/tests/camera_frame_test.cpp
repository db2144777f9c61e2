/*
 * Drives whole frames of a 320 by 240 windowed camera and checks the engine calls they lead to, in
 * order and with their values. Settings go in through GameData, the camera and a services object
 * that records calls. The frame helper then runs PrepCamera and FinalizeCamera, in that order, and
 * hands back the record. Where calls tell too little, the tests read pixels from the camera's
 * raster or a picture from disk.
 */
#include "engine/world/screenshot_name.h"
#include "engine/world/tests/world_test_support.h"

namespace mv2::world::testing {
namespace {

class CameraFrameTest : public WorldTest {
protected:
    void SetUp() override {
        startWindowed();
        ASSERT_TRUE(camera.Add(320, 240, 0, &lines, 1, false));
        const gpu::Rect whole{0, 0, 320, 240};
        camera.ResizeRwCamera(&whole, 0, 0);
        ASSERT_TRUE(camera.layer2D);
    }
    // One whole frame; the calls the engine was asked for.
    std::vector<std::string> frame(EITerrain* courseWorld = nullptr, const int32_t* trainingEffect = nullptr) {
        // Without this the returned list would also hold the calls of earlier frames, and a test
        // may run several.
        services.calls.clear();
        EXPECT_TRUE(camera.PrepCamera({0, 0, 0, 255}));
        EXPECT_TRUE(camera.FinalizeCamera(nullptr, 12.5f, courseWorld, trainingEffect));
        return services.calls;
    }

    RecordingServices services;
    EICamera camera;
    int terrainStandIn = 0;
    // The address of an int: it can be compared with null and passed on, but nothing may be read
    // through it.
    EITerrain* terrain = reinterpret_cast<EITerrain*>(&terrainStandIn);
};

TEST_F(CameraFrameTest, TheEndOfAFrameDrawsMapMarkersTagsAndDisplayByLayout) {
    using Calls = std::vector<std::string>;
    // The profile markers need both a course world and mode 1, while mode 2 draws nothing even
    // with a course world. The rows for mode 3 pass no course world, so they leave open what that
    // mode does with the map.
    const struct {
        const char* name;
        int hudMode;
        bool withTerrain, exhibitVideo;
        Calls calls;
    } cases[] = {
        {"columns", 1, true, false, {"course map", "profile markers", "rider tags", "hud"}},
        {"list", 0, true, false, {"course map", "rider tags", "hud"}},
        {"no course world", 1, false, false, {"rider tags", "hud"}},
        {"exhibit layout", 3, false, false, {"rider tags", "hud"}},
        {"exhibit video", 3, false, true, {"rider tags", "hud", "exhibit video"}},
        {"display off", 2, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        game->GameData->HUDMode = c.hudMode;
        services.exhibitVideoRunning = c.exhibitVideo;
        EXPECT_EQ(frame(c.withTerrain ? terrain : nullptr), c.calls);
    }
}

TEST_F(CameraFrameTest, TheDisplayShowsTheFollowedRidersDistanceOrTheCamerasOwn) {
    game->GameData->HUDMode = 1;
    game->GameData->FreeCameraDistance = 500;
    // FollowedRider counts from 1, so the value 2 set below selects the second entry, 1234.5.
    // Until then the free camera's own 500 is shown.
    services.sessionDistances = {std::nullopt, 1234.5f};
    const int32_t trainingEffect[7] = {};
    frame(nullptr, trainingEffect);
    EXPECT_EQ(services.hudDistance, 500);
    EXPECT_EQ(services.hudSpeed, 12.5f);
    EXPECT_EQ(services.hudTrainingEffect, trainingEffect);
    game->GameData->FollowedRider = 2;
    frame();
    EXPECT_EQ(services.hudDistance, 1234.5f) << "rider 2 is slot 1";
    services.exhibitVideoRunning = true;
    frame();
    EXPECT_EQ(services.hudDistance, 0) << "nothing counts while the companion video plays";
}

TEST_F(CameraFrameTest, WithoutARideOrAfterTheInterfaceEndsTheFrameOnlyEnds) {
    game->GameData->Sport = -1;
    EXPECT_TRUE(frame(terrain).empty());
    game->GameData->Sport = 0;
    // Paints the raster green 90 first. The frame helper clears to black, so a clear after the
    // interface has ended would turn the 90 into 0.
    ASSERT_TRUE(camera.PrepCamera({0, 90, 0, 255}));
    ASSERT_TRUE(camera.FinalizeCamera(nullptr, 0, nullptr, nullptr));
    services.interfaceEnded = true;
    EXPECT_TRUE(frame(terrain).empty());
    const auto image = camera.GetMainRwCamera()->raster->readPixels();
    EXPECT_EQ(image->pixel(5, 5)[1], 90) << "once the interface mode has ended a frame clears nothing";
}

TEST_F(CameraFrameTest, DebugDisplaySamplesTheEnginesArena) {
    game->GameData->DebugDisplay = true;
    frame();
    EXPECT_EQ(camera.arenaUsage, 1234);
    EXPECT_EQ(camera.arenaSize, 8388608);
}

TEST_F(CameraFrameTest, AScreenshotTakesTheNextFreeNumberOfTheCourse) {
    const auto folder = root.path() / "Courses" / "BK2-001";
    std::filesystem::create_directories(folder);
    for (const char* taken : {"Sample-001.bmp", "Sample-002.bmp"}) std::ofstream(folder / taken) << "x";
    // The file name is joined straight onto the folder, so the closing slash belongs to the
    // folder.
    game->GameData->CourseFolder = folder.string() + "/";
    game->GameData->CourseFileName = "Sample";
    game->GameData->ScreenshotRequest = true;
    frame();
    // The request lasts for one frame; left set, it would ask for another picture on the next.
    EXPECT_FALSE(game->GameData->ScreenshotRequest);
    EXPECT_EQ(services.calls.back(), "resume");
    EXPECT_EQ(services.calls.end()[-2], "suspend") << "the course's memory files step aside for the write";
    const auto shot = scene::readImage((folder / "Sample-003.bmp").string());
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 320);
    EXPECT_EQ(shot->height, 240);
}

TEST_F(WorldTest, ScreenshotNumbersGrowPastThreeDigits) {
    const std::string folder = root.path().string() + "/";
    EXPECT_EQ(NextScreenshotName(folder, "c"), folder + "c-001.bmp");
    for (int i = 1; i <= 999; ++i) {
        char name[32];
        // The width in %03d is a minimum, so 999 is followed by the four digits of 1000.
        std::snprintf(name, sizeof name, "c-%03d.bmp", i);
        std::ofstream(folder + name) << "x";
    }
    EXPECT_EQ(NextScreenshotName(folder, "c"), folder + "c-1000.bmp");
}

TEST_F(CameraFrameTest, TheBackdropBandIsDrawnOnlyWithoutATopBorder) {
    ASSERT_TRUE(camera.PrepCamera({255, 255, 255, 255}));
    EXPECT_TRUE(camera.DrawBackdropBand(40, 100));
    // FinalizeCamera is not called here, so the test ends the camera's update itself before it
    // reads the raster.
    camera.GetRwCamera()->endUpdate();
    const auto image = camera.GetMainRwCamera()->raster->readPixels();
    // The band's centre line lies 30 pixels below the top, its stroke 60 pixels wide.
    EXPECT_NEAR(image->pixel(60, 30)[0], 128, 2) << "black at half strength over white";
    EXPECT_EQ(image->pixel(200, 30)[0], 255) << "beyond the band's length";

    camera.topBorder = 10;
    EXPECT_TRUE(camera.DrawBackdropBand(40, 100));
    camera.layer2D.reset();
    // Back to no border, so that the false below comes from the lost layer. With a border the call
    // returned true.
    camera.topBorder = 0;
    EXPECT_FALSE(camera.DrawBackdropBand(40, 100));
}

}  // namespace
}  // namespace mv2::world::testing
