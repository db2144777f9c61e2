/*
 * Checks drawing into textures and multisampled rasters by reading the results back. The fixture
 * owns one camera, one quad and one copying effect. Each test aims the camera at a raster, draws
 * between beginUpdate and endUpdate, and compares the pixels with values worked out by hand. The
 * first two tests set the effect's texture, gain or level and draw the quad with it, while the
 * multisampling test draws a plain triangle in immediate mode.
 */
#include "platform/gpu/effect_file.h"
#include "platform/gpu/tests/gpu_fixture.h"

#include <algorithm>

namespace mv2::gpu {
namespace {
using namespace mv2::scene;
using testing::expectPixel;

// Copies "tex" onto the picture, one texel a pixel, scaled by "gain"; at level "lod".
const char* const kCopy = R"(@common
uniform mat4 matWorldViewProject;
uniform sampler2D tex;
uniform float gain;
uniform float lod;
@sampler tex MinFilter=Point MagFilter=Point MipFilter=Point AddressU=Clamp AddressV=Clamp
@technique t
@pass
@vertex
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aUV0;
out vec2 vUV;
void main() { vUV = aUV0; gl_Position = matWorldViewProject * vec4(aPosition, 1.0); }
@fragment
in vec2 vUV;
out vec4 fragColour;
void main() {
    vec4 t = textureLod(tex, vUV, lod);
    fragColour = vec4(t.r * gain, t.g * gain, -t.r, 1.0);
}
)";

class TargetsTest : public testing::GpuTest {
protected:
    // Members are destroyed in reverse order, so camera_, declared last, goes before the frame it
    // was given as a raw pointer.
    std::unique_ptr<Frame> cameraFrame = Frame::create();
    std::unique_ptr<Clump> quad = testing::quadClump();
    std::unique_ptr<Effect> copy;
    void SetUp() override {
        GpuTest::SetUp();
        // The distance of 5 and the view window of 0.2 belong together: changing one alone would
        // stop the quad from filling the picture exactly.
        cameraFrame->translate({0, 0, -5}, CombineOp::Replace);
        std::string error;
        copy = Effect::create(*parseEffectText(kCopy), device->renderer().textures(), &error);
        // A failed assertion in SetUp keeps the test body from running, so the tests may use the
        // effect without checking it.
        ASSERT_TRUE(copy) << error;
        copy->setFloat("gain", 1);
        copy->setFloat("lod", 0);
        testing::drawThroughEffect(*quad->atomics()[0], *copy, device->renderer(), *camera());
    }
    // A camera whose picture the quad fills exactly.
    Camera* camera(RasterPtr target = nullptr) {
        if (!camera_) {
            camera_ = Camera::create();
            camera_->setFrame(cameraFrame.get());
            camera_->nearClip = 0.1f, camera_->farClip = 100;
            camera_->setViewWindow(0.2f, 0.2f);
        }
        // Without a target the camera keeps the raster it last had, as in SetUp, which needs the
        // camera but draws nothing.
        if (target) camera_->raster = std::move(target);
        return camera_.get();
    }
    void drawInto(const RasterPtr& target) {
        Camera* c = camera(target);
        // A failure here leaves only this helper; the calling test goes on and fails at its own
        // comparisons.
        ASSERT_TRUE(c->beginUpdate());
        c->clear({0, 0, 0, 255}, clear_flag::Image);
        device->renderer().renderClump(*quad);
        c->endUpdate();
    }
    std::unique_ptr<Camera> camera_;
};

// Takes one component of every pixel, stepping four floats at a time, and sorts the values so that
// comparisons do not depend on the order of rows or columns.
std::vector<float> channel(const std::vector<float>& rgba, int c) {
    std::vector<float> values;
    for (std::size_t i = static_cast<std::size_t>(c); i < rgba.size(); i += 4) values.push_back(rgba[i]);
    std::sort(values.begin(), values.end());
    return values;
}

TEST_F(TargetsTest, FloatTexturesAndTargetsKeepValuesBeyondEightBits) {
    device->renderer().states.cull = CullMode::None;
    auto heights = Raster::create(2, 2, RasterType::Texture, {RasterFormat::R32F});
    ASSERT_TRUE(heights);
    EXPECT_FALSE(heights->setPixels(std::vector<float>(3, 0.0f))) << "one value a pixel";
    ASSERT_TRUE(heights->setPixels(std::vector<float>{0.125f, 2.5f, -1.0f, 1000.0f}));
    ASSERT_TRUE(copy->setTexture("tex", heights));
    // A gain of 3 takes 0.125, 2.5, -1 and 1000 to 0.375, 7.5, -3 and 3000, so both negative
    // values and values above 1 must survive the texture and the target.
    copy->setFloat("gain", 3);
    auto target = Raster::create(2, 2, RasterType::CameraTexture, {RasterFormat::RGBA32F});
    ASSERT_TRUE(target);
    drawInto(target);
    const auto pixels = target->readFloatPixels();
    EXPECT_EQ(channel(pixels, 0), (std::vector<float>{-3, 0.375f, 7.5f, 3000}));
    EXPECT_EQ(channel(pixels, 2), (std::vector<float>{-1000, -2.5f, -0.125f, 1}));
    // An 8-bit raster refuses floats, a float one images.
    EXPECT_FALSE(target->setPixels(*Image::create(2, 2)));
    // Sixteen floats are the right count for 2 x 2 pixels of four channels, so the refusal comes
    // from the format and not from the size.
    EXPECT_FALSE(Raster::create(2, 2, RasterType::Texture)->setPixels(std::vector<float>(16, 0.0f)));
    EXPECT_FALSE(Raster::create(2, 2, RasterType::ZBuffer, {RasterFormat::R32F}));
    // The one-channel target keeps red alone.
    auto single = Raster::create(2, 2, RasterType::CameraTexture, {RasterFormat::R32F});
    drawInto(single);
    // The step of four still applies, so a one-channel raster must also read back as four floats a
    // pixel.
    EXPECT_EQ(channel(single->readFloatPixels(), 0), (std::vector<float>{-3, 0.375f, 7.5f, 3000}));
}

TEST_F(TargetsTest, AMipmappedTargetRemakesItsLevelsEachTimeItIsDrawn) {
    device->renderer().states.cull = CullMode::None;
    // A 4 x 4 picture has levels of 4, 2 and 1 pixels a side, so level 2 is the single averaged
    // pixel.
    auto target = Raster::create(4, 4, RasterType::CameraTexture, {RasterFormat::RGBA8, true});
    ASSERT_TRUE(target && target->mipmapped());
    Immediate& im = device->immediate();
    const auto paint = [&](int width) {
        Camera* c = camera(target);
        ASSERT_TRUE(c->beginUpdate());
        c->clear({0, 0, 0, 255}, clear_flag::Image);
        const RGBA white{255, 255, 255, 255};
        const float w = static_cast<float>(width);
        // The corners zigzag, as a strip needs, so two triangles cover the left `width` columns
        // over the full height.
        const Im2DVertex band[] = {{0, 0, white}, {w, 0, white}, {0, 4, white}, {w, 4, white}};
        im.render2D(PrimitiveType::TriStrip, band);
        c->endUpdate();
    };
    // The 1 x 1 level is the average of the picture: half white, then all white.
    auto result = Raster::create(2, 2, RasterType::CameraTexture, {RasterFormat::RGBA32F});
    copy->setTexture("tex", target);
    copy->setFloat("lod", 2);
    paint(2);
    // The same camera moves on to another raster, so the mipmapped target is no longer being drawn
    // into when the effect samples it.
    drawInto(result);
    // Two white columns of four average to 0.5; the tolerance leaves room for 8-bit rounding, as
    // 128 / 255 is about 0.502.
    EXPECT_NEAR(result->readFloatPixels()[0], 0.5f, 0.01f);
    paint(4);
    drawInto(result);
    // Levels left over from the first painting would still give 0.5 here.
    EXPECT_NEAR(result->readFloatPixels()[0], 1.0f, 0.01f);
}

TEST_F(TargetsTest, MultisampledCamerasSmoothEdgesAndResolveForReading) {
    const int samples = device->multisampleLevels();
    if (samples < 2) GTEST_SKIP() << "the device draws without multisampling";
    EXPECT_LE(samples, kRequestedSamples);
    auto colour = Raster::create(16, 16, RasterType::Camera, {RasterFormat::RGBA8, false, samples});
    auto depth = Raster::create(16, 16, RasterType::ZBuffer, {RasterFormat::RGBA8, false, samples});
    ASSERT_TRUE(colour && depth);
    Camera* c = camera(colour);
    // A depth raster of another sample count cannot be drawn with.
    c->zRaster = Raster::create(16, 16, RasterType::ZBuffer);
    EXPECT_FALSE(c->beginUpdate());
    // The refused beginUpdate gets no endUpdate, and the same camera must start normally once its
    // depth raster matches.
    c->zRaster = depth;
    ASSERT_TRUE(c->beginUpdate());
    c->clear({0, 0, 0, 255}, clear_flag::Image | clear_flag::Z);
    const RGBA white{255, 255, 255, 255};
    // The slanted edges cross pixels at varying heights, which gives partial coverage; edges along
    // the pixel grid would give none.
    const Im2DVertex slope[] = {{0, 0, white}, {16, 5, white}, {0, 16, white}};
    device->immediate().render2D(PrimitiveType::TriList, slope);
    c->endUpdate();
    const auto image = colour->readPixels();
    // Counts pixels whose red is from 21 to 234, neither background nor full white; with one
    // sample a pixel there would be none.
    int partial = 0;
    for (std::size_t i = 0; i < image->pixels.size(); i += 4)
        partial += image->pixels[i] > 20 && image->pixels[i] < 235;
    EXPECT_GT(partial, 4) << "pixels along the edge are partly covered";
    // At column 1 the triangle spans roughly rows 1 to 15, so row 8 is fully covered; at column 15
    // it ends near row 6, so row 15 stays black.
    expectPixel(*image, 1, 8, {255, 255, 255}, 0);
    expectPixel(*image, 15, 15, {0, 0, 0}, 0);
}

}  // namespace
}  // namespace mv2::gpu
