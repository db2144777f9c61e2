/*
 * Draws models as seen along a light into a raster and lays that raster as a shadow over the
 * world's triangles. UpdateRaster places the camera, draws and inverts the silhouettes, shrinks
 * and blurs the image, and computes the volume the shadow can reach; Render then projects the
 * triangles inside that volume and darkens them. Cameras, the large raster and the caster effect
 * come from a shared state where it has them, otherwise from the shadow itself. With a shared
 * camera, Render must follow the UpdateRaster of the same shadow before another shadow moves the
 * camera, because the projection reads its current frame and window.
 */
#include "engine/world/shader_pipeline_projected_shadow.h"

#include "engine/core/mv2_game.h"
#include "engine/world/shader_pipeline.h"
#include "engine/world/shader_pipeline_helpers.h"
#include "platform/gpu/d3d_conventions.h"
#include "platform/gpu/device.h"
#include "platform/scene/collision.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

using mv2::gpu::Camera;
using mv2::gpu::Raster;
using mv2::gpu::RasterType;
using mv2::scene::V3d;

namespace {

// What every shadow shares; made by course preparation, destroyed at shutdown.
struct SharedShadowState {
    // Each piece may be missing on its own; the constructor of a shadow tests them one by one and
    // makes its own replacement.
    std::optional<EIShadowCamera> shadowCamera;
    std::optional<EIShadowCamera> blurCamera;
    mv2::gpu::RasterPtr shadowRaster;
    std::unique_ptr<mv2::gpu::Effect> caster;
    // The triangles of a shadow being laid, drawn a batch at a time.
    std::array<mv2::gpu::Im3DVertex, EIProjectedShadow::kBufferVertices> buffer;
    // Corners waiting in the buffer, a multiple of three between triangles; Render sets it to zero
    // before it starts.
    int vertexCount = 0;
};
SharedShadowState& shared() {
    // The state lives until the process ends, so DestroySharedCameras has to release the device
    // objects in it earlier.
    static SharedShadowState state;
    return state;
}

// The minimum radius of a casting volume, feet.
constexpr float kMinimumRadius = 5.2f;

// Null when there is no device or the effect does not build; drawSilhouettes then draws no model.
std::unique_ptr<mv2::gpu::Effect> makeCaster() { return CreateBuiltInEffect("ShadowCaster", CurrentGpuDevice()); }

// A 2D quad over a whole raster, as Direct3D placed one: its pixel centres lie on whole
// coordinates, half a pixel from GL's, so the quad moves by half a pixel.
std::array<mv2::gpu::Im2DVertex, 4> wholeRasterQuad(int size, float u0, float v0, float u1, float v1,
                                                    mv2::scene::RGBA colour) {
    // For a raster of 64 pixels the corners lie at 0.5 and 64.5, so the centre of the first pixel
    // gets exactly u0 and v0.
    const float lo = 0.5f, hi = size + 0.5f;
    return {{{lo, lo, colour, u0, v0}, {hi, lo, colour, u1, v0}, {lo, hi, colour, u0, v1}, {hi, hi, colour, u1, v1}}};
}

}  // namespace

// Makes a parallel camera with a square depth raster, or nothing when that raster cannot be made.
// The light's world matrix is copied once, so a light that turns later does not turn the camera.
// The camera is given a plain pointer to the frame, so the two have to be kept together.
std::optional<EIShadowCamera> EIShadowCamera::Create(int zSize, const mv2::scene::Light* light) {
    EIShadowCamera made;
    made.camera = Camera::create();
    made.frame = mv2::scene::Frame::create();
    if (light && light->frame()) made.frame->matrix() = light->frame()->ltm();
    made.camera->setFrame(made.frame.get());
    made.camera->zRaster = Raster::create(zSize, zSize, RasterType::ZBuffer);
    if (!made.camera->zRaster) return std::nullopt;
    made.camera->projection = mv2::gpu::Projection::Parallel;
    return made;
}

