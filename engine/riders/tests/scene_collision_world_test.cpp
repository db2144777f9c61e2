#include "engine/riders/scene_collision_world.h"

#include <cmath>

#include <gtest/gtest.h>

#include "engine/riders/bike_grade.h"
#include "engine/riders/collision_queries.h"
#include "platform/scene/spline.h"
#include "testing/temp_data_root.h"
#include "tools/coursegen/course_generator.h"
#include "tools/coursegen/terrain.h"

namespace mv2::riders {
namespace {

using scene::Matrix;
using scene::SplinePath;

// The demo course as the generator writes it and the scene layer reads it back,
// with the riding line the generator laid the road along.
class SceneCollisionWorldTest : public mv2::testing::DataRootTest {
protected:
    void SetUp() override {
        coursegen::CourseRequest request;
        request.dataFolder = tempRoot.path();
        const auto course = coursegen::generateCourse(request);
        ASSERT_FALSE(course.courseId.empty());
        world = scene::World::readFile(course.world.string());
        ASSERT_TRUE(world);
        ASSERT_EQ(world->numSectors(), 5);
        road = world->sectors()[4].get();
        spline = coursegen::courseSpline();
        collision = std::make_unique<SceneCollisionWorld>(*world);
    }

    // The frame of a bike riding the road at a fraction of the loop, a little above it.
    Matrix bikeAt(float fraction, bool backwards = false) const {
        Matrix m = *spline->findMatrix(SplinePath::Smooth, fraction);
        m.pos.y += 2;
        if (backwards) m.at = -m.at;
        return m;
    }

    // The grade the generator's ground gives along the heading: minus the surface
    // normal's component along it, times 100.
    static float builtGrade(const Matrix& bike) {
        constexpr float e = 0.5f;
        const V3d p = bike.pos;
        const float gx = (coursegen::groundHeight(p.x + e, p.z) - coursegen::groundHeight(p.x - e, p.z)) / (2 * e);
        const float gz = (coursegen::groundHeight(p.x, p.z + e) - coursegen::groundHeight(p.x, p.z - e)) / (2 * e);
        V3d h = bike.at;
        h.y = 0;
        scene::normalizeInPlace(h);
        return 100 * (gx * h.x + gz * h.z) / std::sqrt(1 + gx * gx + gz * gz);
    }

    std::unique_ptr<scene::World> world;
    const scene::WorldSector* road = nullptr;
    std::unique_ptr<scene::Spline> spline;
    std::unique_ptr<SceneCollisionWorld> collision;
};

TEST_F(SceneCollisionWorldTest, LineDownOntoTheRoadHitsTheRoadFirst) {
    for (const float fraction : {0.0f, 0.3f, 0.71f}) {
        const V3d p = spline->findPosition(SplinePath::Smooth, fraction).value();
        CollisionHits hits;
        IntersectLineWithWorld({p + V3d{0, 100, 0}, p - V3d{0, 100, 0}}, hits, collision.get());
        ASSERT_GE(hits.count, 2) << fraction;  // the road and the grass under it
        ASSERT_GE(hits.nearestIndex, 0);
        EXPECT_EQ(hits.sectors[hits.nearestIndex], road) << fraction;
        EXPECT_NEAR(hits.nearestDistance, 0.5f, 0.01f);  // within 2 ft of the riding line
        EXPECT_GT(hits.nearestNormal.y, 0.99f);
        // The stored triangle points into the road sector's own vertices.
        const auto& hit = hits.triangles[hits.nearestIndex];
        EXPECT_EQ(hit.vertices[0], &road->vertices[road->triangles[hit.index].vertices[0]]);
        // The line's contact point lies on the road, straight below the start.
        EXPECT_NEAR(hits.contactPoints[hits.nearestIndex].x, p.x, 0.05f);
    }
}

TEST_F(SceneCollisionWorldTest, SphereOnTheRoadTouchesTheRoadFaces) {
    const V3d p = spline->findPosition(SplinePath::Smooth, 0.4f).value();
    CollisionHits hits;
    IntersectSphereWithWorld({p + V3d{0, 1, 0}, 3}, hits, collision.get());
    ASSERT_GT(hits.count, 0);
    int onRoad = 0;
    for (int i = 0; i < hits.count; ++i) onRoad += hits.sectors[i] == road;
    EXPECT_GT(onRoad, 0);
    // The centre is about 1 ft above the nearest face: a third of the radius.
    EXPECT_NEAR(hits.nearestDistance, 1.0f / 3, 0.1f);
}

TEST_F(SceneCollisionWorldTest, GradeFollowsTheSlopeTheGeneratorBuilt) {
    float steepest = 0;
    for (int i = 0; i < 16; ++i) {
        const float fraction = i / 16.0f;
        for (const bool backwards : {false, true}) {
            const Matrix bike = bikeAt(fraction, backwards);
            const float built = builtGrade(bike);
            const float full = GetGrade(false, &bike, collision.get(), true);
            // The road is flat between cross-sections 10 ft apart, so it leans a little
            // off the smooth ground; the grade is also cut to a tenth.
            EXPECT_NEAR(full, built, 0.4f) << fraction << (backwards ? " backwards" : "");
            EXPECT_NEAR(GetGrade(false, &bike, collision.get(), false), full / 2, 0.051f);
            if (std::fabs(built) > std::fabs(steepest)) steepest = built;
        }
    }
    EXPECT_GT(std::fabs(steepest), 2.0f);  // the loop does climb and descend
}

}  // namespace
}  // namespace mv2::riders
