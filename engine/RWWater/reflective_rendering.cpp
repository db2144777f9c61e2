/*
 * Draws the scene as mirrored in the water plane into a texture. Create makes the target, the
 * plane and the mirror matrix; BeginPass opens the target and replaces the renderer's view
 * override with a mirrored one, and EndPass puts the former override back. The two belong in
 * pairs, because the override is state of the renderer that outlives the pass.
 */
#include "engine/RWWater/reflective_rendering.h"

#include "engine/RWWater/water_report.h"

#include <cmath>

using mv2::water::WaterFailure;

// Made for row vectors, with the translation in the last row. For the plane y = 5, that is (0, 1,
// 0, -5), the y scale is 1 - 2 = -1 and the y shift is 10, so a point at height 3 goes to 7. A
// normal that is not of unit length would also scale the scene.
mv2::gpu::D3DMatrix reflectionAbout(const std::array<float, 4>& p) {
    mv2::gpu::D3DMatrix r;
    const float n[3] = {p[0], p[1], p[2]};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column) {
            const float along = row < 3 ? n[row] : p[3];
            r.m[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
                -2 * along * n[column] + (row == column ? 1.0f : 0.0f);
        }
    for (int row = 0; row < 4; ++row) r.m[static_cast<std::size_t>(row)][3] = row == 3 ? 1.0f : 0.0f;
    return r;
}

bool cReflectiveRendering::CheckDevice(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) {
    return direct3d && device ? true : WaterFailure("no device for the reflection target");
}

bool cReflectiveRendering::Create(int resolution, float planeHeight, const mv2::gpu::DeviceCaps* direct3d,
                                  mv2::gpu::Device* device) {
    if (!device || !direct3d) return WaterFailure("no device");
    if (!CheckDevice(direct3d, device)) return false;
    resolution_ = mv2::water::PassTarget::sideFor(resolution);
    planeHeight_ = planeHeight;
    description_.enableReflection = true;
    description_.reflectionResolution = resolution_;
    description_.reflectionPlaneHeight = planeHeight;
    if (!target_.create(resolution_)) return WaterFailure("the reflection target cannot be made");
    // The plane through (-1, h, 1), (1, h, 1) and (-1, h, -1): y = h, its normal up.
    const mv2::scene::V3d a{-1, planeHeight, 1}, b{1, planeHeight, 1}, c{-1, planeHeight, -1};
    // The edges (2, 0, 0) and (0, 0, -2) have the cross product (0, 4, 0), so the plane becomes
    // (0, 1, 0, -h).
    const mv2::scene::V3d normal = mv2::scene::normalized(mv2::scene::cross(b - a, c - a));
    plane_ = {normal.x, normal.y, normal.z, -mv2::scene::dot(normal, a)};
    reflection_ = reflectionAbout(plane_);
    return true;
}

bool cReflectiveRendering::BeginPass(mv2::gpu::Device* device, const mv2::gpu::D3DMatrix* view,
                                     mv2::gpu::D3DMatrix* outView) {
    if (!target_.exists() || !view || resolution_ <= 0 || !device) return WaterFailure("the reflection cannot begin");
    if (passOpen_) return WaterFailure("the reflection pass is open already");
    if (!target_.open()) return WaterFailure("the reflection target cannot be drawn into");
    // From here on a failure leaves the pass open, and EndPass is still needed to restore the
    // override and close the target.
    passOpen_ = true;
    savedView_ = device->renderer().worldToClipOverride;
    // Row vectors meet the left factor first, so a point is mirrored in the world before the view
    // applies.
    mirroredView_ = reflection_ * *view;
    if (outView) *outView = mirroredView_;
    // The renderer draws scene objects in the world's own space, which the course world's
    // view may reach through a change of axes (its views negate z): the drawing camera's
    // view undone by that view gives the change, and the mirror acts after it.
    const mv2::gpu::Camera& camera = target_.camera();
    const auto viewInverse = mv2::gpu::inverse(*view);
    if (!viewInverse) return WaterFailure("the view has no inverse");
    // The target must be open by now, as opening gives its camera the frame and lens used here. If
    // that camera's view equals the given one, the first two factors cancel and reflection x view
    // x projection remains.
    device->renderer().worldToClipOverride =
        mv2::gpu::toGlClip(mv2::gpu::d3dView(camera) * *viewInverse * mirroredView_ * mv2::gpu::d3dProjection(camera));
    return true;
}

bool cReflectiveRendering::EndPass(mv2::gpu::Device* device) {
    if (!passOpen_ || !device) return WaterFailure("no reflection pass is open");
    device->renderer().worldToClipOverride = savedView_;
    // An empty saved value is valid too: it means that no override was set before the pass.
    savedView_.reset();
    target_.close();
    passOpen_ = false;
    return true;
}

bool cReflectiveRendering::DisableClipPlane(mv2::gpu::Device* device) {
    if (!device) return WaterFailure("no device");
    device->renderer().states.clipPlanes[0].on = false;
    return true;
}

bool cReflectiveRendering::OnResetDevice(mv2::gpu::Device* device) {
    // Without a resolution Create has not got as far as choosing a target, so there is nothing to
    // remake.
    if (resolution_ <= 0) return true;
    if (!device) return WaterFailure("no device");
    if (!target_.exists() && !target_.create(resolution_)) return WaterFailure("the reflection target cannot be made");
    return true;
}

// No device is passed in, so the renderer's override cannot be restored here: end an open pass
// with EndPass first. The resolution stays, which lets OnResetDevice make the target again.
void cReflectiveRendering::Release() {
    target_.release();
    passOpen_ = false;
}
