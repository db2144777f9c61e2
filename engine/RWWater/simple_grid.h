#pragma once

#include "engine/RWWater/mesh_grid.h"

// A regular rectangle of tx x tz cells around its centre.
class cSimpleGrid final : public cMeshGrid {
public:
    // Sizes below 0 become 1, tessellations below 1 become 1, texture scales of 0 or less
    // become 1. Fails without a device, or when the vertices pass what 16-bit indices reach.
    bool Create(float sizeX, float sizeZ, int tessX, int tessZ, std::pair<float, float> uvScale,
                const mv2::scene::V3d& origin, mv2::gpu::Device* device);

    bool Extrude(cHeightmap* heightmap, float strength, float uvScaleX, float uvScaleY) override;
    bool ExtrudeDefault(cHeightmap* heightmap, float strength) override {
        return Extrude(heightmap, strength, extrusionU_, extrusionV_);
    }
    void SetPosition(const mv2::scene::V3d& point) override;
    float GetHeightAt(float x, float z) const override;
    int GetType() const override { return mv2::water::kGridSimple; }
    cWaterConfig& GetDescription(cWaterConfig& record) const override;

private:
    void placeBox();

    float sizeX_ = 0, sizeZ_ = 0;
    int tessX_ = 0, tessZ_ = 0;
    float extrusionU_ = 1, extrusionV_ = 1;
};
