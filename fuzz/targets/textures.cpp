// Texture dictionaries (named images with their sampling modes).
#include "fuzz/scene_seeds.h"
#include "platform/scene/tex_dictionary.h"
#include "tools/coursegen/course_textures.h"

// Reads a texture dictionary from the input in memory and drops the result, so the reading itself
// is what gets exercised. The seed is a small dictionary written by the matching writer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mv2::scene::MemoryReadStream stream(std::span(data, size));
    mv2::scene::TexDictionary::streamRead(stream);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using namespace mv2::scene;
    auto dictionary = TexDictionary::create();
    dictionary->add(Texture::create("solid", coursegen::solidImage(200, 40, 40)));
    // Unequal sides, 3 by 2, beside the solid image.
    dictionary->add(Texture::create("tiny", Image::create(3, 2)));
    return {written([&](auto& s) { return dictionary->streamWrite(s); })};
}
