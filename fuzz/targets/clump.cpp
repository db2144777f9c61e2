// Model files (clumps: frames, geometries, materials, skins, bones, user data).
#include "platform/scene/clump.h"
#include "fuzz/scene_seeds.h"
#include "tools/coursegen/models.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Comes before the read, because a clump's materials would otherwise look for their textures
    // on disk; later calls change nothing.
    mv2::fuzz::keepTexturesOffDisk();
    mv2::scene::MemoryReadStream stream(std::span(data, size));
    mv2::scene::Clump::streamRead(stream);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    // Each model is written to its own stream, so they become three seeds rather than one.
    return {written([](auto& s) { return coursegen::roadBike("bike")->streamWrite(s); }),
            written([](auto& s) { return coursegen::roadBikeCollision()->streamWrite(s); }),
            written([](auto& s) { return coursegen::rider("rider")->streamWrite(s); })};
}
