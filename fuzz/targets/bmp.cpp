// BMP images.
#include "fuzz/fuzz_target.h"
#include "platform/scene/image.h"
#include "tools/coursegen/course_textures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The decoder gets a vector of exactly the input's size, with no spare bytes behind it.
    mv2::scene::decodeBmp(std::vector<std::uint8_t>(data, data + size));
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using namespace mv2::scene;
    auto odd = Image::create(5, 3);  // an odd width pads rows where the format pads them
    // The cast wraps at 256, so byte 7 gets 259 - 256 = 3, and neighbouring bytes always differ.
    for (std::size_t i = 0; i < odd->pixels.size(); ++i) odd->pixels[i] = static_cast<std::uint8_t>(i * 37);
    std::vector<Bytes> seeds;
    for (const auto& image : {odd, coursegen::solidImage(10, 200, 30)}) {
        auto bytes = encodeBmp(*image);
        seeds.push_back(std::move(bytes));
    }
    return seeds;
}