bool EIProjectedShadow::CreateSharedCameras(const mv2::scene::Light* light, bool half, int n) {
    SharedShadowState& state = shared();
    // The size is a power of two from 1 to 8192: n = 8 gives 256, and a value above 13 counts as
    // 13.
    const int size = 1 << std::clamp(n, 0, 13);
    state.shadowCamera = EIShadowCamera::Create(size, light);
    // A failure leaves the pieces made so far in place; shadows use those and make the rest
    // themselves.
    if (!state.shadowCamera) return false;
    // With `half` a shadow size of 256 gives a blur depth raster of 128; the lower limit keeps a
    // size of 1 from becoming 0.
    state.blurCamera = EIShadowCamera::Create(half ? std::max(size / 2, 1) : size, nullptr);
    if (!state.blurCamera) return false;
    state.shadowRaster = Raster::create(size, size, RasterType::CameraTexture);
    if (!state.shadowRaster) return false;
    state.shadowCamera->camera->raster = state.shadowRaster;
    // A caster that does not build is no failure here, since each shadow then tries to make its
    // own.
    state.caster = makeCaster();
    return true;
}

// Shadows that rely on the shared camera get null from shadowCamera() after this, so their
// UpdateRaster and Render return without drawing.
void EIProjectedShadow::DestroySharedCameras() {
    SharedShadowState& state = shared();
    if (state.shadowCamera && state.shadowCamera->camera) state.shadowCamera->camera->setWorld(nullptr);
    state.shadowCamera.reset();
    state.blurCamera.reset();
    state.shadowRaster.reset();
    state.caster.reset();
}

EIProjectedShadow::EIProjectedShadow(mv2::scene::Clump* const* list, int count, mv2::scene::Light* sun,
                                     mv2::scene::Light* second)
    : light(sun), clumpCount(std::max(count, 0)), secondLight(second) {
    // The models are kept as plain pointers: they must outlive the shadow. A null list leaves it
    // empty whatever the count says, which is why the count is taken again below.
    if (list) clumps.assign(list, list + clumpCount);
    clumpCount = static_cast<int>(clumps.size());
    // The casting sphere: the first model's position, grown by every model's atomics.
    mv2::scene::Clump* first = clumps.empty() ? nullptr : clumps.front();
    // This is only a first placement; UpdateRaster computes the centre again from `localCentre`.
    if (first && first->frame()) centre = first->frame()->ltm().pos;
    for (mv2::scene::Clump* clump : clumps) {
        if (!clump) continue;
        radius = mv2::world::GrowRadiusByAtomics(*clump, radius);
        // The margin of a fifth is applied once per model and so compounds: a radius of 5 that
        // neither of two models exceeds becomes 6 and then 7.2.
        radius *= 1.2f;
    }
    radius = std::max(radius, kMinimumRadius);

    SharedShadowState& state = shared();
    if (!state.shadowCamera) {
        camera = EIShadowCamera::Create(kRasterSize, light);
        // Each early return leaves the later pieces null, and UpdateRaster and Render test for
        // them.
        if (!camera) return;
        // The shadow's own camera gets its frustum just once, here; UpdateRaster sets it again
        // only for a shared camera.
        setFrustum(*camera->camera);
        centreCamera(*camera->camera);
    }
    if (!state.blurCamera) {
        blurCamera = EIShadowCamera::Create(kSmallSize, nullptr);
        if (!blurCamera) return;
    }
    if (!state.shadowRaster) {
        raster = Raster::create(kRasterSize, kRasterSize, RasterType::CameraTexture);
        if (!raster) return;
        if (camera) camera->camera->raster = raster;
    }
    if (!state.caster) ownCaster_ = makeCaster();
    // The small rasters belong to each shadow even when the rest is shared: they keep its finished
    // image while the large raster is reused by the next one.
    smallRaster = Raster::create(kSmallSize, kSmallSize, RasterType::CameraTexture);
    blurRaster = Raster::create(kSmallSize, kSmallSize, RasterType::CameraTexture);
}

EIProjectedShadow::~EIProjectedShadow() {
    if (camera && camera->camera) camera->camera->setWorld(nullptr);
}

Camera* EIProjectedShadow::shadowCamera() const {
    // The shadow's own camera comes first; the constructor makes one only when the shared state
    // had none.
    if (camera) return camera->camera.get();
    const SharedShadowState& state = shared();
    return state.shadowCamera ? state.shadowCamera->camera.get() : nullptr;
}

Camera* EIProjectedShadow::blurCameraInUse() const {
    if (blurCamera) return blurCamera->camera.get();
    const SharedShadowState& state = shared();
    return state.blurCamera ? state.blurCamera->camera.get() : nullptr;
}

// The reference may be to an empty pointer when neither raster exists, so callers test it.
const mv2::gpu::RasterPtr& EIProjectedShadow::shadowRaster() const { return raster ? raster : shared().shadowRaster; }

