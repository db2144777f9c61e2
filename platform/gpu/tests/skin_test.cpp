#include "platform/gpu/d3d_conventions.h"
#include "platform/gpu/effect.h"
#include "platform/gpu/tests/gpu_fixture.h"

#include "platform/scene/hanim.h"

namespace mv2::gpu {
namespace {
using namespace mv2::scene;

// An effect that poses its vertices with the prelude and draws them white.
const char* const kSkinnedVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 matWorldViewProject;
void main() { gl_Position = matWorldViewProject * vec4(mv2SkinPoint(aPosition), 1.0); }
)";
const char* const kWhite = R"(#version 330 core
out vec4 fragColour;
void main() { fragColour = vec4(1.0); }
)";

// A bar of two quads, 0.5 ft wide: the lower one (y 0..1) on bone 0, the upper one
// (y 1..2) on bone 1, whose joint is at y 1. Unlit and white.
struct SkinnedBar {
    std::unique_ptr<Clump> clump = Clump::create();
    Frame* leg = nullptr;
    std::shared_ptr<HAnimHierarchy> skeleton;

    SkinnedBar() {
        clump->setFrame(Frame::create());
        Frame& hip = clump->frame()->addChild(Frame::create());
        hip.setHAnimId(0);
        leg = &hip.addChild(Frame::create());
        leg->setHAnimId(1);
        leg->translate({0, 1, 0}, CombineOp::Replace);
        auto g = Geometry::create(geometry_flag::Positions);
        g->materials = {Material::create()};
        g->skin = std::make_shared<Skin>();
        g->skin->boneCount = 2;
        g->skin->inverseBindMatrices = {Matrix::identity(), Matrix::translation({0, -1, 0})};
        for (int bone = 0; bone < 2; ++bone) {
            const auto base = static_cast<std::uint32_t>(g->morphTarget.vertices.size());
            for (const float y : {0.0f, 1.0f})
                for (const float x : {-0.25f, 0.25f}) {
                    g->morphTarget.vertices.push_back({x, y + bone, 0});
                    g->skin->boneIndices.push_back({static_cast<std::uint8_t>(bone), 0, 0, 0});
                    g->skin->weights.push_back({1, 0, 0, 0});
                }
            g->triangles.push_back({{base, base + 2, base + 1}, 0});
            g->triangles.push_back({{base + 1, base + 2, base + 3}, 0});
        }
        g->computeBoundingSphere();
        auto atomic = Atomic::create(std::move(g));
        atomic->setFrame(clump->frame());
        skeleton = HAnimHierarchy::createFromFrames(hip);
        hip.setHierarchy(skeleton);
        skeleton->attach(hip);
        atomic->hierarchy = skeleton;
        clump->addAtomic(std::move(atomic));
    }
    Atomic& atomic() { return *clump->atomics()[0]; }
    // The leg turned a quarter about z at its joint: it points along -x.
    void bendLeg() {
        leg->rotate({0, 0, 1}, 90, CombineOp::Pre);
        skeleton->updateMatrices();
    }
};

class SkinTest : public testing::GpuTest {
protected:
    std::unique_ptr<Frame> cameraFrame = Frame::create();
    std::unique_ptr<Camera> camera;
    void SetUp() override {
        GpuTest::SetUp();
        cameraFrame->translate({0, 1, -6}, CombineOp::Replace);
        camera = makeCamera(64, 64, *cameraFrame);
        camera->setViewWindow(0.5f, 0.5f);  // 6 ft away the picture spans 6 ft
        device->renderer().states.cull = CullMode::None;
    }
    std::shared_ptr<Image> draw(Clump& clump) {
        EXPECT_TRUE(camera->beginUpdate());
        camera->clear({0, 0, 0, 255}, clear_flag::Image | clear_flag::Z);
        device->renderer().renderClump(clump);
        camera->endUpdate();
        return camera->raster->readPixels();
    }
    // The picture pixel a world point lands on.
    std::pair<int, int> pixelOf(V3d p) const {
        const V3d v = transformPoint(p, camera->viewMatrix());
        return {static_cast<int>(v.x / v.z * 64), static_cast<int>(v.y / v.z * 64)};
    }
    bool lit(const Image& image, V3d p) const {
        const auto [x, y] = pixelOf(p);
        return image.pixel(x, y)[0] > 128;
    }
};

TEST_F(SkinTest, APosedModelLooksTheSameThroughTheDefaultPipelineAndAnEffect) {
    SkinnedBar bar;
    bar.bendLeg();
    const auto posed = draw(*bar.clump);
    EXPECT_TRUE(lit(*posed, {0, 0.5f, 0})) << "the hip stays";
    EXPECT_TRUE(lit(*posed, {-0.7f, 1, 0})) << "the leg points along -x";
    EXPECT_FALSE(lit(*posed, {0, 1.7f, 0})) << "not where the bind pose has it";

    std::string error;
    auto effect = Effect::create({{"skinned", {{kSkinnedVertex, kWhite}}}}, device->renderer().textures(), &error);
    ASSERT_TRUE(effect) << error;
    bar.atomic().renderCallback = [&](Atomic& atomic) {
        const D3DMatrix wvp = D3DMatrix::fromScene(atomic.frame()->ltm()) * d3dView(*camera) * d3dProjection(*camera);
        effect->setMatrix("matWorldViewProject", toGlClip(wvp));
        effect->begin();
        effect->beginPass(0);
        device->renderer().drawAtomicMesh(atomic, [&](const Material*) { effect->commitChanges(); });
        effect->endPass();
        effect->end();
    };
    const auto throughEffect = draw(*bar.clump);
    int differing = 0;
    for (std::size_t i = 0; i < posed->pixels.size(); i += 4) differing += posed->pixels[i] != throughEffect->pixels[i];
    EXPECT_EQ(differing, 0);
}

TEST_F(SkinTest, BonesInWorldSpaceIgnoreTheAtomicsFrame) {
    SkinnedBar bar;
    bar.bendLeg();
    const auto before = draw(*bar.clump);
    ASSERT_TRUE(lit(*before, {-0.7f, 1, 0}));
    // A ragdoll writes the bones in world space, then the model's frame moves away:
    // the bones alone place the model.
    const Matrix model = bar.atomic().frame()->ltm();
    for (Matrix& bone : bar.skeleton->matrices()) bone = multiply(bone, model);
    bar.skeleton->boneSpace = HAnimHierarchy::BoneSpace::World;
    bar.clump->frame()->translate({3, 0, 0}, CombineOp::Post);
    const auto after = draw(*bar.clump);
    EXPECT_EQ(before->pixels, after->pixels);
    // A clip's pose takes the skeleton back into its own space, which the frame places.
    bar.skeleton->updateMatrices();
    EXPECT_TRUE(lit(*draw(*bar.clump), {3, 0.5f, 0}));
}

TEST_F(SkinTest, WithoutASkeletonASkinnedModelStandsInItsBindPose) {
    SkinnedBar bar;
    bar.bendLeg();
    draw(*bar.clump);  // leaves the bent pose in the device's palette
    bar.atomic().hierarchy = nullptr;
    const auto image = draw(*bar.clump);
    EXPECT_TRUE(lit(*image, {0, 1.7f, 0}));
    EXPECT_FALSE(lit(*image, {-0.7f, 1, 0}));
}

}  // namespace
}  // namespace mv2::gpu
