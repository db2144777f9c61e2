/*
 * Gives world tests a fixture with a game object and a temporary data root, a services object that
 * records calls, and a maker of one-colour images. A test uses the fixture's members directly and
 * calls startEngine when the code under test needs a device and a video mode. RecordingServices
 * installs itself on construction and withdraws on destruction. Its answers come from public
 * fields the test fills in beforehand, and what it was asked is left in its call list and hud
 * fields.
 */
#pragma once

#include "engine/core/debug_log.h"
#include "engine/core/mv2_game.h"
#include "engine/world/ei2d.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_services.h"
#include "engine/world/tests/fake_render_engine.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace mv2::world::testing {

// An engine object with the records the world reads (a bike ride, list layout, no
// exhibit mode) in a temporary data root that holds the debug log, and statistic
// lines that read the fonts shipped in the source tree.
class WorldTest : public ::testing::Test {
protected:
    WorldTest() {
        game = std::make_unique<MV2Game>();
        game->GameData = std::make_unique<_GameStruct>();
        game->GameData->HUDMode = 0;
        game->GlobalData = std::make_unique<_GlobalDataStruct>();
        game->GlobalData->DataPath = root.path().string() + "/";
        game->CourseData = std::make_unique<_CourseDataStruct>();
        game->CourseData->BackClipPlane = 1000;
        lines.fontFolder = MV2_FONT_FOLDER;
    }
    // A destructor's body runs before its members are destroyed, so the log is closed while the
    // data root still exists.
    ~WorldTest() override { mv2::core::CloseDebugLog(); }

    // Reads the file afresh on each call; a log that was never created gives an empty string.
    std::string debugLog() const {
        std::ifstream in(root.path() / "debug.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Starts a fake engine of one adapter in the mode given, so cameras and the 2D layer
    // have a device and a video mode to read.
    void startEngine(std::vector<gpu::VideoMode> modes, int mode) {
        engine = std::make_unique<FakeRenderEngine>(std::vector<FakeAdapter>{{"Test adapter", std::move(modes)}});
        // The steps go in this order, and a failed ASSERT returns only from this function: the
        // calling test carries on, so it has to check HasFatalFailure if it depends on the engine.
        ASSERT_TRUE(engine->init(1 << 20));
        ASSERT_TRUE(engine->open(nullptr));
        ASSERT_TRUE(engine->setVideoMode(mode));
        ASSERT_TRUE(engine->start());
    }
    void startWindowed() { startEngine({{0, 0, 32, 0}}, 0); }

    // Declared first and so destroyed last, after the game and the engine.
    mv2::testing::TempDataRoot root;
    std::unique_ptr<MV2Game> game;
    HudLines lines;
    std::unique_ptr<FakeRenderEngine> engine;
};

// Services that record what the camera asks of the engine, in order.
class RecordingServices : public EIEngineServices {
public:
    // Keep one alive at a time: the last one made is installed, and destroying either leaves none
    // installed.
    RecordingServices() { Set(this); }
    ~RecordingServices() override { Set(nullptr); }

    std::vector<std::string> calls;
    bool interfaceEnded = false, exhibitVideoRunning = false, holdsExhibitVideo = false;
    std::optional<EIFrameTiming> timing;
    std::vector<std::optional<float>> sessionDistances;  // by slot
    float nearestCourseDistance = 0;
    mv2::scene::Matrix coursePlacement;
    std::unique_ptr<EIOverlay> exhibitVideo;
    float hudSpeed = 0, hudDistance = 0;
    // Only the pointer is kept, so it may be read only while the caller's data still exists.
    const int32_t* hudTrainingEffect = nullptr;

    bool InterfaceEnded() const override { return interfaceEnded; }
    std::optional<EIFrameTiming> FrameTiming() const override { return timing; }
    void ClearOwnSpeed() override { calls.push_back("clear own speed"); }
    float FindNearestCourseDistance(EITerrain&, int rider, mv2::scene::V3d) override {
        calls.push_back("nearest distance " + std::to_string(rider));
        return nearestCourseDistance;
    }
    void PlaceFrameOnCourse(EITerrain&, int slot, mv2::scene::Frame& frame, float distance, float height) override {
        // Distance and height are cut toward zero, so 12.9 is logged as 12. The frame gets
        // coursePlacement whatever they are.
        calls.push_back("place " + std::to_string(slot) + " " + std::to_string(static_cast<int>(distance)) + " " +
                        std::to_string(static_cast<int>(height)));
        frame.matrix() = coursePlacement;
    }
    void RenderCourseMap(EITerrain&) override { calls.push_back("course map"); }
    void SuspendTerrainMemFileSystem(bool suspend) override { calls.push_back(suspend ? "suspend" : "resume"); }
    std::optional<float> RiderSessionDistance(int slot) const override {
        // The sign is tested before the cast, since -1 as an unsigned size would be huge; a slot
        // outside the list gives no distance.
        return slot >= 0 && slot < static_cast<int>(sessionDistances.size())
                   ? sessionDistances[static_cast<std::size_t>(slot)]
                   : std::nullopt;
    }
    void DrawProfileMarkers(EI2D&) override { calls.push_back("profile markers"); }
    void DrawRiderTags(EI2D&, mv2::gpu::Camera&) override { calls.push_back("rider tags"); }
    void DrawHud(EI2D&, float speed, float distance, float, float, const int32_t* trainingEffect) override {
        calls.push_back("hud");
        hudSpeed = speed;
        hudDistance = distance;
        hudTrainingEffect = trainingEffect;
    }
    bool ExhibitVideoRunning() const override { return exhibitVideoRunning; }
    void RenderExhibitVideo() override { calls.push_back("exhibit video"); }
    bool HoldsExhibitVideo() const override { return holdsExhibitVideo; }
    void SetExhibitVideo(std::unique_ptr<EIOverlay> video) override {
        // The text is chosen before the move, which leaves the argument null. The held flag turns
        // true even when a null video is handed over.
        calls.push_back(video ? "exhibit video handed over" : "no exhibit video");
        exhibitVideo = std::move(video);
        holdsExhibitVideo = true;
    }
};

inline std::shared_ptr<scene::Image> solidImage(int w, int h, scene::RGBA c) {
    auto image = scene::Image::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = image->pixel(x, y);
            p[0] = c.red, p[1] = c.green, p[2] = c.blue, p[3] = c.alpha;
        }
    return image;
}

}  // namespace mv2::world::testing
