// A frame of a course's worth of small textured models on the software rasteriser:
// 2000 atomics, each a lit 2 x 2 patch with one of 20 textures (in turn, so that
// neighbouring draws never share a texture), over a 960 x 600 picture, against the
// floor: the same triangles merged into one atomic drawn by one call. Reports the
// frame time of each and their ratio. The patches fill the picture (argument 100) or a
// quarter of it (25), where the cost of each draw weighs more against the pixels.
#include "platform/gpu/device.h"
#include "platform/gpu/gl.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

namespace {
using namespace mv2;
using namespace mv2::scene;

constexpr int kWidth = 960, kHeight = 600;
constexpr int kColumns = 50, kRows = 40, kTextures = 20, kCells = 2;

TexturePtr makeTexture(int n) {
    auto image = Image::create(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            std::uint8_t* p = image->pixel(x, y);
            p[0] = static_cast<std::uint8_t>(n * 12), p[1] = static_cast<std::uint8_t>(x * 4);
            p[2] = static_cast<std::uint8_t>(y * 4), p[3] = 255;
        }
    auto texture = Texture::create(std::to_string(n), image);
    texture->setFilter(FilterMode::LinearMipLinear);
    return texture;
}

// A patch of kCells x kCells quads, `size` wide, at `origin` (appended to `g`).
void addPatch(Geometry& g, V3d origin, float sx, float sy, std::uint16_t material) {
    const auto base = static_cast<std::uint32_t>(g.morphTarget.vertices.size());
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i) {
            g.morphTarget.vertices.push_back(origin + V3d{sx * i / kCells, sy * j / kCells, 0});
            g.morphTarget.normals.push_back({0, 0, -1});
            g.texCoords[0].push_back({static_cast<float>(i) / kCells, static_cast<float>(j) / kCells});
        }
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i) {
            const std::uint32_t q = base + static_cast<std::uint32_t>(j * (kCells + 1) + i);
            g.triangles.push_back({{q, q + kCells + 1, q + 1}, material});
            g.triangles.push_back({{q + 1, q + kCells + 1, q + kCells + 2}, material});
        }
}

GeometryPtr newGeometry(const TexturePtr& texture) {
    auto g = Geometry::create(geometry_flag::Positions | geometry_flag::Textured | geometry_flag::Normals |
                              geometry_flag::Light);
    g->materials = {Material::create()};
    g->materials[0]->texture = texture;
    return g;
}

// The atomics and their merged floor, with patches `side` wide in cells of 1.
struct Patches {
    std::unique_ptr<Clump> atomics = Clump::create();  // one atomic a patch
    std::unique_ptr<Clump> merged = Clump::create();   // every patch in one atomic

    Patches(float side, const std::vector<TexturePtr>& textures, World& world) {
        atomics->setFrame(Frame::create());
        merged->setFrame(Frame::create());
        auto all = newGeometry(textures[0]);
        for (int n = 0; n < kColumns * kRows; ++n) {
            const V3d at{static_cast<float>(n % kColumns), static_cast<float>(n / kColumns), 0};
            auto g = newGeometry(textures[static_cast<std::size_t>(n % kTextures)]);
            addPatch(*g, {0, 0, 0}, side, side, 0);
            g->computeBoundingSphere();
            Frame& frame = atomics->frame()->addChild(Frame::create());
            frame.translate(at, CombineOp::Replace);
            auto atomic = Atomic::create(std::move(g));
            atomic->setFrame(&frame);
            atomics->addAtomic(std::move(atomic));
            addPatch(*all, at, side, side, 0);
        }
        all->computeBoundingSphere();
        auto one = Atomic::create(std::move(all));
        one->setFrame(merged->frame());
        merged->addAtomic(std::move(one));
        world.addClump(*atomics);
        world.addClump(*merged);
    }
};

struct Scene {
    std::unique_ptr<gpu::Device> device;
    std::unique_ptr<Frame> cameraFrame = Frame::create();
    std::unique_ptr<gpu::Camera> camera = gpu::Camera::create();
    std::unique_ptr<World> world = World::create();
    std::unique_ptr<Light> ambient = Light::create(LightType::Ambient);
    std::unique_ptr<Light> sun = Light::create(LightType::Directional);
    std::unique_ptr<Frame> sunFrame = Frame::create();
    std::vector<TexturePtr> textures;
    std::map<int, std::unique_ptr<Patches>> patches;  // by the percent of the picture they cover

    Scene() {
        std::string error;
        device = gpu::Device::createHeadless(&error);
        if (!device) {
            std::fprintf(stderr, "no GL device: %s\n", error.c_str());
            std::exit(1);
        }
        camera->raster = gpu::Raster::create(kWidth, kHeight, gpu::RasterType::Camera);
        camera->zRaster = gpu::Raster::create(kWidth, kHeight, gpu::RasterType::ZBuffer);
        camera->projection = gpu::Projection::Parallel;
        camera->setViewWindow(kColumns / 2.0f, kRows / 2.0f);
        camera->nearClip = 0.1f, camera->farClip = 100;
        cameraFrame->translate({kColumns / 2.0f, kRows / 2.0f, -10}, CombineOp::Replace);
        camera->setFrame(cameraFrame.get());
        ambient->color = {0.3f, 0.3f, 0.3f, 1};
        sun->color = {0.7f, 0.7f, 0.7f, 1};
        sun->setFrame(sunFrame.get());
        world->addLight(*ambient);
        world->addLight(*sun);
        for (int t = 0; t < kTextures; ++t) textures.push_back(makeTexture(t));
    }
    Patches& covering(int percent) {
        auto& p = patches[percent];
        if (!p) p = std::make_unique<Patches>(std::sqrt(percent / 100.0f), textures, *world);
        return *p;
    }

    // One frame of the clump, to the last pixel.
    double frameSeconds(Clump& clump) {
        const auto start = std::chrono::steady_clock::now();
        camera->beginUpdate();
        camera->clear({40, 60, 80, 255}, gpu::clear_flag::Image | gpu::clear_flag::Z);
        device->renderer().renderClump(clump);
        camera->endUpdate();
        glFinish();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

void BM_TexturedAtomicsAgainstOneDraw(benchmark::State& state) {
    static Scene scene;
    Patches& patches = scene.covering(static_cast<int>(state.range(0)));
    scene.frameSeconds(*patches.atomics);  // textures and meshes reach the GPU
    scene.frameSeconds(*patches.merged);
    double ours = 0, floor = 0;
    for (auto _ : state) {
        ours += scene.frameSeconds(*patches.atomics);
        state.PauseTiming();
        floor += scene.frameSeconds(*patches.merged);
        state.ResumeTiming();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / frames * 1000;
    state.counters["floor_ms"] = floor / frames * 1000;
    state.counters["ratio"] = ours / floor;
}
BENCHMARK(BM_TexturedAtomicsAgainstOneDraw)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
