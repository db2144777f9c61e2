// Course streams: the table of contents or the clump chunks, and the tail of per-block
// values after them.
#include "engine/world/optimized_stream.h"
#include "fuzz/fuzz_target.h"
#include "tools/coursegen/course_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto contents =
        mv2::world::ReadCourseStream([&] { return std::make_unique<mv2::scene::MemoryReadStream>(bytes); });
    if (contents && contents->tail) {
        const auto& tail = *contents->tail;
        for (std::size_t i = 0; i < tail.present.size(); ++i)
            (void)(tail.countsA.at(i) + tail.countsB.at(i) + tail.spheres.at(i)[3]);
    }
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    const auto blocks = mv2::coursegen::courseBlocks();
    Bytes optimized = mv2::coursegen::blockStreamBytes(blocks);
    // The same blocks as an authored stream: a clump chunk per block, then the tail of
    // the optimized stream (it starts after the last atomic the table names).
    mv2::scene::MemoryReadStream listed(optimized);
    const auto toc = mv2::scene::Toc::read(listed);
    mv2::scene::MemoryWriteStream authored;
    for (const auto& block : blocks) {
        auto clump = mv2::scene::Clump::create();
        clump->setFrame(mv2::scene::Frame::create());
        for (const auto* list : {&block.level0, &block.level1})
            for (const auto& atomic : *list) {
                auto copy = atomic->clone();
                copy->setFrame(clump->frame());
                clump->addAtomic(std::move(copy));
            }
        clump->streamWrite(authored);
    }
    if (toc) {
        const auto& last = toc->entries().back();
        const auto tailAt = static_cast<std::ptrdiff_t>(last.offset + 12 + last.size);
        authored.write(optimized.data() + tailAt, optimized.size() - static_cast<std::size_t>(tailAt));
    }
    return {optimized, authored.take()};
}
