/*
 * Checks the terrain's and loader's calculations on small hand-made data, with no course files and
 * no device. The terrain tests build flat or sloping squares as sector worlds, put them into a
 * _GameStruct and create an EITerrain on it. Both sides share that record: the terrain reads the
 * worlds from it and writes the current sector's index back, so the record is declared first and
 * outlives the terrain. The remaining tests call free functions that count cars and billboards,
 * pick files and split paths, each with its limits and empty input.
 */
#include "engine/core/game_struct.h"
#include "engine/world/course_files.h"
#include "engine/world/course_loader.h"
#include "engine/world/ei_terrain.h"
#include "platform/gpu/camera.h"
#include "platform/scene/material.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mv2::world {
namespace {

using scene::V3d;
namespace fs = std::filesystem;

// A world of one square, `half` ft each way from (cx, cz), climbing along +z with a
// slope whose sine is `sine` (through height 0 at cz), its faces looking up.
std::shared_ptr<scene::World> squareWorld(float sine, float cx = 0, float cz = 0, float half = 1000) {
    // Turns the sine into a rise per foot: 0.0523 gives about 0.0524. The sine must stay below 1
    // in size, or the root is zero or not a number.
    const float tangent = sine / std::sqrt(1 - sine * sine);
    auto at = [&](float x, float z) { return V3d{cx + x, z * tangent, cz + z}; };
    auto world = std::shared_ptr<scene::World>(scene::World::create());
    world->materials.push_back(scene::Material::create());
    auto sector = std::make_unique<scene::WorldSector>();
    sector->vertices = {at(-half, -half), at(half, -half), at(-half, half), at(half, half)};
    // The corners are ordered so that the faces look up: in the first triangle the edge along +z
    // crossed with the edge along +x gives +y. The last 0 in each is the index of the one
    // material.
    sector->triangles = {{{0, 2, 1}, 0}, {{1, 2, 3}, 0}};
    world->addSector(std::move(sector));
    return world;
}

// A camera standing at `position`, looking level along `heading`, with its frame
// (the camera goes first).
struct PlacedCamera {
    // Members are destroyed in reverse order, so the frame, declared first, outlives the camera
    // that points to it.
    std::unique_ptr<scene::Frame> frame;
    std::unique_ptr<gpu::Camera> camera;
};
// The up axis is fixed, so the heading has to be level, and a vertical one would leave no right
// axis. Facing +z, up crossed with ahead gives +x as right. The frame lives on the heap, so the
// camera's pointer to it survives the return of the struct.
PlacedCamera cameraAt(V3d position, V3d heading) {
    PlacedCamera placed{scene::Frame::create(), gpu::Camera::create()};
    scene::Matrix& m = placed.frame->matrix();
    m.at = scene::normalized(heading);
    m.up = {0, 1, 0};
    m.right = scene::normalized(cross(m.up, m.at));
    m.pos = position;
    placed.frame->updateObjects();
    placed.camera->setFrame(placed.frame.get());
    return placed;
}

// The grade under a camera, with the ground's normal at n . heading = -sine uphill.
TEST(CourseWorldGrade, TheGradeUnderACameraIsCutToOneDecimalAndHalvedUnlessFull) {
    struct Case {
        const char* name;
        float sine;
        V3d heading;
        float cameraHeight;  // above the ground at the camera
        bool fullGrade;
        float expected;
    };
    // A sine of 0.0523 is a grade of 5.23 percent, cut to 5.2, or 2.6 when halved. Riding down
    // turns the sign, and across the slope the heading has no part along the normal, so the grade
    // is 0. The last two cases show that the probe starts more than 5 ft but no more than 11 ft
    // above the camera.
    const Case cases[] = {
        {"flat ground", 0, {0, 0, 1}, 6, true, 0.0f},
        {"uphill, full", 0.0523f, {0, 0, 1}, 6, true, 5.2f},
        {"uphill, halved", 0.0523f, {0, 0, 1}, 6, false, 2.6f},
        {"downhill, full", 0.0523f, {0, 0, -1}, 6, true, -5.2f},
        {"downhill, halved", 0.0523f, {0, 0, -1}, 6, false, -2.6f},
        {"across the slope", 0.0523f, {1, 0, 0}, 6, true, 0.0f},
        {"5 ft under the surface: the raised probe finds it", 0.0523f, {0, 0, 1}, -5, true, 5.2f},
        {"11 ft under the surface: no ground", 0.0523f, {0, 0, 1}, -11, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _GameStruct game;
        game.MapWorldCount = 1;
        game.MapWorlds = {squareWorld(c.sine)};
        game.ActualHeightScale = c.fullGrade;
        EITerrain terrain(&game, nullptr);
        const float tangent = c.sine / std::sqrt(1 - c.sine * c.sine);
        // At z = 40 the ground is 40 * 0.0524 = 2.1 ft high, so the camera stands at 8.1 ft when
        // its height above ground is 6.
        const auto camera = cameraAt({0, 40 * tangent + c.cameraHeight, 40}, c.heading);
        EXPECT_FLOAT_EQ(terrain.GetGradeAtCamera(camera.camera.get()), c.expected);
    }
}

TEST(CourseWorldGrade, NoCameraOrNoWorldGivesZero) {
    _GameStruct game;
    EITerrain terrain(&game, nullptr);
    const auto camera = cameraAt({0, 6, 0}, {0, 0, 1});
    // The record is left without any world, so there is nothing to probe; the second call also
    // lacks the camera.
    EXPECT_EQ(terrain.GetGradeAtCamera(camera.camera.get()), 0.0f) << "no sector world";
    EXPECT_EQ(terrain.GetGradeAtCamera(nullptr), 0.0f) << "no engine camera";
}

// Three sectors side by side along x (boundary squares of 100 ft); sector worlds alike.
struct ThreeSectors : ::testing::Test {
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            // The centres lie at x = 0, 200 and 400 and each square reaches 100 ft both ways, so
            // the sectors cover -100 to 100, 100 to 300 and 300 to 500 without a gap.
            game.MapWorlds.push_back(squareWorld(0, 200.0f * static_cast<float>(i), 0, 100));
            game.BoundaryWorlds.push_back(squareWorld(0, 200.0f * static_cast<float>(i), 0, 100));
        }
        // The count is kept apart from the vectors and has to agree with their sizes.
        game.MapWorldCount = 3;
    }
    _GameStruct game;
};

