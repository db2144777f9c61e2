/*
 * Keeps vertex and index data in a CPU copy beside a GL buffer, ties such buffers to a vertex
 * layout and draws ranges from them. Data enters through lock and unlock, or write, which wraps
 * the two; unlock sends the locked range to the GPU. VertexBinding::create checks the layout
 * against the buffers and records it in a vertex array. Its draw then checks each requested range
 * against the vertex count and the CPU copy of the indices before any GL call, so a bad range is
 * refused instead of reaching the driver.
 */
#include "platform/gpu/dynamic_buffers.h"

#include "platform/gpu/camera.h"
#include "platform/gpu/gl.h"
#include "platform/gpu/gl_state.h"
#include "platform/gpu/renderer.h"

#include <algorithm>
#include <cstring>

namespace mv2::gpu {
namespace {

// The arguments glVertexAttribPointer needs for a type, with the bytes it takes up in a vertex,
// which create uses for its stride check.
struct Attribute {
    int size;
    GLenum type;
    bool normalised;
    std::size_t bytes;
};

Attribute attributeOf(VertexType type) {
    switch (type) {
        case VertexType::Float1: return {1, GL_FLOAT, false, 4};
        case VertexType::Float2: return {2, GL_FLOAT, false, 8};
        case VertexType::Float3: return {3, GL_FLOAT, false, 12};
        case VertexType::Float4: return {4, GL_FLOAT, false, 16};
        case VertexType::UByte4Norm: return {4, GL_UNSIGNED_BYTE, true, 4};
        // GL_BGRA in place of a component count makes GL swap blue and red while fetching. GL
        // accepts it only for normalised data, so the flag has to stay true.
        case VertexType::Colour: return {GL_BGRA, GL_UNSIGNED_BYTE, true, 4};
        case VertexType::UByte4: return {4, GL_UNSIGNED_BYTE, false, 4};
    }
    return {3, GL_FLOAT, false, 12};
}

GLenum glPrimitive(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::LineList: return GL_LINES;
        case PrimitiveType::PolyLine: return GL_LINE_STRIP;
        case PrimitiveType::TriStrip: return GL_TRIANGLE_STRIP;
        case PrimitiveType::TriFan: return GL_TRIANGLE_FAN;
        case PrimitiveType::PointList: return GL_POINTS;
        default: return GL_TRIANGLES;
    }
}

}  // namespace

// Strips and fans share vertices between neighbours: 10 triangles take 30 elements as a list but
// 12 as a strip. Zero or negative counts give 0, which draw treats as nothing to draw.
int elementsFor(PrimitiveType type, int primitives) {
    if (primitives <= 0) return 0;
    switch (type) {
        case PrimitiveType::LineList: return primitives * 2;
        case PrimitiveType::PolyLine: return primitives + 1;
        case PrimitiveType::TriList: return primitives * 3;
        case PrimitiveType::TriStrip:
        case PrimitiveType::TriFan: return primitives + 2;
        case PrimitiveType::PointList: return primitives;
    }
    return 0;
}

DynamicBuffer::DynamicBuffer(Kind kind, std::size_t bytes) : kind_(kind), contents_(bytes) {
    glGenBuffers(1, &buffer_);
    // Uploads go through the copy target, which no vertex array records.
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_);
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(bytes), contents_.data(), GL_DYNAMIC_DRAW);
}

std::unique_ptr<DynamicBuffer> DynamicBuffer::create(Kind kind, std::size_t bytes) {
    // Each index takes two bytes, so an odd size would end in half an index.
    if (bytes == 0 || (kind == Kind::Indices16 && bytes % 2 != 0)) return nullptr;
    return std::unique_ptr<DynamicBuffer>(new DynamicBuffer(kind, bytes));
}

DynamicBuffer::~DynamicBuffer() { deleteBuffer(buffer_); }

std::span<std::byte> DynamicBuffer::lock(std::size_t offset, std::size_t bytes) {
    // An offset past the end has to be refused first, because the subtractions below are unsigned
    // and would wrap.
    if (locked_ || offset > contents_.size()) return {};
    if (bytes == 0) bytes = contents_.size() - offset;
    // Compared with the remaining bytes, not as offset + bytes, which could overflow. In a buffer
    // of 100 bytes, offset 60 leaves 40, so a request for 50 is refused.
    if (bytes > contents_.size() - offset) return {};
    locked_ = true;
    lockedOffset_ = offset, lockedBytes_ = bytes;
    return std::span(contents_).subspan(offset, bytes);
}

// Without an open lock this does nothing. The range sent is the one lock remembered, whether or
// not all of it was written.
void DynamicBuffer::unlock() {
    if (!locked_) return;
    locked_ = false;
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_);
    if (lockedOffset_ == 0 && lockedBytes_ == contents_.size())
        // The whole buffer anew: fresh storage, so no draw still reading the old one waits.
        glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(contents_.size()), contents_.data(),
                     GL_DYNAMIC_DRAW);
    else
        glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(lockedOffset_),
                        static_cast<GLsizeiptr>(lockedBytes_), contents_.data() + lockedOffset_);
}

