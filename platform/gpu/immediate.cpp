#include "platform/gpu/immediate.h"

#include "platform/gpu/camera.h"
#include "platform/gpu/gl.h"
#include "platform/gpu/texture_cache.h"

#include <vector>

namespace mv2::gpu {
namespace {

const char* const kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColour;
layout(location = 2) in vec2 aUV;
uniform int uTwoD;
uniform vec2 uRasterSize;
uniform mat4 uToClip;
out vec4 vColour;
out vec2 vUV;
void main() {
    vColour = aColour;
    vUV = aUV;
    if (uTwoD == 1) {
        // Pixels from the top left; rasters keep their top row first, which is GL's y = -1.
        gl_Position = vec4(aPosition.x / uRasterSize.x * 2.0 - 1.0, aPosition.y / uRasterSize.y * 2.0 - 1.0, 0.0, 1.0);
    } else {
        gl_Position = uToClip * vec4(aPosition, 1.0);
    }
}
)";

const char* const kFragment = R"(#version 330 core
in vec4 vColour;
in vec2 vUV;
uniform int uTextured;
uniform sampler2D uTexture;
out vec4 fragColour;
void main() {
    fragColour = uTextured == 1 ? vColour * texture(uTexture, vUV) : vColour;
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
    float x, y, z, r, g, b, a, u, v;
};

template <typename Vertex>
std::vector<PackedVertex> pack(std::span<const Vertex> vertices) {
    std::vector<PackedVertex> packed;
    packed.reserve(vertices.size());
    for (const Vertex& v : vertices) {
        PackedVertex p{};
        if constexpr (std::is_same_v<Vertex, Im2DVertex>)
            p.x = v.x, p.y = v.y;
        else
            p.x = v.position.x, p.y = v.position.y, p.z = v.position.z;
        p.r = v.colour.red / 255.0f, p.g = v.colour.green / 255.0f, p.b = v.colour.blue / 255.0f;
        p.a = v.colour.alpha / 255.0f, p.u = v.u, p.v = v.v;
        packed.push_back(p);
    }
    return packed;
}

}  // namespace

std::unique_ptr<Immediate> Immediate::create(TextureCache& textures, std::string* error) {
    auto program = ShaderProgram::create(kVertex, kFragment, error);
    if (!program) return nullptr;
    program->set("uTexture", 0);
    return std::unique_ptr<Immediate>(new Immediate(textures, std::move(program)));
}

Immediate::Immediate(TextureCache& textures, std::unique_ptr<ShaderProgram> program)
    : textures_(textures), program_(std::move(program)) {
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const GLsizei stride = sizeof(PackedVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(7 * sizeof(float)));
    glBindVertexArray(0);
}

Immediate::~Immediate() {
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
}

void Immediate::draw(PrimitiveType type, const void* data, std::size_t count, std::size_t stride, unsigned texture,
                     bool twoD, const scene::Matrix* transform, bool depthTest) {
    const Camera* camera = Camera::current();
    if (!camera || count == 0) return;
    program_->use();
    program_->set("uTwoD", twoD ? 1 : 0);
    program_->set("uRasterSize", std::array<float, 2>{static_cast<float>(camera->raster->width()),
                                                      static_cast<float>(camera->raster->height())});
    Mat4 toClip = camera->worldToClip();
    if (transform) toClip = then(fromScene(*transform), toClip);
    program_->set("uToClip", toClip);
    program_->set("uTextured", texture ? 1 : 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (twoD || !depthTest)
        glDisable(GL_DEPTH_TEST);
    else
        glEnable(GL_DEPTH_TEST);
    glDepthMask(twoD ? GL_FALSE : GL_TRUE);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * stride), data, GL_STREAM_DRAW);
    glDrawArrays(glPrimitive(type), 0, static_cast<GLsizei>(count));
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
}

void Immediate::render2D(PrimitiveType type, std::span<const Im2DVertex> vertices, const scene::TexturePtr& texture) {
    const auto packed = pack(vertices);
    draw(type, packed.data(), packed.size(), sizeof(PackedVertex), textures_.bind(texture), true, nullptr, false);
}

void Immediate::render2D(PrimitiveType type, std::span<const Im2DVertex> vertices, const Raster& texture) {
    const auto packed = pack(vertices);
    draw(type, packed.data(), packed.size(), sizeof(PackedVertex), texture.glTexture(), true, nullptr, false);
}

bool Immediate::render2DTriangle(std::span<const Im2DVertex> vertices, std::size_t i0, std::size_t i1, std::size_t i2,
                                 const scene::TexturePtr& texture) {
    if (i0 >= vertices.size() || i1 >= vertices.size() || i2 >= vertices.size()) return false;
    const Im2DVertex triangle[] = {vertices[i0], vertices[i1], vertices[i2]};
    render2D(PrimitiveType::TriList, triangle, texture);
    return true;
}

void Immediate::render3D(PrimitiveType type, std::span<const Im3DVertex> vertices, const scene::Matrix* transform,
                         const scene::TexturePtr& texture, bool depthTest) {
    const auto packed = pack(vertices);
    draw(type, packed.data(), packed.size(), sizeof(PackedVertex), textures_.bind(texture), false, transform,
         depthTest);
}

}  // namespace mv2::gpu
