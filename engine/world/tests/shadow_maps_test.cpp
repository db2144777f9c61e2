/*
 * Exercises shadow mapping for a course: where the view depth is split, how far it reaches, where
 * the light stands and what each drawing pass covers. start() takes the shared EIShadowMaps
 * instance, initialises it for a course and only then hands it the fixture's camera and key state.
 * Render calls back into RecordingCourse::Render once per pass, which notes the clip planes in
 * force at that moment. TearDown destroys the instance, so no setting passes from one test to the
 * next.
 */
#include "engine/world/shadow_maps.h"
#include "engine/world/tests/shader_pipeline_fixture.h"
#include "platform/gpu/d3dx.h"
#include "platform/window/virtual_keys.h"

#include <set>

namespace mv2::world::testing {
namespace {

using scene::V3d;

// A course world of a flat square of ground that records what each pass drew with.
class RecordingCourse : public EIShadowedCourse {
public:
    explicit RecordingCourse(float half) : ground(flatGround(half)) {}
    scene::World* GetCollisionWorld() override { return ground.get(); }
    // A pass is judged by the camera that is current during the call, so without a camera update
    // it is recorded as -1, -1. The object list is ignored, which lets the tests pass null
    // together with a count.
    void Render(EISceneObject**, int count) override {
        const gpu::Camera* camera = gpu::Camera::current();
        passes.push_back({camera ? camera->nearClip : -1, camera ? camera->farClip : -1});
        counts.push_back(count);
        if (draw) draw();
    }
    std::unique_ptr<scene::World> ground;
    std::vector<std::pair<float, float>> passes;  // the camera's clip planes in each pass
    std::vector<int> counts;
    std::function<void()> draw;
};

class ShadowMapsTest : public RenderedWorldTest {
protected:
    // keyDown holds a pointer to this fixture, so the instance must go before the fixture does.
    // Tests that made no shared instance, or destroyed it themselves, come through here too.
    void TearDown() override { EIShadowMaps::DestroyInstance(); }
    EIShadowMaps& start(EIShadowedCourse* course, float lightAngle = 0) {
        EIShadowMaps& maps = *EIShadowMaps::Instance();
        maps.Initialize(course, nullptr, lightAngle, 0, 64, 5, 0.8f);
        maps.renderCamera = camera.get();
        maps.keyDown = [this](int vk) { return held.count(vk) != 0; };
        return maps;
    }
    // Virtual key codes that count as pressed. keyDown looks here at each call, so a test may fill
    // the set after start().
    std::set<int> held;
};

// A split is lambda x the logarithmic distance + (1 - lambda) x the even one. For the first inner
// split at lambda 0.8: logarithmic 0.5 x 3520^(1/4) = 3.85, even 0.5 + 1759.5 / 4 = 440.38,
// together 0.8 x 3.85 + 0.2 x 440.38 = 91.16.
TEST_F(ShadowMapsTest, SplitsBlendEvenAndLogarithmicSpacingWithLambdaHeldToOne) {
    const struct {
        float lambda, kept;
        std::array<float, 5> splits;
    } cases[] = {
        {0.8f, 0.8f, {0.5f, 91.16f, 199.78f, 446.82f, 1760}},
        {1.5f, 1.0f, {0.5f, 3.85f, 29.66f, 228.50f, 1760}},
        {0.0f, 0.0f, {0.5f, 440.38f, 880.25f, 1320.12f, 1760}},
    };
    EIShadowMaps maps;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lambda);
        maps.splitLambda = c.lambda;
        maps.farDistance = 1760;
        maps.ComputeSplitDistances();
        // The limit is written back to the field: 1.5 reads as 1 afterwards and gives purely
        // logarithmic splits.
        EXPECT_EQ(maps.splitLambda, c.kept);
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(maps.splitDistances[i], c.splits[i], 0.01f) << i;
    }
}

