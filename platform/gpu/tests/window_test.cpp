#include "platform/gpu/device.h"
#include "platform/gpu/gl.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

// Runs on SDL's offscreen video driver (set by the test's environment), which gives
// a real window surface with a GL context and no display.
namespace mv2::gpu {
namespace {

std::array<std::uint8_t, 4> windowPixel(int x, int glRow) {
    std::array<std::uint8_t, 4> p{};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(x, glRow, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

TEST(WindowTest, RastersReachTheWindowTheRightWayUp) {
    // SDL's video and its GL library stay loaded for the process, as in the program
    // (the window layer keeps them): SDL unloads the GL driver with the last window,
    // and the leak checker could then no longer name the allocations the driver keeps.
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_GL_LoadLibrary(nullptr);
    std::string error;
    auto device = Device::createWindowed("test", 64, 48, false, &error);
    if (!device) GTEST_SKIP() << "no SDL window with a GL context here: " << error;
    ASSERT_FALSE(device->context().isHeadless());
    ASSERT_FALSE(device->videoModes().empty());
    EXPECT_TRUE(device->videoModes()[0].windowed());
    EXPECT_TRUE(device->selectVideoMode(0));
    EXPECT_FALSE(device->selectVideoMode(static_cast<int>(device->videoModes().size())));

    // A raster red in its top half and blue in its bottom half, drawn through two
    // cameras on sub-rasters.
    auto raster = Raster::create(64, 48, RasterType::Camera);
    ASSERT_TRUE(raster);
    const struct {
        Rect rect;
        scene::RGBA colour;
    } bands[] = {{{0, 0, 64, 24}, {255, 0, 0, 255}}, {{0, 24, 64, 24}, {0, 0, 255, 255}}};
    for (const auto& band : bands) {
        auto camera = Camera::create();
        camera->raster = Raster::createSubRaster(raster, band.rect);
        ASSERT_TRUE(camera->beginUpdate());
        camera->clear(band.colour, clear_flag::Image);
        // Copying while a camera draws leaves its target and band as they were.
        ASSERT_TRUE(device->copyToWindow(*raster));
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(static_cast<unsigned>(bound), raster->glFramebuffer());
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        camera->endUpdate();
    }
    ASSERT_TRUE(device->copyToWindow(*raster));
    const auto [w, h] = device->context().drawableSize();
    ASSERT_GT(h, 0);
    const auto top = windowPixel(w / 2, h - 1), bottom = windowPixel(w / 2, 0);
    EXPECT_EQ(top[0], 255) << "the window's top row is the raster's top row";
    EXPECT_EQ(top[2], 0);
    EXPECT_EQ(bottom[2], 255);
    EXPECT_EQ(bottom[0], 0);
    device->showRaster(*raster, true);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    auto depth = Raster::create(8, 8, RasterType::ZBuffer);
    EXPECT_FALSE(device->copyToWindow(*depth)) << "a Z raster has no picture";
}

TEST(WindowTest, HeadlessDevicesHaveNoWindowToCopyTo) {
    std::string error;
    auto device = Device::createHeadless(&error);
    ASSERT_TRUE(device) << error;
    auto raster = Raster::create(8, 8, RasterType::Camera);
    EXPECT_FALSE(device->copyToWindow(*raster));
    device->showRaster(*raster, true);  // nothing to show, nothing happens
}

}  // namespace
}  // namespace mv2::gpu
