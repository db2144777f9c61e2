#include "platform/gpu/tests/gpu_fixture.h"

#include "platform/scene/light.h"
#include "platform/scene/world.h"

namespace mv2::gpu {
namespace {
using namespace mv2::scene;

TexturePtr solid(std::array<std::uint8_t, 4> rgba, const std::string& name = "solid") {
    auto image = Image::create(2, 2);
    for (int i = 0; i < 4; ++i) std::copy(rgba.begin(), rgba.end(), image->pixels.begin() + i * 4);
    auto texture = Texture::create(name, image);
    texture->setFilter(FilterMode::Nearest);
    return texture;
}

class MaterialTest : public testing::GpuTest {
protected:
    std::unique_ptr<Frame> cameraFrame = Frame::create();
    std::unique_ptr<Camera> camera;
    std::unique_ptr<World> world = World::create();
    std::unique_ptr<Light> ambient = Light::create(LightType::Ambient);
    std::unique_ptr<Light> sun = Light::create(LightType::Directional);
    std::unique_ptr<Frame> sunFrame = Frame::create();
    std::unique_ptr<Clump> quad = testing::quadClump();

    void SetUp() override {
        GpuTest::SetUp();
        cameraFrame->translate({0, 0, -5}, CombineOp::Replace);
        camera = makeCamera(32, 32, *cameraFrame);
        camera->setViewWindow(0.5f, 0.5f);
        ambient->color = {0.2f, 0.2f, 0.2f, 1};
        sun->color = {0.6f, 0.6f, 0.6f, 1};
        sun->setFrame(sunFrame.get());  // along +z, onto the quad's face
        world->addLight(*ambient);
        world->addLight(*sun);
        world->addClump(*quad);
    }
    Atomic& atomic() { return *quad->atomics()[0]; }
    Geometry& geometry() { return *atomic().geometry(); }
    Material& material() { return *geometry().materials[0]; }
    std::array<int, 3> centre() {
        EXPECT_TRUE(camera->beginUpdate());
        camera->clear({0, 0, 0, 255}, clear_flag::Image | clear_flag::Z);
        device->renderer().renderClump(*quad);
        camera->endUpdate();
        const auto image = camera->raster->readPixels();
        const std::uint8_t* p = image->pixel(16, 16);
        return {p[0], p[1], p[2]};
    }
};

TEST_F(MaterialTest, LightFlagsChooseWhatTheyLightAndSurfacesScaleTheirLight) {
    // 0.2 ambient + 0.6 sun on white.
    EXPECT_EQ(centre(), (std::array<int, 3>{204, 204, 204}));
    // The sun lights the world's sectors only: the atomic keeps the ambient light.
    sun->flags = light_flag::LightWorld;
    EXPECT_EQ(centre(), (std::array<int, 3>{51, 51, 51}));
    ambient->flags = 0;  // as a projected shadow turns the lights off for its raster
    EXPECT_EQ(centre(), (std::array<int, 3>{0, 0, 0}));
    sun->flags = ambient->flags = light_flag::LightAtomics | light_flag::LightWorld;
    // Half the ambient response, a quarter of the diffuse: 0.1 + 0.15.
    material().surface = {0.5f, 1, 0.25f};
    EXPECT_EQ(centre(), (std::array<int, 3>{64, 64, 64}));
}

TEST_F(MaterialTest, MaterialEffectsDrawWhenTheAtomicHasThem) {
    geometry().flags &= ~geometry_flag::Light;  // unlit: the textures as they are
    material().texture = solid({200, 0, 0, 255}, "base");
    material().effects = material_effect::DualTexture;
    material().dualTexture = solid({0, 200, 0, 128}, "dual");
    EXPECT_EQ(centre(), (std::array<int, 3>{200, 0, 0})) << "the atomic's material effects are off";
    atomic().materialEffects = true;
    // Source alpha over its inverse: half of each.
    const auto dual = centre();
    EXPECT_NEAR(dual[0], 100, 2);
    EXPECT_NEAR(dual[1], 100, 2);
    // Added: the dual texture's own colour over the base.
    material().dualSourceBlend = static_cast<std::uint32_t>(BlendFactor::One);
    material().dualDestBlend = static_cast<std::uint32_t>(BlendFactor::One);
    EXPECT_EQ(centre(), (std::array<int, 3>{200, 200, 0}));

    // An environment map adds its reflection, scaled by the coefficient.
    material().effects = material_effect::EnvironmentMap;
    material().envMap = solid({0, 0, 200, 255}, "sky");
    material().envCoefficient = 0.5f;
    const auto shiny = centre();
    EXPECT_EQ(shiny[0], 200);
    EXPECT_NEAR(shiny[2], 100, 2);
    // A material effect without its texture draws the plain material.
    material().envMap = nullptr;
    EXPECT_EQ(centre(), (std::array<int, 3>{200, 0, 0}));
}

TEST_F(MaterialTest, ANormalMapTurnsTheLightPerPixel) {
    // The sun shines along -x, grazing the quad (which faces -z): flat, it lights nothing.
    sunFrame->rotate({0, 1, 0}, -90, CombineOp::Replace);
    ambient->color = {0, 0, 0, 1};
    ASSERT_NEAR(sunFrame->ltm().at.x, -1, 1e-5);
    atomic().materialEffects = true;
    material().effects = material_effect::NormalMap;
    // Tangent-space normals: u runs along the quad's +x, so tipping toward +u faces the sun.
    const auto encoded = [](float x, float z) {
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>((x * 0.5f + 0.5f) * 255), 128,
                                           static_cast<std::uint8_t>((z * 0.5f + 0.5f) * 255), 255};
    };
    material().normalMap = solid(encoded(0, 1), "flat");
    EXPECT_LT(centre()[0], 10);
    material().normalMap = solid(encoded(0.7f, 0.7f), "towards");
    EXPECT_GT(centre()[0], 200 * 0.6 * 0.7);
    material().normalMap = solid(encoded(-0.7f, 0.7f), "away");
    EXPECT_LT(centre()[0], 10);
    // Its environment map shines on top.
    material().normalEnvMap = solid({0, 0, 255, 255}, "sky");
    material().envCoefficient = 1;
    EXPECT_GT(centre()[2], 200);
}

TEST_F(MaterialTest, ManyTexturesOfOneSizeShareTexturePagesAndEachShowsItsOwn) {
    // 12 quads in a row, each with its own 2 x 2 texture: more than a first page holds.
    auto row = Clump::create();
    row->setFrame(Frame::create());
    std::vector<TexturePtr> textures;
    for (int i = 0; i < 12; ++i) {
        textures.push_back(solid({static_cast<std::uint8_t>(20 * i), static_cast<std::uint8_t>(255 - 20 * i), 7, 255},
                                 "t" + std::to_string(i)));
        auto g = testing::quadClump(textures.back())->atomics()[0]->geometry();
        g->flags &= ~geometry_flag::Light;
        Frame& frame = row->frame()->addChild(Frame::create());
        frame.scale({0.2f, 0.2f, 1}, CombineOp::Replace);
        frame.translate({0.45f * static_cast<float>(i - 6), 0, 0}, CombineOp::Post);
        auto a = Atomic::create(g);
        a->setFrame(&frame);
        row->addAtomic(std::move(a));
    }
    camera = makeCamera(128, 16, *cameraFrame);
    camera->setViewWindow(1, 0.125f);
    const auto check = [&](int changed) {
        ASSERT_TRUE(camera->beginUpdate());
        camera->clear({0, 0, 0, 255}, clear_flag::Image | clear_flag::Z);
        device->renderer().renderClump(*row);
        camera->endUpdate();
        const auto image = camera->raster->readPixels();
        for (int i = 0; i < 12; ++i) {
            const auto [x, y] = testing::pixelOf(*camera, {0.45f * static_cast<float>(i - 6), 0, 0});
            const int red = i == changed ? 255 : 20 * i;
            EXPECT_NEAR(image->pixel(x, y)[0], red, 1) << "quad " << i;
            EXPECT_NEAR(image->pixel(x, y)[2], 7, 1) << "quad " << i;
        }
    };
    check(-1);
    // A texture changed in place is sent again into its own layer only.
    std::fill(textures[5]->image()->pixels.begin(), textures[5]->image()->pixels.end(), 255);
    for (std::size_t p = 2; p < textures[5]->image()->pixels.size(); p += 4) textures[5]->image()->pixels[p] = 7;
    textures[5]->markChanged();
    check(5);
    // A texture that now wants mip levels moves to a page that has them, and keeps its pixels.
    textures[3]->setFilter(FilterMode::MipLinear);
    check(5);
    EXPECT_GE(device->renderer().textures().pages().pageCount(), 2u);
}

}  // namespace
}  // namespace mv2::gpu