// Distance counts along the view axis, not in a straight line: from z 2600 looking along +z, the
// corners at z 3000 are 400 ft ahead although they lie 3000 ft to the side. The result is held
// between 1.5, when all corners are behind the camera, and 1760.
TEST_F(ShadowMapsTest, TheFarEndReachesTheFarthestCornerAheadWithinItsBounds) {
    RecordingCourse course(3000);
    EIShadowMaps& maps = start(&course);
    EXPECT_TRUE(maps.enabled);
    const struct {
        const char* name;
        scene::Matrix camera;
        float far;
    } cases[] = {
        {"looking along the course", scene::Matrix::identity(), 1760},
        {"looking away from it", scene::Matrix::translation({0, 0, -5000}), 1760},
        {"behind the course, looking away",
         [] {
             auto m = scene::Matrix::rotation({0, 1, 0}, 180);
             m.pos = {0, 0, -5000};
             return m;
         }(),
         1.5f},
        {"a corner 400 ft ahead", scene::Matrix::translation({0, 0, 2600}), 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cameraFrame->matrix() = c.camera;
        maps.UpdateFarDistance();
        EXPECT_NEAR(maps.farDistance, c.far, 1e-3);
    }
}

TEST_F(ShadowMapsTest, TheLightStandsOverTheCourseCentreAtItsAngle) {
    RecordingCourse course(100);
    // 60 degrees (a sun turned 30 degrees): 2 L along the horizontal diagonal, 4 L up.
    EIShadowMaps& maps = start(&course, 60);
    // L is the diagonal of the 200 ft square, about 282.8 ft, so the light is expected near x 400,
    // y 1131, z 400.
    const float l = std::sqrt(200.0f * 200 * 2);
    const V3d h = scene::normalized({1, 0, 1});
    EXPECT_NEAR(maps.lightPosition.x, 2 * l * h.x, 0.01f);
    EXPECT_NEAR(maps.lightPosition.y, 4 * l, 0.05f);
    EXPECT_NEAR(maps.lightPosition.z, 2 * l * h.z, 0.01f);
    // The direction runs from the light down to the scene, so its y is negative. A fourth
    // component of 0 marks a direction, which a matrix turns but does not move.
    const V3d toward = scene::normalized(maps.sceneCentre - maps.lightPosition);
    EXPECT_NEAR(maps.lightDirection[1], toward.y, 1e-5);
    EXPECT_EQ(maps.lightDirection[3], 0);
    // The texture scale's half-texel offset follows the map size of construction.
    EXPECT_FLOAT_EQ(maps.textureScale.m[3][0], 0.5f + 0.5f / 1024);
    // Straight overhead the light still stands at a finite height.
    maps.Initialize(&course, nullptr, 90, 0, 64, 5, 0.8f);
    EXPECT_TRUE(std::isfinite(maps.lightPosition.y));
    EXPECT_GT(maps.lightPosition.y, 100 * l);
}

TEST_F(ShadowMapsTest, PassesNarrowTheDepthRangeAndKeysPickASplit) {
    using Ranges = std::vector<std::pair<float, float>>;
    // Each pass gets an equal strip of the depth buffer, nearest slice first. Every slice has its
    // own clip planes, so without separate strips a far slice could cover nearer ground drawn
    // before it.
    const Ranges four{{0, 0.25f}, {0.25f, 0.5f}, {0.5f, 0.75f}, {0.75f, 1}};
    const Ranges five{{0, 0.2f}, {0.2f, 0.4f}, {0.4f, 0.6f}, {0.6f, 0.8f}, {0.8f, 1}};
    const struct {
        const char* name;
        float half;  // of the course; the camera stands at its edge looking across
        std::vector<int> keys;
        Ranges ranges;
    } cases[] = {
        {"far end beyond the shadow range", 1000, {}, four},
        {"far end short of it: the extra pass", 150, {}, five},
        {"numeric keypad 2", 1000, {mv2::window::VK_NUMPAD2}, {four[1]}},
        {"keypad 5: the extra pass alone", 150, {mv2::window::VK_NUMPAD5}, {five[4]}},
        {"keypad 5 without an extra pass", 1000, {mv2::window::VK_NUMPAD5}, {}},
        {"keys 1 and 3: split 0 wins", 1000, {mv2::window::VK_NUMPAD1, mv2::window::VK_NUMPAD3}, {four[0]}},
    };
    // A held key leaves one pass in the strip it would have had anyway: keypad 2 draws into 0.25
    // to 0.5, not into the whole range. The lowest split wins when several keys are down.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCourse course(c.half);
        EIShadowMaps& maps = start(&course);
        maps.splitCount = 4;
        held = {c.keys.begin(), c.keys.end()};
        cameraFrame->matrix() = scene::Matrix::translation({0, 0, -c.half});
        cameraFrame->updateObjects();
        ASSERT_TRUE(camera->beginUpdate());
        maps.Render(nullptr, nullptr, 3);
        // A wrong number of passes is reported here, and the loop stops at the shorter list
        // instead of reading past its end.
        EXPECT_EQ(maps.passDepthRanges.size(), c.ranges.size());
        for (std::size_t i = 0; i < c.ranges.size() && i < maps.passDepthRanges.size(); ++i) {
            EXPECT_NEAR(maps.passDepthRanges[i].first, c.ranges[i].first, 1e-6);
            EXPECT_NEAR(maps.passDepthRanges[i].second, c.ranges[i].second, 1e-6);
        }
        ASSERT_EQ(course.passes.size(), c.ranges.size());
        if (c.ranges.size() == 5) {
            // With half 150 the camera stands at z -150 and the far edge at z 150, so the slices
            // end 300 ft ahead. The extra pass carries on from there to 400.
            EXPECT_EQ(course.passes[4], (std::pair<float, float>{300, 400}));
        }
        if (!course.passes.empty()) {
            EXPECT_EQ(course.counts[0], 3);
        }
        // Afterwards the camera has its clip planes and the drawing the whole depth range.
        EXPECT_EQ(camera->nearClip, 0.1f);
        EXPECT_EQ(camera->farClip, 100);
        EXPECT_EQ(renderer().states.depthMin, 0);
        EXPECT_EQ(renderer().states.depthMax, 1);
        camera->endUpdate();
        // The course dies with this iteration, so the instance that was given it goes too and the
        // next case starts afresh.
        EIShadowMaps::DestroyInstance();
    }
}

