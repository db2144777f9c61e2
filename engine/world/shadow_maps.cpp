/*
 * Draws a course in depth slices of the view, nearest first, fitting the light's matrices anew to
 * each slice. Initialize comes first: it takes the render camera, makes the pipeline, effect and
 * light raster, and places the light from the collision world's box. Render then measures the view
 * depth, cuts it, and for each slice sets the clip planes and has the course draw itself. Atomics
 * given the pipeline by ApplyToClump come back through ShadowedAtomicRenderCB, which reads the
 * slice's clip distances and shadowMatrix from the shared instance, so both must be set before the
 * course draws.
 */
#include "engine/world/shadow_maps.h"

#include "engine/world/ei_camera.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/shader_pipeline_helpers.h"
#include "platform/gpu/d3dx.h"
#include "platform/gpu/device.h"
#include "platform/window/virtual_keys.h"
#include "platform/window/window_api.h"

#include <algorithm>
#include <cmath>
#include <limits>

using mv2::gpu::D3DMatrix;
using mv2::scene::V3d;

namespace {

constexpr float kFarthest = 1760;  // the far end of the course is held to a third of a mile
// Keeps the far distance above the default near distance of 0.5, so the splits still run outward
// when the whole box lies behind the camera.
constexpr float kClosest = 1.5f;
constexpr float kLightNear = 10, kTrialFar = 400;
// Added to the deepest trial depth. As that depth starts at 0, the light's far plane is at least
// 11.5 and stays beyond kLightNear.
constexpr float kLightFarMargin = 11.5f;
// The light's cosine is held off zero: a light straight overhead stands far above
// the course instead of at an infinite height.
constexpr float kLeastLightCosine = 0.01f;

const std::array<float, 4> kShadowLightColour{0.7f, 0.7f, 0.7f, 1.0f};

// Null while there is no engine or no engine camera; callers must allow for that.
mv2::gpu::Camera* courseRenderCamera() {
    EngineImplementation* engine = EngineImplementation::GetInstance();
    return engine && engine->camera ? engine->camera->GetRwCamera() : nullptr;
}

// The current camera node's width over height (the render camera's raster without one).
float viewAspect(const mv2::gpu::Camera* camera) {
    EngineImplementation* engine = EngineImplementation::GetInstance();
    const EICameraNode* node = engine && engine->camera ? engine->camera->current : nullptr;
    if (node && node->viewWidth > 0 && node->viewHeight > 0) return node->viewWidth / node->viewHeight;
    if (camera && camera->raster && camera->raster->height() > 0)
        return static_cast<float>(camera->raster->width()) / static_cast<float>(camera->raster->height());
    return 1;
}

}  // namespace

EIShadowMaps* EIShadowMaps::_instance = nullptr;

// Creates the object on first use, whereas GetInstance only reports it and may return null.
EIShadowMaps* EIShadowMaps::Instance() {
    if (!_instance) _instance = new EIShadowMaps();
    return _instance;
}

void EIShadowMaps::DestroyInstance() {
    delete _instance;
    _instance = nullptr;
}

// The high bit of the key state means the key is down now. The predicate can be replaced; an empty
// one turns the debug keys off.
EIShadowMaps::EIShadowMaps() : keyDown([](int vk) { return (mv2::window::getKeyState(vk) & 0x8000) != 0; }) {}

EIShadowMaps::~EIShadowMaps() {
    // An object made directly, not through Instance, must not clear the shared pointer when it
    // goes.
    if (_instance == this) _instance = nullptr;
}

