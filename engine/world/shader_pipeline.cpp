/*
 * Draws atomics with the built-in terrain or self-lit effect in place of the device's own drawing.
 * Initialize builds the effects and one pipeline record, and the Apply methods hand that record's
 * number and callback to atomics. When the renderer reaches such an atomic, the callback looks up
 * the current instance, and RenderCallback reads the selected shader, light and planes from it at
 * that moment. Those values therefore have to be set before the draw they are meant for. A missing
 * effect, camera, device or geometry leads to DefaultRender.
 */
#include "engine/world/shader_pipeline.h"

#include "engine/world/engine_implementation.h"
#include "engine/world/render_engine.h"
#include "engine/world/shader_pipeline_helpers.h"
#include "platform/gpu/d3d_conventions.h"
#include "platform/gpu/device.h"

#include <algorithm>
#include <cmath>

using mv2::gpu::D3DMatrix;
using mv2::scene::Atomic;

namespace {

// The second texture a mesh of the atomic is lit by: the atomic's lightmap on the
// second texture set, else, for an atomic with material effects and two texture
// sets, the material's dual texture.
mv2::scene::TexturePtr lightmapOf(const Atomic& atomic, const mv2::scene::Material& material) {
    const auto& geometry = *atomic.geometry();
    // Without a second set of texture coordinates there is nothing to sample a lightmap with, so
    // even an atomic that carries one gets null here.
    if (geometry.numTexCoordSets() < 2) return nullptr;
    if (atomic.lightmap) return atomic.lightmap;
    if (atomic.materialEffects) return material.dualTexture;
    return nullptr;
}

// The two registers of a material's UV transform, (m11, m21, 0, m41) and (m12, m22,
// 0, m42), as the first two columns of the parameter.
mv2::gpu::Mat4 texTransformation(const mv2::scene::UVTransform& t) {
    // For t = {1, 0, 0, 1, 0.25, 0.5} the registers are (1, 0, 0, 0.25) and (0, 1, 0, 0.5); the
    // rest of the matrix stays zero.
    mv2::gpu::Mat4 m;
    m.m.fill(0);
    const float rows[2][4] = {{t[0], t[2], 0, t[4]}, {t[1], t[3], 0, t[5]}};
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 4; ++k) m.at(k, r) = rows[r][k];
    return m;
}

}  // namespace

mv2::gpu::Device* CurrentGpuDevice() {
    mv2::world::RenderEngine* engine = mv2::world::RenderEngine::current();
    return engine ? engine->device() : nullptr;
}

void SetAtomicPipeline(Atomic& atomic, const EIAtomicPipeline* pipeline) {
    // Number and callback change together, so an atomic never keeps our callback under the default
    // number.
    atomic.pipeline = pipeline ? pipeline->id : mv2::scene::atomic_pipeline::Default;
    atomic.renderCallback = pipeline ? pipeline->render : nullptr;
}

EIShaderPipeline* EIShaderPipeline::_instance = nullptr;

EIShaderPipeline* EIShaderPipeline::Instance() {
    // Creation alone leaves `ready` false: the Apply methods do nothing until Initialize has run.
    if (!_instance) _instance = new EIShaderPipeline();
    return _instance;
}

void EIShaderPipeline::DestroyInstance() {
    delete _instance;
    _instance = nullptr;
}

EIShaderPipeline::EIShaderPipeline() = default;

EIShaderPipeline::~EIShaderPipeline() {
    // The constructor is public, so an instance may exist beside the shared one; destroying it
    // must leave the shared pointer alone.
    if (_instance == this) _instance = nullptr;
}

void EIShaderPipeline::Initialize() {
    const EngineImplementation* engine = EngineImplementation::GetInstance();
    // Without an engine the level counts as 2.0, which selects the vs_2_0 builds.
    Initialize(CurrentGpuDevice(), engine ? engine->shaderLevel : 2.0f);
}

void EIShaderPipeline::Initialize(mv2::gpu::Device* device, float shaderLevel) {
    device_ = device;
    // Atomics keep the pipeline's callback after the instance has gone (engine
    // shutdown): they then draw as the device draws them.
    pipeline = std::make_unique<EIAtomicPipeline>();
    pipeline->id = atomic_pipeline_id::ShaderPipeline;
    // The callback captures nothing and looks the instance up at each draw, so it holds no pointer
    // that could outlive the instance.
    pipeline->render = [](Atomic& atomic) {
        if (EIShaderPipeline* instance = GetInstance()) {
            instance->RenderCallback(atomic);
        } else if (mv2::gpu::Device* d = CurrentGpuDevice()) {
            d->renderer().renderAtomic(atomic);
        }
    };
    const std::string build = shaderLevel < 2.0f ? "vs_1_1" : "vs_2_0";
    shaders[kTerrain] = CreateBuiltInEffect("Terrain", device);
    shaders[kSelfLit] = CreateBuiltInEffect("SelfLit", device);
    // An effect without the wanted technique is dropped, and RenderCallback then treats it like
    // one that did not build.
    for (auto& shader : shaders)
        if (shader && !shader->setTechnique(build)) shader.reset();
    // Set even when both effects are missing: atomics still take the pipeline and are drawn
    // through DefaultRender.
    ready = true;
}

