#include "platform/gpu/tests/gpu_fixture.h"

#include "platform/scene/clump.h"
#include "platform/scene/world.h"
#include "testing/temp_data_root.h"

#include <limits>

namespace mv2::gpu {
namespace {
using namespace mv2::scene;
using testing::expectPixel;

// The quad of the fixture with a texture red in its top half and blue below.
std::unique_ptr<Clump> texturedQuad() {
    auto image = Image::create(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* p = image->pixel(x, y);
            p[0] = y < 2 ? 200 : 0, p[1] = 0, p[2] = y < 2 ? 0 : 200, p[3] = 255;
        }
    auto texture = Texture::create("quad", image);
    texture->setFilter(FilterMode::Nearest);
    return testing::quadClump(texture);
}

class RenderTest : public testing::GpuTest {
protected:
    std::unique_ptr<Frame> cameraFrame = Frame::create();
    std::unique_ptr<Frame> lightFrame = Frame::create();
    std::unique_ptr<World> world = World::create();
    std::unique_ptr<Light> ambient = Light::create(LightType::Ambient);
    std::unique_ptr<Light> sun = Light::create(LightType::Directional);

    void SetUp() override {
        GpuTest::SetUp();
        cameraFrame->translate({0, 0, -5}, CombineOp::Replace);
        ambient->color = {0.2f, 0.2f, 0.2f, 1};
        sun->color = {0.6f, 0.6f, 0.6f, 1};
        sun->setFrame(lightFrame.get());  // shining along +z, straight onto the quad's face
        world->addLight(*ambient);
        world->addLight(*sun);
    }
};

TEST_F(RenderTest, LitTexturedQuadHasTheExpectedColours) {
    auto quad = texturedQuad();
    world->addClump(*quad);
    EXPECT_TRUE(device->renderer().instanceAtomic(*quad->atomics()[0]));
    EXPECT_FALSE(device->renderer().instanceAtomic(*Atomic::create()));
    auto camera = makeCamera(64, 64, *cameraFrame);
    camera->setViewWindow(0.5f, 0.5f);  // 5 ft away the picture spans 5 ft: the quad fills the middle
    ASSERT_TRUE(camera->beginUpdate());
    camera->clear({0, 50, 0, 255}, clear_flag::Image | clear_flag::Z);
    device->renderer().renderClump(*quad);
    camera->endUpdate();
    const auto image = camera->raster->readPixels();
    ASSERT_TRUE(image);
    // Texture times light (0.2 ambient + 0.6 sun): red 200 -> 160 above, blue below.
    expectPixel(*image, 32, 20, {160, 0, 0});
    expectPixel(*image, 32, 44, {0, 0, 160});
    // A material colour tints the quad only when the geometry asks for it.
    quad->atomics()[0]->geometry()->materials[0]->color = {128, 255, 255, 127};
    ASSERT_TRUE(camera->beginUpdate());
    device->renderer().renderClump(*quad);
    expectPixel(*camera->raster->readPixels(), 32, 20, {160, 0, 0});
    quad->atomics()[0]->geometry()->flags |= geometry_flag::ModulateMaterialColor;
    camera->clear({0, 50, 0, 255}, clear_flag::Image | clear_flag::Z);
    device->renderer().renderClump(*quad);
    camera->endUpdate();
    // Half the red, drawn opaque (no blending by default): 160 x 128 / 255.
    expectPixel(*camera->raster->readPixels(), 32, 20, {80, 0, 0});
    quad->atomics()[0]->geometry()->flags &= ~geometry_flag::ModulateMaterialColor;
    // Outside the quad the clear colour stays.
    expectPixel(*image, 2, 2, {0, 50, 0});
    expectPixel(*image, 61, 61, {0, 50, 0});

    // Turned away from the camera the quad is culled; with culling off it shows again.
    quad->frame()->rotate({0, 1, 0}, 180, CombineOp::Replace);
    ASSERT_TRUE(camera->beginUpdate());
    camera->clear({0, 50, 0, 255}, clear_flag::Image | clear_flag::Z);
    device->renderer().renderClump(*quad);
    expectPixel(*camera->raster->readPixels(), 32, 32, {0, 50, 0});
    device->renderer().states.cull = CullMode::None;
    device->renderer().renderClump(*quad);
    camera->endUpdate();
    // Its back looks away from the sun: only the ambient light reaches it.
    expectPixel(*camera->raster->readPixels(), 32, 20, {40, 0, 0});
}

TEST_F(RenderTest, AViewIntoASubRasterFillsOnlyItsBand) {
    auto whole = makeCamera(64, 64, *cameraFrame);
    ASSERT_TRUE(whole->beginUpdate());
    whole->clear({0, 0, 0, 255}, clear_flag::Image | clear_flag::Z);
    whole->endUpdate();

    auto band = Camera::create();
    band->raster = Raster::createSubRaster(whole->raster, {0, 16, 64, 32});
    band->zRaster = Raster::createSubRaster(whole->zRaster, {0, 16, 64, 32});
    band->setFrame(cameraFrame.get());
    ASSERT_TRUE(band->raster && band->zRaster);
    EXPECT_EQ(band->raster->height(), 32);
    ASSERT_TRUE(band->beginUpdate());
    band->clear({0, 255, 0, 255}, clear_flag::Image | clear_flag::Z);
    band->endUpdate();

    const auto image = whole->raster->readPixels();
    for (int y : {0, 15, 48, 63}) expectPixel(*image, 10, y, {0, 0, 0}, 0);
    for (int y : {16, 30, 47}) expectPixel(*image, 10, y, {0, 255, 0}, 0);
    // The sub-raster reads back its own band only.
    const auto bandImage = band->raster->readPixels();
    EXPECT_EQ(bandImage->height, 32);
    expectPixel(*bandImage, 0, 0, {0, 255, 0}, 0);
    EXPECT_FALSE(Raster::createSubRaster(whole->raster, {70, 0, 10, 10}));
    // Sizes far out of range clip to the parent without overflowing.
    const auto clipped = Raster::createSubRaster(whole->raster, {10, 10, std::numeric_limits<int>::max(), 2147483600});
    ASSERT_TRUE(clipped);
    EXPECT_EQ(clipped->rect(), (Rect{10, 10, 54, 54}));
}

TEST_F(RenderTest, CamerasClearOutsideTheirUpdateAndNestedUpdatesGiveTheDrawingBack) {
    auto frame = makeCamera(16, 16, *cameraFrame);
    auto pass = makeCamera(8, 8, *cameraFrame);
    // Cleared with no update running, as a frame clears its main camera first.
    frame->clear({200, 0, 0, 255}, clear_flag::Image | clear_flag::Z);
    expectPixel(*frame->raster->readPixels(), 15, 15, {200, 0, 0}, 0);
    EXPECT_EQ(Camera::current(), nullptr);

    ASSERT_TRUE(frame->beginUpdate());
    // A pass inside the frame: its own target, cleared and drawn, then the frame's again.
    ASSERT_TRUE(pass->beginUpdate());
    EXPECT_EQ(Camera::current(), pass.get());
    pass->clear({0, 200, 0, 255}, clear_flag::Image | clear_flag::Z);
    pass->endUpdate();
    EXPECT_EQ(Camera::current(), frame.get());
    // Clearing another camera mid-frame leaves the frame's target and area in place.
    pass->clear({0, 0, 90, 255}, clear_flag::Image);
    const Im2DVertex corner[] = {{0, 0, {0, 0, 200, 255}}, {16, 0, {0, 0, 200, 255}}, {0, 16, {0, 0, 200, 255}}};
    device->immediate().render2D(PrimitiveType::TriList, corner);
    frame->endUpdate();
    EXPECT_EQ(Camera::current(), nullptr);

    const auto picture = frame->raster->readPixels();
    expectPixel(*picture, 1, 1, {0, 0, 200}, 0);    // drawn after the pass, into the frame
    expectPixel(*picture, 15, 15, {200, 0, 0}, 0);  // untouched beyond the pass's size
    expectPixel(*pass->raster->readPixels(), 7, 7, {0, 0, 90}, 0);
    // A camera that cannot draw leaves the drawing camera's target as it was.
    ASSERT_TRUE(frame->beginUpdate());
    auto broken = Camera::create();
    EXPECT_FALSE(broken->beginUpdate());
    EXPECT_EQ(Camera::current(), frame.get());
    frame->clear({0, 0, 0, 255}, clear_flag::Image);
    frame->endUpdate();
    expectPixel(*frame->raster->readPixels(), 15, 15, {0, 0, 0}, 0);
}

TEST_F(RenderTest, RenderTargetReadsBackAndWritesScreenshots) {
    mv2::testing::TempDataRoot root;
    auto target = makeCamera(16, 8, *cameraFrame);
    ASSERT_TRUE(target->beginUpdate());
    target->clear({10, 20, 30, 255}, clear_flag::Image);
    target->endUpdate();
    const auto image = target->raster->readPixels();
    ASSERT_EQ(image->width, 16);
    ASSERT_EQ(image->height, 8);
    expectPixel(*image, 15, 7, {10, 20, 30}, 0);
    for (const char* name : {"shot.png", "shot.bmp"}) {
        const auto path = (root.path() / name).string();
        ASSERT_TRUE(writeScreenshot(*target->raster, path));
        const auto back = readImage(path);
        ASSERT_TRUE(back);
        expectPixel(*back, 3, 3, {10, 20, 30}, 0);
    }
    // A texture raster takes pixels and gives them back unchanged.
    auto texture = Raster::create(4, 4, RasterType::Texture);
    ASSERT_TRUE(texture->setPixels(*scene::Image::create(4, 4)));
    EXPECT_FALSE(texture->setPixels(*scene::Image::create(2, 2)));
    EXPECT_FALSE(Raster::create(0, 4, RasterType::Camera));
}

TEST_F(RenderTest, FrustumTestAndNormalisedViewMatrix) {
    auto camera = makeCamera(64, 64, *cameraFrame);  // at z -5 looking along +z
    camera->setViewWindow(0.5f, 0.5f);
    EXPECT_EQ(camera->frustumTestSphere({{0, 0, 0}, 1}), FrustumTest::Inside);
    camera->setWorld(world.get());
    EXPECT_EQ(world->cameras().size(), 1u);
    auto other = World::create();
    camera->setWorld(other.get());  // moving to another sector's world
    EXPECT_TRUE(world->cameras().empty());
    EXPECT_EQ(other->cameras().size(), 1u);
    camera->setWorld(nullptr);
    EXPECT_TRUE(other->cameras().empty());
    camera->setWorld(other.get());
    other.reset();  // the world goes first: the camera lets go of it
    EXPECT_EQ(camera->world(), nullptr);
    EXPECT_EQ(camera->frustumTestSphere({{0, 0, -10}, 1}), FrustumTest::Outside);    // behind
    EXPECT_EQ(camera->frustumTestSphere({{0, 0, 200}, 1}), FrustumTest::Outside);    // beyond the far clip
    EXPECT_EQ(camera->frustumTestSphere({{10, 0, 0}, 1}), FrustumTest::Outside);     // to the side
    EXPECT_EQ(camera->frustumTestSphere({{2.5f, 0, 0}, 1}), FrustumTest::Boundary);  // across the edge

    // The picture runs 0..1 from its top left: the camera's right axis (+x) is on
    // the picture's left, its up axis at the top.
    auto project = [&](V3d p) {
        const V3d v = transformPoint(p, camera->viewMatrix());
        return std::pair{v.x / v.z, v.y / v.z};
    };
    const auto centre = project({0, 0, 0});
    EXPECT_NEAR(centre.first, 0.5f, 1e-5);
    EXPECT_NEAR(centre.second, 0.5f, 1e-5);
    const auto leftTop = project({2.5f, 2.5f, 0});
    EXPECT_NEAR(leftTop.first, 0, 1e-5);
    EXPECT_NEAR(leftTop.second, 0, 1e-5);
}

TEST_F(RenderTest, DeviceListsItsAdapterAndVideoModes) {
    EXPECT_EQ(device->numSubSystems(), 1);
    EXPECT_FALSE(device->subSystemName(0).empty());
    const auto& modes = device->videoModes();
    ASSERT_GE(modes.size(), 2u);
    EXPECT_TRUE(modes[0].windowed());
    EXPECT_FALSE(modes[1].windowed());
    EXPECT_EQ(device->caps().vertexShaderVersion, 3.0f);
    EXPECT_GE(device->caps().maxAnisotropy, 1);
    EXPECT_GE(device->caps().maxTextureSize, 2048);
    EXPECT_TRUE(device->selectVideoMode(3));
    EXPECT_FALSE(device->selectVideoMode(99));
}

}  // namespace
}  // namespace mv2::gpu

