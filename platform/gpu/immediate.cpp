/*
 * Draws small batches of coloured, optionally textured vertices straight away, in raster pixels or
 * in 3D space. The public render calls wrap their texture or raster in a `Source` and meet in
 * `draw`, which sets states, texture and uniforms, packs the vertices into a shared streaming
 * buffer and issues one draw call. Both vertex kinds share one shader and one packed layout, with
 * a uniform choosing the path. A current camera is needed: without one, nothing is drawn.
 */
#include "platform/gpu/immediate.h"

#include "platform/gpu/camera.h"
#include "platform/gpu/gl.h"
#include "platform/gpu/gl_state.h"
#include "platform/gpu/texture_cache.h"

#include <type_traits>

namespace mv2::gpu {
namespace {

// At 36 bytes a packed vertex, one batch can hold 29127 vertices.
constexpr std::size_t kBufferBytes = 1 << 20;

// The locations must match the attribute setup in the constructor, and `#version` has to stay the
// first thing in the string. In 2D, on a raster 640 wide, x = 320 lands at 0 in clip space, and y
// = 0 at -1.
const char* const kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColour;
layout(location = 2) in vec2 aUV;
uniform int uTwoD;
uniform vec2 uRasterSize;
uniform mat4 uToClip;
uniform float uTextured;
out vec4 vColour;
out vec2 vUV;
flat out float vTextured;
void main() {
    vColour = aColour;
    vUV = aUV;
    vTextured = uTextured;
    if (uTwoD == 1) {
        // Pixels from the top left; rasters keep their top row first, which is GL's y = -1.
        gl_Position = vec4(aPosition.x / uRasterSize.x * 2.0 - 1.0, aPosition.y / uRasterSize.y * 2.0 - 1.0, 0.0, 1.0);
    } else {
        gl_Position = uToClip * vec4(aPosition, 1.0);
    }
}
)";

// With `vTextured` 0 the mix yields white and the vertex colour passes unchanged; with 1 the texel
// multiplies it.
const char* const kFragment = R"(#version 330 core
in vec4 vColour;
in vec2 vUV;
flat in float vTextured;
uniform sampler2D uTexture;
out vec4 fragColour;
void main() {
    fragColour = vColour * mix(vec4(1.0), texture(uTexture, vUV), vTextured);
}
)";

GLenum glPrimitive(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::LineList: return GL_LINES;
        case PrimitiveType::PolyLine: return GL_LINE_STRIP;
        case PrimitiveType::TriList: return GL_TRIANGLES;
        case PrimitiveType::TriStrip: return GL_TRIANGLE_STRIP;
        case PrimitiveType::TriFan: return GL_TRIANGLE_FAN;
        case PrimitiveType::PointList: return GL_POINTS;
    }
    return GL_TRIANGLES;
}

// Position 3, colour 4, uv 2.
struct PackedVertex {
    // Nine floats without gaps; the constructor's stride and offsets and the first-vertex sum in
    // `draw` rest on this layout.
    float x, y, z, r, g, b, a, u, v;
};

template <typename Vertex>
PackedVertex pack(const Vertex& v) {
    // Zeroed first, so a 2D vertex, which has no depth, gets z = 0.
    PackedVertex p{};
    if constexpr (std::is_same_v<Vertex, Im2DVertex>)
        p.x = v.x, p.y = v.y;
    else
        p.x = v.position.x, p.y = v.position.y, p.z = v.position.z;
    // Bytes become 0 to 1: 255 gives 1.0 and 51 gives 0.2.
    p.r = v.colour.red / 255.0f, p.g = v.colour.green / 255.0f, p.b = v.colour.blue / 255.0f;
    p.a = v.colour.alpha / 255.0f, p.u = v.u, p.v = v.v;
    return p;
}

}  // namespace

RenderStates Immediate::defaultStates2D() {
    RenderStates s;
    s.zTest = s.zWrite = false;
    s.blend = true;
    s.cull = CullMode::None;
    return s;
}

RenderStates Immediate::defaultStates3D() {
    RenderStates s;
    s.blend = true;
    s.cull = CullMode::None;
    return s;
}

// Returns null when the shader program cannot be made. The constructor is private, hence the plain
// `new`, and it can rely on a valid program.
std::unique_ptr<Immediate> Immediate::create(TextureCache& textures, std::string* error) {
    auto program = ShaderProgram::create(kVertex, kFragment, error);
    if (!program) return nullptr;
    // Texture unit 0 is the one `bindSource` binds to.
    program->set("uTexture", 0);
    return std::unique_ptr<Immediate>(new Immediate(textures, std::move(program)));
}

Immediate::Immediate(TextureCache& textures, std::unique_ptr<ShaderProgram> program)
    : textures_(textures), program_(std::move(program)) {
    twoDAt_ = program_->location("uTwoD");
    rasterSizeAt_ = program_->location("uRasterSize");
    toClipAt_ = program_->location("uToClip");
    texturedAt_ = program_->location("uTextured");
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    GlState::current().bindVertexArray(vao_);
    // `glVertexAttribPointer` stores the buffer bound at that moment in the vertex array, so this
    // must come before the attribute calls.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, kBufferBytes, nullptr, GL_STREAM_DRAW);
    const GLsizei stride = sizeof(PackedVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(7 * sizeof(float)));
}

// Deletes GL objects, so the context they were made in must still be current.
Immediate::~Immediate() {
    deleteBuffer(vbo_);
    deleteVertexArray(vao_);
}