bool EIShadowMaps::Initialize(EIShadowedCourse* course, const void* /*characterRecords*/, float lightAngle,
                              float /*lightTurn*/, int size, int /*splits*/, float /*lambda*/) {
    terrain = course;
    renderCamera = courseRenderCamera();
    device_ = CurrentGpuDevice();

    pipeline = std::make_unique<EIAtomicPipeline>();
    pipeline->id = atomic_pipeline_id::ShadowMaps;
    // The instance is looked up on every call, not captured, and without one the atomic is drawn
    // by the plain renderer.
    pipeline->render = [](mv2::scene::Atomic& atomic) {
        if (EIShadowMaps* instance = GetInstance()) {
            instance->ShadowedAtomicRenderCB(atomic);
        } else if (mv2::gpu::Device* device = CurrentGpuDevice()) {
            device->renderer().renderAtomic(atomic);
        }
    };
    vertexShader = CreateBuiltInEffect("pssm", device_);

    // The light camera and its rasters; each step needs the one before it.
    const int edge = std::clamp(size, 1, 8192);
    lightCamera = EIShadowCamera::Create(edge, nullptr);
    if (lightCamera) {
        // EIShadowCamera::Create makes a parallel camera, but the light's matrices are perspective
        // ones.
        lightCamera->camera->projection = mv2::gpu::Projection::Perspective;
        lightRaster = mv2::gpu::Raster::create(edge, edge, mv2::gpu::RasterType::CameraTexture);
        if (lightRaster) {
            lightCamera->camera->raster = lightRaster;
            shadowTexture = mv2::scene::Texture::create("EIShadowMaps light raster");
            if (device_) device_->renderer().textures().setRaster(shadowTexture, lightRaster);
            lightCamera->camera->clear({255, 255, 255, 255}, mv2::gpu::clear_flag::Image | mv2::gpu::clear_flag::Z);
        }
    }

    if (terrain) {
        if (mv2::scene::World* world = terrain->GetCollisionWorld()) {
            const mv2::scene::BBox& box = world->boundingBox();
            const V3d& inf = box.inf;
            const V3d& sup = box.sup;
            // Bit 0 of the index picks the upper x, bit 1 the upper z and bit 2 the upper y, so
            // corners 0 and 7 are opposite ends of the box's diagonal.
            sceneCorners = {V3d{inf.x, inf.y, inf.z}, V3d{sup.x, inf.y, inf.z}, V3d{inf.x, inf.y, sup.z},
                            V3d{sup.x, inf.y, sup.z}, V3d{inf.x, sup.y, inf.z}, V3d{sup.x, sup.y, inf.z},
                            V3d{inf.x, sup.y, sup.z}, V3d{sup.x, sup.y, sup.z}};
            enabled = true;
        }
    }

    // The light stands above the box's centre, off along its horizontal diagonal.
    const V3d diagonal = sceneCorners[7] - sceneCorners[0];
    const float length = mv2::scene::length(diagonal);
    sceneCentre = sceneCorners[0] + diagonal * 0.5f;
    V3d h{diagonal.x, 0, diagonal.z};
    // A box with no horizontal extent gives no direction. Without the z axis in its place the
    // light would stand straight above the centre, its view parallel to the up vector
    // FitLightToSlice uses.
    if (mv2::scene::normalizeInPlace(h) == 0) h = {0, 0, 1};
    float cosine = std::cos(mv2::scene::degToRad(lightAngle));
    if (std::fabs(cosine) < kLeastLightCosine) cosine = kLeastLightCosine;
    // h has length 1, so the light is 2 diagonals out and 2 / cosine diagonals up. At 60 degrees
    // with a diagonal of 100 ft the cosine is 0.5, which puts it 200 ft out and 400 ft up.
    lightPosition = sceneCentre + V3d{h.x, 1 / cosine, h.z} * (2 * length);
    V3d towardCentre = sceneCentre - lightPosition;
    mv2::scene::normalizeInPlace(towardCentre);
    lightDirection = {towardCentre.x, towardCentre.y, towardCentre.z, 0};

    // Half the raster plus half a texel, the Direct3D 9 offset to texel centres: 0.5 + 0.5 / 1024
    // for a mapSize of 1024. The matrix takes -1..1 to 0..1 and turns y over, since v runs
    // downward. The offsets sit in the w row, so they survive the later divide by w.
    const float t = 0.5f + 0.5f / static_cast<float>(mapSize);
    textureScale.m = {{{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 1, 0}, {t, t, 0, 1}}};
    return enabled;
}

