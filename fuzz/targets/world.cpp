// Course worlds (sectors, materials, placed models and lights).
#include "platform/scene/world.h"
#include "fuzz/scene_seeds.h"
#include "tools/coursegen/terrain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mv2::fuzz::keepTexturesOffDisk();
    mv2::scene::MemoryReadStream stream(std::span(data, size));
    mv2::scene::World::streamRead(stream);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using namespace mv2::scene;
    // A small world of one sector keeps the fuzzer's inputs short; the course shows a real one.
    auto small = World::create();
    small->materials = {Material::create()};
    auto sector = std::make_unique<WorldSector>();
    sector->vertices = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}};
    sector->triangles = {{{0, 2, 1}, 0}};
    sector->texCoords[0] = {{0, 0}, {1, 0}, {0, 1}};
    small->addSector(std::move(sector));
    return {written([&](auto& s) { return small->streamWrite(s); }),
            written([](auto& s) { return coursegen::courseWorld(*coursegen::courseSpline())->streamWrite(s); })};
}
