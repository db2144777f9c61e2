#pragma once

#include "engine/RWWater/tests/water_frame.h"
#include "engine/RWWater/tests/water_test_support.h"
#include "platform/gpu/tests/gpu_fixture.h"
#include "testing/temp_data_root.h"

#include <map>
#include <sstream>

namespace mv2::water::testing {

// A water patch at height 0 seen from a camera 6 ft above it and 12 ft back, looking
// down its length, with a red panel standing on the water 10 ft ahead of the origin
// (drawn only into the reflection) and a green floor 3 ft under the water (drawn only
// into the refraction), so that a colour on the water tells which picture it came from.
class WaterStage : public mv2::gpu::testing::GpuTest {
protected:
    static constexpr int kWidth = 96, kHeight = 72;
    mv2::testing::TempDataRoot root;
    InDataFolder data;
    std::unique_ptr<mv2::scene::Frame> cameraFrame = mv2::scene::Frame::create();
    std::unique_ptr<mv2::gpu::Camera> camera;
    std::unique_ptr<mv2::scene::Clump> redPanel, greenFloor;
    std::unique_ptr<cWater> water;

    void SetUp() override {
        GpuTest::SetUp();
        camera = makeCamera(kWidth, kHeight, *cameraFrame);
        camera->farClip = 200;
        camera->setViewWindow(0.8f, 0.6f);
        mv2::scene::Matrix& m = cameraFrame->matrix();
        m.at = mv2::scene::normalized({0, -0.4f, -1});
        m.right = {-1, 0, 0};
        m.up = mv2::scene::cross(m.at, m.right);
        m.pos = {0, 6, 12};
        m.update();
        redPanel = quad({{-6, 0.5f, -10}, {6, 0.5f, -10}, {-6, 6, -10}, {6, 6, -10}}, {230, 20, 20, 255});
        greenFloor = quad({{-4, -3, -20}, {4, -3, -20}, {-4, -3, 10}, {4, -3, 10}}, {20, 210, 40, 255});
    }

    // A quad of one colour, seen from both sides.
    static std::unique_ptr<mv2::scene::Clump> quad(const std::vector<mv2::scene::V3d>& corners,
                                                   mv2::scene::RGBA colour) {
        using namespace mv2::scene;
        auto g = Geometry::create(geometry_flag::Positions | geometry_flag::Prelit);
        g->morphTarget.vertices.assign(corners.begin(), corners.end());
        g->prelit.assign(4, colour);
        g->triangles = {{{0, 1, 2}, 0}, {{2, 1, 3}, 0}, {{0, 2, 1}, 0}, {{2, 3, 1}, 0}};
        g->materials = {Material::create()};
        g->computeBoundingSphere();
        auto clump = Clump::create();
        clump->setFrame(Frame::create());
        auto atomic = Atomic::create(g);
        atomic->setFrame(clump->frame());
        clump->addAtomic(std::move(atomic));
        return clump;
    }

    // The water file of a patch for an engine, with the settings given over the defaults.
    static std::string waterFile(const std::map<std::string, std::string>& settings) {
        std::map<std::string, std::string> all = {
            {"heightmap type", "perlin"},
            {"heightmap resolution", "32"},
            {"heightmap grid size", "20"},
            {"perlin octave count", "2"},
            {"perlin heightmap persistence", "0.5"},
            {"heightmap update coef", "1"},
            {"normalmap type", "fdraw"},
            {"fd normalmap amplitude", "0"},
            {"geometry type", "simple"},
            {"simple grid size .x", "60"},
            {"simple grid size .z", "60"},
            {"simple grid tesselation .x", "6"},
            {"simple grid tesselation .z", "6"},
            {"radial grid max grid radius", "80"},
            {"radial grid resolution", "24"},
            {"radial grid first radius", "4"},
            {"enable reflection", "1"},
            {"reflection resolution", "128"},
            {"enable refraction", "1"},
            {"refraction resolution", "128"},
            {"engine reflection strength", "0"},
            {"engine full reflection distance", "0.001"},
            {"engine global transparency", "0"},
            {"engine reflection diffuse color .r", "0.2"},
            {"engine reflection diffuse color .g", "0.4"},
            {"engine reflection diffuse color .b", "0.8"},
            {"engine refraction diffuse color .b", "0.5"},
        };
        for (const auto& [key, value] : settings) all[key] = value;
        std::ostringstream text;
        for (const auto& [key, value] : all) text << "[" << key << "]=" << value << "\n";
        return text.str();
    }

    // Builds the water from such a file; the result of Create.
    int create(const std::map<std::string, std::string>& settings) {
        const auto path = root.writeFile("water.txt", waterFile(settings)).wstring();
        water = std::make_unique<cWater>();
        return water->Create(path.c_str(), device.get(), &device->caps());
    }

    // One frame: the camera cleared to black, the water's passes and surface drawn.
    std::shared_ptr<mv2::scene::Image> frame(float seconds = 0) {
        EXPECT_TRUE(camera->beginUpdate());
        camera->clear({0, 0, 0, 255}, mv2::gpu::clear_flag::Image | mv2::gpu::clear_flag::Z);
        WaterScene scene;
        scene.underwater = [&] { device->renderer().renderClump(*greenFloor); };
        scene.above = [&] { device->renderer().renderClump(*redPanel); };
        RunWaterFrame(*water, *device, *camera, seconds, scene);
        camera->endUpdate();
        return camera->raster->readPixels();
    }

    // The colour where a point of the water lands on the picture.
    std::array<int, 3> at(const mv2::scene::Image& image, mv2::scene::V3d point) const {
        const auto [x, y] = mv2::gpu::testing::pixelOf(*camera, point);
        EXPECT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << "off the picture: " << x << "," << y;
        const std::uint8_t* p = image.pixel(std::clamp(x, 0, kWidth - 1), std::clamp(y, 0, kHeight - 1));
        return {p[0], p[1], p[2]};
    }

    // Points of the water: where the red panel's reflection lies, where the water is seen
    // against the white sky, above the green floor, and above nothing.
    static constexpr mv2::scene::V3d kReflectedPanel{0, 0, -2.3f};
    static constexpr mv2::scene::V3d kReflectedSky{-5, 0, 4};
    static constexpr mv2::scene::V3d kAboveFloor{0, 0, 2};
    static constexpr mv2::scene::V3d kAboveNothing{5, 0, 2};
};

inline bool reddish(const std::array<int, 3>& c) { return c[0] > 150 && c[1] < 80 && c[2] < 80; }
inline bool greenish(const std::array<int, 3>& c) { return c[1] > 150 && c[0] < 80 && c[2] < 80; }
inline bool whitish(const std::array<int, 3>& c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; }
inline bool refractionClear(const std::array<int, 3>& c) { return c[0] < 30 && c[1] < 30 && c[2] > 100; }

}  // namespace mv2::water::testing