namespace mv2::gpu {
namespace {

TEST_F(RenderTest, ImmediateModeDrawsInPixelsFromTheTopLeftAndInTheWorld) {
    auto camera = makeCamera(64, 64, *cameraFrame);
    camera->setViewWindow(0.5f, 0.5f);
    ASSERT_TRUE(camera->beginUpdate());
    camera->clear({0, 0, 0, 255}, clear_flag::Image | clear_flag::Z);
    const scene::RGBA red{255, 0, 0, 255};
    const Im2DVertex rect[] = {{10, 30, red}, {20, 30, red}, {20, 40, red}, {10, 40, red}};
    device->immediate().render2D(PrimitiveType::TriFan, rect);
    // A half-transparent white strip blends over what is there.
    const scene::RGBA veil{255, 255, 255, 128};
    const Im2DVertex strip[] = {{0, 0, veil}, {0, 4, veil}, {64, 0, veil}, {64, 4, veil}};
    device->immediate().render2D(PrimitiveType::TriStrip, strip);
    // A green world-space triangle around the origin, in front of the camera.
    const scene::RGBA green{0, 255, 0, 255};
    const Im3DVertex triangle[] = {{{-0.5f, -0.5f, 0}, green}, {{0.5f, -0.5f, 0}, green}, {{0, 0.5f, 0}, green}};
    device->immediate().render3D(PrimitiveType::TriList, triangle);
    // One triangle picked from a vertex array by index (the lower right of a 4 px square at 50, 50).
    const scene::RGBA blue{0, 0, 255, 255};
    const Im2DVertex corners[] = {{50, 50, blue}, {58, 50, blue}, {50, 58, blue}, {58, 58, blue}};
    EXPECT_TRUE(device->immediate().render2DTriangle(corners, 1, 3, 2));
    EXPECT_FALSE(device->immediate().render2DTriangle(corners, 1, 3, 4));
    camera->endUpdate();
    const auto image = camera->raster->readPixels();
    testing::expectPixel(*image, 15, 35, {255, 0, 0}, 0);
    testing::expectPixel(*image, 25, 35, {0, 0, 0}, 0);
    testing::expectPixel(*image, 30, 2, {128, 128, 128}, 2);
    testing::expectPixel(*image, 32, 34, {0, 255, 0}, 0);
    testing::expectPixel(*image, 56, 56, {0, 0, 255}, 0);
    testing::expectPixel(*image, 51, 51, {0, 0, 0}, 0);  // the other half of the square stays empty
}

}  // namespace
}  // namespace mv2::gpu

