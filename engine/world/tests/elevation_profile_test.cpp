#include "engine/riders/scene_collision_world.h"
#include "engine/world/elevation_ground.h"
#include "engine/world/tests/hud_test_support.h"
#include "tools/coursegen/course_generator.h"
#include "tools/coursegen/terrain.h"

#include <cmath>
#include <cstdlib>

namespace mv2::world::testing {
namespace {

// Level surfaces over stretches of x (any z): the ground, decks above it, floors below.
class FakeGround : public EIGroundProbe {
public:
    struct Surface {
        float x0, x1, height;
    };
    std::vector<Surface> surfaces;
    float top = 50;
    mutable std::vector<std::pair<float, float>> probes;  // start and length of each line

    float WorldTop() const override { return top; }
    std::optional<float> FirstSurfaceBelow(float x, float, float fromY, float length) const override {
        probes.emplace_back(fromY, length);
        std::optional<float> first;
        for (const Surface& s : surfaces)
            if (x >= s.x0 && x <= s.x1 && s.height <= fromY && s.height >= fromY - length &&
                (!first || s.height > *first))
                first = s.height;
        return first;
    }
};

// A straight course along x through control points every `step` feet.
std::unique_ptr<scene::Spline> straightCourse(float length, float step) {
    std::vector<scene::V3d> points;
    for (float x = 0; x <= length + 0.01f; x += step) points.push_back({x, 100, 0});
    return scene::Spline::create(scene::SplineType::Open, points);
}

class ElevationProfileTest : public HudTest {
protected:
    // The layer of a 640 x 480 screen with a 40-pixel profile strip 100 pixels in.
    EI2D& placedLayer() {
        EI2D& layer = layerOn(640, 480);
        layer.Resize(40, 40, nullptr);
        layer.SetElevationProfileLeft(100, &ground);
        return layer;
    }
    FakeGround ground = flatGround();

private:
    static FakeGround flatGround() {
        FakeGround g;
        g.surfaces = {{-1e6f, 1e6f, 0}};
        return g;
    }
};

TEST_F(ElevationProfileTest, SamplesAreSpacedByTheCourseLength) {
    EI2D& layer = placedLayer();
    const struct {
        float length, spacing;
        int count;
    } cases[] = {{5280, 26.4f, 201}, {3000, 15, 201}, {52800, 26.4f, 2001}, {1000, 5, 201}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const auto course = straightCourse(c.length, 100);
        layer.BuildElevationProfile(course.get(), c.length, &ground);
        EXPECT_NEAR(layer.profileSpacing, c.spacing, 1e-4);
        EXPECT_EQ(layer.profileSampleCount, c.count);
        ASSERT_EQ(layer.profileSamples.size(), static_cast<std::size_t>(c.count));
        EXPECT_EQ(layer.profileWidth, 640 - 100 - 10);
        EXPECT_NEAR(layer.profileSamples[0].x, 100 + 530.0f / 200, 1e-3);
        EXPECT_NEAR(layer.profileSamples[199].x, 630, 1e-3) << "the window's last sample at the strip's right end";
        EXPECT_EQ(layer.profileSamples[0].y, 480 - (40 - 5)) << "flat ground lies along the strip's foot";
    }
}

TEST_F(ElevationProfileTest, ACourseWithoutALengthHasNoSamples) {
    EI2D& layer = placedLayer();
    const auto course = straightCourse(100, 50);
    layer.BuildElevationProfile(course.get(), 0, &ground);
    EXPECT_EQ(layer.profileSampleCount, 0);
    EXPECT_TRUE(layer.profileSamples.empty());
    layer.DrawProfileMarker(0, 50, true, frame);  // nothing to place it on
    EXPECT_EQ(layer.profileFirst, 0);
}

TEST_F(ElevationProfileTest, TheProfileWaitsForItsPlaceAndBuildsEachSplineOnce) {
    EI2D& layer = layerOn(640, 480);
    layer.Resize(40, 40, nullptr);
    auto course = straightCourse(3000, 100);
    layer.BuildElevationProfile(course.get(), 3000, &ground);
    EXPECT_TRUE(layer.profileSamples.empty()) << "no left end yet";
    ASSERT_TRUE(layer.profileSpline);
    EXPECT_EQ(layer.profileSpline->controlPoints(), course->controlPoints());
    course.reset();  // the course world may free its spline before the strip is placed

    layer.SetElevationProfileLeft(100, &ground);
    ASSERT_EQ(layer.profileSampleCount, 201) << "built from the spline and length remembered";
    EXPECT_TRUE(layer.ownsProfileSpline);

    layer.profileFirst = 7;
    const auto again = straightCourse(3000, 100);
    layer.BuildElevationProfile(again.get(), 3000, &ground);
    EXPECT_EQ(layer.profileFirst, 7) << "the spline already shown is not built again";
    layer.SetElevationProfileLeft(100, &ground);
    EXPECT_EQ(layer.profileFirst, 7) << "nor when the left end stays";
    layer.SetElevationProfileLeft(200, &ground);
    EXPECT_EQ(layer.profileFirst, 0);
    EXPECT_NEAR(layer.profileSamples[0].x, 200 + 430.0f / 200, 1e-3) << "laid out from the new left end";
}

// A new course's spline can be made where the last one was freed: what it holds, not
// where it lies, says whether the profile is the course's.
TEST_F(ElevationProfileTest, ANewCourseAtTheAddressOfTheLastOneGetsItsOwnProfile) {
    EI2D& layer = placedLayer();
    const auto course = straightCourse(3000, 100);
    layer.BuildElevationProfile(course.get(), 3000, &ground);
    ASSERT_EQ(layer.profileSampleCount, 201);
    ASSERT_EQ(layer.profileSamples[0].y, 480 - 35);

    for (int i = 0; i < course->numControlPoints(); ++i) {
        scene::V3d p = *course->controlPoint(i);
        p.x *= 2;  // a course twice as long over the same address
        course->setControlPoint(i, p);
    }
    ground.surfaces = {{-1e6f, 3000, 0}, {3000, 1e6f, 30}};
    layer.BuildElevationProfile(course.get(), 6000, &ground);
    EXPECT_EQ(layer.profileSampleCount, 228);
    EXPECT_NEAR(layer.profileSpacing, 26.4f, 1e-4) << "the new course's length";
    EXPECT_GT(layer.profileSamples.back().y, layer.profileSamples.front().y)
        << "the new course's ground, higher at its end";
}

TEST_F(ElevationProfileTest, TheProfileFollowsTheRoadUnderBridgesAndOverTunnels) {
    ground.surfaces = {
        {-1, 75, 0},    // the road
        {5, 15, -2},    // a floor 2 ft under the road at the second point
        {15, 25, -30},  // a tunnel far below the road
        {25, 35, -2},   // a floor 2 ft under the road at the fourth point
        {35, 65, 20},   // a bridge over the road
        {85, 101, 3},   // the road again, higher, after a gap at x 80
    };
    EI2D& layer = placedLayer();
    const auto course = straightCourse(100, 10);
    layer.BuildElevationProfile(course.get(), 100, &ground);
    ASSERT_TRUE(layer.profileSpline);
    const std::vector<float> expected = {0, 0, 0, -2, 0, 0, 0, 0, 0, 3, 3};
    std::vector<float> heights;
    for (const scene::V3d& p : layer.profileSpline->controlPoints()) heights.push_back(p.y);
    EXPECT_EQ(heights, expected) << "a lower surface within 1.25 ft (later a quarter of the step) of the last point "
                                    "replaces the top one; a point over nothing keeps the last height";
    ASSERT_FALSE(ground.probes.empty());
    EXPECT_EQ(ground.probes.front(), std::make_pair(150.0f, 9000.0f)) << "from 100 ft above the world, 9000 ft down";
}

// The demo course on the collision world the scene layer reads from its file: the
// profile lies on the ground the generator built (the road stands 0.2 ft above it).
TEST_F(ElevationProfileTest, TheProfileOfTheDemoCourseLiesOnItsGround) {
    coursegen::CourseRequest request;
    request.dataFolder = root.path();
    const auto written = coursegen::generateCourse(request);
    ASSERT_FALSE(written.courseId.empty());
    const auto world = scene::World::readFile(written.world.string());
    ASSERT_TRUE(world);
    const riders::SceneCollisionWorld collision(*world);
    const EICollisionGround courseGround(&collision, world->boundingBox().sup.y);
    const auto course = coursegen::courseSpline();

    EI2D& layer = layerOn(640, 480);
    layer.Resize(40, 40, nullptr);
    layer.SetElevationProfileLeft(100, &courseGround);
    layer.BuildElevationProfile(course.get(), written.courseLength, &courseGround);
    ASSERT_TRUE(layer.profileSpline);
    const auto& points = layer.profileSpline->controlPoints();
    ASSERT_EQ(points.size(), course->controlPoints().size());
    float lowest = 1e9f, highest = -1e9f;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float g = coursegen::groundHeight(points[i].x, points[i].z);
        EXPECT_NEAR(points[i].y, g, 0.25f) << "control point " << i;
        lowest = std::min(lowest, g);
        highest = std::max(highest, g);
    }
    ASSERT_GT(highest - lowest, 2) << "a course with some climb";
    const auto [low, high] = std::minmax_element(layer.profileSamples.begin(), layer.profileSamples.end(),
                                                 [](auto a, auto b) { return a.y < b.y; });
    EXPECT_NEAR(low->y, 480 - 35, 1e-3) << "the lowest sample on the strip's foot";
    EXPECT_GT(high->y, low->y) << "higher ground higher up the strip";
}

TEST_F(ElevationProfileTest, TheOwnMarkerScrollsTheWindowAlongATenMileCourse) {
    EI2D& layer = placedLayer();
    const auto course = straightCourse(52800, 1000);
    layer.BuildElevationProfile(course.get(), 52800, &ground);
    ASSERT_EQ(layer.profileSampleCount, 2001);
    const float spacing = layer.profileSpacing;

    layer.DrawProfileMarker(3, 500 * spacing, false, frame);
    EXPECT_EQ(layer.profileFirst, 0) << "another rider's marker never scrolls";
    layer.DrawProfileMarker(0, 179.5f * spacing, true, frame);
    EXPECT_EQ(layer.profileFirst, 0);
    layer.DrawProfileMarker(0, 180.5f * spacing, true, frame);
    EXPECT_EQ(layer.profileFirst, 160) << "passing sample 180 of the window moves it on by 160";
    EXPECT_NEAR(layer.profileSamples[160].x, 100 + 530.0f / 200, 1e-3) << "the window's samples laid out again";

    for (int first = 160; first < 1760; first += 160) {
        layer.DrawProfileMarker(0, (static_cast<float>(first) + 180.5f) * spacing, true, frame);
        EXPECT_EQ(layer.profileFirst, first + 160);
    }
    layer.DrawProfileMarker(0, (1760 + 180.5f) * spacing, true, frame);
    EXPECT_EQ(layer.profileFirst, 2001 - 200) << "fewer than 360 samples left: the last 200";
    layer.DrawProfileMarker(0, 40, true, frame);
    EXPECT_EQ(layer.profileFirst, 0) << "a new lap starts the window again";
}

TEST_F(ElevationProfileTest, TheProfileAndAMarkerShowOnTheStrip) {
    ground.surfaces = {{-1, 2000, 0}, {2000, 1e6f, 30}};
    EI2D& layer = placedLayer();
    const auto course = straightCourse(5280, 100);
    layer.BuildElevationProfile(course.get(), 5280, &ground);
    const EIHudRider& own = putRider(0, 0);
    (void)own;
    const auto image = drawFrame([&](EI2D& l) {
        l.DrawElevationProfile();
        l.DrawProfileMarker(0, 2640, true, frame);
    });
    ASSERT_TRUE(image);
    if (std::getenv("MV2_HUD_PICTURES")) scene::writeImage(*image, "/tmp/w5/profile.png");
    // Flat to 2000 ft at the foot of the strip (35 px down), then a climb of 30 ft,
    // drawn as a white line; the own marker's red triangle stands over the middle.
    EXPECT_EQ(layer.profileYOffset, 0);
    EXPECT_GT(countColour(*image, 110, 33, 200, 38, {255, 255, 255}), 100) << "the flat start";
    EXPECT_EQ(countColour(*image, 0, 0, 95, 480, {255, 255, 255}), 0) << "nothing left of the strip";
    const int markerX = static_cast<int>(100 + 101 * 530.0f / 200);
    EXPECT_GT(countColour(*image, markerX - 3, 10, markerX + 4, 30, {255, 0, 0}), 10);
    EXPECT_EQ(countColour(*image, 0, 60, 640, 480, {255, 0, 0}), 0) << "the marker stays on the strip";
}
}  // namespace
}  // namespace mv2::world::testing
