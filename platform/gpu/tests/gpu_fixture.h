#pragma once

#include "platform/gpu/device.h"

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

inline void expectPixel(const scene::Image& image, int x, int y, std::array<int, 3> rgb, int tolerance = 3) {
    const std::uint8_t* p = image.pixel(x, y);
    EXPECT_NEAR(p[0], rgb[0], tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(p[1], rgb[1], tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(p[2], rgb[2], tolerance) << "at " << x << "," << y;
}

}  // namespace mv2::gpu::testing
