// Tables of contents in front of a stream's chunks, and the chunk walk that makes them.
#include "fuzz/scene_seeds.h"
#include "platform/scene/toc.h"
#include "tools/coursegen/models.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mv2::scene;
    {
        MemoryReadStream stream(std::span(data, size));
        Toc::read(stream);
    }
    MemoryReadStream stream(std::span(data, size));
    Toc::create(stream);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using namespace mv2::scene;
    // A clip and a model behind the table that lists them, as course files are laid out.
    const Bytes chunks = written([](auto& s) {
        return coursegen::roadBikeClip(0)->streamWrite(s) && coursegen::roadBikeCollision()->streamWrite(s);
    });
    MemoryReadStream in(chunks);
    auto toc = Toc::create(in);
    if (!toc) return {chunks};
    toc->shiftOffsets(toc->chunkSize());
    Bytes file = written([&](auto& s) { return toc->write(s); });
    file.insert(file.end(), chunks.begin(), chunks.end());
    return {file};
}