void EIShadowMaps::ApplyToClump(mv2::scene::Clump* clump) {
    if (!clump) return;
    clump->forAllAtomics([](mv2::scene::Atomic& atomic) {
        // The instance keeps ownership of the pipeline; the atomic is handed a bare pointer.
        if (_instance && _instance->enabled) SetAtomicPipeline(atomic, _instance->pipeline.get());
        return true;
    });
}

void EIShadowMaps::UpdateFarDistance() {
    const mv2::scene::Matrix m =
        renderCamera && renderCamera->frame() ? renderCamera->frame()->ltm() : mv2::scene::Matrix::identity();
    float d = 0;
    // Projects each corner on the viewing direction. Starting from 0 leaves out corners behind the
    // camera.
    for (const V3d& corner : sceneCorners) d = std::max(d, mv2::scene::dot(m.at, corner - m.pos));
    farDistance = std::min(std::max(d, kClosest), kFarthest);
}

void EIShadowMaps::ComputeSplitDistances() {
    splitLambda = std::clamp(splitLambda, 0.0f, 1.0f);
    const int n = std::clamp(splitCount, 1, kMaxSplits);
    const float lambda = splitLambda, nearEnd = nearDistance, farEnd = farDistance;
    for (int i = 0; i < n; ++i) {
        const float s = static_cast<float>(i) / static_cast<float>(n);
        // Blends even spacing with logarithmic spacing, which crowds the splits near the eye. From
        // 0.5 to 1760 with 4 splits and lambda 0.8, the first cut is 0.2 * 440.4 + 0.8 * 3.85,
        // about 91; the next are about 200 and 447. nearEnd must be above 0 for the ratio and the
        // power.
        splitDistances[i] =
            (1 - lambda) * (nearEnd + s * (farEnd - nearEnd)) + lambda * nearEnd * std::pow(farEnd / nearEnd, s);
    }
    splitDistances[0] = nearEnd;
    // The loop stops short of entry n, so the far end is written here; the array has kMaxSplits +
    // 1 entries to hold it.
    splitDistances[n] = farEnd;
}

std::array<V3d, 8> EIShadowMaps::ComputeSliceCorners(float nearEnd, float farEnd, float viewAngle, float aspect) const {
    const mv2::scene::Matrix m =
        renderCamera && renderCamera->frame() ? renderCamera->frame()->ltm() : mv2::scene::Matrix::identity();
    const V3d a = m.at, p = m.pos;
    // The right vector is kept horizontal, so any roll of the camera is ignored. It needs a view
    // that is not straight up or down, where x and z are both 0.
    const V3d r = mv2::scene::normalized({a.z, 0, -a.x});
    const V3d u = mv2::scene::cross(a, r);
    const float t = std::tan(mv2::scene::degToRad(viewAngle) / 2);
    std::array<V3d, 8> corners;
    const float ends[2] = {nearEnd, farEnd};
    for (int plane = 0; plane < 2; ++plane) {
        const float z = ends[plane];
        const V3d c = p + a * z;
        // viewAngle is the full vertical angle. At 45 degrees and 100 ft the half height is about
        // 41.4 ft, and an aspect of 1.5 makes the half width about 62.1 ft.
        const float hh = t * z, hw = hh * aspect;
        corners[4 * plane + 0] = c - r * hw - u * hh;
        corners[4 * plane + 1] = c - r * hw + u * hh;
        corners[4 * plane + 2] = c + r * hw + u * hh;
        corners[4 * plane + 3] = c + r * hw - u * hh;
    }
    return corners;
}

