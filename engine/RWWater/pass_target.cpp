/*
 * Manages a square colour texture with its depth buffer and a camera that draws into them. A pass
 * runs between open and close, and the texture stays available until release or the next create.
 */
#include "engine/RWWater/pass_target.h"

#include "engine/RWWater/water_math.h"

namespace mv2::water {

int PassTarget::sideFor(int resolution) { return powerOfTwoAtLeast(resolution < 0 ? 1 : resolution, 1); }

bool PassTarget::create(int side) {
    release();
    texture_ = gpu::Raster::create(side, side, gpu::RasterType::CameraTexture);
    depth_ = gpu::Raster::create(side, side, gpu::RasterType::ZBuffer);
    // Both rasters or neither: if one fails, the other is given back.
    if (!texture_ || !depth_) {
        release();
        return false;
    }
    return true;
}

bool PassTarget::open() {
    if (!exists() || open_) return false;
    // Copies the view of the camera now drawing; without one, the camera keeps its earlier
    // settings.
    if (const gpu::Camera* drawing = gpu::Camera::current()) {
        camera_->setFrame(drawing->frame());
        camera_->viewWindowX = drawing->viewWindowX, camera_->viewWindowY = drawing->viewWindowY;
        camera_->nearClip = drawing->nearClip, camera_->farClip = drawing->farClip;
        camera_->projection = drawing->projection;
    }
    camera_->raster = texture_;
    camera_->zRaster = depth_;
    if (!camera_->beginUpdate()) {
        // The frame belongs to the other camera, so it is detached on failure just as in close.
        camera_->setFrame(nullptr);
        return false;
    }
    open_ = true;
    return true;
}

bool PassTarget::close() {
    if (!open_) return false;
    camera_->endUpdate();
    camera_->setFrame(nullptr);
    open_ = false;
    return true;
}

void PassTarget::release() {
    // Ends a pass still under way before its rasters are dropped; without one this does nothing.
    close();
    camera_->raster.reset();
    camera_->zRaster.reset();
    texture_.reset();
    depth_.reset();
}

}  // namespace mv2::water