// The calls build on each other, as each starts from the sector the one before left current. The
// result tells whether the point lies in a sector, not whether the sector changed: the first call
// returns true and stays at 0.
TEST_F(ThreeSectors, APointInAnotherSectorMakesItCurrentAndOneInNoneChangesNothing) {
    EITerrain terrain(&game, nullptr);
    EXPECT_TRUE(terrain.UpdateCurrentSector(10, 0, 10, false)) << "in the current sector";
    EXPECT_EQ(game.ActiveMapIndex, 0);
    // The sectors form a ring, so the one before sector 0 is sector 2.
    EXPECT_TRUE(terrain.UpdateCurrentSector(400, 0, 0, false)) << "the previous sector, by the first backward test";
    EXPECT_EQ(game.ActiveMapIndex, 2);
    EXPECT_TRUE(game.MapWorlds[2]->flags & scene::world_flag::Render);
    EXPECT_TRUE(terrain.UpdateCurrentSector(200, 0, 0, false)) << "the one before it";
    EXPECT_EQ(game.ActiveMapIndex, 1);
    EXPECT_FALSE(terrain.UpdateCurrentSector(5000, 0, 0, false)) << "in no sector";
    EXPECT_EQ(game.ActiveMapIndex, 1);
    EXPECT_EQ(terrain.GetCollisionWorld(), game.MapWorlds[1].get());
}

TEST_F(ThreeSectors, ACourseOfOneSectorNeverSwitches) {
    game.MapWorldCount = 1;
    game.MapWorlds.resize(1);
    game.BoundaryWorlds.resize(1);
    EITerrain terrain(&game, nullptr);
    // The point lies outside the only sector, and with one sector there is no other to look in.
    EXPECT_FALSE(terrain.UpdateCurrentSector(400, 0, 0, false));
    EXPECT_EQ(game.ActiveMapIndex, 0);
}