void EIShaderPipeline::SetLightDirection(float x, float y, float z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    // A zero vector stays zero instead of dividing by zero; (0, -2, 0) becomes (0, -1, 0).
    const float scale = length > 0 ? 1.0f / length : 0.0f;
    lightDirection = {x * scale, y * scale, z * scale, 0};
}

void EIShaderPipeline::SetLightColour(float r, float g, float b) {
    // The fourth value, the ambient level, is left as it is.
    lightColour[0] = r, lightColour[1] = g, lightColour[2] = b;
}

void EIShaderPipeline::SelectShader(int index) {
    if (_instance) _instance->selectedShader = index;
}

void EIShaderPipeline::ApplyToAtomic(Atomic* atomic) {
    if (!atomic || !_instance || !_instance->ready) return;
    SetAtomicPipeline(*atomic, _instance->pipeline.get());
}

void EIShaderPipeline::ApplyToClump(mv2::scene::Clump* clump) {
    if (!clump || !_instance || !_instance->ready) return;
    clump->forAllAtomics([](Atomic& atomic) {
        ApplyToAtomic(&atomic);
        return true;
    });
}

void EIShaderPipeline::DefaultRender(Atomic& atomic) {
    if (device_) device_->renderer().renderAtomic(atomic);
}

void EIShaderPipeline::RenderCallback(Atomic& atomic) {
    // SelectShader stores its index unchecked, so it is tested here before it indexes the
    // two-element array.
    const bool known = selectedShader == kTerrain || selectedShader == kSelfLit;
    mv2::gpu::Effect* effect = known ? shaders[selectedShader].get() : nullptr;
    const mv2::gpu::Camera* camera = mv2::gpu::Camera::current();
    if (!effect || !device_ || !camera || !atomic.geometry()) {
        DefaultRender(atomic);
        return;
    }
    // A shadow pass draws the atomic black into the raster.
    const std::array<float, 4> lit{lightColour[0], lightColour[1], lightColour[2], 1};
    const float a = lightColour[3];
    const std::array<float, 4> colour = shadowPass ? std::array<float, 4>{0, 0, 0, 1} : lit;
    const std::array<float, 4> ambient = shadowPass ? std::array<float, 4>{0, 0, 0, 0} : std::array{a, a, a, 0.0f};

    const mv2::scene::Matrix world = atomic.frame() ? atomic.frame()->ltm() : mv2::scene::Matrix::identity();
    // The parallel projection takes full widths while the view window holds half widths: a window
    // of 5.5 gives 11. The perspective one uses the pipeline's own planes, not the camera's clip
    // distances.
    const D3DMatrix projection =
        shadowPass
            ? mv2::gpu::d3dOrthoLH(2 * camera->viewWindowX, 2 * camera->viewWindowY, camera->nearClip, camera->farClip)
            : mv2::gpu::d3dPerspective(camera->viewWindowX, camera->viewWindowY, nearPlane, farPlane);
    // The product runs from model to clip space, so the parameter includes the atomic's world
    // matrix and has to be set anew for each atomic.
    const D3DMatrix viewProjection = D3DMatrix::fromScene(world) * mv2::gpu::d3dView(*camera) * projection;
    effect->setMatrix("g_mViewProj", mv2::gpu::toGlClip(viewProjection));
    effect->setVector("g_vLightColor", colour);
    effect->setVector("g_vAmbient", ambient);
    effect->setVector("g_vLightDir", mv2::world::DirectionInModelSpace(lightDirection, world));

    const int passes = effect->begin();
    for (int pass = 0; pass < passes; ++pass) {
        // A pass that fails to begin is skipped without endPass; end() below still closes the
        // effect.
        if (!effect->beginPass(pass)) continue;
        device_->renderer().drawAtomicMesh(atomic, [&](const mv2::scene::Material* material) {
            // Both flags are off unless this mesh sets them; a mesh past the material
            // list draws with both texture stages empty.
            mv2::scene::TexturePtr base = material ? material->texture : nullptr;
            mv2::scene::TexturePtr lightmap = material ? lightmapOf(atomic, *material) : nullptr;
            // White stands in for a missing texture, for one without an image and for a null
            // material.
            effect->setTexture("g_samBase", base && base->image() ? base : mv2::world::WhiteTexture());
            effect->setTexture("g_samLightmap", lightmap);
            effect->setFloat("g_fUseLightmap", lightmap ? 1.0f : 0.0f);
            // A lightmap rules out UV animation: the mesh then gets the default transform and a
            // zero animation flag.
            const bool animated = !lightmap && material &&
                                  material->hasEffect(mv2::scene::material_effect::UVAnimation) &&
                                  !material->uvAnims.empty();
            const mv2::scene::UVTransform t = animated ? material->uvTransform() : mv2::scene::UVTransform{};
            effect->setMatrix("g_mTexTransformation", texTransformation(t));
            effect->setVector("g_vOffset", {t[4], t[5], 0, 0});
            effect->setFloat("g_fAnimateTexUVs", animated ? 1.0f : 0.0f);
            // The parameters change inside an open pass, so they are committed before the mesh is
            // drawn.
            effect->commitChanges();
        });
        effect->endPass();
    }
    effect->end();
}
