/*
 * Draws one quad in front of a small camera under chosen render states, reads the picture back and
 * compares pixels with values worked out on the CPU. The fixture builds the scene, and each
 * rendering test then repeats one cycle: set states, begin the update, clear, draw, end the
 * update, read pixels. The renderer's and the immediate mode's states stay as set from one draw to
 * the next, so a test switches off or resets what the next step must not inherit. Effects take the
 * quad over through its atomic's render callback. The last test needs no device: it checks how
 * effect text is parsed and which errors it gives.
 */
#include "platform/gpu/d3dx.h"
#include "platform/gpu/effect_file.h"
#include "platform/gpu/gl_state.h"
#include "platform/gpu/tests/gpu_fixture.h"

#include <algorithm>
#include <functional>

namespace mv2::gpu {
namespace {
using namespace mv2::scene;
using testing::expectPixel;
using testing::pixelOf;

// The members are built before SetUp runs, so the quad and the camera's frame exist first, while
// the camera is made only after the base SetUp.
class StatesTest : public testing::GpuTest {
protected:
    std::unique_ptr<Frame> cameraFrame = Frame::create();
    std::unique_ptr<Camera> camera;
    std::unique_ptr<Clump> quad = testing::quadClump();
    void SetUp() override {
        GpuTest::SetUp();
        cameraFrame->translate({0, 0, -5}, CombineOp::Replace);
        // Seen from 5 units away the picture spans 5 units, so at z 0 one unit is 6.4 of the 32
        // pixels: the point (0.5, 0.5, 0) lands near pixel (12, 12), since +x runs to the left.
        camera = makeCamera(32, 32, *cameraFrame);
        camera->setViewWindow(0.5f, 0.5f);  // the quad fills the middle of the picture
        // Assigned rather than or-ed, so the Light flag is gone and the material colour reaches
        // the target unshaded. Without ModulateMaterialColor the colours the tests write to the
        // material would have no effect.
        quad->atomics()[0]->geometry()->flags = geometry_flag::Positions | geometry_flag::ModulateMaterialColor;
    }
    Renderer& renderer() { return device->renderer(); }
    // Returns a reference into the quad's geometry, so a colour written here applies from the next
    // draw on and stays for the rest of the test.
    Material& material() { return *quad->atomics()[0]->geometry()->materials[0]; }
    // Pixel (16, 16) lies just beside the exact centre, inside both the quad and the triangles
    // drawn over it. Alpha is left out, as the comparisons cover colour only.
    std::array<int, 3> centre(const Image& image) {
        const std::uint8_t* p = image.pixel(16, 16);
        return {p[0], p[1], p[2]};
    }
};

// Direct3D's blend of one channel, worked out here rather than by GL.
float factor(BlendFactor f, const std::array<float, 4>& s, const std::array<float, 4>& d,
             const std::array<float, 4>& constant, int channel) {
    // Colours are in 0..1 with alpha at index 3. The colour factors depend on the channel, while
    // the alpha factors give the same value for red, green and blue.
    switch (f) {
        case BlendFactor::Zero: return 0;
        case BlendFactor::One: return 1;
        case BlendFactor::SrcColor: return s[channel];
        case BlendFactor::InvSrcColor: return 1 - s[channel];
        case BlendFactor::SrcAlpha: return s[3];
        case BlendFactor::InvSrcAlpha: return 1 - s[3];
        case BlendFactor::DestAlpha: return d[3];
        case BlendFactor::InvDestAlpha: return 1 - d[3];
        case BlendFactor::DestColor: return d[channel];
        case BlendFactor::InvDestColor: return 1 - d[channel];
        // Colour channels take the smaller of source alpha and what is left of destination alpha:
        // with alphas 128 and 64 that is min(0.502, 0.749) = 0.502.
        case BlendFactor::SrcAlphaSat: return channel == 3 ? 1 : std::min(s[3], 1 - d[3]);
        case BlendFactor::BlendFactor: return constant[channel];
        case BlendFactor::InvBlendFactor: return 1 - constant[channel];
        // BothInvSrcAlpha has no single value and would end up here as 0, so the caller has to
        // replace it with a real pair first.
        default: return 0;
    }
}

TEST_F(StatesTest, BlendFactorsAndOperationsMixAsDirect3DDoes) {
    // These must match what is really drawn: src repeats the material colour set below, and dst
    // repeats the clear colour in the loop, alpha included.
    const std::array<float, 4> src{200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 128 / 255.0f};
    const std::array<float, 4> dst{40 / 255.0f, 80 / 255.0f, 200 / 255.0f, 64 / 255.0f};
    const std::array<float, 4> constant{0.25f, 0.5f, 0.75f, 1};
    material().color = {200, 100, 50, 128};
    using F = BlendFactor;
    // Each row is drawn once over a freshly cleared target. The last row names Zero as its
    // destination factor, which BothInvSrcAlpha has to override.
    const struct {
        F source, dest;
        BlendOp op;
    } cases[] = {
        {F::SrcAlpha, F::InvSrcAlpha, BlendOp::Add},
        {F::One, F::One, BlendOp::Add},
        {F::Zero, F::SrcColor, BlendOp::Add},
        {F::DestColor, F::Zero, BlendOp::Add},
        {F::InvDestColor, F::InvSrcColor, BlendOp::Add},
        {F::DestAlpha, F::InvDestAlpha, BlendOp::Add},
        {F::SrcAlphaSat, F::One, BlendOp::Add},
        {F::BlendFactor, F::InvBlendFactor, BlendOp::Add},
        {F::One, F::One, BlendOp::Subtract},
        {F::One, F::One, BlendOp::RevSubtract},
        {F::One, F::One, BlendOp::Min},
        {F::One, F::One, BlendOp::Max},
        {F::BothInvSrcAlpha, F::Zero, BlendOp::Add},
    };
    renderer().states.blend = true;
    // Only the BlendFactor and InvBlendFactor row reads this constant. Its channels differ, so a
    // mix-up between them would show.
    renderer().states.blendColour = constant;
    for (const auto& c : cases) {
        renderer().states.srcBlend = c.source;
        renderer().states.destBlend = c.dest;
        renderer().states.blendOp = c.op;
        ASSERT_TRUE(camera->beginUpdate());
        // The clear alpha of 64 matters as much as the colour: the DestAlpha, InvDestAlpha and
        // SrcAlphaSat factors read it back from the target.
        camera->clear({40, 80, 200, 64}, clear_flag::Image | clear_flag::Z);
        renderer().renderClump(*quad);
        camera->endUpdate();
        F source = c.source, dest = c.dest;
        // This source factor decides both sides. Blue becomes 50 x 127/255 + 200 x 128/255, about
        // 125; with the listed Zero it would be only 25.
        if (source == F::BothInvSrcAlpha) source = F::InvSrcAlpha, dest = F::SrcAlpha;
        std::array<int, 3> expected{};
        for (int ch = 0; ch < 3; ++ch) {
            // For SrcAlpha with InvSrcAlpha, red gives 200 x 128/255 = 100.4 here and 40 x 127/255
            // = 19.9 below, which add up to 120 after rounding.
            const float a = src[ch] * factor(source, src, dst, constant, ch);
            const float b = dst[ch] * factor(dest, src, dst, constant, ch);
            float v = a + b;
            if (c.op == BlendOp::Subtract) v = a - b;
            if (c.op == BlendOp::RevSubtract) v = b - a;
            // Min and Max compare the plain colours and ignore the factors, so they start from src
            // and dst instead of a and b.
            if (c.op == BlendOp::Min) v = std::min(src[ch], dst[ch]);
            if (c.op == BlendOp::Max) v = std::max(src[ch], dst[ch]);
            // The clamp is needed for the subtractions: blue in Subtract is 50 - 200, which the
            // target stores as 0. Adding 0.5 rounds to the nearest integer.
            expected[ch] = static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f);
        }
        expectPixel(*camera->raster->readPixels(), 16, 16, expected, 2);
    }
}

TEST_F(StatesTest, ImmediateModeDrawsUnderItsOwnDepthStates) {
    Immediate& im = device->immediate();
    const RGBA green{0, 255, 0, 255};
    const Im3DVertex atQuad[] = {{{-0.5f, -0.5f, 0}, green}, {{0.5f, -0.5f, 0}, green}, {{0, 0.5f, 0}, green}};
    // Every call starts from a cleared picture and depth buffer and draws the quad first, so the
    // drawing passed in always meets the quad's depth at the centre.
    const auto frame = [&](const std::function<void()>& drawing) {
        EXPECT_TRUE(camera->beginUpdate());
        camera->clear({0, 0, 0, 255}, clear_flag::Image | clear_flag::Z);
        renderer().renderClump(*quad);  // white, depth written at z 0
        drawing();
        camera->endUpdate();
        return centre(*camera->raster->readPixels());
    };
    // These name the two outcomes at the centre pixel: white means the quad is still visible
    // there, shown means the green shape covers it.
    const std::array<int, 3> white{255, 255, 255}, shown{0, 255, 0};
    EXPECT_EQ(frame([&] { im.render3D(PrimitiveType::TriList, atQuad); }), shown) << "less or equal passes";
    // The triangle lies at z 0 exactly like the quad, so only the comparison decides which of them
    // is seen.
    im.states3D.zFunction = ZFunction::Less;
    EXPECT_EQ(frame([&] { im.render3D(PrimitiveType::TriList, atQuad); }), white) << "the same depth fails less";
    im.states3D.zFunction = ZFunction::Always;
    im.states3D.zWrite = false;
    // Drawn over the quad without writing depth: the quad drawn again covers it.
    EXPECT_EQ(frame([&] {
                  im.render3D(PrimitiveType::TriList, atQuad);
                  renderer().renderClump(*quad);
              }),
              white);
    // The states outlive a frame, so the Always test and the disabled depth write are dropped
    // before the bias is tried alone.
    im.states3D = Immediate::defaultStates3D();
    // A bias pushes the triangle behind the quad's depth.
    im.states3D.depthBias = 64;
    EXPECT_EQ(frame([&] { im.render3D(PrimitiveType::TriList, atQuad); }), white);
    im.states3D = Immediate::defaultStates3D();
    // 2D drawing tests depth when its states ask for it (a 2D quad at the near depth wins).
    im.states2D.zTest = true;
    // The strip covers all 32 x 32 pixels, in the order top left, top right, bottom left, bottom
    // right, so the centre is certain to be inside it.
    const Im2DVertex corner[] = {{0, 0, green}, {32, 0, green}, {0, 32, green}, {32, 32, green}};
    EXPECT_EQ(frame([&] { im.render2D(PrimitiveType::TriStrip, corner); }), shown);
}

TEST_F(StatesTest, ClipPlanesCutTheDefaultPipelineAndEffectsInTheirOwnSpaces) {
    // isLit below looks at red alone, so the quad has to be bright in red wherever it is not cut.
    material().color = {255, 255, 255, 255};
    RenderStates& states = renderer().states;
    // World planes: only y >= 0 and x >= 0 remain, a quarter of the quad.
    states.clipPlanes[0] = {true, {0, 1, 0, 0}, ClipSpace::World};
    // A plane keeps the points where a x + b y + c z + d is not negative, here x >= 0. Both planes
    // apply together, so a point must pass each of them.
    states.clipPlanes[1] = {true, {1, 0, 0, 0}, ClipSpace::World};
    const auto shot = [&] {
        EXPECT_TRUE(camera->beginUpdate());
        camera->clear({0, 0, 0, 255}, clear_flag::Image | clear_flag::Z);
        renderer().renderClump(*quad);
        camera->endUpdate();
        return camera->raster->readPixels();
    };
    // The threshold only has to tell the black clear colour from the white quad. The point must
    // project inside the picture, as its pixel is read directly.
    const auto isLit = [&](const Image& image, V3d p) {
        const auto [x, y] = pixelOf(*camera, p);
        return image.pixel(x, y)[0] > 128;
    };
    auto image = shot();
    EXPECT_TRUE(isLit(*image, {0.5f, 0.5f, 0}));
    // This point passes the y plane and fails the x plane; the next one does the reverse. Together
    // they show that both planes cut.
    EXPECT_FALSE(isLit(*image, {-0.5f, 0.5f, 0}));
    EXPECT_FALSE(isLit(*image, {0.5f, -0.5f, 0}));

    // An effect's plane in Direct3D's clip space, carried there by its own world-view-
    // projection as the water's passes do: keeps y <= 0.
    std::string error;
    const auto techniques = parseEffectText(R"(@common
uniform mat4 matWorldViewProject;
@technique t
@pass
@vertex
layout(location = 0) in vec3 aPosition;
void main() { gl_Position = matWorldViewProject * vec4(aPosition, 1.0); }
@fragment
out vec4 fragColour;
void main() { fragColour = vec4(1.0); }
)");
    ASSERT_TRUE(techniques);
    auto effect = Effect::create(*techniques, renderer().textures(), &error);
    ASSERT_TRUE(effect) << error;
    // From here on shot() draws the quad through the effect, although the lambda itself does not
    // change.
    testing::drawThroughEffect(*quad->atomics()[0], *effect, renderer(), *camera);
    // Identity serves as the world matrix because the quad's frame is never moved in this test.
    const D3DMatrix wvp = D3DMatrix::fromScene(Matrix::identity()) * d3dView(*camera) * d3dProjection(*camera);
    const auto plane = transformPlane({0, -1, 0, 0}, wvp);
    ASSERT_TRUE(plane);
    states.clipPlanes[0] = {true, *plane, ClipSpace::Direct3DClip};
    // The second plane would go on cutting away x < 0, and the point (-0.5, -0.5, 0) has to be lit
    // below.
    states.clipPlanes[1].on = false;
    image = shot();
    EXPECT_TRUE(isLit(*image, {0.5f, -0.5f, 0}));
    EXPECT_TRUE(isLit(*image, {-0.5f, -0.5f, 0}));
    EXPECT_FALSE(isLit(*image, {0.5f, 0.5f, 0}));
    states.clipPlanes[0].on = false;
    EXPECT_TRUE(isLit(*shot(), {0.5f, 0.5f, 0}));
}

// An effect whose pass adds its colour to what is there, and samples "tex" at u 0..2.
const char* const kAdditive = R"(@common
uniform mat4 matWorldViewProject;
uniform bool enableFoam;
uniform int mode;
uniform sampler2D tex;
@technique t
@pass
@state AlphaBlendEnable=true SrcBlend=One DestBlend=One ZFunc=Always
@vertex
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aUV0;
out vec2 vUV;
void main() {
    vUV = vec2(aUV0.x * 2.0, 0.5);
    gl_Position = matWorldViewProject * vec4(aPosition, 1.0);
}
@fragment
in vec2 vUV;
out vec4 fragColour;
void main() {
    float red = enableFoam ? texture(tex, vUV).r : 0.0;
    fragColour = vec4(red, mode == 2 ? 0.5 : 0.0, 0.0, 1.0);
}
)";

