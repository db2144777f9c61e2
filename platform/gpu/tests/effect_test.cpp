/*
 * Exercises effects built straight from shader source, and the matrices that feed them.
 * Direct3D-style world, view and projection products are first held against the camera's own
 * transform; the later tests rely on that match when they draw a quad with such products, once
 * through an effect in a render callback and once through the renderer's override for a mirrored
 * view. Pixels read back from the camera raster decide the outcome.
 */
#include "platform/gpu/effect.h"
#include "platform/gpu/d3d_conventions.h"
#include "platform/gpu/tests/gpu_fixture.h"

#include "platform/scene/clump.h"

namespace mv2::gpu {
namespace {
using namespace mv2::scene;
using testing::expectPixel;

const char* const kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 matWorldViewProject;
void main() { gl_Position = matWorldViewProject * vec4(aPosition, 1.0); }
)";
const char* const kSolid = R"(#version 330 core
uniform vec4 colour;
out vec4 fragColour;
void main() { fragColour = colour; }
)";
// Scales the colour by strength and ignores its alpha; it halves just because the test sets
// strength to 0.5.
const char* const kHalf = R"(#version 330 core
uniform vec4 colour;
uniform float strength;
out vec4 fragColour;
void main() { fragColour = vec4(colour.rgb * strength, 1.0); }
)";

// Holds the camera frame at z = -5 for the whole test, since cameras keep a pointer to it.
class EffectTest : public testing::GpuTest {
protected:
    std::unique_ptr<Frame> cameraFrame = Frame::create();
    void SetUp() override {
        GpuTest::SetUp();
        cameraFrame->translate({0, 0, -5}, CombineOp::Replace);
    }
};

TEST_F(EffectTest, Direct3DMatricesLandWhereTheCameraDraws) {
    auto camera = makeCamera(64, 64, *cameraFrame);
    // Width and height differ so that mixing up the two axes would show, and the world matrix
    // below both turns and moves for the same reason.
    camera->setViewWindow(0.4f, 0.3f);
    Matrix world = Matrix::rotation({0, 1, 0}, 20);
    world.pos = {0.3f, -0.2f, 1};
    for (Projection projection : {Projection::Perspective, Projection::Parallel}) {
        camera->projection = projection;
        const Mat4 ours = then(fromScene(world), camera->worldToClip());
        const Mat4 d3d = toGlClip(D3DMatrix::fromScene(world) * d3dView(*camera) * d3dProjection(*camera));
        // All 16 entries must agree, which is stricter than comparing a few transformed points.
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(d3d.m[i], ours.m[i], 1e-4) << i;
    }
    // Depth runs 0..1 from near to far in the Direct3D form.
    const D3DMatrix p = d3dPerspective(1, 1, 2, 10);
    // Depth after the division is f(z - n) / ((f - n)z). With n = 2 and f = 10 that is 0 at z = 2
    // and 80 / 80 = 1 at z = 10.
    const auto nearPoint = p.transform({0, 0, 2, 1}), farPoint = p.transform({0, 0, 10, 1});
    EXPECT_NEAR(nearPoint[2] / nearPoint[3], 0, 1e-6);
    EXPECT_NEAR(farPoint[2] / farPoint[3], 1, 1e-6);
}

