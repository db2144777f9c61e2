#include "engine/riders/bike_grade.h"

#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/riders/course_mesh_world.h"

namespace mv2::riders {
namespace {

using physics::TerrainMesh;

// A plane that climbs along +z with a slope whose sine is `sine`, wound to face up.
CourseMeshWorld incline(float sine) {
    const float tangent = sine / std::sqrt(1 - sine * sine);
    const float L = 1000;
    auto at = [&](float x, float z) { return V3d{x, z * tangent, z}; };
    TerrainMesh::Builder builder;
    builder.addTriangle(at(-L, -L), at(-L, L), at(L, L));
    builder.addTriangle(at(-L, -L), at(L, L), at(L, -L));
    return CourseMeshWorld(builder.build());
}

// The vehicle frame of a bike standing at `pos`, heading along `heading` (level),
// pitched to follow a slope of the given sine.
scene::Matrix vehicleFrame(V3d pos, V3d heading, float sine = 0) {
    scene::Matrix m;
    const float cosine = std::sqrt(1 - sine * sine);
    m.at = V3d{heading.x * cosine, sine, heading.z * cosine};
    m.up = {0, 1, 0};
    m.right = scene::normalized(cross(m.up, m.at));
    m.pos = pos;
    return m;
}

TEST(BikeGrade, InclinedPlaneGivesTheGradeBothWays) {
    const CourseMeshWorld world = incline(0.0327f);
    struct Case {
        V3d heading;
        float pitch;
        bool fullGrade;
        float expected;
    } cases[] = {
        {{0, 0, 1}, 0.0327f, true, 3.2f},                               // uphill, full grade
        {{0, 0, 1}, 0.0327f, false, 1.6f},                              // uphill, halved
        {{0, 0, -1}, -0.0327f, true, -3.2f},                            // downhill
        {{0, 0, -1}, -0.0327f, false, -1.6f}, {{1, 0, 0}, 0, true, 0},  // across the slope
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.heading.x << "," << c.heading.z << " full " << c.fullGrade);
        const scene::Matrix frame = vehicleFrame({5, 40 * 0.0327f + 3, 40}, c.heading, c.pitch);
        EXPECT_FLOAT_EQ(GetGrade(false, &frame, &world, c.fullGrade), c.expected);
    }
}

// Every whole grade from -10 % to +10 % and every tenth up to 15 % reads as itself,
// uphill and (negated) downhill, and halved without the full-grade flag: the cut to
// tenths must not lose a tenth to rounding.
TEST(BikeGrade, WholeAndTenthPercentGradesReadExactly) {
    std::vector<int> tenths;
    for (int whole = -10; whole <= 10; ++whole) tenths.push_back(whole * 10);
    for (int t = 1; t <= 150; ++t) tenths.push_back(t);
    for (const int t : tenths) {
        const float sine = static_cast<float>(t) / 1000;
        const CourseMeshWorld world = incline(sine);
        const float grade = static_cast<float>(t) / 10;
        SCOPED_TRACE(testing::Message() << grade << " %");
        const scene::Matrix up = vehicleFrame({5, 40 * sine + 3, 40}, {0, 0, 1}, sine);
        const scene::Matrix down = vehicleFrame({5, 40 * sine + 3, 40}, {0, 0, -1}, -sine);
        EXPECT_FLOAT_EQ(GetGrade(false, &up, &world, true), grade);
        EXPECT_FLOAT_EQ(GetGrade(false, &down, &world, true), -grade);
        EXPECT_FLOAT_EQ(GetGrade(false, &up, &world, false), grade / 2);
    }
}

TEST(BikeGrade, LevelGroundIsZero) {
    const CourseMeshWorld world = incline(0);
    const scene::Matrix frame = vehicleFrame({0, 2, 0}, {0, 0, 1});
    EXPECT_EQ(GetGrade(false, &frame, &world, true), 0);
}

TEST(BikeGrade, CrashedNoVehicleAndNoGround) {
    const CourseMeshWorld world = incline(0.05f);
    const scene::Matrix frame = vehicleFrame({0, 3, 0}, {0, 0, 1});
    EXPECT_EQ(GetGrade(true, &frame, &world, false), 5.0f);
    EXPECT_EQ(GetGrade(false, nullptr, &world, false), 0);
    const scene::Matrix offCourse = vehicleFrame({5000, 3, 0}, {0, 0, 1});
    EXPECT_EQ(GetGrade(false, &offCourse, &world, true), 0);
    EXPECT_EQ(GetGrade(false, &frame, nullptr, true), 0);
}

TEST(BikeGrade, RiderSunkIntoAHoleStillFindsTheGround) {
    const CourseMeshWorld world = incline(0.0527f);
    const scene::Matrix sunk = vehicleFrame({0, -6, 0}, {0, 0, 1});  // 6 ft below the road
    EXPECT_FLOAT_EQ(GetGrade(false, &sunk, &world, true), 5.2f);
    const scene::Matrix tooDeep = vehicleFrame({0, -11, 0}, {0, 0, 1});
    EXPECT_EQ(GetGrade(false, &tooDeep, &world, true), 0);
}

TEST(BikeGrade, WallLikeFaceIsNotASteepDescent) {
    // A face almost upright across the road, its normal facing the rider heading +z.
    TerrainMesh::Builder builder;
    builder.addTriangle({-10, -100, -0.5f}, {0, 100, 0.5f}, {10, -100, -0.5f});
    const CourseMeshWorld world(builder.build());
    const scene::Matrix frame = vehicleFrame({0, 5, 0}, {0, 0, 1});
    EXPECT_EQ(GetGrade(false, &frame, &world, false), 0);
    EXPECT_EQ(GetGrade(false, &frame, &world, true), 0);
}

}  // namespace
}  // namespace mv2::riders
