// The course collision cache (Bullet's serialisation of the terrain mesh behind our
// length and checksum trailer).
#include "platform/physics/terrain_cache.h"
#include "fuzz/fuzz_target.h"

#include <fstream>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = mv2::fuzz::writeScratchFile("course.col", std::span(data, size));
    std::string problem;
    mv2::physics::readTerrainCache(path, &problem);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using namespace mv2::physics;
    TerrainMesh::Builder builder;
    builder.addTriangle({0, 0, 0}, {10, 0, 0}, {0, 0, 10});
    builder.addTriangle({10, 0, 0}, {10, 1, 10}, {0, 0, 10});
    const auto mesh = builder.build();
    const std::string path = scratchFolder() + "/seed.col";
    std::string problem;
    if (!mesh || !writeTerrainCache(*mesh, path, &problem)) return {};
    std::ifstream in(path, std::ios::binary);
    return {Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
}
