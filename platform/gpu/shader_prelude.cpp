/*
 * Edits GLSL source as text before it is compiled. The source is cut after its "#version" line,
 * which GLSL wants ahead of any declaration, and the shared declarations go into the gap. Where
 * work must follow the shader's own main, that main is renamed by a macro and a new one that calls
 * it is appended. Line directives keep compiler messages counting in the caller's source.
 */
#include "platform/gpu/shader_prelude.h"

#include <algorithm>
#include <regex>

namespace mv2::gpu {
namespace {

// Shared with gl_state.cpp's layout: six clip planes in the device's clip space, then
// the alpha-test reference (0..255) in x.
const char* const kDeviceBlock = R"(layout(std140) uniform MV2Device {
    vec4 mv2ClipPlanes[6];
    vec4 mv2AlphaTest;
};
)";

// The palette holds 256 bones of three rows each, so bone 2 reads rows 6, 7 and 8. Weights that
// add up to zero mark an unskinned vertex. A point goes in with w = 1 and picks up each row's
// fourth component as translation; a vector with w = 0 does not.
const char* const kVertexPrelude = R"(layout(std140) uniform MV2Skin {
    vec4 mv2Bones[768];
};
layout(location = 5) in vec4 mv2BoneIndices;
layout(location = 6) in vec4 mv2BoneWeights;
out float gl_ClipDistance[6];
vec3 mv2Skin(vec4 q) {
    if (mv2BoneWeights.x + mv2BoneWeights.y + mv2BoneWeights.z + mv2BoneWeights.w == 0.0) return q.xyz;
    vec3 r = vec3(0.0);
    for (int k = 0; k < 4; ++k) {
        int b = int(mv2BoneIndices[k]) * 3;
        r += mv2BoneWeights[k] * vec3(dot(mv2Bones[b], q), dot(mv2Bones[b + 1], q), dot(mv2Bones[b + 2], q));
    }
    return r;
}
vec3 mv2SkinPoint(vec3 p) { return mv2Skin(vec4(p, 1.0)); }
vec3 mv2SkinVector(vec3 v) { return mv2Skin(vec4(v, 0.0)); }
void mv2Clip(vec4 position) {
    for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = dot(mv2ClipPlanes[i], position);
}
)";

// An alpha equal to the reference passes, and a reference of 0 rejects no alpha from 0 up. With
// 128, an alpha of 0.5 gives 127.5 and is dropped.
const char* const kFragmentPrelude = R"(bool mv2AlphaRejects(float alpha) { return alpha * 255.0 < mv2AlphaTest.x; }
)";

struct Split {
    std::string head;  // up to and including the "#version" line
    std::string body;
    int headLines = 0;
};

Split splitAtVersion(const std::string& source) {
    static const std::regex version(R"((^|\n)[ \t]*#[ \t]*version[^\n]*(\n|$))");
    std::smatch match;
    if (!std::regex_search(source, match, version)) return {"#version 330 core\n", source, 0};
    const auto end = static_cast<std::size_t>(match.position(0) + match.length(0));
    Split split{source.substr(0, end), source.substr(end), 0};
    // A version line that ends the text has no newline, and the prelude would otherwise run on
    // from it.
    if (split.head.back() != '\n') split.head += '\n';
    split.headLines = static_cast<int>(std::count(split.head.begin(), split.head.end(), '\n'));
    return split;
}

// The source with its `main` renamed, so that the prelude's own main can call it.
std::string wrapped(const Split& split, const std::string& prelude, const std::string& epilogue) {
    return split.head + prelude + "#define main mv2UserMain\n#line " + std::to_string(split.headLines + 1) + "\n" +
           split.body + "\n#undef main\n" + epilogue;
}

}  // namespace

std::string withVertexPrelude(const std::string& source) {
    // Clipping runs after the shader's main has returned, so it sees the final gl_Position even
    // after an early return.
    return wrapped(splitAtVersion(source), std::string(kDeviceBlock) + kVertexPrelude,
                   "void main() {\n    mv2UserMain();\n    mv2Clip(gl_Position);\n}\n");
}

std::string withFragmentPrelude(const std::string& source) {
    static const std::regex output(
        R"((^|[;\n])\s*(layout\s*\([^)]*\)\s*)?out\s+((lowp|mediump|highp)\s+)?vec4\s+(\w+)\s*;)");
    const Split split = splitAtVersion(source);
    const std::string prelude = std::string(kDeviceBlock) + kFragmentPrelude;
    std::smatch match;
    // With no plain vec4 output there is no alpha to test, so main stays as written.
    if (!std::regex_search(split.body, match, output))
        return split.head + prelude + "#line " + std::to_string(split.headLines + 1) + "\n" + split.body;
    // Group 5 is the variable's name: "out vec4 fragColour;" gives "fragColour", whose alpha the
    // new main tests.
    const std::string colour = match[5];
    return wrapped(split, prelude,
                   "void main() {\n    mv2UserMain();\n    if (mv2AlphaRejects(" + colour + ".a)) discard;\n}\n");
}

}  // namespace mv2::gpu
