#pragma once

#include "platform/gpu/camera.h"
#include "platform/gpu/effect.h"
#include "platform/gpu/immediate.h"
#include "platform/scene/bounds.h"
#include "platform/scene/clump.h"
#include "platform/scene/light.h"
#include "platform/scene/world.h"

#include <memory>
#include <optional>
#include <vector>

namespace mv2::gpu {
class Device;
}

// A camera of a projected shadow with the frame that places it.
struct EIShadowCamera {
    std::unique_ptr<mv2::scene::Frame> frame;
    std::unique_ptr<mv2::gpu::Camera> camera;

    // A parallel camera with a square depth raster of `zSize` pixels, its frame at the
    // light frame's placement when a light is given. Empty when a raster cannot be made.
    static std::optional<EIShadowCamera> Create(int zSize, const mv2::scene::Light* light);
    explicit operator bool() const { return camera != nullptr; }
};

// The shadow of one or more models laid onto the ground: the models are drawn from
// the light's direction by a parallel camera into a 256 x 256 raster, inverted (the
// models white on black), resampled to 128 x 128 and blurred, and the result darkens
// the collision world's triangles under the models, fading along the light. Scene
// objects own one, riders and traffic cars one or two. Every frame the owner calls
// UpdateRaster and then Render, with the main camera's update suspended around
// UpdateRaster. Distances in feet.
class EIProjectedShadow {
public:
    static constexpr int kRasterSize = 256;
    static constexpr int kSmallSize = 128;
    static constexpr int kBufferVertices = 1500;

    // The cameras and raster every shadow shares: a parallel camera of 2^n x 2^n
    // pixels looking along the light, a blur camera of half (or the same) size and the
    // shadow raster. False when any of them cannot be made (those made stay).
    static bool CreateSharedCameras(const mv2::scene::Light* light, bool half, int n);
    static void DestroySharedCameras();

    // The models' clumps are not owned; the lights are not owned either. The casting
    // sphere starts at the first clump's frame position.
    EIProjectedShadow(mv2::scene::Clump* const* clumps, int count, mv2::scene::Light* light,
                      mv2::scene::Light* secondLight);
    virtual ~EIProjectedShadow();
    EIProjectedShadow(const EIProjectedShadow&) = delete;
    EIProjectedShadow& operator=(const EIProjectedShadow&) = delete;

    // Draws the shadow raster: index -1 all clumps, 0 to count - 1 one of them;
    // `matrix` places the shadow's centre (null: the first clump frame's placement).
    // Outside any camera's update.
    void UpdateRaster(int index, const mv2::scene::Matrix* matrix);
    // Lays the shadow onto the triangles of `world` that meet the cast volume, inside
    // the main camera's update.
    void Render(mv2::scene::World* world);

    // The world point's place in the shadow: u, v across the raster (0..1 inside it)
    // and the depth along the light, 0 at the camera and 1 at the shadow's reach.
    mv2::scene::V3d ProjectToShadow(mv2::scene::V3d point) const;
    // The height a laid shadow is raised above the ground on the course being ridden.
    static float RaiseAboveGround(int sport, int courseId);
    // The colour byte of a laid corner at a depth along the light.
    int CornerShade(float depth) const;

    std::vector<mv2::scene::Clump*> clumps;
    mv2::scene::V3d localCentre{0, 0, 0};
    float radius = 0;
    mv2::scene::V3d centre{0, 0, 0};
    std::optional<EIShadowCamera> camera;  // own camera, when no shared one exists
    mv2::scene::Light* light = nullptr;
    std::optional<EIShadowCamera> blurCamera;  // own blur camera, when no shared one exists
    mv2::gpu::RasterPtr raster;                // own shadow raster, when no shared one exists
    mv2::gpu::RasterPtr smallRaster;
    mv2::gpu::RasterPtr blurRaster;
    int clumpCount = 0;
    mv2::scene::Light* secondLight = nullptr;
    int blurPasses = 2;
    mv2::gpu::Raster* currentRaster = nullptr;
    float shadowLength = 300;
    float strength = 0.7f;
    mv2::scene::BBox castVolume;
    bool fade = true;
    int trianglesDrawn = 0;
    // Batches drawn by the last Render (a new batch every kBufferVertices vertices).
    int batchesDrawn = 0;

private:
    mv2::gpu::Camera* shadowCamera() const;
    mv2::gpu::Camera* blurCameraInUse() const;
    const mv2::gpu::RasterPtr& shadowRaster() const;
    // Sets a camera's clip planes and view window from the radius and centres it.
    void setFrustum(mv2::gpu::Camera& camera) const;
    void centreCamera(mv2::gpu::Camera& camera) const;
    void renderRaster(int index);
    void drawSilhouettes(int index, mv2::gpu::Camera& camera);
    void invertRaster(mv2::gpu::Camera& camera);
    // Draws one raster into another through the blur camera, its texture coordinates moved by `offset`.
    void resample(const mv2::gpu::RasterPtr& from, const mv2::gpu::RasterPtr& to, float offset);
    void computeCastVolume();

    std::unique_ptr<mv2::gpu::Effect> ownCaster_;  // the silhouette effect without shared cameras
};
