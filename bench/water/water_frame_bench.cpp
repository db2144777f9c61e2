// One frame of a course's water at 960 x 600 on the software rasteriser, for each engine:
// the heightmap and normal map moved on, the refraction and reflection passes drawn (a
// small scene of two quads), the grid extruded and the surface drawn; against the floor
// of the same frame: one draw of the same grid with a plain effect. Reports the frame
// time of each and their ratio. The grid is a 64 x 64 simple grid (a radial grid of
// 64 segments for shader model 3) over a 64 x 64 FFT heightmap with 256 x 256 passes.
#include "engine/RWWater/tests/water_frame.h"
#include "platform/gpu/device.h"
#include "platform/gpu/effect_file.h"
#include "platform/gpu/gl.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {
using namespace mv2;
using namespace mv2::scene;

constexpr int kWidth = 960, kHeight = 600;

// One matrix and a constant colour, so that the floor frame costs little beyond transforming and
// filling the grid.
const char* const kPlain = R"(@common
uniform mat4 matWorldViewProject;
@technique plain
@pass
@vertex
layout(location = 0) in vec3 aPosition;
void main() { gl_Position = matWorldViewProject * vec4(aPosition, 1.0); }
@fragment
out vec4 fragColour;
void main() { fragColour = vec4(0.1, 0.3, 0.5, 1.0); }
)";

// Makes a clump of one flat quad, with the corners in strip order: 0, 1, 2 and 2, 1, 3 cover it.
std::unique_ptr<Clump> quad(const std::vector<V3d>& corners, RGBA colour) {
    auto g = Geometry::create(geometry_flag::Positions | geometry_flag::Prelit);
    g->morphTarget.vertices = corners;
    g->prelit.assign(4, colour);
    // The last two triangles repeat the first two with reversed winding, so the quad shows from
    // both sides even when back faces are culled.
    g->triangles = {{{0, 1, 2}, 0}, {{2, 1, 3}, 0}, {{0, 2, 1}, 0}, {{2, 3, 1}, 0}};
    g->materials = {Material::create()};
    // Needs the vertices, so it follows their assignment.
    g->computeBoundingSphere();
    auto clump = Clump::create();
    clump->setFrame(Frame::create());
    auto atomic = Atomic::create(g);
    // The atomic shares the clump's frame, so the corners are placed by that one frame.
    atomic->setFrame(clump->frame());
    clump->addAtomic(std::move(atomic));
    return clump;
}

// Builds the settings text for one engine. All engines share the heightmap, normal map and pass
// sizes, and only sm3 gets the radial grid, so the other three differ in nothing but the engine
// type.
std::string waterFile(const char* engine) {
    const bool sm3 = std::string(engine) == "sm3";
    return std::string("[heightmap type]=fft\n[heightmap resolution]=64\n[heightmap grid size]=64\n") +
           "[wind .x]=8\n[wind .z]=3\n[fft heightmap amplitude]=0.0005\n[fft heightmap smoothnes]=6\n" +
           "[heightmap update coef]=1\n[normalmap type]=fdraw\n[fd normalmap amplitude]=4\n" +
           (sm3 ? "[geometry type]=radial\n[radial grid max grid radius]=150\n[radial grid resolution]=64\n"
                  "[radial grid first radius]=2\n"
                : "[geometry type]=simple\n[simple grid size .x]=150\n[simple grid size .z]=150\n"
                  "[simple grid tesselation .x]=64\n[simple grid tesselation .z]=64\n") +
           "[extrude geometry]=1\n[geometry extrusion strength]=0.5\n[geometry uv scale on extrusion .x]=4\n" +
           "[geometry uv scale on extrusion .y]=4\n[engine type]=" + engine + "\n" +
           "[enable reflection]=1\n[reflection resolution]=256\n[enable refraction]=1\n" +
           "[refraction resolution]=256\n[engine reflection strength]=0.05\n[engine full reflection distance]=60\n" +
           "[engine global transparency]=0.1\n[engine refraction diffuse color .b]=0.4\n";
}

// The device is declared first and so destroyed last, after the effect, clumps and camera that
// were used with it.
struct Scene {
    std::unique_ptr<gpu::Device> device;
    std::unique_ptr<Frame> cameraFrame = Frame::create();
    std::unique_ptr<gpu::Camera> camera = gpu::Camera::create();
    // Upright, 22 units in front of the camera, which stands at z = 12.
    std::unique_ptr<Clump> panel =
        quad({{-6, 0.5f, -10}, {6, 0.5f, -10}, {-6, 6, -10}, {6, 6, -10}}, {230, 20, 20, 255});
    // Level at y = -3 and reaching to z = 20, so it also runs beneath the camera.
    std::unique_ptr<Clump> floor =
        quad({{-40, -3, -60}, {40, -3, -60}, {-40, -3, 20}, {40, -3, 20}}, {20, 160, 60, 255});
    std::unique_ptr<gpu::Effect> plain;
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "mv2_water_bench";

