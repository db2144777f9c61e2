// Effect files (GLSL techniques and passes in our sectioned text).
#include "fuzz/fuzz_target.h"
#include "platform/gpu/effect_file.h"

// Parses each input as effect text and drops both the result and the error message, so only a
// crash or a sanitizer report counts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    mv2::gpu::parseEffectText(mv2::fuzz::textOf(data, size), &error);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    // The second technique leaves its pass unnamed, unlike the first.
    return {
        bytesOf("// depth\n@common\nuniform mat4 m;\n@technique renderDepth\n@pass p0\n@vertex\n"
                "void main() { gl_Position = m * vec4(0.0); }\n@fragment\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n"
                "@technique second\n@pass\n@vertex\nvoid main() {}\n@fragment\nvoid main() {}\n")};
}