TEST(CourseWorldLodBlend, TheCameraDistanceBlendsANodeWithItsChildrenOrRefinesIt) {
    _GameStruct game;
    EITerrain terrain(&game, nullptr);  // without a device the camera stands at the origin
    // The stamp marks the nodes visited in this frame. A node not reached keeps 0, which the
    // checks below use to tell the two apart.
    terrain.lodFrameStamp = 7;
    auto nodeAt = [](float distance, float nearFade, float farFade) {
        auto node = std::make_unique<EISectorNode>();
        node->hasClump = node->hasOwnBlockClump = 1;
        // The bounds have radius 0, so the distance given is exactly the distance from the camera.
        node->bounds = {{distance, 0, 0}, 0};
        node->nearFade = nearFade;
        node->farFade = farFade;
        return node;
    };
    struct Case {
        const char* name;
        float distance, nearFade, farFade;
        int lodState;
        float alpha, childAlpha;
    };
    // Between the fades the node's alpha is its part of the way from near to far, (200 - 100) /
    // (300 - 100) = 0.5, and the children get the remaining 1 - 0.5. With equal fades that
    // division would be by zero; the node draws itself, even at 50 ft, inside the near fade.
    const Case cases[] = {
        {"beyond the far fade: this node", 500, 100, 300, 1, 1, 0},
        {"between the fades: cross-fade", 200, 100, 300, 2, 0.5f, 0.5f},
        {"inside the near fade: the children", 50, 100, 300, 0, 0, 0},
        {"equal fades: no blend", 50, 100, 100, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = nodeAt(c.distance, c.nearFade, c.farFade);
        for (int i = 0; i < 2; ++i) {
            root->children[static_cast<std::size_t>(i)] = nodeAt(1000, 0, 10);  // far: each draws itself
            root->children[static_cast<std::size_t>(i)]->childCount = 0;
        }
        root->childCount = 2;
        terrain.ComputeLodBlend(root.get());
        EXPECT_EQ(root->lodState, c.lodState);
        EXPECT_FLOAT_EQ(root->alpha, c.alpha);
        EXPECT_EQ(root->frameStamp, 7);
        const EISectorNode& child = *root->children[0];
        if (c.lodState == 2) {
            // While fading, the children take the parent's state 2 and the rest of its alpha,
            // although by their own distance of 1000 ft they would be in state 1.
            EXPECT_FLOAT_EQ(child.alpha, c.childAlpha);
            EXPECT_EQ(child.lodState, 2);
        } else if (c.lodState == 0) {
            EXPECT_EQ(child.lodState, 1) << "visited: a leaf draws itself";
            EXPECT_EQ(child.frameStamp, 7);
        } else {
            EXPECT_EQ(child.frameStamp, 0) << "not visited";
        }
    }
}

TEST(CourseWorldTraffic, APathTakesOneCarEvery75FeetTimesItsDensity) {
    // Three limits meet here: the path's room (500 / 75 = 6.67, so 6), the cars there are (5000 /
    // 75 = 66, but only 10 exist) and the density (5.5, so 5). Fractions are dropped, which is why
    // 74 ft takes no car.
    EXPECT_EQ(TrafficCarsForPath(10, 500, 100), 6) << "500 / 75 in whole cars; the other 4 are detached";
    EXPECT_EQ(TrafficCarsForPath(10, 5000, 100), 10) << "never more than there are";
    EXPECT_EQ(TrafficCarsForPath(10, 5000, 55), 5) << "55 % of 10 in whole cars";
    EXPECT_EQ(TrafficCarsForPath(10, 74, 100), 0);
    EXPECT_EQ(TrafficCarsForPath(0, 500, 100), 0);
}

// Which main file a load reads, by the files' times (older to newer: t1 < t2 < t3).
TEST(CourseFileChoice, TheNewestUsableFileIsChosenWhileTheAdapterIsUnchanged) {
    // The time is taken once and passed in, so an unreadable authored stream, which counts as made
    // now, is newer than t3 on every run.
    const auto now = fs::file_time_type::clock::now();
    const auto t1 = now - std::chrono::hours(3), t2 = now - std::chrono::hours(2), t3 = now - std::chrono::hours(1);
    const CourseFileStamp none{};
    auto at = [](fs::file_time_type t) { return CourseFileStamp{true, t}; };
    // A file that exists but whose time could not be read, which is not the same as `none`, a file
    // that is not there.
    const CourseFileStamp unreadable{true, std::nullopt};
    struct Case {
        const char* name;
        CourseFileStamp rws, nps, nmf;
        bool adapterUnchanged;
        CourseFileChoice expected;
    };
    // With a pack present the newest file wins, and an optimized stream has to be newer than the
    // authored one to count. Without a pack the optimized stream is passed over even when newer. A
    // pack of unreadable time cannot win itself, but its presence still lets a newer optimized
    // stream be chosen.
    const Case cases[] = {
        {"only the authored stream", at(t1), none, none, true, CourseFileChoice::Rws},
        {"no pack: the authored stream, even beside a newer optimized one", at(t1), at(t2), none, true,
         CourseFileChoice::Rws},
        {"a pack newer than the stream", at(t1), none, at(t2), true, CourseFileChoice::Nmf},
        {"a pack older than the stream", at(t2), none, at(t1), true, CourseFileChoice::Rws},
        {"an optimized stream newer than both", at(t1), at(t3), at(t2), true, CourseFileChoice::Nps},
        {"a pack newer than the optimized stream", at(t1), at(t2), at(t3), true, CourseFileChoice::Nmf},
        {"an optimized stream older than the authored one", at(t2), at(t1), at(t3), true, CourseFileChoice::Nmf},
        {"a pack of unreadable time beside a newer optimized stream", at(t1), at(t2), unreadable, true,
         CourseFileChoice::Nps},
        {"a pack of unreadable time, no newer optimized stream", at(t2), at(t1), unreadable, true,
         CourseFileChoice::Rws},
        {"an authored stream of unreadable time counts as made now", unreadable, at(t3), at(t2), true,
         CourseFileChoice::Rws},
        {"a changed adapter always reads the authored stream", at(t1), at(t2), at(t3), false, CourseFileChoice::Rws},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseCourseFile(c.rws, c.nps, c.nmf, c.adapterUnchanged, now), c.expected);
    }
}

