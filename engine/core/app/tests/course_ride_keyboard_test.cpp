// The sample course ridden without a machine through the engine's start and frames:
// the free camera that flies along the course past the last rider, the window's
// alpha-test switch reaching the course renderer, the course's positional sounds
// starting at the go, and the lead motorcycle on an interval course.

#include "engine/core/app/tests/course_ride_fixture.h"
#include "engine/core/sound_slots.h"
#include "engine/world/ei_terrain.h"
#include "engine/world/scene_object.h"
#include "platform/audio/sound.h"
#include "testing/wave_files.h"
#include "tools/coursegen/catalogue_writer.h"
#include "tools/coursegen/interval_course.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace mv2::core::testing {
namespace {

using mv2::testing::recordingEquipment;

// A ride of the sample course without a machine: the keys give the speed, the
// rider follows the spline (steering off) and the switches are the window's.
class KeyboardCourseRide : public CourseRideTest {
protected:
    KeyboardCourseRide() {
        prepareRide(0);
        storeSettings([](MV2Game& e) { e.GameData->Steering = false; });
        recordingEquipment().equipmentId = 0;
        frameMs = 100;  // these rides need no finer steps
    }
    void keyDown(int vk) { mv2::window::sendMessage(host, mv2::window::WM_KEYDOWN, vk, 1); }
    void keyUp(int vk) { mv2::window::sendMessage(host, mv2::window::WM_KEYUP, vk, static_cast<int32_t>(0xC0000001u)); }
    EICamera& camera() { return *EngineImplementation::GetInstance()->camera; }
};

TEST_F(KeyboardCourseRide, PastTheLastRiderTheFreeCameraFliesAlongTheCourse) {
    ASSERT_EQ(MV2EngineStart(host, nullptr, nullptr, 0), 0);
    ASSERT_NE(engine()->Terrain, nullptr);
    frames(5000);  // the countdown
    ASSERT_TRUE(engine()->FrameTimer && engine()->FrameTimer->running);
    for (int i = 0; i < 4; ++i) keyDown(mv2::window::VK_PRIOR);  // 20 mph
    keyUp('I');
    EXPECT_EQ(engine()->GameData->FollowedRider, 0) << "no rider follows the last one";
    frames(200);  // the camera takes its place on the course
    const float d0 = engine()->GameData->FreeCameraDistance;
    const scene::V3d p0 = camera().GetCameraPosition();
    const float t0 = engine()->FrameTimer->raceTime;
    frames(2000);
    const float flown = engine()->GameData->FreeCameraDistance - d0;
    EXPECT_NEAR(flown / (engine()->FrameTimer->raceTime - t0), 29.33f, 0.5f) << "20 mph along the course";
    const scene::V3d p1 = camera().GetCameraPosition();
    EXPECT_GT(std::hypot(p1.x - p0.x, p1.z - p0.z), flown * 0.8f) << "the camera itself moved";

    // It stands where the course puts the distance flown, 5 ft over the ground.
    auto expected = scene::Frame::create();
    ASSERT_TRUE(engine()->Terrain->PlaceFrameOnCourse(engine()->GameData->OwnSlot, expected.get(),
                                                      engine()->GameData->FreeCameraDistance, 5));
    const scene::V3d e = expected->matrix().pos;
    EXPECT_LT(std::hypot(p1.x - e.x, p1.z - e.z), 0.5f);
    EXPECT_NEAR(p1.y, e.y, 0.5f);
}

TEST_F(KeyboardCourseRide, KeyASwitchesTheCoursesAlphaTest) {
    ASSERT_EQ(MV2EngineStart(host, nullptr, nullptr, 0), 0);
    frames(200);
    EXPECT_TRUE(TerrainGlobals().alphaTestSwitch) << "the window's switch starts on";
    keyUp('A');
    frames(frameMs);
    EXPECT_FALSE(TerrainGlobals().alphaTestSwitch);
    keyUp('A');
    frames(frameMs);
    EXPECT_TRUE(TerrainGlobals().alphaTestSwitch);
}

// The course's positional sound, a mono wave placed beside the road, with sound on.
TEST_F(KeyboardCourseRide, TheCoursesPositionalSoundsPlayFromTheGo) {
    std::filesystem::create_directories(root.path() / "Sounds");
    std::ofstream(root.path() / "Sounds" / "Brook.wav", std::ios::binary) << mv2::testing::waveFile(1, 2205);
    ASSERT_TRUE(mv2::coursegen::mergeIniSections(root.path() / "Courses.txt", {},
                                                 {course.courseId,
                                                  {{"NumPosWaves", "1"},
                                                   {"PosSound01", "Brook.wav"},
                                                   {"PosSound01-X", "10"},
                                                   {"PosSound01-Y", "2"},
                                                   {"PosSound01-Z", "-30"},
                                                   {"PosSound01MinDist", "5"},
                                                   {"PosSound01MaxDist", "300"}}}));
    storeSettings([](MV2Game& e) {
        e.GameData->Sound = 1;
        e.GameData->AmbientSound = true;
        e.GameData->Volume = 100;
    });
    ASSERT_EQ(MV2EngineStart(host, nullptr, nullptr, 0), 0);
    ASSERT_TRUE(SoundIsOn());
    ASSERT_NE(engine()->Terrain, nullptr);
    ASSERT_EQ(engine()->Terrain->positionalSounds.size(), 1u);
    const mv2::audio::Sound* brook = engine()->Terrain->positionalSounds[0].get();
    ASSERT_NE(brook, nullptr) << "the sound was made with the course";

    frames(2800);
    EXPECT_FALSE(brook->isPlaying()) << "not before the go";
    frames(800);
    ASSERT_TRUE(engine()->FrameTimer && engine()->FrameTimer->running);
    EXPECT_TRUE(brook->isPlaying()) << "the go starts the course's sounds";
}

// One warm-up lap, then repeats: the camera motorcycle (the sport's vehicle model
// standing in for its own) starts on the warm-up line and moves onto the repeat line
// with its leader.
TEST_F(KeyboardCourseRide, TheLeadMotorcycleRidesTheSectionsOfAnIntervalCourse) {
    MV2Game& settings = *MV2Game::Instance();
    settings.ReadRegistryCourseData(nullptr);
    settings.ReadRegistryCharacterData();
    settings.CourseData->WarmupLaps = 1;
    settings.CourseData->Reps = 2;
    settings.CourseData->Laps = 0;
    settings.WriteRegistryCourseData(true);
    ASSERT_TRUE(mv2::coursegen::writeIntervalCourse(root.path(), course.courseId).ok);
    ASSERT_TRUE(
        mv2::coursegen::mergeIniSections(root.path() / "Courses.txt", {}, {course.courseId, {{"Motorcycle", "1"}}}));
    std::filesystem::create_directories(root.path() / "Props");
    std::filesystem::copy_file(course.vehicleModel, root.path() / "Props" / "Motorcycle_Main.dff");

    ASSERT_EQ(MV2EngineStart(host, nullptr, nullptr, 0), 0);
    EISceneObject* motorcycle = engine()->LeadMotorcycle;
    ASSERT_NE(motorcycle, nullptr) << "the course's motorcycle loaded";
    const _GameStruct& game = *engine()->GameData;
    ASSERT_TRUE(game.HasWarmupAndRep && game.WarmupSpline && game.RepSpline);
    // It stands 10 ft beyond the start on the warm-up line, beside it by its offset.
    auto start = scene::Frame::create();
    ASSERT_TRUE(mv2::world::PositionFrameOnSpline(start.get(), game.WarmupSpline.get(), game.WarmupLength,
                                                  game.StartFeet + 10, 0, false, true));
    const scene::V3d at = motorcycle->clump->frame()->matrix().pos, expected = start->matrix().pos;
    EXPECT_NEAR(std::hypot(at.x - expected.x, at.z - expected.z), std::fabs(motorcycle->lateralOffset), 0.5f);

    frames(5000);  // the countdown
    EXPECT_EQ(motorcycle->path, game.WarmupSpline.get()) << "it rides the warm-up with its leader";
    EXPECT_FLOAT_EQ(motorcycle->pathLength, game.WarmupLength);
    keyDown(mv2::window::VK_HOME);  // 500 mph: the warm-up goes by in a few frames
    ASSERT_TRUE(framesUntil(10000, [&] { return ownBike()->onRepeat; }));
    frames(frameMs);
    EXPECT_EQ(motorcycle->path, game.RepSpline.get()) << "and the repeats";
    EXPECT_FLOAT_EQ(motorcycle->pathLength, game.RepLength);
}
}  // namespace
}  // namespace mv2::core::testing
