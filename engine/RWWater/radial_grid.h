#pragma once

#include "engine/RWWater/mesh_grid.h"

// A disc of rings around its centre whose spacing grows outwards: ring k lies at
// r0 + f x (s^k - 1), the last at the full radius, each turned half a segment from the one
// inside it; the centre is a vertex of its own.
class cRadialGrid final : public cMeshGrid {
public:
    // The radius is the larger of the maximum and the first radius (1 when 0 or less);
    // at least 3 segments; texture scales of 0 or less become 1; a first radius of 0 or
    // less becomes 1, an offset scale of 1 or less 2, a first level offset of 0 or less 1.
    // Fails without a device, or when the rings pass what 16-bit indices reach.
    bool Create(float maxRadius, int resolution, float firstRadius, float radiusOffsetScale, float firstLevelOffset,
                std::pair<float, float> uvScale, const mv2::scene::V3d& origin, mv2::gpu::Device* device);
    // Extrusion fades to nothing at this distance from the centre (stored squared).
    void SetHeightFalloff(float distance) { falloff2_ = distance * distance; }

    bool Extrude(cHeightmap* heightmap, float strength, float uvScaleX, float uvScaleY) override;
    bool ExtrudeDefault(cHeightmap* heightmap, float strength) override {
        return Extrude(heightmap, strength, defaultU_, defaultV_);
    }
    void SetPosition(const mv2::scene::V3d& point) override;
    float GetHeightAt(float, float) const override { return -1; }
    int GetType() const override { return mv2::water::kGridRadial; }
    cWaterConfig& GetDescription(cWaterConfig& record) const override;

    float GetMaxRadius() const { return radius_; }
    int GetRingCount() const { return rings_; }

private:
    void placeBox();

    float radius_ = 1, firstRadius_ = 1, offsetScale_ = 2, firstLevelOffset_ = 1;
    int segments_ = 3, rings_ = 0;
    float falloff2_ = 100000.0f;
};
