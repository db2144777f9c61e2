#pragma once

#include "engine/RWWater/grid.h"

#include <memory>
#include <vector>

// What the simple and the radial grid share: one vertex buffer of each stream, one
// 16-bit index buffer drawn as a triangle list in one call, a bounding box around the
// centre, and the state of the last extrusion.
class cMeshGrid : public cGrid {
public:
    bool Render(mv2::gpu::Device* device, const mv2::gpu::D3DMatrix* cullMatrix) override;
    int GetVertexCount() const override { return vertexCount_; }
    int GetTriangleCount() const override { return indexCount_ / 3; }
    bool CreateBuffers(mv2::gpu::Device* device) override;
    mv2::gpu::DynamicBuffer* GetVertexBuffer() const override { return vertices_.get(); }
    mv2::gpu::DynamicBuffer* GetExtraVertexBuffer() const override { return extras_.get(); }
    std::pair<float, float> GetUVScale() const override { return {defaultU_, defaultV_}; }

    const mv2::scene::V3d& GetBoxMax() const { return boxMax_; }
    const mv2::scene::V3d& GetBoxMin() const { return boxMin_; }
    const mv2::scene::V3d& GetCentre() const { return centre_; }
    // Whether an extrusion came between the last two draws.
    bool WasExtrudedDuringLastFrame() const { return extrudedLastFrame_; }

protected:
    // The grid's vertices and indices into new buffers (the second stream dropped);
    // false when the GPU refuses them or the vertices pass what 16-bit indices reach.
    bool build(const std::vector<mv2::water::GridVertex>& vertices, const std::vector<std::uint16_t>& indices);
    // The stream-0 vertices to rewrite, or empty while they cannot be written.
    std::span<mv2::water::GridVertex> lockVertices();
    void unlockVertices();
    void markExtruded(float strength) {
        extrudedSinceDraw_ = true;
        extrusionStrength_ = strength;
    }

    int vertexCount_ = -1;
    int indexCount_ = 0;
    float defaultU_ = 1, defaultV_ = 1;
    mv2::scene::V3d centre_;
    mv2::scene::V3d boxMax_, boxMin_;
    mv2::scene::V3d lastExtrusionCentre_;
    cHeightmap* heightmap_ = nullptr;  // the last extruding heightmap, borrowed
    float extrusionStrength_ = 0;

private:
    std::unique_ptr<mv2::gpu::DynamicBuffer> vertices_, extras_, indices_;
    std::unique_ptr<mv2::gpu::VertexBinding> oneStream_, twoStream_;
    bool extrudedSinceDraw_ = false, extrudedLastFrame_ = false;
};
