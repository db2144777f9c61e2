#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace mv2::gpu {

// Ranges of a growing span of bytes, handed out first fit and merged again when
// given back.
class RangeAllocator {
public:
    struct Range {
        std::size_t offset = 0, size = 0;
    };
    // A range of `size` bytes starting at a multiple of `alignment`, within `capacity`;
    // nothing when no free run is long enough (the caller grows the capacity).
    std::optional<Range> allocate(std::size_t size, std::size_t alignment);
    void release(Range range);
    // Makes the bytes from the old capacity on free.
    void grow(std::size_t capacity);
    std::size_t capacity() const { return capacity_; }

private:
    std::vector<Range> free_;  // in offset order, never touching
    std::size_t capacity_ = 0;
};

// One vertex buffer, index buffer and vertex array shared by every mesh of one vertex
// layout, so that draws of different meshes switch no vertex array (on a software
// rasteriser a switch costs more than the draw). Meshes take ranges of it; it grows
// (its contents copied on the GPU) when full.
class MeshPool {
public:
    using Range = RangeAllocator::Range;
    // `describe` sets the vertex attributes up for the bound vertex and index buffers.
    MeshPool(std::size_t stride, std::function<void()> describe);
    ~MeshPool();
    MeshPool(const MeshPool&) = delete;
    MeshPool& operator=(const MeshPool&) = delete;

    std::size_t stride() const { return stride_; }
    // Room for whole vertices (the offset a multiple of the stride) and for indices
    // (4-byte aligned), filled with the data given.
    Range addVertices(const void* data, std::size_t bytes);
    Range addIndices(const void* data, std::size_t bytes);
    void releaseVertices(Range range) { vertices_.release(range); }
    void releaseIndices(Range range) { indices_.release(range); }
    void bind() const;

private:
    Range add(RangeAllocator& ranges, unsigned& buffer, std::size_t alignment, const void* data, std::size_t bytes);
    void describeArrays();
    std::size_t stride_;
    std::function<void()> describe_;
    RangeAllocator vertices_, indices_;
    unsigned vao_ = 0, vbo_ = 0, ibo_ = 0;
};

}  // namespace mv2::gpu