bool DynamicBuffer::write(std::size_t offset, std::span<const std::byte> data) {
    const auto window = lock(offset, data.size());
    // While another lock is open, lock returns an empty window, so the write fails and leaves that
    // lock as it was.
    if (window.size() != data.size() || data.empty()) {
        if (!window.empty()) unlock();
        return false;
    }
    std::memcpy(window.data(), data.data(), data.size());
    unlock();
    return true;
}

std::unique_ptr<VertexBinding> VertexBinding::create(const VertexLayout& layout, const DynamicBuffer* stream0,
                                                     const DynamicBuffer* stream1, const DynamicBuffer* indices) {
    const DynamicBuffer* streams[2] = {stream0, stream1};
    for (const DynamicBuffer* stream : streams)
        if (stream && stream->kind() != DynamicBuffer::Kind::Vertices) return nullptr;
    if (indices && indices->kind() != DynamicBuffer::Kind::Indices16) return nullptr;
    // Starts at the largest value so that the first element's stream sets it; a layout without
    // elements is refused before the value is used.
    std::size_t vertices = SIZE_MAX;
    for (const VertexElement& e : layout.elements) {
        // The order matters: the stream number is checked before it indexes the arrays, and a zero
        // stride is refused before the division below.
        if (e.stream < 0 || e.stream > 1 || !streams[e.stream] || layout.strides[e.stream] == 0 ||
            e.offset + attributeOf(e.type).bytes > layout.strides[e.stream])
            return nullptr;
        // The shortest stream decides. 1000 bytes at stride 24 hold 41 whole vertices and 320
        // bytes at stride 8 hold 40, so the binding has 40.
        vertices = std::min(vertices, streams[e.stream]->size() / layout.strides[e.stream]);
    }
    if (layout.elements.empty()) return nullptr;
    auto binding = std::unique_ptr<VertexBinding>(new VertexBinding());
    binding->indices_ = indices;
    binding->vertexCount_ = vertices;
    glGenVertexArrays(1, &binding->vao_);
    // Bound before the loop because the attribute settings and the index buffer are recorded in
    // the bound vertex array.
    GlState::current().bindVertexArray(binding->vao_);
    for (const VertexElement& e : layout.elements) {
        const Attribute a = attributeOf(e.type);
        // glVertexAttribPointer captures the buffer bound here, so each element binds its own
        // stream first. The array refers to the buffer by name, which unlock keeps even when it
        // allocates fresh storage.
        glBindBuffer(GL_ARRAY_BUFFER, streams[e.stream]->glBuffer());
        glEnableVertexAttribArray(e.location);
        // Integer types still reach the shader as floats: a byte of 255 reads as 1.0 when
        // normalised and as 255.0 otherwise.
        glVertexAttribPointer(e.location, a.size, a.type, a.normalised ? GL_TRUE : GL_FALSE,
                              static_cast<GLsizei>(layout.strides[e.stream]), reinterpret_cast<const void*>(e.offset));
    }
    if (indices) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->glBuffer());
    return binding;
}

VertexBinding::~VertexBinding() { deleteVertexArray(vao_); }

bool VertexBinding::draw(Renderer& renderer, PrimitiveType type, int first, int primitives, int baseVertex) const {
    const int count = elementsFor(type, primitives);
    // A count of 0 is refused here, which also ensures that the search for the largest index below
    // has at least one value.
    if (!Camera::current() || count == 0 || first < 0 || baseVertex < 0) return false;
    if (indices_) {
        // The size is in bytes and an index takes two. The sums are made in size_t so that large
        // int arguments cannot overflow.
        const std::size_t available = indices_->size() / 2;
        if (static_cast<std::size_t>(first) + static_cast<std::size_t>(count) > available) return false;
        // Every index, moved by the base vertex, must name a vertex the streams hold.
        const auto* values = reinterpret_cast<const std::uint16_t*>(indices_->contents().data());
        // Scans the CPU copy on each indexed draw, at a cost that grows with the count. With 128
        // vertices and base vertex 100, a largest index of 27 passes and 28 is refused.
        const auto largest = *std::max_element(values + first, values + first + count);
        if (static_cast<std::size_t>(largest) + static_cast<std::size_t>(baseVertex) >= vertexCount_) return false;
    } else if (static_cast<std::size_t>(first) + static_cast<std::size_t>(count) > vertexCount_) {
        return false;
    }
    renderer.applyStates();
    GlState::current().bindVertexArray(vao_);
    // With an index buffer bound, GL takes the start as a byte offset in a pointer argument, so
    // index 6 becomes 12.
    if (indices_)
        glDrawElementsBaseVertex(glPrimitive(type), count, GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first) * 2), baseVertex);
    else
        glDrawArrays(glPrimitive(type), first, count);
    return true;
}

}  // namespace mv2::gpu
