#pragma once

#include "platform/gpu/mat4.h"
#include "platform/gpu/raster.h"
#include "platform/scene/bounds.h"
#include "platform/scene/color.h"
#include "platform/scene/frame.h"
#include "platform/scene/world.h"

#include <memory>

namespace mv2::gpu {

enum class Projection { Perspective = 1, Parallel = 2 };
enum class FrustumTest { Outside = 0, Boundary = 1, Inside = 2 };

namespace clear_flag {
constexpr unsigned Image = 0x1;
constexpr unsigned Z = 0x2;
}  // namespace clear_flag

class Camera;

// A camera's view volume as it stood when taken, for testing many spheres against it
// (a frame's culling of the course's sectors) without working it out for each.
class Frustum {
public:
    explicit Frustum(const Camera& camera);
    // Where a sphere lies against the view volume.
    FrustumTest testSphere(const scene::Sphere& sphere) const;

private:
    scene::Matrix worldToCamera_;
    float nearClip_, farClip_, viewWindowX_, viewWindowY_;
    float inverseNormalX_, inverseNormalY_;  // make the side planes' distances true distances
    Projection projection_;
};

// A camera looks along its frame's at axis with up its up axis; its right axis
// points to the left of the picture, as the world is right-handed and the screen
// is not. The view window is the half-size of the picture at distance 1
// (perspective) or in world units (parallel).
class Camera : public scene::FrameObject {
public:
    static std::unique_ptr<Camera> create();
    ~Camera() override;
    scene::FrameObjectKind kind() const override { return scene::FrameObjectKind::Camera; }

    RasterPtr raster, zRaster;
    float viewWindowX = 1, viewWindowY = 1;
    float nearClip = 0.05f, farClip = 10;
    Projection projection = Projection::Perspective;

    void setViewWindow(float x, float y) { viewWindowX = x, viewWindowY = y; }

    // Makes this the camera that draws: its rasters become the target and the
    // drawing is confined to the raster's area. False without a colour raster.
    // Updates nest: ending one gives the drawing back to the camera whose update
    // it interrupted, with that camera's target.
    bool beginUpdate();
    void endUpdate();
    static Camera* current();

    // The world the camera stands in (null for none); it leaves its world when destroyed.
    scene::World* world() const { return world_; }
    void setWorld(scene::World* world);
    void worldDestroyed(scene::World& world) override {
        if (world_ == &world) world_ = nullptr;
    }
    // Fills the raster's area (only that) with the colour and/or clears its depth,
    // in or outside the camera's update.
    void clear(scene::RGBA colour, unsigned flags);

    // World to camera space: the inverse of the frame's world matrix (identity without a frame).
    scene::Matrix worldToCamera() const;
    // The normalised view matrix: a world point p maps to (x, y, z) with z its
    // depth and x / z, y / z running 0..1 across the visible picture from its top
    // left (y growing downwards).
    scene::Matrix viewMatrix() const;
    // World to the device's clip space (y flipped so that rasters keep their top row first).
    Mat4 worldToClip() const;
    // Where a sphere lies against the view volume.
    FrustumTest frustumTestSphere(const scene::Sphere& sphere) const { return Frustum(*this).testSphere(sphere); }

private:
    Camera() = default;
    // Makes the rasters the GL target, confined to the raster's area.
    bool bindTarget() const;
    // Puts back the drawing camera's target, or none.
    static void restoreCurrentTarget();
    scene::World* world_ = nullptr;
};

}  // namespace mv2::gpu