void EIProjectedShadow::setFrustum(Camera& cam) const {
    // The tenth of margin keeps the sphere clear of the edges: radius 10 gives a half width of 11
    // and a depth range from 0.011 to 22.
    const float r = radius * 1.1f;
    cam.farClip = 2 * r;
    cam.nearClip = 0.001f * r;
    cam.setViewWindow(r, r);
}

void EIProjectedShadow::centreCamera(Camera& cam) const {
    mv2::scene::Frame* frame = cam.frame();
    if (!frame) return;
    // The centre lies halfway through the camera's depth range.
    const mv2::scene::Matrix& m = frame->ltm();
    // Subtracting the old position makes the result independent of where the camera stood, so
    // repeated calls do not drift. With a far clip of 22 the camera ends 11 behind the centre
    // along its own axis.
    frame->translate((centre - m.pos) - m.at * (0.5f * cam.farClip), mv2::scene::CombineOp::Post);
    frame->updateObjects();
}

// Renews the shadow image for the models' present placement; a negative index draws all models,
// another only that one. The given matrix, or else the first model's, serves to place the centre,
// while the models are still drawn where their own frames put them.
void EIProjectedShadow::UpdateRaster(int index, const mv2::scene::Matrix* matrix) {
    Camera* cam = shadowCamera();
    if (!cam || clumps.empty()) return;
    mv2::scene::Clump* first = clumps.front();
    const mv2::scene::Matrix placement =
        matrix ? *matrix : (first && first->frame() ? first->frame()->ltm() : mv2::scene::Matrix::identity());
    centre = mv2::scene::transformPoint(localCentre, placement);
    // Another shadow may have left its own radius in the shared camera. The frustum has to precede
    // centreCamera, which reads the far clip.
    if (!camera) setFrustum(*cam);
    centreCamera(*cam);

    // Lights off and the models unlit while they are drawn; each geometry gets its own
    // flags back afterwards.
    const std::uint32_t lightFlags = light ? light->flags : 0;
    const std::uint32_t secondFlags = secondLight ? secondLight->flags : 0;
    constexpr std::uint32_t kUnlit =
        mv2::scene::geometry_flag::Light | mv2::scene::geometry_flag::ModulateMaterialColor;
    std::vector<std::pair<mv2::scene::Geometry*, std::uint32_t>> saved;
    for (mv2::scene::Clump* clump : clumps) {
        if (!clump) continue;
        for (const auto& atomic : clump->atomics()) {
            if (!atomic->geometry()) continue;
            // Flags are saved before they are cleared, for the atomics of all the models, even
            // when `index` picks a single one.
            saved.emplace_back(atomic->geometry().get(), atomic->geometry()->flags);
            atomic->geometry()->flags &= ~kUnlit;
        }
    }
    if (light) light->flags = 0;
    if (secondLight) secondLight->flags = 0;

    renderRaster(index);

    if (light) light->flags = lightFlags;
    if (secondLight) secondLight->flags = secondFlags;
    // Back to front: a geometry that several atomics share was saved first with its own flags.
    for (auto entry = saved.rbegin(); entry != saved.rend(); ++entry) entry->first->flags = entry->second;

    const mv2::gpu::RasterPtr& big = shadowRaster();
    // Without a small raster the large one is used as it is; when that one is shared, the next
    // shadow's update overwrites it.
    currentRaster = big.get();
    if (smallRaster && big) {
        // Half a small texel makes up for the quad's half-pixel shift, so each small pixel samples
        // at its own centre and the image keeps its place.
        resample(big, smallRaster, 0.5f / kSmallSize);
        currentRaster = smallRaster.get();
        if (blurPasses > 0 && blurRaster) {
            for (int pass = 0; pass < blurPasses; ++pass) {
                // Without the half texel, each sample falls between texels and linear filtering
                // averages the neighbours. Along a row this step mixes texels x and x + 1, the
                // next one x - 1 and x: together they weigh 1/4, 1/2, 1/4 around x. The two shifts
                // cancel, so more passes widen the blur without moving the shadow.
                resample(smallRaster, blurRaster, 1.0f / kSmallSize);
                resample(blurRaster, smallRaster, 0);
            }
        }
    }
    // Comes last because it needs the new centre and the camera's direction.
    computeCastVolume();
}

