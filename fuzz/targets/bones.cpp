// Bone hierarchies.
#include "fuzz/scene_seeds.h"
#include "platform/scene/hanim.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mv2::scene::MemoryReadStream stream(std::span(data, size));
    // The result is discarded; only the reading counts.
    mv2::scene::HAnimHierarchy::streamRead(stream);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using namespace mv2::scene;
    namespace node = hanim_node_flag;
    // The four nodes cover Push, Pop and no flag, so mutation starts with each of these cases in
    // the stream.
    const auto bones = HAnimHierarchy::create({{1, node::Push}, {2, node::Pop}, {3, 0}, {4, node::Pop}});
    return {written([&](auto& s) { return bones->streamWrite(s); })};
}