TEST(CoursePathsTest, TheNamesLoadingDerivesFromTheMainFile) {
    const CoursePaths p = CoursePaths::Of("Courses\\BK2-001\\DemoLoop.bsp");
    // mainName keeps the dot, so that another extension can be put right behind it; mainStem drops
    // it.
    EXPECT_EQ(p.mainName, "Courses\\BK2-001\\DemoLoop.");
    EXPECT_EQ(p.mainStem, "Courses\\BK2-001\\DemoLoop");
    EXPECT_EQ(p.folder, "Courses\\BK2-001\\");
    EXPECT_EQ(CoursePaths::Of("ab").mainName, "") << "a name shorter than its extension keeps what there is";
    // Each question mark stands for one character, here the 0004, and the star for the rest before
    // the extension. Case does not count, and the pattern must cover the whole name, so a further
    // .bak fails.
    EXPECT_TRUE(MatchesWildcard("chunk0004DT-01.TRE", "Chunk????DT-*.tre"));
    EXPECT_FALSE(MatchesWildcard("Chunk0004DT-01.tre.bak", "Chunk????DT-*.tre"));
}

TEST(CourseDressing, BillboardsStandEverySpacingLessTwoAndTheWaterFileByTheGrass) {
    EXPECT_EQ(BillboardCountFor(600, 300), 1) << "600 / 300 - 2 = 0, raised to 1";
    EXPECT_EQ(BillboardCountFor(3000, 300), 8);
    // 1000000 / 300 - 2 would be over 3000, so the count is held at 199, as it is held at 1 from
    // below.
    EXPECT_EQ(BillboardCountFor(1e6f, 300), 199);
    const std::vector<std::string> both{"w\\Lake.txt", "w\\Lake_SM1.txt"};
    // With the flag set the name ending in _SM1 is wanted, otherwise one without it. The ending is
    // recognised in either case.
    EXPECT_EQ(ChooseWaterFile(both, true), "w\\Lake_SM1.txt");
    EXPECT_EQ(ChooseWaterFile(both, false), "w\\Lake.txt");
    const std::vector<std::string> sm1Only{"w\\A_sm1.txt", "w\\B_sm1.txt"};
    EXPECT_EQ(ChooseWaterFile(sm1Only, false), "w\\B_sm1.txt") << "none matches: the last listed";
    EXPECT_EQ(ChooseWaterFile({}, false), "");
}

}  // namespace
}  // namespace mv2::world