void EIProjectedShadow::renderRaster(int index) {
    Camera* cam = shadowCamera();
    mv2::gpu::Device* device = CurrentGpuDevice();
    if (!cam || !device) return;
    // The background starts white, and invertRaster turns it black, which is the value that leaves
    // the ground unchanged in Render.
    cam->clear({255, 255, 255, 0}, mv2::gpu::clear_flag::Image | mv2::gpu::clear_flag::Z);
    EIShaderPipeline* pipeline = EIShaderPipeline::GetInstance();
    float savedNear = 0, savedFar = 0;
    if (pipeline) {
        // The pipeline's planes and shadow flag are borrowed for this raster; they are put back
        // below even when the camera update does not begin, or later draws would come out black.
        savedNear = pipeline->nearPlane, savedFar = pipeline->farPlane;
        pipeline->nearPlane = cam->nearClip, pipeline->farPlane = cam->farClip;
        pipeline->shadowPass = true;
    }
    if (cam->beginUpdate()) {
        drawSilhouettes(index, *cam);
        // Has to follow the silhouettes within the same camera update, since it reads what they
        // left in the raster.
        invertRaster(*cam);
        cam->endUpdate();
    }
    if (pipeline) {
        pipeline->nearPlane = savedNear, pipeline->farPlane = savedFar;
        pipeline->shadowPass = false;
    }
}

void EIProjectedShadow::drawSilhouettes(int index, Camera& cam) {
    // The shared effect goes first; the shadow's own exists only if the shared one was missing at
    // construction.
    mv2::gpu::Effect* caster = shared().caster ? shared().caster.get() : ownCaster_.get();
    mv2::gpu::Device* device = CurrentGpuDevice();
    if (!caster || !device) return;
    mv2::gpu::Renderer& renderer = device->renderer();
    const mv2::gpu::D3DMatrix viewProjection = mv2::gpu::d3dView(cam) * mv2::gpu::d3dProjection(cam);
    // Every model draws as its silhouette, whatever pipeline it has.
    const auto draw = [&](mv2::scene::Clump& clump) {
        for (const auto& atomic : clump.atomics()) {
            // Atomics whose render flag is off cast no shadow.
            if (!(atomic->flags & mv2::scene::atomic_flag::Render)) continue;
            const mv2::scene::Matrix world = atomic->frame() ? atomic->frame()->ltm() : mv2::scene::Matrix::identity();
            caster->setMatrix("matWorldViewProject",
                              mv2::gpu::toGlClip(mv2::gpu::D3DMatrix::fromScene(world) * viewProjection));
            const int passes = caster->begin();
            for (int pass = 0; pass < passes; ++pass) {
                if (!caster->beginPass(pass)) continue;
                renderer.drawAtomicMesh(*atomic, [&](const mv2::scene::Material* material) {
                    const bool textured = material && material->texture && material->texture->image();
                    caster->setTexture("g_samBase", textured ? material->texture : mv2::world::WhiteTexture());
                    caster->commitChanges();
                });
                caster->endPass();
            }
            caster->end();
        }
    };
    const mv2::gpu::RenderStates saved = renderer.states;
    // Both sides of a surface are drawn, so open or thin meshes cast a shadow from either side.
    renderer.states.cull = mv2::gpu::CullMode::None;
    renderer.states.blend = false;
    if (index < 0) {
        for (mv2::scene::Clump* clump : clumps)
            if (clump) draw(*clump);
    } else if (index < clumpCount && clumps[index]) {
        draw(*clumps[index]);
    }
    renderer.states = saved;
}

void EIProjectedShadow::invertRaster(Camera& cam) {
    mv2::gpu::Device* device = CurrentGpuDevice();
    if (!device || !cam.raster) return;
    mv2::gpu::Immediate& immediate = device->immediate();
    const mv2::gpu::RenderStates saved = immediate.states2D;
    immediate.states2D.zTest = false;
    immediate.states2D.zWrite = false;
    immediate.states2D.blend = true;
    immediate.states2D.destBlend = mv2::gpu::BlendFactor::Zero;
    // A white source times (1 - destination), with the old value dropped, gives the inverse: 255
    // becomes 0, 60 becomes 195 and 0 becomes 255.
    immediate.states2D.srcBlend = mv2::gpu::BlendFactor::InvDestColor;
    const auto quad = wholeRasterQuad(cam.raster->width(), 0, 0, 1, 1, {255, 255, 255, 255});
    immediate.render2D(mv2::gpu::PrimitiveType::TriStrip, quad);
    immediate.states2D = saved;
}

