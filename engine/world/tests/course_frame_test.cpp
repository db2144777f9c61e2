/*
 * Loads a sample course and takes it through its life: camera placing, frames, overlay resizing,
 * water, positional sounds and release. A frame here runs PreRender, PrepCamera, Render and
 * FinalizeCamera in that order, since the first selects the sectors and the third gathers their
 * atomics while the camera is open. The later tests need no loaded course: they build a clump or a
 * small game structure by hand and call one step directly, such as the sorting of atomics or the
 * placing of the finish line.
 */
#include "engine/RWWater/water.h"
#include "engine/core/frame_timer.h"
#include "engine/core/sound_slots.h"
#include "engine/world/course_map.h"
#include "engine/world/tests/course_loading_fixture.h"
#include "engine/world/tests/world_fixtures.h"
#include "platform/gpu/camera.h"
#include "platform/physics/world.h"
#include "platform/scene/atomic.h"
#include "platform/scene/collision.h"
#include "platform/scene/geometry.h"
#include "platform/scene/material.h"
#include "platform/scene/texture.h"
#include "testing/wave_files.h"

#include <gtest/gtest.h>

namespace mv2::world::testing {
namespace {

// Counts places where the text occurs, not whole lines. The search resumes one character after the
// last match, so overlapping matches would count too.
int countOf(const std::string& text, const std::string& line) {
    int n = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

// The frames of a ride over the sample course: the camera on the course, the frame's
// preparation and drawing, the panels after a resize and the course's release.
TEST_F(CourseLoadingTest, TheLoadedCourseIsPreparedAndDrawnFrameByFrameAndReleasedWhole) {
    ASSERT_EQ(load(), 0) << loadLog();
    _GameStruct& g = *game->GameData;
    ASSERT_TRUE(terrain->PlaceCameraOnCourse(game->CourseData.get()));
    gpu::Camera* camera = device->camera->GetRwCamera();
    const scene::V3d eye = camera->frame()->ltm().pos;
    // The ray runs 100 ft straight down from the eye, so the fraction of its nearest hit times 100
    // is the height in feet. Without a hit the fraction would say nothing, hence the check of the
    // count first.
    const auto ground = scene::collectLineHits(*g.MapWorlds[0], {eye, eye - scene::V3d{0, 100, 0}});
    ASSERT_GT(ground.count, 0u) << "the camera stands over the course";
    EXPECT_NEAR(ground.nearestFraction * 100, 5.0f, 0.05f) << "5 ft over the ground";

    // Marks the end of the log so far, so that the lines counted below come from the two frames
    // and not from loading.
    const std::size_t before = debugLog().size();
    // Two frames are needed: a single one could not show that the second stays silent in the log.
    for (int frame = 0; frame < 2; ++frame) {
        terrain->PreRender();
        // One of the two lists may be empty; the check fails just when both are.
        EXPECT_FALSE(terrain->visibleSectors.draw.empty() && terrain->visibleSectors.blend.empty());
        ASSERT_TRUE(device->camera->PrepCamera({0, 0, 0, 255}));
        terrain->Render(nullptr, 0);
        EXPECT_FALSE(terrain->drawLists.sortedAtomics.empty()) << "the chunks in view are gathered";
        ASSERT_TRUE(device->camera->FinalizeCamera(nullptr, 0, terrain.get(), nullptr));
    }
    const std::string frames = debugLog().substr(before);
    for (const char* line : {"EITerrain::PreRender() 1. LODs selected.", "EITerrain::PreRender() 4. End.",
                             "EITerrain::Render() 1. Start.", "EITerrain::Render() 6. Terrain chunks rendered."})
        EXPECT_EQ(countOf(frames, line), 1) << line << ": only the first frame of a course logs";

    terrain->ResizeOverlays(100);
    ASSERT_TRUE(terrain->courseMaps[0]);
    // Whole-number arithmetic: 768 * 100 / 600 is 128. At 50 the width is first 64 and is then
    // halved again to 32, so half the setting gives a quarter of the width.
    EXPECT_EQ(terrain->courseMaps[0]->rect().w, 768 * 100 / 600);
    terrain->ResizeOverlays(50);
    EXPECT_EQ(terrain->courseMaps[0]->rect().w, (768 * 50 / 600) * 50 / 100);

    terrain->Unload(0);
    EXPECT_TRUE(g.MapWorlds.empty());
    EXPECT_FALSE(g.SectorTree);
    EXPECT_TRUE(g.SectorClumps.empty());
    EXPECT_TRUE(g.CourseSplineTable.empty());
    EXPECT_FALSE(terrain->physicsWorld);
    EXPECT_TRUE(terrain->courseMaps.empty());
    // Unload leaves the terrain object itself alive, so a frame can still reach it and has to cope
    // with the emptied lists.
    terrain->PreRender();  // a released course prepares nothing and does not fail
}

// A course with a water file beside its textures: the first frame makes the water from
// it and draws its passes and surface with the course.
TEST_F(CourseLoadingTest, TheFirstFrameMakesTheCoursesWaterFromItsFile) {
    std::filesystem::copy(MV2_WATER_DATA "/shaders", root.path() / "shaders", std::filesystem::copy_options::recursive);
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before load() looks for it.
    std::ofstream(course.courseFolder / "Textures" / "Lake.txt")
        << "[heightmap type]=perlin\n[heightmap resolution]=32\n[heightmap grid size]=20\n"
           "[perlin octave count]=2\n[perlin heightmap persistence]=0.5\n[heightmap update coef]=1\n"
           "[normalmap type]=fdraw\n[geometry type]=simple\n[simple grid size .x]=60\n"
           "[simple grid size .z]=60\n[simple grid tesselation .x]=6\n[simple grid tesselation .z]=6\n"
           "[enable reflection]=1\n[reflection resolution]=64\n[enable refraction]=1\n"
           "[refraction resolution]=64\n[engine type]=ffp\n[geometry origin .y]=2\n";
    ASSERT_EQ(load(), 0) << loadLog();
    // Loading notes just the path, in the course's own form with backslashes. The water object is
    // looked for after the first frame.
    EXPECT_EQ(terrain->waterConfigPath, "Courses\\BK2-001\\Textures\\Lake.txt");
    game->FrameTimer = std::make_unique<FrameTimer>(false);
    terrain->PreRender();
    ASSERT_TRUE(device->camera->PrepCamera({0, 0, 0, 255}));
    terrain->Render(nullptr, 0);
    ASSERT_TRUE(device->camera->FinalizeCamera(nullptr, 0, terrain.get(), nullptr));
    ASSERT_TRUE(terrain->water) << debugLog();
    EXPECT_TRUE(terrain->water->engine);
    EXPECT_TRUE(terrain->water->reflectionPass.GetTexture());
    EXPECT_TRUE(terrain->terrainPipeline) << "the water's first frame makes the terrain pipeline";
    terrain->Unload(0);
    EXPECT_FALSE(terrain->water);
    game->FrameTimer.reset();
}

// The course's positional sounds: made at loading while sound is on (a sound that
// cannot be made leaves its entries empty), started by the frame where the course places them.
TEST_F(CourseLoadingTest, ThePositionalSoundsPlayWhereTheCoursePlacesThem) {
    // One channel here and two in the next file: the mono wave can be placed in space, the stereo
    // one cannot, which gives one sound that works and one that fails.
    std::ofstream(course.courseFolder / "Brook.wav", std::ios::binary) << mv2::testing::waveFile(1, 2205);
    std::ofstream(course.courseFolder / "Wind.wav", std::ios::binary) << mv2::testing::waveFile(2, 2205);
    // Sound on for this test only; the course's sounds go before the device does.
    struct SoundOn {
        // A reference to the fixture's pointer, so the destructor sees what it holds when the test
        // ends, not when the guard was made.
        std::unique_ptr<EITerrain>& terrain;
        // Runs on leaving the test, also when an ASSERT returns early, so sound does not stay on
        // for later tests. The order is fixed: the terrain's sounds go first, then the sound
        // system, then the device choice. After a full run the terrain has already been unloaded
        // once, so Unload has to bear a second call.
        ~SoundOn() {
            if (terrain) terrain->Unload(0);
            SoundShutdown();
            SoundSelectDevice(-1);
        }
    } soundOn{terrain};
    SoundEnumerateDevices();
    SoundSelectDevice(0);
    SoundInit(0, 0);  // the fixed sounds are not there: sound stays on without them
    ASSERT_TRUE(SoundIsOn());
    // Has to be set before load(), which makes the sounds from these values. The lists run in
    // parallel: entry 0 describes the brook and entry 1 the wind in all of them.
    beforeLoad = [](_CourseDataStruct& c, _GameStruct& g) {
        g.AmbientSound = true;
        g.Volume = 100;
        c.NumPosWaves = 2;
        c.PosSound = {"Courses\\BK2-001\\Brook.wav", "Courses\\BK2-001\\Wind.wav"};
        c.PosSoundX = {10, 0};
        c.PosSoundY = {2, 0};
        c.PosSoundZ = {-30, 0};
        c.PosSoundMinDist = {5, 5};
        c.PosSoundMaxDist = {300, 300};
    };
    ASSERT_EQ(load(), 0) << loadLog();
    // Both entries exist although one sound fails, so an index keeps its meaning across the course
    // data and the two lists.
    ASSERT_EQ(terrain->positionalSounds.size(), 2u);
    ASSERT_TRUE(terrain->positionalSounds[0]);
    // The buffer list holds a plain pointer to the sound that positionalSounds owns, so both have
    // to be emptied together.
    EXPECT_EQ(terrain->positionalSoundBuffers[0], terrain->positionalSounds[0].get());
    EXPECT_FALSE(terrain->positionalSounds[1]) << "a stereo wave has no 3D control";
    EXPECT_FALSE(terrain->positionalSoundBuffers[1]);
    terrain->UpdatePositionalSounds(game->CourseData.get());
    EXPECT_TRUE(terrain->positionalSounds[0]->isPlaying());
    EXPECT_FLOAT_EQ(terrain->positionalSoundBuffers[0]->position().z, -30);
    EXPECT_FLOAT_EQ(terrain->positionalSoundBuffers[0]->maxDistance(), 300);
    terrain->Unload(2);
    EXPECT_TRUE(terrain->positionalSounds.empty());
}

// A chunk of 10 atomics with 3 level-1 atomics, on the course's own drawing lists.
struct GatheredChunk : ::testing::Test {
    void SetUp() override {
        clump = scene::Clump::create();
        clump->setFrame(scene::Frame::create());
        for (int i = 0; i < 10; ++i) {
            // A geometry and a material for each atomic, so that tinting one leaves the others as
            // they are.
            auto geometry = scene::Geometry::create(scene::geometry_flag::Positions);
            auto material = scene::Material::create();
            material->color = {255, 255, 255, 255};
            material->texture = scene::Texture::create("Grass");
            geometry->materials = {material};
            auto atomic = scene::Atomic::create(geometry);
            atomic->setFrame(&clump->frame()->addChild(scene::Frame::create()));
            clump->addAtomic(std::move(atomic));
        }
        // In the clump's walk order, pairs at the same horizontal distance from the origin.
        int k = 0;
        for (const auto& atomic : clump->atomics()) {
            // Gives x = 10, -10, 20, -20 and so on to -50: five distances, each shared by two
            // neighbours in the walk order.
            atomic->frame()->matrix().pos = {static_cast<float>(10 * (k / 2 + 1)) * (k % 2 ? -1.0f : 1.0f), 0, 0};
            ++k;
        }
    }
    std::unique_ptr<scene::Clump> clump;
    EITerrain::DrawLists lists;
};

TEST_F(GatheredChunk, ItsFirstLevelOneAtomicsAreAlphaTestedAndEqualDistancesKeepTheirOrder) {
    // The closing 3 is the number of level-one atomics. Atomics 0, 1 and 2 go to the alpha-tested
    // list and the other 7 to the sorted one, where atomic 3 at x = -20 comes first.
    AtomicGatherParams params{true, {255, 255, 255, 255}, nullptr, 0, 3};
    for (const auto& atomic : clump->atomics()) CollectSortedAtomic(*atomic, params, lists);
    EXPECT_EQ(lists.alphaTestedAtomics.size(), 3u);
    EXPECT_EQ(lists.sortedAtomics.size(), 7u);
    const auto& atomics = clump->atomics();
    // Atomics 0 and 1 stand 10 ft away on both sides: the alpha-tested list keeps them in order.
    auto first = lists.alphaTestedAtomics.begin();
    // The list runs from the nearest outwards, and at equal distance the atomic gathered first
    // stays first.
    EXPECT_EQ(first->second, atomics[0].get());
    EXPECT_EQ(std::next(first)->second, atomics[1].get());
    EXPECT_EQ(lists.sortedAtomics.begin()->second, atomics[3].get()) << "atomic 3 (20 ft) is the nearest drawn";
    for (const auto& atomic : atomics) {
        EXPECT_FALSE(atomic->geometry()->flags & scene::geometry_flag::ModulateMaterialColor)
            << "white changes nothing";
        EXPECT_EQ(atomic->geometry()->materials[0]->color, (scene::RGBA{255, 255, 255, 255}));
    }
}

TEST_F(GatheredChunk, TheLevelTintColoursItsMaterialsAndModulatesThem) {
    EXPECT_EQ(LodDebugTint(3), (scene::RGBA{0, 255, 255, 255}));
    EXPECT_EQ(LodDebugTint(7), (scene::RGBA{255, 0, 255, 255}));
    AtomicGatherParams params{true, LodDebugTint(3), nullptr, 0, 0};
    CollectSortedAtomic(*clump->atomics()[0], params, lists);
    const scene::Geometry& geometry = *clump->atomics()[0]->geometry();
    EXPECT_TRUE(geometry.flags & scene::geometry_flag::ModulateMaterialColor);
    EXPECT_EQ(geometry.materials[0]->color, LodDebugTint(3)) << "a textured material takes the whole tint";
    const auto plain = scene::Material::create();
    // Keeps its own red, green and blue. The alpha of 70 is replaced by the tint's 200, not
    // multiplied with it, which would give about 55.
    plain->color = {40, 50, 60, 70};
    clump->atomics()[1]->geometry()->materials = {plain};
    // White in colour but with an alpha of 200, which is enough to switch the modulation on. With
    // 255, as in the test before, the flag stays off.
    AtomicGatherParams white{true, {255, 255, 255, 200}, nullptr, 0, 0};
    CollectSortedAtomic(*clump->atomics()[1], white, lists);
    EXPECT_EQ(plain->color, (scene::RGBA{40, 50, 60, 200})) << "an untextured one only the alpha";
    EXPECT_TRUE(clump->atomics()[1]->geometry()->flags & scene::geometry_flag::ModulateMaterialColor);
}

TEST(CourseWorldOutline, AFaceAddsItsEdgesFromTheLastVertexOnUntilTheOutlineIsFull) {
    _GameStruct game;
    game.DebugDisplay = 1;
    EITerrain terrain(&game, nullptr);
    const std::vector<scene::V3d> face{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    // Four vertices give four closed edges: 3 to 0, 0 to 1, 1 to 2 and 2 to 3. Starting from the
    // last vertex closes the face without a special case at the end.
    terrain.CollisionFaceCallback(face);
    ASSERT_EQ(terrain.collisionOutline.count, 4);
    EXPECT_EQ(terrain.collisionOutline.segments[0][0], face[3]);
    EXPECT_EQ(terrain.collisionOutline.segments[0][1], face[0]);
    EXPECT_EQ(terrain.collisionOutline.segments[3][0], face[2]);
    EXPECT_EQ(terrain.collisionOutline.segments[3][1], face[3]);
    // With the first face this offers 1204 edges. Those beyond the capacity are dropped, and the
    // count stops at the limit instead of running past the array.
    for (int i = 0; i < 300; ++i) terrain.CollisionFaceCallback(face);
    EXPECT_EQ(terrain.collisionOutline.count, kCollisionOutlineSegments);
    game.DebugDisplay = 0;
    // Emptied by hand, so that the 0 below shows that nothing new was recorded.
    terrain.collisionOutline.count = 0;
    terrain.CollisionFaceCallback(face);
    EXPECT_EQ(terrain.collisionOutline.count, 0) << "recorded only for the debug display";
}

TEST(CourseWorldFinishLine, ALapRaceFinishesAtTheStartAndARaceToADistanceWhereItLies) {
    struct Case {
        const char* name;
        int laps;
        float start, race;
        float expectedX;
    };
    // With laps the start and race distance are ignored and the line stands at 0. Without them the
    // finish is 1000 + 26400 = 27400 ft, and one round of 20000 taken off leaves 7400.
    const Case cases[] = {
        {"3 laps", 3, 1000, 26400, 0},
        {"1000 ft + 26400 ft on a course of 20000 ft", 0, 1000, 26400, 7400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _GameStruct game;
        _CourseDataStruct course;
        course.Laps = c.laps;
        game.StartFeet = c.start;
        game.RaceDistFeet = c.race;
        game.Length = 20000;
        // The spline runs along x, so the x of the placed clump can be read as its distance along
        // the course.
        game.CourseSplineTable = {straightSpline(20000)};
        game.FinishLine = clumpOf({{0, 0, 0}});
        // Declared after the game and course structures it points to, so it is destroyed before
        // them.
        EITerrain terrain(&game, nullptr);
        terrain.courseData = &course;
        terrain.PlaceFinishLine();
        EXPECT_NEAR(game.FinishLine->frame()->matrix().pos.x, c.expectedX, 1.0f);
    }
}

TEST(CourseWorldNearestDistance, TheCourseSampleNearestAPointIsFoundEveryFiveFeet) {
    _GameStruct game;
    game.Length = 1000;
    game.CourseSplineTable = {straightSpline(1000)};
    EITerrain terrain(&game, nullptr);
    // The samples next to 512 are 510 and 515, and 510 is the nearer. The sideways 30 is the same
    // for both and does not change the choice.
    EXPECT_NEAR(terrain.FindNearestCourseDistance(0, 512, 30), 510, 0.01f);
    EXPECT_NEAR(terrain.FindNearestCourseDistance(0, -50, 0), 0, 0.01f);
    // The spline stays in the table, so the 0 below comes from the missing length alone.
    game.Length = 0;
    EXPECT_EQ(terrain.FindNearestCourseDistance(0, 512, 30), 0) << "no course length";
}

}  // namespace
}  // namespace mv2::world::testing