namespace mv2::gpu {
namespace {

TEST_F(MaterialTest, MeshesKeepTheirPlaceWhenTheSharedBuffersGrow) {
    geometry().flags &= ~geometry_flag::Light;
    material().texture = solid({0, 90, 0, 255});
    EXPECT_EQ(centre(), (std::array<int, 3>{0, 90, 0}));
    // A geometry of 20 000 vertices, far off to the side, outgrows the buffers the quad lies in.
    auto big = Geometry::create(geometry_flag::Positions);
    for (int i = 0; i < 20000; ++i) big->morphTarget.vertices.push_back({100.0f + static_cast<float>(i % 3), 0, 0});
    for (std::uint32_t i = 0; i + 2 < 20000; i += 3) big->triangles.push_back({{i, i + 1, i + 2}, 0});
    big->materials = {Material::create()};
    auto far = Atomic::create(big);
    EXPECT_TRUE(device->renderer().instanceAtomic(*far));
    EXPECT_EQ(centre(), (std::array<int, 3>{0, 90, 0}));
    // Its ranges go back once it is gone, and a changed geometry is sent again.
    far.reset();
    big.reset();
    device->renderer().purge();
    geometry().morphTarget.vertices.push_back({0, 0, 0});
    geometry().texCoords[0].push_back({0, 0});
    EXPECT_EQ(centre(), (std::array<int, 3>{0, 90, 0}));
}

}  // namespace
}  // namespace mv2::gpu
