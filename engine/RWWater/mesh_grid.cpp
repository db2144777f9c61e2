/*
 * Keeps a triangle grid in GPU buffers and draws it through one of two vertex bindings. A derived
 * grid fills the buffers with build and rewrites vertices between lockVertices and unlockVertices;
 * CreateBuffers adds the optional second stream. Render makes the one-stream binding on first use,
 * but draws with the two-stream one whenever that exists.
 */
#include "engine/RWWater/mesh_grid.h"

#include "engine/RWWater/water_report.h"

#include <cstring>

using mv2::water::WaterFailure;

bool cMeshGrid::build(const std::vector<mv2::water::GridVertex>& vertices, const std::vector<std::uint16_t>& indices) {
    // The bindings were made from raw pointers to the buffers, so they go before the buffers do.
    // The old grid is gone even if the new one is then refused.
    oneStream_.reset();
    twoStream_.reset();
    extras_.reset();
    vertices_.reset();
    indices_.reset();
    vertexCount_ = -1;
    if (static_cast<long>(vertices.size()) > mv2::water::kMaxIndexedVertices)
        return WaterFailure("more vertices than 16-bit indices reach");
    vertices_ = mv2::gpu::DynamicBuffer::create(mv2::gpu::DynamicBuffer::Kind::Vertices,
                                                vertices.size() * sizeof(mv2::water::GridVertex));
    indices_ = mv2::gpu::DynamicBuffer::create(mv2::gpu::DynamicBuffer::Kind::Indices16,
                                               indices.size() * sizeof(std::uint16_t));
    if (!vertices_ || !indices_) return WaterFailure("the grid's buffers cannot be made");
    if (!vertices_->write(0, std::as_bytes(std::span(vertices))) ||
        !indices_->write(0, std::as_bytes(std::span(indices))))
        return WaterFailure("the grid's buffers cannot be written");
    // Set only after both writes succeed; until then the count stays -1 and CreateBuffers refuses
    // the grid.
    vertexCount_ = static_cast<int>(vertices.size());
    indexCount_ = static_cast<int>(indices.size());
    return true;
}

std::span<mv2::water::GridVertex> cMeshGrid::lockVertices() {
    if (!vertices_) return {};
    const auto bytes = vertices_->lock();
    // The length is in whole vertices, taken from the locked bytes.
    return {reinterpret_cast<mv2::water::GridVertex*>(bytes.data()), bytes.size() / sizeof(mv2::water::GridVertex)};
}

// Needs a vertex buffer, so call it only after build has made one and lockVertices was used.
void cMeshGrid::unlockVertices() { vertices_->unlock(); }

bool cMeshGrid::CreateBuffers(mv2::gpu::Device* device) {
    if (!device) return WaterFailure("no device");
    if (device->caps().vertexStreams < 2) return WaterFailure("the device has fewer than two vertex streams");
    if (!vertices_ || vertexCount_ <= 0) return WaterFailure("the grid has no vertices");
    // A second stream from an earlier call is kept with its contents; only the binding is made
    // anew.
    if (!extras_) {
        extras_ = mv2::gpu::DynamicBuffer::create(
            mv2::gpu::DynamicBuffer::Kind::Vertices,
            static_cast<std::size_t>(vertexCount_) * sizeof(mv2::water::GridExtraVertex));
        if (!extras_) return WaterFailure("the second stream cannot be made");
    }
    twoStream_ =
        mv2::gpu::VertexBinding::create(mv2::water::twoStreamLayout(), vertices_.get(), extras_.get(), indices_.get());
    return twoStream_ ? true : WaterFailure("the two-stream declaration cannot be made");
}

bool cMeshGrid::Render(mv2::gpu::Device* device, const mv2::gpu::D3DMatrix* cullMatrix) {
    if (!vertices_ || !indices_ || !device) return WaterFailure("no buffers or no device");
    if (!oneStream_) {
        oneStream_ =
            mv2::gpu::VertexBinding::create(mv2::water::oneStreamLayout(), vertices_.get(), nullptr, indices_.get());
        if (!oneStream_) return WaterFailure("the declaration cannot be made");
    }
    // The flag moves on before the visibility test, so a culled grid also uses up its extrusion
    // mark and the next call reports only what came after this one.
    extrudedLastFrame_ = extrudedSinceDraw_;
    extrudedSinceDraw_ = false;
    // Being out of view counts as success, not as a failed draw.
    if (cullMatrix && !IsBoxVisible(boxMax_, boxMin_, cullMatrix)) return true;
    const mv2::gpu::VertexBinding& binding = twoStream_ ? *twoStream_ : *oneStream_;
    // The draw takes a number of triangles, not indices: 36 indices make 12.
    if (!binding.draw(device->renderer(), mv2::gpu::PrimitiveType::TriList, 0, indexCount_ / 3))
        return WaterFailure("the grid was not drawn");
    return true;
}
