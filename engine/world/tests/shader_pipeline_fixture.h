#pragma once

#include "engine/world/tests/world_test_support.h"
#include "platform/gpu/device.h"
#include "platform/gpu/tests/gpu_fixture.h"
#include "platform/scene/light.h"
#include "platform/scene/world.h"

#include <memory>

namespace mv2::world::testing {

// A started engine on the headless device and a 64 x 64 camera of our own, `distance`
// ft from the origin along -z looking at it (or from above looking down).
class RenderedWorldTest : public WorldTest {
protected:
    void SetUp() override {
        startWindowed();
        ASSERT_TRUE(engine->device());
        cameraFrame = scene::Frame::create();
        camera = gpu::Camera::create();
        camera->raster = gpu::Raster::create(64, 64, gpu::RasterType::CameraTexture);
        camera->zRaster = gpu::Raster::create(64, 64, gpu::RasterType::ZBuffer);
        camera->setFrame(cameraFrame.get());
        camera->nearClip = 0.1f;
        camera->farClip = 100;
        camera->setViewWindow(0.5f, 0.5f);
        lookFromFront(5);
    }
    void lookFromFront(float distance) {
        cameraFrame->matrix() = scene::Matrix::translation({0, 0, -distance});
        cameraFrame->updateObjects();
    }
    // Above the point, looking straight down (at -y), picture top toward +z.
    void lookDownFrom(scene::V3d position) {
        cameraFrame->matrix() = scene::Matrix::rotation({1, 0, 0}, 90);
        cameraFrame->matrix().pos = position;
        cameraFrame->updateObjects();
    }
    gpu::Renderer& renderer() { return engine->device()->renderer(); }
    // Clears the picture and draws into it.
    template <typename Draw>
    std::shared_ptr<scene::Image> picture(Draw draw, scene::RGBA clear = {0, 0, 0, 255}) {
        EXPECT_TRUE(camera->beginUpdate());
        camera->clear(clear, gpu::clear_flag::Image | gpu::clear_flag::Z);
        draw();
        camera->endUpdate();
        return camera->raster->readPixels();
    }

    std::unique_ptr<scene::Frame> cameraFrame;
    std::unique_ptr<gpu::Camera> camera;
};

// A flat square of ground at height 0, `half` ft each side of the origin, cut into
// `cuts` x `cuts` squares of two triangles each, white by its prelight colours.
inline std::unique_ptr<scene::World> flatGround(float half, int cuts = 1) {
    auto world = scene::World::create();
    world->materials = {scene::Material::create()};
    auto sector = std::make_unique<scene::WorldSector>();
    const float step = 2 * half / cuts;
    for (int j = 0; j <= cuts; ++j)
        for (int i = 0; i <= cuts; ++i) {
            sector->vertices.push_back({-half + i * step, 0, -half + j * step});
            sector->prelit.push_back({255, 255, 255, 255});
        }
    const auto at = [cuts](int i, int j) { return static_cast<std::uint32_t>(j * (cuts + 1) + i); };
    for (int j = 0; j < cuts; ++j)
        for (int i = 0; i < cuts; ++i) {
            sector->triangles.push_back({{at(i, j), at(i, j + 1), at(i + 1, j)}, 0});  // facing up
            sector->triangles.push_back({{at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)}, 0});
        }
    world->addSector(std::move(sector));
    return world;
}

// A directional light shining straight down.
inline std::unique_ptr<scene::Light> sunFromAbove(scene::Frame& frame) {
    auto light = scene::Light::create(scene::LightType::Directional);
    frame.matrix() = scene::Matrix::rotation({1, 0, 0}, 90);
    light->setFrame(&frame);
    return light;
}

}  // namespace mv2::world::testing