namespace mv2::gpu {
namespace {

TEST(WindowedDeviceTest, OpensAWindowWhereThereIsADisplayAndSaysWhyNotOtherwise) {
    std::string error;
    auto device = Device::createWindowed("Movantris", 320, 240, false, &error);
    if (!device) {
        // No display here: the reason is given and nothing is left half made.
        EXPECT_FALSE(error.empty());
        GTEST_SKIP() << "no display: " << error;
    }
    auto frame = scene::Frame::create();
    auto camera = Camera::create();
    camera->raster = Raster::create(320, 240, RasterType::Camera);
    camera->setFrame(frame.get());
    ASSERT_TRUE(camera->beginUpdate());
    camera->clear({0, 0, 255, 255}, clear_flag::Image);
    camera->endUpdate();
    device->showRaster(*camera->raster);
    EXPECT_FALSE(device->context().isHeadless());
}

}  // namespace
}  // namespace mv2::gpu

namespace mv2::gpu {
namespace {

TEST_F(RenderTest, AlphaTestClipPlaneAndRasterTextures) {
    auto image = Image::create(2, 2);
    for (int i = 0; i < 4; ++i) {
        std::uint8_t* p = image->pixel(i % 2, i / 2);
        p[0] = 255, p[1] = 255, p[2] = 255, p[3] = i % 2 ? 50 : 255;  // the right column nearly clear
    }
    auto texture = Texture::create("fence", image);
    texture->setFilter(FilterMode::Nearest);
    auto quad = testing::quadClump(texture);
    quad->atomics()[0]->geometry()->flags &= ~geometry_flag::Light;  // unlit: the texture as it is
    auto camera = makeCamera(64, 64, *cameraFrame);
    camera->setViewWindow(0.5f, 0.5f);
    Renderer& renderer = device->renderer();
    auto draw = [&] {
        EXPECT_TRUE(camera->beginUpdate());
        camera->clear({0, 0, 0, 255}, clear_flag::Image | clear_flag::Z);
        renderer.renderClump(*quad);
        camera->endUpdate();
        return camera->raster->readPixels();
    };
    // The picture's left is the camera's right axis (+x): texture column 0 shows on the picture's right.
    renderer.states.alphaTestReference = 100;
    auto shot = draw();
    expectPixel(*shot, 40, 32, {255, 255, 255});
    expectPixel(*shot, 24, 32, {0, 0, 0});  // alpha 50 is below the reference: dropped
    renderer.states.alphaTestReference = 0;

    // A clip plane keeps only y >= 0.
    renderer.states.clipPlanes[0] = {true, {0, 1, 0, 0}, ClipSpace::World};
    shot = draw();
    expectPixel(*shot, 40, 24, {255, 255, 255});
    expectPixel(*shot, 40, 40, {0, 0, 0});
    renderer.states.clipPlanes[0].on = false;

    // A second draw at the same depth shows with "less or equal", not with "less".
    Geometry& geometry = *quad->atomics()[0]->geometry();
    for (const auto& [function, tinted] : {std::pair{ZFunction::Less, false}, std::pair{ZFunction::LessEqual, true}}) {
        ASSERT_TRUE(camera->beginUpdate());
        camera->clear({0, 0, 0, 255}, clear_flag::Image | clear_flag::Z);
        renderer.renderClump(*quad);
        geometry.flags |= geometry_flag::ModulateMaterialColor;
        geometry.materials[0]->color = {0, 255, 255, 255};
        renderer.states.zFunction = function;
        renderer.renderClump(*quad);
        renderer.states.zFunction = ZFunction::LessEqual;
        geometry.flags &= ~geometry_flag::ModulateMaterialColor;
        camera->endUpdate();
        expectPixel(*camera->raster->readPixels(), 40, 32,
                    tinted ? std::array<int, 3>{0, 255, 255} : std::array<int, 3>{255, 255, 255});
    }

    // Pixels changed in place reach the GPU once the texture is marked changed.
    image->pixel(0, 0)[1] = 0;
    image->pixel(0, 1)[1] = 0;
    texture->markChanged();
    shot = draw();
    expectPixel(*shot, 40, 32, {255, 0, 255});

    // The texture can show a render target's pixels instead.
    auto target = makeCamera(8, 8, *cameraFrame);
    ASSERT_TRUE(target->beginUpdate());
    target->clear({0, 200, 0, 255}, clear_flag::Image);
    target->endUpdate();
    renderer.textures().setRaster(texture, target->raster);
    shot = draw();
    expectPixel(*shot, 32, 32, {0, 200, 0});
    renderer.textures().setRaster(texture, nullptr);
    expectPixel(*draw(), 40, 32, {255, 0, 255});

    // An image resized in place gets new storage on the GPU: 4 x 2, all red.
    image->width = 4, image->height = 2;
    image->pixels.assign(4 * 2 * 4, 0);
    for (int i = 0; i < 8; ++i) image->pixels[i * 4] = image->pixels[i * 4 + 3] = 255;
    texture->markChanged();
    shot = draw();
    expectPixel(*shot, 40, 32, {255, 0, 0});
    expectPixel(*shot, 24, 32, {255, 0, 0});
    // Pixels that do not fill the image's size are not sent: the quad is drawn untextured.
    image->pixels.resize(8);
    texture->markChanged();
    expectPixel(*draw(), 24, 32, {255, 255, 255});
    auto broken = Texture::create("broken", Image::create(2, 2));
    broken->image()->pixels.clear();
    EXPECT_EQ(renderer.textures().bind(broken), 0u);

    // A triangle naming a vertex the geometry lacks is left out; the others draw.
    image->pixels.assign(4 * 2 * 4, 255);
    texture->markChanged();
    quad = testing::quadClump(texture);
    quad->atomics()[0]->geometry()->flags &= ~geometry_flag::Light;
    quad->atomics()[0]->geometry()->triangles.push_back({{0, 1, 99}, 0});
    shot = draw();
    expectPixel(*shot, 24, 32, {255, 255, 255});
    expectPixel(*shot, 40, 32, {255, 255, 255});
}

}  // namespace
}  // namespace mv2::gpu
