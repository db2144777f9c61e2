/*
 * Draws the scene for refraction into a texture, with a clip plane at the water's height and an
 * optional depth pass through an effect file. BeginPass and EndPass enclose the drawing into the
 * target, while BeginDepthPass and EndDepthPass enclose draws made with the depth effect, which is
 * read at its first use. The description records the settings along the way, including whether a
 * depth pass was asked for since the last BeginPass.
 */
#include "engine/RWWater/refractive_rendering.h"

#include "engine/RWWater/water_report.h"
#include "platform/gpu/effect_file.h"

using mv2::water::WaterFailure;

bool cRefractiveRendering::CheckDevice(const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) {
    return direct3d && device ? true : WaterFailure("no device for the refraction target");
}

bool cRefractiveRendering::Create(int resolution, const mv2::gpu::DeviceCaps* direct3d, mv2::gpu::Device* device) {
    if (!device || !direct3d) return WaterFailure("no device");
    if (!CheckDevice(direct3d, device)) return false;
    // Set before the target is made, so after a failure below OnResetDevice still knows the side
    // and can try again.
    resolution_ = mv2::water::PassTarget::sideFor(resolution);
    description_.enableRefraction = true;
    description_.refractionResolution = resolution_;
    if (!target_.create(resolution_)) return WaterFailure("the refraction target cannot be made");
    return true;
}

bool cRefractiveRendering::BeginPass(mv2::gpu::Device* device) {
    if (!target_.exists() || resolution_ <= 0 || !device) return WaterFailure("the refraction cannot begin");
    if (!target_.open()) return WaterFailure("the refraction target cannot be drawn into");
    // Cleared for a new pass and set again by BeginDepthPass, so a depth pass has to start after
    // this call to be recorded.
    description_.enableDepthEffects = false;
    return true;
}

bool cRefractiveRendering::EndPass(mv2::gpu::Device* device) {
    if (!device || !target_.isOpen()) return WaterFailure("no refraction pass is open");
    target_.close();
    return true;
}

bool cRefractiveRendering::SetClipPlane(float height, const mv2::gpu::D3DMatrix& viewProjection,
                                        mv2::gpu::Device* device) {
    if (!device) return WaterFailure("no device");
    description_.refractionClipPlaneHeight = height;
    // The plane is positive below the water: at height 5 a point at y = 3 gives 2 and one at y = 7
    // gives -2, and Direct3D keeps the side that is not negative. It is carried into clip space,
    // which takes the inverse of the view-projection.
    const auto plane = mv2::gpu::transformPlane({0, -1, 0, height}, viewProjection);
    if (!plane) return WaterFailure("the view-projection has no inverse");
    device->renderer().states.clipPlanes[0] = {true, *plane, mv2::gpu::ClipSpace::Direct3DClip};
    return true;
}

bool cRefractiveRendering::DisableClipPlane(mv2::gpu::Device* device) {
    if (!device) return WaterFailure("no device");
    device->renderer().states.clipPlanes[0].on = false;
    return true;
}

bool cRefractiveRendering::BeginDepthPass(const mv2::gpu::D3DMatrix& world, const mv2::gpu::D3DMatrix& projection,
                                          const mv2::gpu::D3DMatrix& view, float planeHeight, float depthLimit,
                                          mv2::gpu::Device* device) {
    // The device matters just for this first load; later calls reuse the effect and do not look at
    // the device.
    if (!depthEffect_) {
        if (!device) return WaterFailure("no device");
        const mv2::gpu::DeviceCaps& caps = device->caps();
        if (caps.vertexShaderVersion < 1.1f || caps.pixelShaderVersion < 1.4f)
            return WaterFailure("the depth pass needs vertex shaders 1.1 and pixel shaders 1.4");
        std::string error;
        depthEffect_ = mv2::gpu::readEffectFile(kDepthEffectFile, device->renderer().textures(), &error);
        if (!depthEffect_) return WaterFailure(error);
    }
    description_.depthPlaneHeight = planeHeight;
    description_.enableDepthEffects = true;
    description_.depthLimit = depthLimit;
    mv2::gpu::Effect& effect = *depthEffect_;
    // The parameters arrive as world, projection, view but are multiplied as world, view,
    // projection, the order that row vectors need.
    if (!effect.setMatrix("matWorldViewProject", mv2::gpu::toGlClip(world * view * projection)) ||
        !effect.setMatrix("matWorld", mv2::gpu::toGl(world)) || !effect.setFloat("planeYPos", planeHeight) ||
        !effect.setFloat("depthLimit", 1.0f / depthLimit) || !effect.setTechnique("renderDepth"))
        return WaterFailure("the depth effect refuses its parameters");
    if (effect.begin() < 1 || !effect.beginPass(0)) return WaterFailure("the depth effect cannot begin");
    // Set once the effect's pass has begun, so that Release knows whether there is one to end.
    depthPassOpen_ = true;
    return true;
}

bool cRefractiveRendering::EndDepthPass() {
    if (!depthEffect_) return WaterFailure("no depth effect");
    depthPassOpen_ = false;
    // The result is kept aside so that end() runs even when endPass() fails; testing it first
    // would skip end().
    const bool ended = depthEffect_->endPass();
    return depthEffect_->end() && ended ? true : WaterFailure("the depth effect was not begun");
}

bool cRefractiveRendering::OnResetDevice(mv2::gpu::Device* device) {
    if (resolution_ <= 0) return true;
    if (!device) return WaterFailure("no device");
    if (!target_.exists() && !target_.create(resolution_)) return WaterFailure("the refraction target cannot be made");
    return true;  // effects keep their programs over a reset
}

void cRefractiveRendering::Release() {
    // The open depth pass is ended while its effect still exists. Dropping the effect afterwards
    // makes the next BeginDepthPass read the file again, for which it needs a device.
    if (depthEffect_ && depthPassOpen_) EndDepthPass();
    target_.release();
    depthEffect_.reset();
}
