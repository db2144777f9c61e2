// A font's metrics file (<name>.met in a font folder): its face and height, then
// the face it names opened at that height.
#include "fuzz/fuzz_target.h"
#include "platform/ui2d/font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mv2::fuzz::writeScratchFile("fuzzed.met", std::span(data, size));
    mv2::ui2d::Font::read("fuzzed", mv2::fuzz::scratchFolder());
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    return {bytesOf("face=DejaVuSans.ttf\nheight=10\n"), bytesOf("face=DejaVuSansMono.ttf\r\nheight=14\r\n"),
            bytesOf("height=12\nface=missing.ttf\n")};
}
