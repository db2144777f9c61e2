// Reading the sample course's world file against the raw read of its bytes: the
// file as tools/coursegen writes it (four terrain sectors and the road), read
// through the file-system manager as the course loader reads it, with the course
// textures already in the current dictionary as the loader has them.
#include "bench/side_by_side.h"
#include "platform/scene/tex_dictionary.h"
#include "platform/scene/world.h"
#include "tools/coursegen/terrain.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// GCC takes free() on what operator new returned for a mismatch; here operator new is malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {
using namespace mv2::scene;
namespace fs = std::filesystem;

struct SampleWorldFile {
    fs::path folder;
    fs::path path;
    std::shared_ptr<TexDictionary> textures = TexDictionary::create();

    SampleWorldFile() {
        char pattern[] = "/tmp/mv2-world-bench-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder / "DemoLoop.bsp";
        const auto spline = mv2::coursegen::courseSpline();
        if (!mv2::coursegen::courseWorld(*spline)->writeFile(path.string())) std::abort();
        for (const char* name : {"Grass", "Road", "LM_0"}) textures->add(Texture::create(name));
        TexDictionary::setCurrent(textures);
    }
    ~SampleWorldFile() { fs::remove_all(folder); }
};

SampleWorldFile& sample() {
    static SampleWorldFile file;
    return file;
}

// The reference: the file's bytes into memory with the C library, nothing parsed.
std::size_t rawRead(const fs::path& path, std::vector<unsigned char>& buffer) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) std::abort();
    std::fseek(file, 0, SEEK_END);
    buffer.resize(static_cast<std::size_t>(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
    std::fclose(file);
    return n;
}

void BM_SampleWorldRead(benchmark::State& state) {
    SampleWorldFile& file = sample();
    std::vector<unsigned char> buffer;
    mv2::bench::runSideBySide(
        state, 1, [&] { benchmark::DoNotOptimize(World::readFile(file.path.string())); },
        [&] { benchmark::DoNotOptimize(rawRead(file.path, buffer)); });
    const long before = allocations.load();
    const auto world = World::readFile(file.path.string());
    state.counters["allocations"] = static_cast<double>(allocations.load() - before);
    state.counters["bytes"] = static_cast<double>(fs::file_size(file.path));
    if (!world) state.SkipWithError("the sample world did not read");
}
BENCHMARK(BM_SampleWorldRead)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