TEST_F(StatesTest, EffectPassesCarryStatesSamplersAndBoolAndIntParameters) {
    std::string error;
    const auto techniques = parseEffectText(kAdditive, &error);
    ASSERT_TRUE(techniques) << error;
    auto effect = Effect::create(*techniques, renderer().textures(), &error);
    ASSERT_TRUE(effect) << error;
    // A texture red on its left half and black on its right, sampled at u 1.25: red
    // when the addressing wraps, black when it clamps.
    auto image = Image::create(2, 1);
    // The left texel is opaque red. The right one only gets its alpha, so its red has to be 0 from
    // the image's creation.
    image->pixel(0, 0)[0] = 255, image->pixel(0, 0)[3] = 255, image->pixel(1, 0)[3] = 255;
    auto texture = Texture::create("halves", image);
    texture->setFilter(FilterMode::Nearest);
    ASSERT_TRUE(effect->setTexture("tex", texture));
    EXPECT_TRUE(effect->setBool("enableFoam", true));
    EXPECT_TRUE(effect->setInt("mode", 2));
    // A setter of the wrong type returns false and leaves the parameter alone: the red and green
    // checked after the first shot still come from the values set above.
    EXPECT_FALSE(effect->setFloat("enableFoam", 1)) << "a bool takes bools";
    EXPECT_FALSE(effect->setBool("mode", true)) << "an int takes ints";
    EXPECT_FALSE(effect->setInt("tex", 1));
    EXPECT_FALSE(effect->setSamplerState("mode", SamplerState::clamped()));
    testing::drawThroughEffect(*quad->atomics()[0], *effect, renderer(), *camera);
    // Wrapping turns 1.25 into 0.25, inside the red texel; clamping holds it at the right edge, in
    // the black one.
    const auto at = pixelOf(*camera, {0.25f, 0, 0});  // u 0.625, sampled at 1.25
    const auto shot = [&] {
        EXPECT_TRUE(camera->beginUpdate());
        camera->clear({0, 0, 100, 255}, clear_flag::Image | clear_flag::Z);
        renderer().renderClump(*quad);
        camera->endUpdate();
        const auto picture = camera->raster->readPixels();
        const std::uint8_t* p = picture->pixel(at.first, at.second);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // Added over the clear colour, with the texture's own (wrapping) sampling.
    const auto wrapped = shot();
    EXPECT_EQ(wrapped[0], 255);
    // Mode 2 makes the shader put out 0.5 in green, which lands on 127 or 128 depending on
    // rounding.
    EXPECT_NEAR(wrapped[1], 128, 1);
    EXPECT_EQ(wrapped[2], 100) << "the pass adds to the destination";
    // A sampler state set on the effect takes precedence over the texture's own sampling, so the
    // same point now reads the black texel.
    ASSERT_TRUE(effect->setSamplerState("tex", SamplerState::clamped(TextureFilter::Point)));
    EXPECT_EQ(shot()[0], 0);
    effect->setBool("enableFoam", false);
    EXPECT_EQ(shot()[0], 0);
    // Once the pass ends, the renderer's own states hold again: no blending.
    EXPECT_EQ(GlState::current().passStates(), nullptr);
    // The default pipeline draws this dark grey opaquely. Were the pass's additive blending still
    // on, blue would come out as 110 over the clear colour's 100.
    material().color = {10, 10, 10, 255};
    // Without the callback the atomic goes through the default pipeline again, and the quad no
    // longer depends on the effect, which is replaced further down.
    quad->atomics()[0]->renderCallback = nullptr;
    EXPECT_EQ(shot(), (std::array<int, 3>{10, 10, 10}));

    // A sampler named in the file holds for every pass; the code's choice yields to it.
    std::string text = kAdditive;
    // The line goes in before the first technique, which makes it apply to the whole file rather
    // than to one pass.
    text.insert(text.find("@technique"), "@sampler tex AddressU=Clamp MinFilter=Point MagFilter=Point\n");
    effect = Effect::create(*parseEffectText(text), renderer().textures(), &error);
    ASSERT_TRUE(effect) << error;
    effect->setTexture("tex", texture);
    // The effect is a new object, so its parameters are set again. With foam off red would be 0
    // whatever the sampler did, and the check would prove nothing.
    effect->setBool("enableFoam", true);
    effect->setSamplerState("tex", SamplerState{});
    testing::drawThroughEffect(*quad->atomics()[0], *effect, renderer(), *camera);
    EXPECT_EQ(shot()[0], 0);
}

TEST(EffectStatesTest, StateLinesAreCheckedWithTheirLine) {
    const auto parse = [](const std::string& states) {
        std::string error;
        parseEffectText("@technique t\n@pass\n" + states + "\n@vertex\nV\n@fragment\nF\n", &error);
        return error;
    };
    // Several states may share one line, and an empty error means that all of them were accepted.
    EXPECT_EQ(parse("@state ZEnable=false CullMode=CCW AlphaRef=100 SrcBlend=InvDestColor"), "");
    EXPECT_EQ(parse("@state Shininess=1"), "line 3: unknown state Shininess");
    EXPECT_EQ(parse("@state ZFunc=Sometimes"), "line 3: no value Sometimes for ZFunc");
    // A number out of range is reported just like an unknown word; 100 passed above.
    EXPECT_EQ(parse("@state AlphaRef=300"), "line 3: no value 300 for AlphaRef");
    EXPECT_EQ(parse("@state ZEnable"), "line 3: a state needs Key=Value, not ZEnable");
    EXPECT_EQ(parse("@sampler tex AddressU=Sideways"), "line 3: no value Sideways for AddressU");
    EXPECT_EQ(parse("@sampler"), "line 3: a sampler needs a parameter name");
    std::string error;
    // The state comes before any technique or pass, so there is nothing to attach it to and the
    // whole parse fails.
    EXPECT_FALSE(parseEffectText("@state ZEnable=true\n@technique t\n", &error));
    EXPECT_EQ(error, "line 1: a state outside a pass");

    const auto parsed = parseEffectText(
        "@sampler tex AddressU=Clamp\n@technique t\n@pass\n@state ZWriteEnable=0 BlendOp=RevSubtract "
        "CullMode=None\n@sampler tex MipFilter=Linear MaxAnisotropy=4\n@vertex\nV\n@fragment\nF\n");
    ASSERT_TRUE(parsed);
    const auto& pass = (*parsed)[0].passes[0];
    // 0 is read as false here, just as the word false is accepted in the first line parsed above.
    EXPECT_EQ(pass.states.zWrite, false);
    EXPECT_EQ(pass.states.blendOp, BlendOp::RevSubtract);
    EXPECT_EQ(pass.states.cull, CullMode::None);
    EXPECT_FALSE(pass.states.zTest);
    // The pass's own sampler line names only MipFilter and MaxAnisotropy, so Clamp can only come
    // from the line at the top of the text: the entry merges the two.
    const SamplerState& sampler = pass.samplers.at("tex");
    EXPECT_EQ(sampler.addressU, TextureAddress::Clamp) << "the file's sampler, refined by the pass";
    EXPECT_EQ(sampler.mipFilter, TextureFilter::Linear);
    EXPECT_EQ(sampler.maxAnisotropy, 4);
}

}  // namespace
}  // namespace mv2::gpu