TEST_F(EffectTest, TechniquesPassesAndParametersDriveAnAtomicsRenderCallback) {
    std::string error;
    auto effect = Effect::create({{"renderSolid", {{kVertex, kSolid}}}, {"renderDimmed", {{kVertex, kHalf}}}},
                                 device->renderer().textures(), &error);
    ASSERT_TRUE(effect) << error;
    EXPECT_FALSE(effect->setTechnique("missing"));
    auto clump = testing::quadClump();
    auto camera = makeCamera(32, 32, *cameraFrame);
    camera->setViewWindow(0.5f, 0.5f);
    Renderer& renderer = device->renderer();
    clump->atomics()[0]->renderCallback = [&](Atomic& atomic) {
        const D3DMatrix wvp = D3DMatrix::fromScene(atomic.frame()->ltm()) * d3dView(*camera) * d3dProjection(*camera);
        effect->setMatrix("matWorldViewProject", toGlClip(wvp));
        const int passes = effect->begin();
        for (int pass = 0; pass < passes; ++pass) {
            // A failed ASSERT returns from the function it stands in, here the callback and not
            // the test, so the lambda has to return void.
            ASSERT_TRUE(effect->beginPass(pass));
            renderer.drawAtomicMesh(atomic, [&](const Material*) { effect->commitChanges(); });
            effect->endPass();
        }
        effect->end();
    };
    effect->setVector("colour", {0.2f, 0.6f, 1.0f, 1});
    // The current technique does not use strength, yet the value is kept for renderDimmed.
    effect->setFloat("strength", 0.5f);
    for (const char* technique : {"renderSolid", "renderDimmed"}) {
        ASSERT_TRUE(effect->setTechnique(technique));
        ASSERT_TRUE(camera->beginUpdate());
        camera->clear({0, 0, 0, 255}, clear_flag::Image | clear_flag::Z);
        renderer.renderClump(*clump);
        camera->endUpdate();
        const auto image = camera->raster->readPixels();
        // Halved, the colour is 25.5, 76.5 and 127.5, and the tolerance of 1 absorbs rounding
        // either way. The corner pixel checked afterwards lies outside the quad and must keep the
        // clear colour exactly.
        if (std::string(technique) == "renderSolid")
            expectPixel(*image, 16, 16, {51, 153, 255}, 1);
        else
            expectPixel(*image, 16, 16, {26, 77, 128}, 1);
        expectPixel(*image, 1, 1, {0, 0, 0}, 0);
    }
    std::string message;
    EXPECT_FALSE(Effect::create({{"broken", {{kVertex, "not glsl"}}}}, device->renderer().textures(), &message));
    EXPECT_FALSE(message.empty());
}

}  // namespace
}  // namespace mv2::gpu

namespace mv2::gpu {
namespace {

TEST_F(EffectTest, AMirroredViewOverridesTheCamerasForAReflectionPass) {
    auto image = Image::create(1, 2);
    image->pixel(0, 0)[0] = 200, image->pixel(0, 0)[3] = 255;  // top red
    image->pixel(0, 1)[2] = 200, image->pixel(0, 1)[3] = 255;  // bottom blue
    auto texture = Texture::create("sides", image);
    // Nearest filtering keeps the two texels apart; blending would mix red and blue across the
    // quad.
    texture->setFilter(FilterMode::Nearest);
    auto quad = testing::quadClump(texture);
    quad->atomics()[0]->geometry()->flags &= ~geometry_flag::Light;
    auto camera = makeCamera(32, 32, *cameraFrame);
    camera->setViewWindow(0.5f, 0.5f);
    Renderer& renderer = device->renderer();
    // Starts as the identity, so negating this one entry flips y and leaves x and z alone.
    D3DMatrix reflection;  // about the plane y = 0
    reflection.m[1][1] = -1;
    // The reflection stands first in the row-vector product, so the world is mirrored before it is
    // viewed. While set, the override replaces the camera's transform, though the camera still
    // supplies the raster.
    renderer.worldToClipOverride = toGlClip(reflection * d3dView(*camera) * d3dProjection(*camera));
    renderer.states.cull = CullMode::None;  // a mirror turns the winding round
    ASSERT_TRUE(camera->beginUpdate());
    camera->clear({0, 0, 0, 255}, clear_flag::Image | clear_flag::Z);
    renderer.renderClump(*quad);
    camera->endUpdate();
    // The override stays on the renderer until it is reset, and would mirror later draws as well.
    renderer.worldToClipOverride.reset();
    renderer.states.cull = CullMode::Back;
    const auto shot = camera->raster->readPixels();
    // The quad spans rows 10 to 22; the mirror shows its bottom above.
    expectPixel(*shot, 16, 12, {0, 0, 200});
    expectPixel(*shot, 16, 20, {200, 0, 0});
}

}  // namespace
}  // namespace mv2::gpu