void EIShadowMaps::FitLightToSlice(const std::array<V3d, 8>& corners) {
    lightView = mv2::gpu::d3dLookAtLH(lightPosition, sceneCentre, {0, 1, 0});
    const float quarter = mv2::scene::degToRad(90);
    // The trial projection only measures the slice. Its far distance affects depth alone, not the
    // x and y bounds found below.
    const D3DMatrix toTrial = lightView * mv2::gpu::d3dPerspectiveFovLH(quarter, 1, kLightNear, kTrialFar);
    float minX = std::numeric_limits<float>::max(), maxX = std::numeric_limits<float>::lowest();
    float minY = minX, maxY = maxX, maxZ = 0;
    for (const V3d& corner : corners) {
        const auto v = toTrial.transform({corner.x, corner.y, corner.z, 1});
        // fmin and fmax pass over a corner on the light's own plane (w 0).
        minX = std::fmin(minX, v[0] / v[3]), maxX = std::fmax(maxX, v[0] / v[3]);
        minY = std::fmin(minY, v[1] / v[3]), maxY = std::fmax(maxY, v[1] / v[3]);
        // Depth is taken before the divide by w, so it grows linearly with distance from the
        // light: (z - 10) * 400 / 390.
        maxZ = std::fmax(maxZ, v[2]);
    }
    // Parts of the slice outside the light's 90 degree view are cut off, so the crop never reaches
    // past the map.
    minX = std::clamp(minX, -1.0f, 1.0f), maxX = std::clamp(maxX, -1.0f, 1.0f);
    minY = std::clamp(minY, -1.0f, 1.0f), maxY = std::clamp(maxY, -1.0f, 1.0f);
    // A slice that shrinks to a line on the map keeps the whole map.
    if (maxX - minX <= 0) minX = -1, maxX = 1;
    if (maxY - minY <= 0) minY = -1, maxY = 1;
    lightFar = maxZ + kLightFarMargin;
    const float sx = 2 / (maxX - minX), sy = 2 / (maxY - minY);
    D3DMatrix crop;
    crop.m = {
        {{sx, 0, 0, 0}, {0, sy, 0, 0}, {0, 0, 1, 0}, {-0.5f * (maxX + minX) * sx, -0.5f * (maxY + minY) * sy, 0, 1}}};
    lightProjection = mv2::gpu::d3dPerspectiveFovLH(quarter, 1, kLightNear, lightFar) * crop;
    // Dividing the depth column by the far distance makes the depth before the w divide linear, (z
    // - near) / (far - near). With near 10 and far 410, a point at 210 gets 0.5.
    lightProjection.m[2][2] /= lightFar;
    lightProjection.m[3][2] /= lightFar;
}

int EIShadowMaps::selectedSplit() const {
    if (!keyDown) return -1;
    const int n = std::clamp(splitCount, 1, kMaxSplits);
    // Numpad 1 is split 0, and the key after the last split's picks the extra pass out to
    // shadowRange. The lowest key held wins.
    for (int k = 0; k <= n; ++k)
        if (keyDown(mv2::window::VK_NUMPAD1 + k)) return k;
    return -1;
}

void EIShadowMaps::setDepthRange(float depthMin, float depthMax) {
    if (!device_) return;
    // The renderer and the immediate drawing keep separate states, so both must change for their
    // depths to agree.
    mv2::gpu::RenderStates& states = device_->renderer().states;
    states.depthMin = depthMin, states.depthMax = depthMax;
    mv2::gpu::RenderStates& immediate = device_->immediate().states3D;
    immediate.depthMin = depthMin, immediate.depthMax = depthMax;
}

void EIShadowMaps::drawPass(float nearEnd, float farEnd, float depthMin, float depthMax, float aspect,
                            EISceneObject** sceneObjects, int count) {
    splitNear = nearEnd, splitFar = farEnd;
    if (renderCamera) {
        // The caller has the camera in an update. It is closed while the clip planes change and
        // left open again for the course's drawing.
        renderCamera->endUpdate();
        renderCamera->nearClip = splitNear;
        renderCamera->farClip = splitFar;
        renderCamera->beginUpdate();
    }
    FitLightToSlice(ComputeSliceCorners(splitNear, splitFar, fieldOfView, aspect));
    // Row vectors multiply from the left: world to light view, then to the cropped map, then to
    // texture coordinates.
    shadowMatrix = lightView * lightProjection * textureScale;
    setDepthRange(depthMin, depthMax);
    passDepthRanges.emplace_back(depthMin, depthMax);
    if (terrain) terrain->Render(sceneObjects, count);
}