void EIProjectedShadow::resample(const mv2::gpu::RasterPtr& from, const mv2::gpu::RasterPtr& to, float offset) {
    Camera* blur = blurCameraInUse();
    mv2::gpu::Device* device = CurrentGpuDevice();
    if (!blur || !device) return;
    // The blur camera's depth raster is as large as the small rasters: the resample
    // writes no depth, so it draws without one.
    const mv2::gpu::RasterPtr depth = blur->zRaster;
    blur->zRaster = nullptr;
    blur->raster = to;
    if (blur->beginUpdate()) {
        mv2::gpu::Immediate& immediate = device->immediate();
        const mv2::gpu::RenderStates saved = immediate.states2D;
        const auto savedSampler = immediate.sampler;
        immediate.states2D.blend = true;
        // One and zero replace the target's content, so it needs no clear before.
        immediate.states2D.srcBlend = mv2::gpu::BlendFactor::One;
        immediate.states2D.destBlend = mv2::gpu::BlendFactor::Zero;
        immediate.states2D.zTest = false;
        immediate.states2D.zWrite = false;
        mv2::gpu::SamplerState linear;
        linear.minFilter = linear.magFilter = mv2::gpu::TextureFilter::Linear;
        // Shifted samples that fall past the edge repeat the border texel instead of wrapping to
        // the opposite side.
        linear.addressU = linear.addressV = mv2::gpu::TextureAddress::Clamp;
        immediate.sampler = linear;
        const auto quad = wholeRasterQuad(to->width(), offset, offset, 1 + offset, 1 + offset, {255, 255, 255, 255});
        immediate.render2D(mv2::gpu::PrimitiveType::TriStrip, quad, *from);
        immediate.states2D = saved;
        immediate.sampler = savedSampler;
        blur->endUpdate();
    }
    // The target and depth raster are put back even when the update did not begin, so the camera
    // holds no shadow's raster between calls.
    blur->raster = nullptr;
    blur->zRaster = depth;
}

void EIProjectedShadow::computeCastVolume() {
    const Camera* cam = shadowCamera();
    // Without a camera frame the light is taken to shine straight down.
    const V3d at = cam && cam->frame() ? cam->frame()->ltm().at : V3d{0, -1, 0};
    castVolume.inf = centre - V3d{radius, radius, radius};
    castVolume.sup = centre + V3d{radius, radius, radius};
    // The box grows only on the side the light points to. With centre 0, radius 5.2, direction (0,
    // -1, 0) and length 10, y runs from -15.2 to 5.2 while x and z stay within 5.2.
    const V3d reach = at * shadowLength;
    (reach.x > 0 ? castVolume.sup.x : castVolume.inf.x) += reach.x;
    (reach.y > 0 ? castVolume.sup.y : castVolume.inf.y) += reach.y;
    (reach.z > 0 ? castVolume.sup.z : castVolume.inf.z) += reach.z;
}

V3d EIProjectedShadow::ProjectToShadow(V3d point) const {
    const Camera* cam = shadowCamera();
    // With this result for all corners, Render rejects the triangle, because each z is below zero.
    if (!cam || !cam->frame()) return {-1, -1, -1};
    const auto toCamera = mv2::scene::invert(cam->frame()->ltm());
    if (!toCamera) return {-1, -1, -1};
    const V3d p = mv2::scene::transformPoint(point, *toCamera);
    const float w = cam->viewWindowX;
    // Camera x from w to -w maps to 0 to 1, with the axis at 0.5, and y likewise. The casting
    // centre lies at depth w, so z reaches 1 where the ground is `shadowLength` beyond it.
    return {p.x * (-0.5f / w) + 0.5f, p.y * (-0.5f / w) + 0.5f, p.z / (shadowLength + w)};
}

float EIProjectedShadow::RaiseAboveGround(int sport, int courseId) {
    if (sport == 0 && (courseId == 7 || courseId == 11)) return 0.4f;
    if (sport == 0 && (courseId == 13 || courseId == 15)) return 0.15f;
    if (sport == 1 && courseId == 5) return 0.4f;
    if (sport == 1 && courseId == 7) return 0.15f;
    // The lift for other courses, and for Render without game data, which passes -1 for both
    // values.
    return 0.05f;
}

