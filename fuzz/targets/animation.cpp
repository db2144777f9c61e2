// Animation clips (key frames per bone).
#include "fuzz/scene_seeds.h"
#include "platform/scene/anim_clip.h"
#include "tools/coursegen/models.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mv2::scene::MemoryReadStream stream(std::span(data, size));
    // The result is dropped at once, as only the reading is under test.
    mv2::scene::AnimClip::streamRead(stream);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    // Two clips from the scene writer, each a seed of its own, let mutation start from whole
    // streams.
    return {written([](auto& s) { return coursegen::roadBikeClip(0)->streamWrite(s); }),
            written([](auto& s) { return coursegen::riderClip(1)->streamWrite(s); })};
}