void EIShadowMaps::Render(const void* /*frameTimer*/, EISceneObject** sceneObjects, int count) {
    passDepthRanges.clear();
    const float aspect = viewAspect(renderCamera);
    const int selected = selectedSplit();
    // The order matters, as the splits are cut from the far distance just measured.
    UpdateFarDistance();
    ComputeSplitDistances();
    const float savedNear = renderCamera ? renderCamera->nearClip : 0;
    const float savedFar = renderCamera ? renderCamera->farClip : 0;
    const int n = std::clamp(splitCount, 1, kMaxSplits);
    // When the course ends short of shadowRange, one more pass covers the rest. With a far end of
    // 300 and a range of 400, 4 splits become 5 passes, the last from 300 to 400 with depths 0.8
    // to 1.
    const bool extra = shadowRange > splitDistances[n];
    // Kept as a float so that i / passes is not an integer division. Nearer slices get the lower
    // shares of the depth range, so a later, farther pass cannot cover them.
    const float passes = static_cast<float>(extra ? n + 1 : n);
    for (int i = 0; i < n; ++i)
        if (selected < 0 || selected == i)
            drawPass(splitDistances[i], splitDistances[i + 1], i / passes, (i + 1) / passes, aspect, sceneObjects,
                     count);
    if (extra && (selected < 0 || selected == n))
        drawPass(splitDistances[n], shadowRange, n / passes, 1, aspect, sceneObjects, count);
    // Without this, later drawing would be squeezed into the last pass's share of the depth range.
    setDepthRange(0, 1);
    if (renderCamera) {
        renderCamera->endUpdate();
        renderCamera->nearClip = savedNear;
        renderCamera->farClip = savedFar;
        renderCamera->beginUpdate();
    }
}

void EIShadowMaps::ShadowedAtomicRenderCB(mv2::scene::Atomic& atomic) {
    const mv2::gpu::Camera* camera = mv2::gpu::Camera::current();
    if (!vertexShader || !device_ || !camera) {
        if (device_) device_->renderer().renderAtomic(atomic);
        return;
    }
    const mv2::scene::Matrix world = atomic.frame() ? atomic.frame()->ltm() : mv2::scene::Matrix::identity();
    const D3DMatrix model = D3DMatrix::fromScene(world);
    // Built from the slice's own distances, to match the clip planes drawPass gave the camera.
    const D3DMatrix projection =
        mv2::gpu::d3dPerspective(camera->viewWindowX, camera->viewWindowY, splitNear, splitFar);
    vertexShader->setMatrix("g_mViewProj", mv2::gpu::toGlClip(model * mv2::gpu::d3dView(*camera) * projection));
    // The map is projected from where the model stands, and the sun lights it there.
    vertexShader->setMatrix("g_mShadowMap", mv2::gpu::toGl(model * shadowMatrix));
    vertexShader->setVector("g_vLightDir", mv2::world::DirectionInModelSpace(lightDirection, world));
    vertexShader->setVector("g_vLightColor", kShadowLightColour);
    vertexShader->setTexture("g_samShadowMap", shadowTexture ? shadowTexture : mv2::world::WhiteTexture());

    mv2::gpu::Renderer& renderer = device_->renderer();
    // Only the depth test fields change below, so the pass's depth range in the same states stays
    // in force; the copy puts the rest back afterwards.
    const mv2::gpu::RenderStates saved = renderer.states;
    renderer.states.zTest = true;
    renderer.states.zWrite = true;
    renderer.states.zFunction = mv2::gpu::ZFunction::Less;
    const int passes = vertexShader->begin();
    for (int pass = 0; pass < passes; ++pass) {
        // A pass that does not begin is skipped whole, without a matching endPass.
        if (!vertexShader->beginPass(pass)) continue;
        // The meshes' own materials and textures are not bound.
        renderer.drawAtomicMesh(atomic, [&](const mv2::scene::Material*) { vertexShader->commitChanges(); });
        vertexShader->endPass();
    }
    vertexShader->end();
    renderer.states = saved;
}
