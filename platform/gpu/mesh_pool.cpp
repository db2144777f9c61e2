/*
 * Packs the data of many meshes into shared GL buffers. RangeAllocator does only byte arithmetic:
 * a list of free runs, split by allocate() and joined again by release(). MeshPool holds one
 * allocator beside each of its two buffers; add() asks the allocator for a range, replaces the
 * buffer with a larger one when none fits, then uploads. Growth keeps offsets as they were, so
 * ranges already handed out stay valid.
 */
#include "platform/gpu/mesh_pool.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/gl_state.h"

#include <algorithm>

namespace mv2::gpu {
namespace {
constexpr std::size_t kFirstCapacity = 256 * 1024;
}

std::optional<RangeAllocator::Range> RangeAllocator::allocate(std::size_t size, std::size_t alignment) {
    if (size == 0) return Range{0, 0};
    for (std::size_t i = 0; i < free_.size(); ++i) {
        const Range run = free_[i];
        // Rounds up by division because the alignment can be a vertex stride such as 44, not a
        // power of two. For 88 bytes in a free run at 100 of size 200, start is 132, leaving {100,
        // 32} and {220, 80}.
        const std::size_t start = (run.offset + alignment - 1) / alignment * alignment;
        if (start + size > run.offset + run.size) continue;
        // What is left before and after the range stays free.
        std::vector<Range> rest;
        if (start > run.offset) rest.push_back({run.offset, start - run.offset});
        if (start + size < run.offset + run.size) rest.push_back({start + size, run.offset + run.size - start - size});
        free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
        free_.insert(free_.begin() + static_cast<std::ptrdiff_t>(i), rest.begin(), rest.end());
        return Range{start, size};
    }
    return std::nullopt;
}

void RangeAllocator::release(Range range) {
    if (range.size == 0) return;
    const auto at = std::lower_bound(free_.begin(), free_.end(), range.offset,
                                     [](const Range& r, std::size_t offset) { return r.offset < offset; });
    // Inserting at the sorted position puts the runs it may touch directly beside it. With {0,
    // 100} and {150, 50} free, releasing {100, 50} first gives {100, 100}, then {0, 200}.
    auto it = free_.insert(at, range);
    // Merge with the free runs that touch it.
    if (it + 1 != free_.end() && it->offset + it->size == (it + 1)->offset) {
        it->size += (it + 1)->size;
        free_.erase(it + 1);
    }
    if (it != free_.begin() && (it - 1)->offset + (it - 1)->size == it->offset) {
        (it - 1)->size += it->size;
        free_.erase(it);
    }
}

void RangeAllocator::grow(std::size_t capacity) {
    if (capacity <= capacity_) return;
    release({capacity_, capacity - capacity_});
    capacity_ = capacity;
}

MeshPool::MeshPool(std::size_t stride, std::function<void()> describe)
    : stride_(stride), describe_(std::move(describe)) {
    glGenVertexArrays(1, &vao_);
}

MeshPool::~MeshPool() {
    deleteBuffer(ibo_);
    deleteBuffer(vbo_);
    deleteVertexArray(vao_);
}

// The vertex array must be bound first, as it records the index buffer binding and, with each
// attribute, the vertex buffer bound at that moment. A replaced buffer therefore needs all this
// again.
void MeshPool::describeArrays() {
    GlState::current().bindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    describe_();
}

MeshPool::Range MeshPool::add(RangeAllocator& ranges, unsigned& buffer, std::size_t alignment, const void* data,
                              std::size_t bytes) {
    auto range = ranges.allocate(bytes, alignment);
    while (!range) {
        // Twice the room (or what the data needs), the present contents copied over.
        const std::size_t old = ranges.capacity();
        // The last term leaves room for the data after any alignment gap at the old end, so one
        // growth is enough: from 262144 bytes, adding 1000000 at alignment 44 gives 1262188.
        const std::size_t capacity = std::max({kFirstCapacity, old * 2, old + bytes + alignment});
        unsigned grown = 0;
        glGenBuffers(1, &grown);
        glBindBuffer(GL_COPY_WRITE_BUFFER, grown);
        glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STATIC_DRAW);
        if (buffer && old) {
            glBindBuffer(GL_COPY_READ_BUFFER, buffer);
            glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, static_cast<GLsizeiptr>(old));
        }
        deleteBuffer(buffer);
        buffer = grown;
        ranges.grow(capacity);
        describeArrays();
        range = ranges.allocate(bytes, alignment);
    }
    if (bytes) {
        glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
        glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(range->offset), static_cast<GLsizeiptr>(bytes),
                        data);
    }
    return *range;
}

MeshPool::Range MeshPool::addVertices(const void* data, std::size_t bytes) {
    return add(vertices_, vbo_, stride_, data, bytes);
}

MeshPool::Range MeshPool::addIndices(const void* data, std::size_t bytes) {
    // Four bytes suit both index sizes: after three short indices at offset 0, which take 6 bytes,
    // the next range can start at 8.
    return add(indices_, ibo_, 4, data, bytes);
}

void MeshPool::bind() const { GlState::current().bindVertexArray(vao_); }

}  // namespace mv2::gpu
