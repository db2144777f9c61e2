#include "engine/world/shader_pipeline.h"
#include "engine/world/tests/shader_pipeline_fixture.h"

namespace mv2::world::testing {
namespace {

using gpu::testing::expectPixel;
using gpu::testing::quadClump;

class ShaderPipelineTest : public RenderedWorldTest {
protected:
    void SetUp() override {
        RenderedWorldTest::SetUp();
        renderer().states.cull = gpu::CullMode::None;
        // The device's own drawing shows the quad unlit (white); the shaders light it.
        quad = quadClump(Texture::create("white", solidImage(4, 4, {255, 255, 255, 255})));
        quad->atomics()[0]->geometry()->flags &= ~scene::geometry_flag::Light;
    }
    void TearDown() override { EIShaderPipeline::DestroyInstance(); }
    EIShaderPipeline& start(float shaderLevel = 2.0f) {
        EIShaderPipeline* pipeline = EIShaderPipeline::Instance();
        pipeline->Initialize(engine->device(), shaderLevel);
        // The sun shines along +z, onto the quad's face (its normals look along -z).
        pipeline->SetLightDirection(0, 0, 3);
        pipeline->SetLightColour(0.5f, 0.5f, 0.5f);
        pipeline->lightColour[3] = 0.25f;
        pipeline->farPlane = 100;
        EIShaderPipeline::ApplyToClump(quad.get());
        return *pipeline;
    }
    std::array<int, 3> centre() {
        const auto image = picture([&] { renderer().renderClump(*quad); });
        const std::uint8_t* p = image->pixel(32, 32);
        return {p[0], p[1], p[2]};
    }
    using Texture = scene::Texture;
    std::unique_ptr<scene::Clump> quad;
};

TEST_F(ShaderPipelineTest, TheTerrainShadersLightBySunAndAmbientAndTheLightmap) {
    for (const float level : {1.1f, 2.0f}) {
        SCOPED_TRACE(level);
        EIShaderPipeline& pipeline = start(level);
        ASSERT_TRUE(pipeline.shaders[EIShaderPipeline::kTerrain]);
        EXPECT_EQ(pipeline.shaders[0]->technique(), level < 2 ? "vs_1_1" : "vs_2_0");
        EXPECT_EQ(quad->atomics()[0]->pipeline, atomic_pipeline_id::ShaderPipeline);
        // 0.5 of the sun full on the face, plus 0.25 ambient.
        EXPECT_NEAR(centre()[0], 191, 2);
        // A grey lightmap on the second texture set halves it.
        auto& geometry = *quad->atomics()[0]->geometry();
        geometry.texCoords[1] = geometry.texCoords[0];
        quad->atomics()[0]->lightmap = Texture::create("LM", solidImage(4, 4, {128, 128, 128, 255}));
        EXPECT_NEAR(centre()[0], 96, 2);
        geometry.texCoords[1].clear();
        quad->atomics()[0]->lightmap = nullptr;
        // A shadow pass draws it black.
        pipeline.shadowPass = true;
        camera->projection = gpu::Projection::Parallel;
        camera->setViewWindow(2, 2);
        EXPECT_EQ(centre(), (std::array<int, 3>{0, 0, 0}));
        camera->projection = gpu::Projection::Perspective;
        camera->setViewWindow(0.5f, 0.5f);
        EIShaderPipeline::DestroyInstance();
    }
}

TEST_F(ShaderPipelineTest, TheSelectedShaderDecidesAndOtherNumbersFallBackToTheDevice) {
    start();
    EIShaderPipeline::SelectShader(EIShaderPipeline::kSelfLit);
    EXPECT_EQ(centre(), (std::array<int, 3>{255, 255, 255}));  // the base texture alone
    EIShaderPipeline::SelectShader(2);
    EXPECT_EQ(centre(), (std::array<int, 3>{255, 255, 255}));  // the device's own drawing
    quad->atomics()[0]->geometry()->materials[0]->texture = Texture::create("red", solidImage(4, 4, {255, 0, 0, 255}));
    EXPECT_EQ(centre(), (std::array<int, 3>{255, 0, 0}));
    EIShaderPipeline::SelectShader(EIShaderPipeline::kTerrain);
    EXPECT_NEAR(centre()[0], 191, 2);
    EXPECT_EQ(centre()[1], 0);
    // Once the instance is gone the atomics draw as the device draws them.
    EIShaderPipeline::DestroyInstance();
    EXPECT_EQ(centre(), (std::array<int, 3>{255, 0, 0}));
}

TEST_F(ShaderPipelineTest, ATurnedModelIsLitByTheSunWhereItStands) {
    start();
    // Turned half round, the quad shows its back: its normals face the sun's way, so
    // only the ambient light remains.
    quad->frame()->rotate({0, 1, 0}, 180, scene::CombineOp::Post);
    quad->frame()->updateObjects();
    EXPECT_NEAR(centre()[0], 64, 2);
}

TEST_F(ShaderPipelineTest, AnimatedTextureCoordinatesMoveTheBaseTexture) {
    // Left half red, right half blue; the animation moves u by half the texture.
    auto image = solidImage(8, 8, {255, 0, 0, 255});
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 8; ++x) image->pixel(x, y)[0] = 0, image->pixel(x, y)[2] = 255;
    auto& material = *quad->atomics()[0]->geometry()->materials[0];
    material.texture = Texture::create("halves", image);
    material.texture->setFilter(scene::FilterMode::Nearest);
    start();
    EIShaderPipeline::SelectShader(EIShaderPipeline::kTerrain);
    const auto quarter = [&] {
        const auto picture_ = picture([&] { renderer().renderClump(*quad); });
        return picture_->pixel(24, 32)[2] > 100 ? "blue" : "red";
    };
    const std::string before = quarter();
    material.effects |= scene::material_effect::UVAnimation;
    material.uvAnims = {std::make_shared<scene::UVAnim>(
        "scroll", 1.0f, std::vector<scene::UVKey>{{0, {1, 0, 0, 1, 0.5f, 0}}, {1, {1, 0, 0, 1, 0.5f, 0}}})};
    EXPECT_NE(quarter(), before);
}

TEST_F(ShaderPipelineTest, NothingIsAppliedWithoutAReadyInstance) {
    EIShaderPipeline::ApplyToClump(quad.get());
    EXPECT_EQ(quad->atomics()[0]->pipeline, scene::atomic_pipeline::Default);
    EIShaderPipeline::SelectShader(1);  // no instance: nothing to store
    EIShaderPipeline::Instance();       // made, not initialised
    EIShaderPipeline::ApplyToAtomic(quad->atomics()[0].get());
    EXPECT_FALSE(quad->atomics()[0]->renderCallback);
    EXPECT_EQ(EIShaderPipeline::GetInstance()->selectedShader, EIShaderPipeline::kTerrain);
}

}  // namespace
}  // namespace mv2::world::testing
