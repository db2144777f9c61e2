#pragma once

#include "platform/gpu/immediate.h"

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace mv2::gpu {

class Renderer;

// Vertex or index data that the CPU rewrites (every frame for the water's grids) and
// the GPU draws: Direct3D's dynamic vertex and index buffers. Writing goes through
// `lock`, a window onto the buffer's contents, and `unlock`, which sends the window;
// the contents stay readable (a grid reads its positions back).
class DynamicBuffer {
public:
    enum class Kind { Vertices, Indices16 };
    // Null for a size of 0 or one that a 16-bit index buffer cannot fill whole.
    static std::unique_ptr<DynamicBuffer> create(Kind kind, std::size_t bytes);
    ~DynamicBuffer();
    DynamicBuffer(const DynamicBuffer&) = delete;
    DynamicBuffer& operator=(const DynamicBuffer&) = delete;

    Kind kind() const { return kind_; }
    std::size_t size() const { return contents_.size(); }
    // The bytes from `offset` on (`bytes` of them; 0: to the end) to write into; empty
    // when the range runs past the end or a lock is open.
    std::span<std::byte> lock(std::size_t offset = 0, std::size_t bytes = 0);
    // Sends what the open lock covers.
    void unlock();
    // Writes and sends in one step; false past the end.
    bool write(std::size_t offset, std::span<const std::byte> data);
    std::span<const std::byte> contents() const { return contents_; }
    unsigned glBuffer() const { return buffer_; }

private:
    DynamicBuffer(Kind kind, std::size_t bytes);
    Kind kind_;
    std::vector<std::byte> contents_;
    unsigned buffer_ = 0;
    std::size_t lockedOffset_ = 0, lockedBytes_ = 0;
    bool locked_ = false;
};

// How a vertex element is stored: floats, four bytes read as 0..1 in red, green,
// blue, alpha order, Direct3D's colour word (bytes blue, green, red, alpha), or four
// bytes read as whole numbers.
enum class VertexType { Float1, Float2, Float3, Float4, UByte4Norm, Colour, UByte4 };

// One element of a vertex declaration: which stream holds it, at which byte of the
// vertex, of what type, and the input location it feeds (shader_prelude.h).
struct VertexElement {
    int stream = 0;
    std::size_t offset = 0;
    VertexType type = VertexType::Float3;
    unsigned location = 0;
};

// A vertex declaration over up to two streams, with each stream's stride.
struct VertexLayout {
    std::vector<VertexElement> elements;
    std::array<std::size_t, 2> strides{0, 0};
};

// A declaration with the buffers of its streams and its 16-bit indices (optional),
// ready to draw. The buffers must outlive the binding; rewriting them in place
// needs no new binding.
class VertexBinding {
public:
    // Null when an element names a stream without a buffer or lies outside the stride,
    // or a buffer is of the wrong kind.
    static std::unique_ptr<VertexBinding> create(const VertexLayout& layout, const DynamicBuffer* stream0,
                                                 const DynamicBuffer* stream1 = nullptr,
                                                 const DynamicBuffer* indices = nullptr);
    ~VertexBinding();
    VertexBinding(const VertexBinding&) = delete;
    VertexBinding& operator=(const VertexBinding&) = delete;

    // Draws `primitives` primitives of the type with the program in use (an effect's
    // pass) under the renderer's render states (and the pass's): from index `first`
    // with vertex `baseVertex` added to each index, or without indices from vertex
    // `first`. False (nothing drawn) when no camera draws or the range runs past the
    // buffers.
    bool draw(Renderer& renderer, PrimitiveType type, int first, int primitives, int baseVertex = 0) const;

private:
    VertexBinding() = default;
    unsigned vao_ = 0;
    const DynamicBuffer* indices_ = nullptr;
    std::size_t vertexCount_ = 0;  // vertices every stream holds
};

// The indices or vertices that `primitives` primitives of a type take.
int elementsFor(PrimitiveType type, int primitives);

}  // namespace mv2::gpu