TEST_F(ShadowMapsTest, ASliceBeyondTheTrialFrustumKeepsTheWholeMap) {
    RecordingCourse course(100);
    EIShadowMaps& maps = start(&course);
    std::array<V3d, 8> corners;
    for (int i = 0; i < 8; ++i)
        corners[i] = maps.sceneCentre + V3d{i & 1 ? 1e5f : -1e5f, i & 4 ? 1e5f : -1e5f, i & 2 ? 1e5f : -1e5f};
    maps.FitLightToSlice(corners);
    gpu::D3DMatrix expected = gpu::d3dPerspectiveFovLH(scene::degToRad(90), 1, 10, maps.lightFar);
    // Dividing both terms of the depth column by lightFar makes z, before the division by w, run
    // evenly from 0 at the near plane of 10 to 1 at lightFar.
    expected.m[2][2] /= maps.lightFar;
    expected.m[3][2] /= maps.lightFar;
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(maps.lightProjection.m[r][k], expected.m[r][k], 1e-5) << r << k;
}

TEST_F(ShadowMapsTest, ThePipelineGoesOnlyToModelsOfACourseWithACollisionWorld) {
    auto quad = gpu::testing::quadClump();
    EIShadowMaps::ApplyToClump(quad.get());  // no set-up yet
    EXPECT_EQ(quad->atomics()[0]->pipeline, scene::atomic_pipeline::Default);
    EIShadowMaps& maps = start(nullptr);
    EXPECT_FALSE(maps.enabled);
    EIShadowMaps::ApplyToClump(quad.get());
    EXPECT_FALSE(quad->atomics()[0]->renderCallback);
    RecordingCourse course(10);
    // The same instance is initialised again, this time with a course, and that alone enables it.
    EXPECT_TRUE(maps.Initialize(&course, nullptr, 0, 0, 64, 5, 0.8f));
    EIShadowMaps::ApplyToClump(quad.get());
    EXPECT_EQ(quad->atomics()[0]->pipeline, atomic_pipeline_id::ShadowMaps);
}

TEST_F(ShadowMapsTest, ShadowedModelsAreLitFromTheSunAndDarkenedByTheMap) {
    RecordingCourse course(50);
    EIShadowMaps& maps = start(&course);
    renderer().states.cull = gpu::CullMode::None;
    // A 2 x 2 ft piece of ground facing up, under a camera 5 ft above it.
    auto quad = gpu::testing::quadClump();
    quad->frame()->rotate({1, 0, 0}, 90, scene::CombineOp::Replace);
    EIShadowMaps::ApplyToClump(quad.get());
    lookDownFrom({0, 5, 0});
    course.draw = [&] { renderer().renderClump(*quad); };
    const auto centre = [&] { return picture([&] { maps.Render(nullptr, nullptr, 0); })->pixel(32, 32)[0]; };
    // The sun stands 45 degrees up: 0.7 x cos 45 degrees of white.
    EXPECT_NEAR(centre(), 126, 3);
    // The size must match the 64 that start() gave to Initialize. Under a map of zeroes the quad
    // counts as shadowed, and black is expected because no ambient light is left over.
    ASSERT_TRUE(maps.lightRaster->setPixels(*solidImage(64, 64, {0, 0, 0, 255})));
    EXPECT_EQ(centre(), 0);
}

}  // namespace
}  // namespace mv2::world::testing
