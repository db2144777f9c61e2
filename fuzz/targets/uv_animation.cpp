// UV-animation dictionaries.
#include "fuzz/scene_seeds.h"
#include "platform/scene/uv_anim.h"
#include "tools/coursegen/models.h"

// Reads a UV-animation dictionary from the input in memory and discards it; the seed is the road
// bike's animations written by the matching writer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mv2::scene::MemoryReadStream stream(std::span(data, size));
    mv2::scene::UVAnimDictionary::streamRead(stream);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    return {written([](auto& s) { return coursegen::roadBikeUVAnims()->streamWrite(s); })};
}
