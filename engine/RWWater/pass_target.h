#pragma once

#include "engine/RWWater/water_types.h"
#include "platform/gpu/camera.h"

#include <memory>

namespace mv2::water {

// The render target of a water pass: a square RGBA8 texture of one level with a depth
// surface of its size, drawn into by a camera of its own. Opening the pass makes that
// camera the drawing one, with the frame and lens of the camera it interrupts (so the
// scene is seen from where the frame sees it, and culls against the same view); closing
// it gives the drawing back to the interrupted camera with its target, as the passes
// saved and restored the device's render target and depth surface.
class PassTarget {
public:
    // The side of a resolution: negative values are 1, then the smallest power of two
    // that is at least the value (0 and 1 give 1, 300 gives 512).
    static int sideFor(int resolution);

    // (Re)makes the texture and the depth surface; false when either cannot be made.
    bool create(int side);
    bool exists() const { return texture_ && depth_; }
    const mv2::gpu::RasterPtr& texture() const { return texture_; }
    // False (nothing changed) without a texture or when the camera cannot draw into it.
    bool open();
    bool isOpen() const { return open_; }
    // False when the pass is not open.
    bool close();
    // Closes an open pass and drops the texture and the depth surface.
    void release();
    mv2::gpu::Camera& camera() { return *camera_; }

private:
    mv2::gpu::RasterPtr texture_, depth_;
    std::unique_ptr<mv2::gpu::Camera> camera_ = mv2::gpu::Camera::create();
    bool open_ = false;
};

}  // namespace mv2::water