    Scene() {
        std::string error;
        device = gpu::Device::createHeadless(&error);
        if (!device) {
            std::fprintf(stderr, "no GL device: %s\n", error.c_str());
            std::exit(1);
        }
        // Changes the directory of the whole process: relative paths resolve against the water
        // data from here on.
        std::filesystem::current_path(MV2_WATER_DATA);
        std::filesystem::create_directories(folder);
        camera->raster = gpu::Raster::create(kWidth, kHeight, gpu::RasterType::Camera);
        camera->zRaster = gpu::Raster::create(kWidth, kHeight, gpu::RasterType::ZBuffer);
        // 0.8 to 0.5 is the same 1.6 as 960 to 600, so the picture is not stretched.
        camera->setViewWindow(0.8f, 0.5f);
        camera->nearClip = 0.1f, camera->farClip = 400;
        Matrix& m = cameraFrame->matrix();
        // Looks along -z and about 17 degrees down (a fall of 0.3 over 1). With right along -x,
        // the cross product gives an up vector with positive y; right along +x would turn it
        // downwards.
        m.at = normalized({0, -0.3f, -1});
        m.right = {-1, 0, 0};
        m.up = cross(m.at, m.right);
        m.pos = {0, 6, 12};
        m.update();
        camera->setFrame(cameraFrame.get());
        plain = gpu::Effect::create(*gpu::parseEffectText(kPlain), device->renderer().textures(), &error);
    }
    ~Scene() { std::filesystem::remove_all(folder); }

    // Create takes a path, so the settings go through a file. The unnamed stream closes at the end
    // of its statement, which puts the whole text on disk before Create reads it.
    std::unique_ptr<cWater> water(const char* engine) {
        const auto path = folder / (std::string(engine) + ".txt");
        std::ofstream(path) << waterFile(engine);
        auto w = std::make_unique<cWater>();
        if (w->Create(path.wstring().c_str(), device.get(), &device->caps()) != cWater::kReady) {
            std::fprintf(stderr, "the %s water cannot be made\n", engine);
            std::exit(1);
        }
        return w;
    }

    // Times one whole camera update around the given drawing. Clearing is included for the water
    // and the floor alike, so it weighs on both figures.
    double frameSeconds(const std::function<void()>& drawing) {
        const auto start = std::chrono::steady_clock::now();
        camera->beginUpdate();
        camera->clear({40, 60, 80, 255}, gpu::clear_flag::Image | gpu::clear_flag::Z);
        drawing();
        camera->endUpdate();
        // GL may return before the drawing is done; without this wait the clock would stop while
        // work is still queued.
        glFinish();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Hands the two quads over as callbacks, so RunWaterFrame decides when each is drawn: the
    // floor as the part under water, the panel as the part above.
    void waterFrame(cWater& w, float seconds) {
        water::testing::WaterScene parts;
        parts.underwater = [&] { device->renderer().renderClump(*floor); };
        parts.above = [&] { device->renderer().renderClump(*panel); };
        water::testing::RunWaterFrame(w, *device, *camera, seconds, parts);
    }
    // Draws the water's own grid through the same camera, so the floor frame has the same geometry
    // as the frame it is compared with.
    void plainDraw(cWater& w) {
        const auto view = water::testing::waterViewOf(*camera);
        plain->setMatrix("matWorldViewProject", gpu::toGlClip(view.view * view.projection));
        plain->begin();
        plain->beginPass(0);
        w.grid->Render(device.get(), nullptr);
        plain->endPass();
        plain->end();
    }
};

void BM_WaterFrameAgainstOneGridDraw(benchmark::State& state) {
    // Static, so the device and scene are made once and serve all four engines and each repeated
    // entry; the water is made anew each time.
    static Scene scene;
    static const char* const engines[] = {"ffp", "sm1", "sm2", "sm3"};
    const char* engine = engines[state.range(0)];
    auto water = scene.water(engine);
    float seconds = 0;
    scene.frameSeconds([&] { scene.waterFrame(*water, seconds); });  // effects and textures reach the GPU
    double ours = 0, floor = 0;
    for (auto _ : state) {
        // Steps the water by a 60th of a second, so each frame is given a new time to move on to.
        seconds += 1.0f / 60;
        ours += scene.frameSeconds([&] { scene.waterFrame(*water, seconds); });
        // The floor frame follows each water frame, so both meet similar machine noise, while the
        // pause keeps it out of the library's reported time.
        state.PauseTiming();
        floor += scene.frameSeconds([&] { scene.plainDraw(*water); });
        state.ResumeTiming();
    }
    const double frames = static_cast<double>(state.iterations());
    state.SetLabel(engine);
    state.counters["ours_ms"] = ours / frames * 1000;
    state.counters["floor_ms"] = floor / frames * 1000;
    // Both totals cover the same number of frames, so their quotient is also the ratio of the mean
    // times.
    state.counters["ratio"] = ours / floor;
}
// The range 0 to 3 indexes the engines array and must change with it.
BENCHMARK(BM_WaterFrameAgainstOneGridDraw)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