int EIProjectedShadow::CornerShade(float depth) const {
    const int full = static_cast<int>(strength * 255);
    if (!fade) return full;
    // The shade falls with the square of the depth: strength 0.5 gives 127 at depth 0 and 95 at
    // depth 0.5. Past depth 1 the factor is negative and the shade is held at 0.
    const float q = 1 - depth * depth;
    return q < 0 ? 0 : static_cast<int>(full * q);
}

void EIProjectedShadow::Render(mv2::scene::World* world) {
    // The counters are cleared before the tests, so a call that draws nothing reports zero.
    trianglesDrawn = 0;
    batchesDrawn = 0;
    mv2::gpu::Device* device = CurrentGpuDevice();
    const Camera* cam = shadowCamera();
    if (!world || !device || !cam || !currentRaster || !Camera::current()) return;
    const _GameStruct* game = MV2Game::GetGameData();
    const float raise = game ? RaiseAboveGround(game->Sport, game->CourseID) : RaiseAboveGround(-1, -1);
    const V3d at = cam->frame()->ltm().at;

    mv2::gpu::Immediate& immediate = device->immediate();
    const mv2::gpu::RenderStates savedStates = immediate.states3D;
    const auto savedSampler = immediate.sampler;
    immediate.states3D.zWrite = false;
    immediate.states3D.blend = true;
    // The ground is multiplied by (1 - source): black texels leave it as it is, and a source of
    // 0.5 halves it.
    immediate.states3D.srcBlend = mv2::gpu::BlendFactor::Zero;
    immediate.states3D.destBlend = mv2::gpu::BlendFactor::InvSrcColor;
    immediate.states3D.depthBias = mv2::world::RawDepthBias(8);
    mv2::gpu::SamplerState clamped;
    clamped.minFilter = clamped.magFilter = mv2::gpu::TextureFilter::Linear;
    clamped.addressU = clamped.addressV = mv2::gpu::TextureAddress::Clamp;
    immediate.sampler = clamped;

    SharedShadowState& state = shared();
    state.vertexCount = 0;
    int flushes = 0;
    const auto flush = [&] {
        if (state.vertexCount > 0)
            immediate.render3D(mv2::gpu::PrimitiveType::TriList,
                               std::span(state.buffer.data(), static_cast<std::size_t>(state.vertexCount)),
                               *currentRaster);
        state.vertexCount = 0;
    };
    mv2::scene::forAllIntersections(
        *world, castVolume, [&](const mv2::scene::CollisionTriangle& triangle, mv2::scene::WorldSector&, float) {
            // `at` is the light's travel direction, so a positive product means the surface looks
            // the same way the light goes.
            if (mv2::scene::dot(triangle.normal, at) > 0) return true;  // faces away from the light
            std::array<V3d, 3> mapped;
            for (int k = 0; k < 3; ++k) mapped[k] = ProjectToShadow(*triangle.vertices[k]);
            const auto all = [&](auto test) { return test(mapped[0]) && test(mapped[1]) && test(mapped[2]); };
            // A triangle is dropped only when its three corners lie beyond the same side. One that
            // spans the raster with its corners on different sides is kept.
            if (all([](V3d p) { return p.z < 0; }) || all([](V3d p) { return p.x < 0; }) ||
                all([](V3d p) { return p.x > 1; }) || all([](V3d p) { return p.y < 0; }) ||
                all([](V3d p) { return p.y > 1; }))
                return true;
            // Room for a whole triangle is made first, so a batch never ends in the middle of one.
            if (state.vertexCount > kBufferVertices - 3) {
                flush();
                ++flushes;
            }
            for (int k = 0; k < 3; ++k) {
                const auto shade = static_cast<std::uint8_t>(CornerShade(mapped[k].z));
                V3d corner = *triangle.vertices[k];
                // Lifted only after the mapping, so the image lands where the real ground is while
                // the drawn triangle sits just above it.
                corner.y += raise;
                state.buffer[state.vertexCount++] = {corner, {shade, shade, shade, shade}, mapped[k].x, mapped[k].y};
            }
            return true;
        });
    // Read before the flush, which sets the count back to zero.
    const int left = state.vertexCount;
    flush();
    // Each earlier flush counts as a full buffer, which holds while kBufferVertices is a multiple
    // of three. With a buffer of 300, two flushes and 30 left over give 210 triangles in 3
    // batches.
    trianglesDrawn = (left + kBufferVertices * flushes) / 3;
    batchesDrawn = flushes + (left > 0 ? 1 : 0);

    immediate.states3D = savedStates;
    immediate.sampler = savedSampler;
}