// Puts the source on unit 0 and tells whether there is a texture to read. A raster wins over a
// scene texture, and a set `sampler` overrides either one's own sampling.
bool Immediate::bindSource(Source source) {
    GlState& gl = GlState::current();
    if (source.raster) {
        const unsigned name = source.raster->glTexture();
        gl.bindSampled(0, GL_TEXTURE_2D, name, sampler ? *sampler : SamplerState::clamped(),
                       source.raster->mipmapped());
        return name != 0;
    }
    // Both the pointer and the texture it points to may be null; either way the primitives are
    // drawn in plain vertex colour.
    if (source.texture && *source.texture)
        return textures_.bind(*source.texture, 0, sampler ? &*sampler : nullptr) != 0;
    // Unit 0 keeps whatever it held; the caller's `uTextured` of 0 takes that texel out of the
    // result.
    return false;
}

template <typename Vertex>
void Immediate::draw(PrimitiveType type, std::span<const Vertex> vertices, Source source,
                     const scene::Matrix* transform, bool depthTest) {
    const Camera* camera = Camera::current();
    const std::size_t bytes = vertices.size() * sizeof(PackedVertex);
    // A batch larger than the whole buffer is dropped, not split. Leaving here comes before any
    // state has been changed.
    if (!camera || vertices.empty() || bytes > kBufferBytes) return;
    constexpr bool twoD = std::is_same_v<Vertex, Im2DVertex>;
    GlState& gl = GlState::current();
    Mat4 toClip = camera->worldToClip();
    // The transform applies first and the camera second; swapping the arguments would move
    // vertices in clip space.
    if (transform) toClip = then(fromScene(*transform), toClip);
    // A copy, so turning the depth test off below does not stick to the caller's states.
    RenderStates s = twoD ? states2D : states3D;
    if (!depthTest) s.zTest = false;
    gl.applyStates(s, toClip);
    const bool textured = bindSource(source);
    program_->set(twoDAt_, twoD ? 1 : 0);
    program_->set(rasterSizeAt_, std::array<float, 2>{static_cast<float>(camera->raster->width()),
                                                      static_cast<float>(camera->raster->height())});
    if (!twoD) program_->set(toClipAt_, toClip);
    program_->set(texturedAt_, textured ? 1.0f : 0.0f);
    gl.bindVertexArray(vao_);
    // The vertex array does not restore the GL_ARRAY_BUFFER binding, and the calls below act on
    // that binding.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Vertices follow each other through the buffer; a full buffer is renewed (the
    // driver keeps the old storage for the draws still reading it).
    if (used_ + bytes > kBufferBytes) {
        // With 29120 vertices written (1048320 bytes), ten more would end at 1048680, past
        // 1048576, so the storage is renewed and writing restarts at 0.
        glBufferData(GL_ARRAY_BUFFER, kBufferBytes, nullptr, GL_STREAM_DRAW);
        used_ = 0;
    }
    // Unsynchronized mapping does not wait for the GPU. That holds up because a range is written
    // just once between renewals, so no pending draw reads the bytes being filled.
    void* target = glMapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(used_), static_cast<GLsizeiptr>(bytes),
                                    GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    // When mapping fails nothing is drawn and `used_` stays put, so the next draw tries the same
    // range.
    if (!target) return;
    auto* out = static_cast<PackedVertex*>(target);
    for (const Vertex& v : vertices) *out++ = pack(v);
    glUnmapBuffer(GL_ARRAY_BUFFER);
    // The attribute offsets start at the buffer's beginning, so the batch is picked by its first
    // vertex: 216 bytes used means vertex 6. The division is exact because `used_` grows by whole
    // vertices.
    glDrawArrays(glPrimitive(type), static_cast<GLint>(used_ / sizeof(PackedVertex)),
                 static_cast<GLsizei>(vertices.size()));
    used_ += bytes;
}

void Immediate::render2D(PrimitiveType type, std::span<const Im2DVertex> vertices, const scene::TexturePtr& texture) {
    draw(type, vertices, {&texture, nullptr}, nullptr, false);
}

void Immediate::render2D(PrimitiveType type, std::span<const Im2DVertex> vertices, const Raster& texture) {
    draw(type, vertices, {nullptr, &texture}, nullptr, false);
}

bool Immediate::render2DTriangle(std::span<const Im2DVertex> vertices, std::size_t i0, std::size_t i1, std::size_t i2,
                                 const scene::TexturePtr& texture) {
    // The indices are checked before any vertex is read; an empty array fails for each index.
    if (i0 >= vertices.size() || i1 >= vertices.size() || i2 >= vertices.size()) return false;
    // Copied out in index order, so the triangle goes through the ordinary unindexed path.
    const Im2DVertex triangle[] = {vertices[i0], vertices[i1], vertices[i2]};
    render2D(PrimitiveType::TriList, triangle, texture);
    return true;
}

void Immediate::render3D(PrimitiveType type, std::span<const Im3DVertex> vertices, const scene::Matrix* transform,
                         const scene::TexturePtr& texture, bool depthTest) {
    draw(type, vertices, {&texture, nullptr}, transform, depthTest);
}

void Immediate::render3D(PrimitiveType type, std::span<const Im3DVertex> vertices, const Raster& texture,
                         const scene::Matrix* transform) {
    // Passing true leaves the depth test to `states3D.zTest`.
    draw(type, vertices, {nullptr, &texture}, transform, true);
}

}  // namespace mv2::gpu
