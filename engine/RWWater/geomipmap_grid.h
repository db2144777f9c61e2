#pragma once

#include "engine/RWWater/ffp_vertex.h"
#include "engine/RWWater/grid.h"
#include "engine/RWWater/normalmap.h"

#include <array>
#include <memory>
#include <vector>

// A large water area as a lattice of square patches, each visible patch drawn at one of
// two levels of detail: level 0, finely tessellated and lifted by the heightmap on the
// CPU every frame, or level 1, one flat quad, for patches farther from the viewer than
// the last-level fall-off distance. Up to 1000 far quads are drawn together in one batch.
class cGeomipmapGrid final : public cGrid {
public:
    static constexpr int kBatchCapacity = 1000;

    struct Patch {
        mv2::scene::V3d centre;
        int level = 0;
        mv2::scene::V3d boxMax, boxMin;
        bool visible = false;
        bool batched = false;
        int column = 0, row = 0;
    };

    // Sizes of 0 or less become 1, patch counts below 1 become 1, a level-0 tessellation
    // below 2 becomes 2, texture scales of 0 or less become 1 (over the whole grid).
    // Fails without a device, or when a level-0 patch passes what 16-bit indices reach.
    bool Create(float sizeX, float sizeZ, int patchesX, int patchesZ, int level0Tessellation,
                std::pair<float, float> uvScale, const mv2::scene::V3d& origin, mv2::gpu::Device* device);
    // The camera's position, every frame: it chooses the patches' levels and fades the lift.
    void SetViewerPosition(const mv2::scene::V3d& point) { viewer_ = point; }
    // The lift fades to nothing at this distance from the viewer (stored squared).
    void SetHeightFalloff(float distance) { falloff2_ = distance * distance; }
    // Patches farther than this from the viewer take level 1; negative values are 0.
    void SetLastLevelFalloff(float distance) { lastLevelFalloff_ = distance < 0 ? 0 : distance; }

    // Keeps the heightmap, strength and texture scale; the lifting happens in Render.
    bool Extrude(cHeightmap* heightmap, float strength, float uvScaleX, float uvScaleY) override;
    bool ExtrudeDefault(cHeightmap* heightmap, float strength) override;
    bool Render(mv2::gpu::Device* device, const mv2::gpu::D3DMatrix* cullMatrix) override;
    // The variants of the fixed-function and shader-model-1 engines: the lift without the
    // half-strength offset, and the second stream written beside each patch (the engine's
    // per-vertex shading, or the normal at each level-0 vertex and none elsewhere).
    bool RenderFixedFunction(const mv2::water::FixedFunctionShading& shading, mv2::gpu::Device* device,
                             const mv2::gpu::D3DMatrix* cullMatrix);
    bool RenderShaderModel1(const cNormalmap::Normal* normals, int n, mv2::gpu::Device* device,
                            const mv2::gpu::D3DMatrix* cullMatrix);

    int GetVertexCount() const override { return statVertices_; }
    int GetTriangleCount() const override { return statTriangles_; }
    int GetDrawCallCount() const override { return statDrawCalls_; }
    void SetPosition(const mv2::scene::V3d& point) override;
    float GetHeightAt(float, float) const override { return -1; }
    bool CreateBuffers(mv2::gpu::Device* device) override;
    mv2::gpu::DynamicBuffer* GetVertexBuffer() const override { return nullptr; }
    mv2::gpu::DynamicBuffer* GetExtraVertexBuffer() const override { return nullptr; }
    int GetType() const override { return mv2::water::kGridGeomipmap; }
    std::pair<float, float> GetUVScale() const override { return {1, 1}; }
    cWaterConfig& GetDescription(cWaterConfig& record) const override;

    const std::vector<Patch>& GetPatches() const { return patches_; }
    // The vertices of a level's buffer as the last patch of that level drawn left them.
    const mv2::gpu::DynamicBuffer* GetLevelVertexBuffer(int level) const {
        return levels_[static_cast<std::size_t>(level)].vertices.get();
    }

private:
    // What a drawing writes into the second stream, if anything.
    enum class Extra { None, FixedFunction, Normals };
    struct Level {
        int tessellation = 0;
        int vertexCount = 0, indexCount = 0;
        std::vector<mv2::scene::V3d> templatePositions;  // relative to the patch centre
        std::unique_ptr<mv2::gpu::DynamicBuffer> vertices, extras, indices;
        std::unique_ptr<mv2::gpu::VertexBinding> oneStream, twoStream;
    };
    struct Batch {
        std::unique_ptr<mv2::gpu::DynamicBuffer> vertices, extras, indices;
        std::unique_ptr<mv2::gpu::VertexBinding> oneStream, twoStream;
    };
    struct Drawing {
        Extra extra = Extra::None;
        bool halfOffset = true;  // the plain drawing lowers the lift by half the strength
        const mv2::water::FixedFunctionShading* shading = nullptr;
        const cNormalmap::Normal* normals = nullptr;
        int n = 0;
    };

    void release();
    void placePatches();
    bool makeLevel(Level& level, int tessellation);
    bool makeBatch();
    bool renderWith(const Drawing& drawing, mv2::gpu::Device* device, const mv2::gpu::D3DMatrix* cullMatrix);
    bool drawPatch(const Patch& patch, const Drawing& drawing, mv2::gpu::Device& device);
    bool drawBatch(int count, const Drawing& drawing, mv2::gpu::Device& device);
    void writeExtra(const Drawing& drawing, const mv2::water::GridVertex& vertex, bool levelZero,
                    mv2::water::GridExtraVertex& out) const;
    float liftedHeight(const mv2::water::GridVertex& vertex, const Patch& patch, const Drawing& drawing) const;

    int statDrawCalls_ = 0, statTriangles_ = 0, statVertices_ = 0;
    float sizeX_ = 1, sizeZ_ = 1;
    int patchesX_ = 1, patchesZ_ = 1;
    float patchSizeX_ = 1, patchSizeZ_ = 1;
    std::vector<Patch> patches_;
    int tessellation_ = 2;
    std::array<Level, 2> levels_;
    Batch batch_;
    float defaultU_ = 1, defaultV_ = 1;  // per patch
    mv2::scene::V3d viewer_;
    float lastLevelFalloff_ = 1;
    bool extrusionUV_ = false;
    float extrusionU_ = 1, extrusionV_ = 1;  // per patch
    float strength_ = 1.0f;
    cHeightmap* heightmap_ = nullptr;  // borrowed
    mv2::scene::V3d position_;
    float falloff2_ = 1000000.0f;
    // Per drawing: the texture scale the patches take.
    float u_ = 1, v_ = 1;
};
