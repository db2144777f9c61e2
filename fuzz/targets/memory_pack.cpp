// Course memory packs (".nmf"): entry counts, names, sizes, and the entry each name finds.
#include "engine/world/mem_pack.h"
#include "fuzz/fuzz_target.h"

// Parses the input as a pack from memory, looks up each entry's name and reads the last byte of
// its data; a pack the reader rejects ends the run. The seed comes from the matching writer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mv2::scene::MemoryReadStream stream(std::span(data, size));
    if (const auto entries = mv2::world::ReadMemPack(stream)) {
        for (const auto& entry : *entries) {
            (void)mv2::world::LightmapEntryIndex(entry.name);
            // back() is undefined on an empty vector, so null and empty are ruled out first.
            if (entry.data && !entry.data->empty()) (void)entry.data->back();
        }
    }
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using mv2::world::MemPackEntry;
    // The length excludes the terminating zero: "stream" gives six bytes.
    auto bytes = [](const char* text) {
        return std::make_shared<std::vector<std::uint8_t>>(text, text + std::char_traits<char>::length(text));
    };
    const std::vector<MemPackEntry> pack{
        {"x.nps", bytes("stream")}, {"LM_0.dds", bytes("lightmap")}, {"00020000.dds", bytes("numbered")}, {}};
    mv2::scene::MemoryWriteStream out;
    mv2::world::WriteMemPack(out, pack);
    return {out.take()};
}
