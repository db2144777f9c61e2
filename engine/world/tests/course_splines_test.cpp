/*
 * Checks how a course's centre line becomes a spline, from the points of an ASE text through the
 * lane offsets, the turned start and the turns at the ends of an out-and-back course. The helpers
 * are tried alone with small numbers, and two tests write a file and let the terrain build its
 * spline from it into the game record's table, which they size beforehand.
 */
#include "engine/world/course_splines.h"
#include "engine/core/course_data_struct.h"
#include "engine/core/game_struct.h"
#include "engine/world/ei_terrain.h"
#include "engine/world/tests/world_fixtures.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <fstream>

namespace mv2::world {
namespace {

using scene::V3d;

// The points are given in the file's own axes, so y here becomes -z in the course.
std::string aseText(const std::vector<V3d>& points) {
    std::string text = "*GEOMOBJECT {\n";
    for (const V3d& p : points)
        text += "\t\t*TM_POS " + std::to_string(p.x) + "\t" + std::to_string(p.y) + "\t" + std::to_string(p.z) + "\n";
    return text + "}\n";
}

TEST(CourseSplines, AnAsePointIsReadAsXThenZThenYWithZNegated) {
    const auto points = ParseAsePoints("junk\n\t*TM_POS 10.0\t20.0\t5.0\nmore junk\n");
    ASSERT_EQ(points.size(), 1u);
    // The file's 10, 20, 5 gives x 10, height 5 from the third number, and z -20 from the second.
    EXPECT_EQ(points[0], (V3d{10, 5, -20}));
    EXPECT_TRUE(ParseAsePoints("*TM_POS x\ty\n").empty()) << "a line without three numbers gives no point";
}

TEST(CourseSplines, AnAseFileOfFourPointsGivesASplineOfThreeAtTheWorldsTop) {
    mv2::testing::TempDataRoot root;
    const auto file = root.path() / "course.ase";
    std::ofstream(file) << aseText({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 0, 0}});
    _GameStruct game;
    game.CourseSplineTable.resize(4);
    EITerrain terrain(&game, nullptr);
    const auto world = testing::floorAndRampWorld();
    ASSERT_TRUE(terrain.ReadAseSpline(world.get(), 0, file.string(), true));
    const auto& spline = *game.CourseSplineTable[0];
    ASSERT_EQ(spline.numControlPoints(), 3);
    // The third file point stands at index 2, so the first is kept and the fourth, which repeats
    // it, is dropped. Its height comes from the top of the world's box, not from the file's 0.
    EXPECT_EQ(*spline.controlPoint(2), (V3d{100, world->boundingBox().sup.y, -100}));
    EXPECT_FALSE(terrain.ReadAseSpline(world.get(), 0, (root.path() / "none.ase").string(), true));
}

TEST(CourseSplines, TheReverseOffsetRunsBetweenItsPairsAndHoldsAfterTheLast) {
    std::array<std::pair<float, float>, 100> pairs;
    // A distance of -1 marks a pair as unused; the 0 beside it must not pull the offset back after
    // the last real pair.
    pairs.fill({-1.0f, 0.0f});
    pairs[0] = {0, 4};
    pairs[1] = {528, -4};
    ReverseOffsets offsets{pairs};
    EXPECT_FLOAT_EQ(offsets.at(0), 4);
    EXPECT_FLOAT_EQ(offsets.at(264), 0) << "half way between 4 and -4";
    EXPECT_FLOAT_EQ(offsets.at(600), -4) << "beyond the last pair";
    EXPECT_FLOAT_EQ(offsets.at(900), -4);
}

TEST(CourseSplines, AMidStartLoopBeginsAtTheMiddlePoint) {
    std::vector<V3d> points;
    for (int i = 0; i < 7; ++i) points.push_back({static_cast<float>(i), 0, 0});
    // Seven points have their middle at index 7 / 2 = 3, so the order becomes 3, 4, 5, 6, 0, 1, 2
    // and no point is lost.
    const auto turned = MidStartPoints(points);
    ASSERT_EQ(turned.size(), 7u);
    EXPECT_EQ(turned.front().x, 3);
    EXPECT_EQ(turned.back().x, 2);
}

TEST(CourseSplines, TheOutAndBackLoopTurnsInSevenPointsWithoutALaneOffset) {
    EXPECT_EQ(OutAndBackTurn({0, 0, 0}, {0, 0, 1}, 10, 0).size(), 7u);
    EXPECT_EQ(OutAndBackTurn({0, 0, 0}, {0, 0, 1}, 10, 4).size(), 5u);
    const auto turn = OutAndBackTurn({0, 0, 0}, {0, 0, 1}, 10, 0);
    // The steps after the first cancel out, so the turn ends 10 x 0.966 = 9.66 ahead of where it
    // began.
    EXPECT_NEAR(turn.back().z, 0.0f + 10 * (0.966f + 0.866f + 1 + 0.651f - 0.651f - 1 - 0.866f), 1e-3f);

    mv2::testing::TempDataRoot root;
    const auto file = root.path() / "course.ase";
    // A straight course of 5 points, 100 ft apart (in the file's axes: along -y is +z).
    std::ofstream(file) << aseText({{0, 0, 0}, {0, -100, 0}, {0, -200, 0}, {0, -300, 0}, {0, -400, 0}});
    _GameStruct game;
    game.Length = 400;
    game.CourseSplineTable.resize(4);
    _CourseDataStruct course;
    course.ReverseOffset.fill({-1.0f, 0.0f});
    // A single pair of offset 0 keeps the way back on the same line, the case in which a turn has
    // seven points.
    course.ReverseOffset[0] = {0, 0};
    EITerrain terrain(&game, nullptr);
    // The course description is attached by hand, as no load runs here to do it.
    terrain.courseData = &course;
    const auto world = testing::floorAndRampWorld();
    ASSERT_TRUE(terrain.BuildOutAndBackSpline(world.get(), 2, file.string()));
    // The five points leave four spacings, so t is 100 ft and the loop is 800 + 1600 = 2400 ft
    // long.
    const float t = 400.0f / 4;
    EXPECT_FLOAT_EQ(game.LoopLength, 2 * 400 + 16 * t);
    // Out (4 points), a turn (7), back (4), a turn (7), the last point left out of the closed loop.
    EXPECT_EQ(game.CourseSplineTable[2]->numControlPoints(), 4 + 7 + 4 + 7 - 1);
}

}  // namespace
}  // namespace mv2::world
