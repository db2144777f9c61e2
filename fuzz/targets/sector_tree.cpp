// Course sector trees (".rwl"): nodes, ids, link records.
#include "engine/world/sector_tree.h"
#include "fuzz/fuzz_target.h"
#include "tools/coursegen/course_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mv2::scene::MemoryReadStream stream(std::span(data, size));
    mv2::world::SectorLinkList links;
    std::uint32_t highestId = 0;
    if (const auto tree = mv2::world::LoadSectorTree(stream, 0.05f, 50, links, highestId)) {
        for (std::uint32_t id = 1; id <= tree->indexLength(); ++id) mv2::world::GetSectorNode(tree.get(), id);
        for (const auto& link : links)
            for (const auto* node : link.nodes)
                if (node) (void)node->id;
    }
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    Bytes withLinks = coursegen::sectorTreeBytes(coursegen::courseBlocks());
    // The same tree with two link records in place of none: (1, 5, 0) with one set of
    // entries, and (2, 3, 4) with none.
    withLinks.resize(withLinks.size() - 4);
    const std::uint8_t links[] = {2, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 1, 0,  // count, ids, n = 1
                                  1, 2, 0, 3, 0, 0, 0, 4, 0, 0, 0,                       // entry a, b, c, d
                                  5, 6, 0, 7, 0, 0, 0, 8, 0, 0, 0,                       //
                                  9, 1, 0, 2, 0, 0, 0, 3, 0, 0, 0,                       //
                                  2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0, 0};
    withLinks.insert(withLinks.end(), std::begin(links), std::end(links));
    return {coursegen::sectorTreeBytes(coursegen::courseBlocks()), withLinks};
}
