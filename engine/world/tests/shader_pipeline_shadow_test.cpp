#include "engine/world/shader_pipeline_projected_shadow.h"
#include "engine/world/tests/shader_pipeline_fixture.h"

namespace mv2::world::testing {
namespace {

using scene::V3d;

// A cube of `half` ft each side of its frame, its faces outward.
std::unique_ptr<scene::Clump> cube(float half) {
    auto g = scene::Geometry::create(scene::geometry_flag::Positions | scene::geometry_flag::Light);
    for (int i = 0; i < 8; ++i)
        g->morphTarget.vertices.push_back({i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half});
    const std::uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                       {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& f : faces) {
        g->triangles.push_back({{f[0], f[1], f[2]}, 0});
        g->triangles.push_back({{f[0], f[2], f[3]}, 0});
    }
    g->materials = {scene::Material::create()};
    g->computeBoundingSphere();
    auto clump = scene::Clump::create();
    clump->setFrame(scene::Frame::create());
    auto atomic = scene::Atomic::create(g);
    atomic->setFrame(clump->frame());
    clump->addAtomic(std::move(atomic));
    return clump;
}

class ProjectedShadowTest : public RenderedWorldTest {
protected:
    void SetUp() override {
        RenderedWorldTest::SetUp();
        renderer().states.cull = gpu::CullMode::None;
        sun = sunFromAbove(*sunFrame);
        caster = cube(1);
        caster->frame()->translate({0, 3, 0}, scene::CombineOp::Replace);
    }
    void TearDown() override { EIProjectedShadow::DestroySharedCameras(); }
    std::unique_ptr<EIProjectedShadow> shadowOf(scene::Clump& clump) {
        scene::Clump* list[] = {&clump};
        return std::make_unique<EIProjectedShadow>(list, 1, sun.get(), nullptr);
    }

    std::unique_ptr<scene::Frame> sunFrame = scene::Frame::create();
    std::unique_ptr<scene::Light> sun;
    std::unique_ptr<scene::Clump> caster;
};

TEST_F(ProjectedShadowTest, ASmallCasterTakesTheLeastRadiusAndMapsAlongTheLight) {
    auto shadow = shadowOf(*caster);
    EXPECT_FLOAT_EQ(shadow->radius, 5.2f);
    ASSERT_TRUE(shadow->camera);
    EXPECT_FLOAT_EQ(shadow->camera->camera->viewWindowX, 5.72f);
    EXPECT_FLOAT_EQ(shadow->camera->camera->farClip, 11.44f);
    shadow->UpdateRaster(-1, nullptr);
    // The caster's centre sits in the middle of the raster, halfway through the
    // camera's depth; the shadow reaches shadowLength beyond the view window.
    const V3d middle = shadow->ProjectToShadow({0, 3, 0});
    EXPECT_NEAR(middle.x, 0.5f, 1e-5);
    EXPECT_NEAR(middle.y, 0.5f, 1e-5);
    EXPECT_NEAR(middle.z, 5.72f / (300 + 5.72f), 1e-5);
    EXPECT_NEAR(shadow->ProjectToShadow({5.72f, 3, 0}).x, 0, 1e-5);  // the camera's right is the picture's left
    EXPECT_NEAR(shadow->ProjectToShadow({0, 3, 5.72f}).y, 0, 1e-5);  // its up (+z here) the picture's top
    EXPECT_EQ(shadow->CornerShade(0), 178);
    EXPECT_EQ(shadow->CornerShade(1), 0);
    EXPECT_EQ(shadow->CornerShade(0.5f), 133);
    shadow->fade = false;
    EXPECT_EQ(shadow->CornerShade(1), 178);
    // The cast volume: the sphere's box, reaching down along the light.
    EXPECT_NEAR(shadow->castVolume.inf.y, 3 - 5.2f - 300, 1e-3);
    EXPECT_NEAR(shadow->castVolume.sup.y, 3 + 5.2f, 1e-3);
}

TEST_F(ProjectedShadowTest, TheRaiseAboveTheGroundFollowsTheCourse) {
    const struct {
        int sport, course;
        float raise;
    } cases[] = {{0, 7, 0.4f},  {0, 11, 0.4f},  {0, 13, 0.15f}, {0, 15, 0.15f}, {1, 5, 0.4f},
                 {1, 7, 0.15f}, {1, 11, 0.05f}, {2, 7, 0.05f},  {0, 0, 0.05f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(EIProjectedShadow::RaiseAboveGround(c.sport, c.course), c.raise) << c.sport << " " << c.course;
}

TEST_F(ProjectedShadowTest, TheShadowDarkensTheGroundUnderTheCasterOnly) {
    ASSERT_TRUE(EIProjectedShadow::CreateSharedCameras(sun.get(), true, 8));
    auto ground = flatGround(20);
    auto shadow = shadowOf(*caster);
    EXPECT_FALSE(shadow->camera);  // the shared one serves
    auto& geometry = *caster->atomics()[0]->geometry();
    const std::uint32_t flags = geometry.flags;
    sun->flags = scene::light_flag::LightAtomics;
    shadow->UpdateRaster(-1, nullptr);
    // Models and lights get their own flags back.
    EXPECT_EQ(geometry.flags, flags);
    EXPECT_EQ(sun->flags, scene::light_flag::LightAtomics);
    ASSERT_EQ(shadow->currentRaster, shadow->smallRaster.get());

    lookDownFrom({0, 10, 0});
    const auto image = picture([&] {
        renderer().renderWorld(*ground);
        shadow->Render(ground.get());
    });
    EXPECT_EQ(shadow->trianglesDrawn, 2);
    // Under the cube (6.4 pixels a foot): white times (1 - 0.7 x the fade); a foot
    // beyond its edge the ground stays white, and the blur softens the edge between.
    EXPECT_NEAR(image->pixel(32, 32)[0], 255 - 178, 12);
    EXPECT_NEAR(image->pixel(32, 28)[0], 255 - 178, 12);
    const int edge = image->pixel(38, 32)[0];
    EXPECT_GT(edge, image->pixel(32, 32)[0] + 20);
    EXPECT_LT(edge, 235);
    gpu::testing::expectPixel(*image, 45, 32, {255, 255, 255});
    gpu::testing::expectPixel(*image, 32, 19, {255, 255, 255});
    gpu::testing::expectPixel(*image, 4, 4, {255, 255, 255});
}

TEST_F(ProjectedShadowTest, TrianglesAreLaidInBatchesOfFifteenHundredVertices) {
    ASSERT_TRUE(EIProjectedShadow::CreateSharedCameras(sun.get(), true, 8));
    auto ground = flatGround(5, 16);  // 512 triangles inside the raster
    auto shadow = shadowOf(*caster);
    shadow->UpdateRaster(-1, nullptr);
    picture([&] { shadow->Render(ground.get()); });
    EXPECT_EQ(shadow->trianglesDrawn, 512);
    EXPECT_EQ(shadow->batchesDrawn, 2);
    // Without a world, or a shadow without a camera, nothing is laid.
    picture([&] { shadow->Render(nullptr); });
    EXPECT_EQ(shadow->trianglesDrawn, 0);
}

}  // namespace
}  // namespace mv2::world::testing
