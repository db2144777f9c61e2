#pragma once

#include "platform/gpu/d3d_conventions.h"
#include "platform/gpu/device.h"
#include "platform/gpu/effect.h"
#include "platform/scene/clump.h"

#include <gtest/gtest.h>

namespace mv2::gpu::testing {

// A headless device for each test; the test is skipped (not failed) where the
// machine has no GL at all, so the reason shows in the output.
class GpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        device = Device::createHeadless(&error);
        ASSERT_TRUE(device) << error;
    }
    std::unique_ptr<Device> device;

    // A camera at `position` looking along +z, with colour and depth rasters.
    std::unique_ptr<Camera> makeCamera(int width, int height, scene::Frame& frame) {
        auto camera = Camera::create();
        camera->raster = Raster::create(width, height, RasterType::CameraTexture);
        camera->zRaster = Raster::create(width, height, RasterType::ZBuffer);
        camera->setFrame(&frame);
        camera->nearClip = 0.1f;
        camera->farClip = 100;
        return camera;
    }
};

// A 2 x 2 ft quad at z = 0 facing -z (toward a camera behind it on the z axis),
// with normals, texture coordinates (v 0 at the top) and one material.
inline std::unique_ptr<scene::Clump> quadClump(scene::TexturePtr texture = nullptr) {
    using namespace mv2::scene;
    auto g = Geometry::create(geometry_flag::Positions | geometry_flag::Textured | geometry_flag::Normals |
                              geometry_flag::Light);
    g->morphTarget.vertices = {{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}};
    g->morphTarget.normals.assign(4, {0, 0, -1});
    g->texCoords[0] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    g->triangles = {{{0, 1, 2}, 0}, {{2, 1, 3}, 0}};
    g->materials = {Material::create()};
    g->materials[0]->texture = std::move(texture);
    g->computeBoundingSphere();
    auto clump = Clump::create();
    clump->setFrame(Frame::create());
    auto atomic = Atomic::create(g);
    atomic->setFrame(clump->frame());
    clump->addAtomic(std::move(atomic));
    return clump;
}

// The pixel of the camera's raster that a world point lands on.
inline std::pair<int, int> pixelOf(const Camera& camera, scene::V3d p) {
    const scene::V3d v = scene::transformPoint(p, camera.viewMatrix());
    return {static_cast<int>(v.x / v.z * camera.raster->width()),
            static_cast<int>(v.y / v.z * camera.raster->height())};
}

// Gives the atomic a render callback that draws it through every pass of the effect,
// with "matWorldViewProject" built from its frame and the camera as Direct3D code does.
inline void drawThroughEffect(scene::Atomic& atomic, Effect& effect, Renderer& renderer, const Camera& camera) {
    atomic.renderCallback = [&effect, &renderer, &camera](scene::Atomic& a) {
        const D3DMatrix wvp = D3DMatrix::fromScene(a.frame()->ltm()) * d3dView(camera) * d3dProjection(camera);
        effect.setMatrix("matWorldViewProject", toGlClip(wvp));
        const int passes = effect.begin();
        for (int pass = 0; pass < passes; ++pass) {
            effect.beginPass(pass);
            renderer.drawAtomicMesh(a, [&](const scene::Material*) { effect.commitChanges(); });
            effect.endPass();
        }
        effect.end();
    };
}

inline void expectPixel(const scene::Image& image, int x, int y, std::array<int, 3> rgb, int tolerance = 3) {
    const std::uint8_t* p = image.pixel(x, y);
    EXPECT_NEAR(p[0], rgb[0], tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(p[1], rgb[1], tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(p[2], rgb[2], tolerance) << "at " << x << "," << y;
}

}  // namespace mv2::gpu::testing
