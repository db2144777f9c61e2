/*
 * Makes a flat disc of triangles around a centre and lifts it by the heights of a heightmap,
 * fading towards a fall-off distance. Create settles the sizes and builds the vertices and
 * indices. SetPosition then moves just the centre and the box, and the next Extrude carries the
 * vertices after it. For this the grid remembers the centre of its last extrusion and the texture
 * scale that its vertices hold at the moment.
 */
#include "engine/RWWater/radial_grid.h"

#include "engine/RWWater/heightmap.h"
#include "engine/RWWater/water_math.h"
#include "engine/RWWater/water_report.h"

#include <algorithm>
#include <cmath>

using mv2::water::WaterFailure;
using mv2::water::wrapIndex;

// The box is flat at the height of the centre; Extrude raises its top again, so a move leaves it
// flat until the next extrusion.
void cRadialGrid::placeBox() {
    boxMax_ = {centre_.x + radius_, centre_.y, centre_.z + radius_};
    boxMin_ = {centre_.x - radius_, centre_.y, centre_.z - radius_};
}

bool cRadialGrid::Create(float maxRadius, int resolution, float firstRadius, float radiusOffsetScale,
                         float firstLevelOffset, std::pair<float, float> uvScale, const mv2::scene::V3d& origin,
                         mv2::gpu::Device* device) {
    if (!device) return WaterFailure("no device");
    radius_ = std::max(maxRadius, firstRadius);
    // Written as a negation so that a radius that is not a number also becomes 1.
    if (!(radius_ > 0)) radius_ = 1;
    segments_ = std::max(resolution, 3);
    defaultU_ = uvScale.first <= 0 ? 1 : uvScale.first;
    defaultV_ = uvScale.second <= 0 ? 1 : uvScale.second;
    firstRadius_ = firstRadius <= 0 ? 1 : firstRadius;
    offsetScale_ = radiusOffsetScale <= 1 ? 2 : radiusOffsetScale;
    firstLevelOffset_ = firstLevelOffset <= 0 ? 1 : firstLevelOffset;
    centre_ = origin;
    lastExtrusionCentre_ = origin;
    placeBox();

    // Rings are added while the full radius lies beyond the next ring's radius; a scale
    // just above 1 would add rings without end, so the count stops where the vertices
    // would pass what 16-bit indices reach.
    const long maxRings = (mv2::water::kMaxIndexedVertices - 1) / segments_;
    // With a first radius of 1, an offset of 1, a scale of 2 and a full radius of 10, the bounds
    // 2, 3, 5 and 9 are passed and 17 is not, which gives 5 rings at 1, 2, 4, 8 and 10. A ring
    // inside the last one thus stays within the full radius.
    int rings = 1;
    while (radius_ > firstRadius_ + firstLevelOffset_ * std::pow(static_cast<double>(offsetScale_), rings - 1)) {
        if (++rings > maxRings) return WaterFailure("the radial grid has more vertices than 16-bit indices reach");
    }
    if (rings > maxRings) return WaterFailure("the radial grid has more vertices than 16-bit indices reach");
    rings_ = rings;

    const int n = segments_;
    std::vector<mv2::water::GridVertex> vertices;
    vertices.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(rings) + 1);
    vertices.push_back({origin.x, origin.y, origin.z, 0.5f, 0.5f});
    const double step = 2 * M_PI / n;
    for (int k = 0; k < rings; ++k) {
        const double ring =
            k == rings - 1 ? radius_
                           : firstRadius_ + firstLevelOffset_ * (std::pow(static_cast<double>(offsetScale_), k) - 1);
        for (int j = 0; j < n; ++j) {
            // The half-segment turn per ring puts a vertex between two neighbours of the ring
            // inside it, which the triangles below rely on.
            const double a = j * step + k * M_PI / n;
            const double c = std::cos(a), s = std::sin(a);
            vertices.push_back({static_cast<float>(origin.x + c * ring), origin.y,
                                static_cast<float>(origin.z + s * ring),
                                static_cast<float>((c * ring / radius_ + 1) / 2 * defaultU_),
                                static_cast<float>((s * ring / radius_ + 1) / 2 * defaultV_)});
        }
    }
    std::vector<std::uint16_t> indices;
    // The inner fan takes 3 indices per segment and the band between two rings 6: 5 rings of 8
    // segments need 27 x 8 = 216.
    indices.reserve(static_cast<std::size_t>((6 * rings - 3) * n));
    // Vertex 0 is the centre, so ring k starts at 1 + k x n. The remainder closes the ring:
    // segment n is segment 0.
    const auto vertex = [n](int k, int j) { return static_cast<std::uint16_t>(1 + k * n + (j % n)); };
    // The later vertex comes before the earlier one, which gives the fan the same winding as the
    // bands.
    for (int j = 0; j < n; ++j) indices.insert(indices.end(), {0, vertex(0, j + 1), vertex(0, j)});
    for (int k = 1; k < rings; ++k)
        for (int j = 0; j < n; ++j)
            indices.insert(indices.end(), {vertex(k, j), vertex(k - 1, j), vertex(k - 1, j + 1), vertex(k, j),
                                           vertex(k - 1, j + 1), vertex(k, j + 1)});
    return build(vertices, indices);
}

bool cRadialGrid::Extrude(cHeightmap* heightmap, float strength, float uvScaleX, float uvScaleY) {
    // Stored before the checks, so passing null also makes GetDescription report a grid that is
    // not extruded.
    heightmap_ = heightmap;
    if (!heightmap) return WaterFailure("no heightmap");
    const float* heights = heightmap->GetHeights();
    const int n = heightmap->GetResolution();
    if (!heights || n < 1) return WaterFailure("the heightmap has no heights");
    // The heightmap is checked ahead of the lock, so a failure there leaves nothing to unlock.
    const auto vertices = lockVertices();
    if (vertices.empty()) return WaterFailure("the grid has no buffers");
    markExtruded(strength);
    boxMax_.y = centre_.y + strength;
    boxMin_.y = centre_.y;
    const mv2::scene::V3d moved = centre_ - lastExtrusionCentre_;
    for (mv2::water::GridVertex& v : vertices) {
        // Takes the old scale out before the new one goes in: a u of 0.75 made at scale 1 becomes
        // 3 at scale 4. The new scales are stored below for the next call to divide by, so they
        // must not be 0.
        v.u = v.u / defaultU_ * uvScaleX;
        v.v = v.v / defaultV_ * uvScaleY;
        const int row = wrapIndex(static_cast<double>(n) * v.v, n);
        const int column = wrapIndex(static_cast<double>(n) * v.u, n);
        const float height =
            heights[static_cast<std::size_t>(n) * static_cast<std::size_t>(row) + static_cast<std::size_t>(column)];
        v.x += moved.x;
        v.z += moved.z;
        const float dx = v.x - centre_.x, dz = v.z - centre_.z;
        // Without a fall-off distance nothing is lifted (the centre too, where the
        // distance over the fall-off would be 0 / 0).
        const float d = falloff2_ > 0 ? (dx * dx + dz * dz) / falloff2_ : 1.0f;
        // The height is computed afresh from the centre, so repeated extrusions do not add up.
        // With a fall-off of 100, a vertex 50 away has d = 0.25; a height of 0.8 at strength 2
        // then lifts it by 0.75 x 1.6 = 1.2.
        v.y = (1 - std::min(d, 1.0f)) * height * strength + centre_.y;
    }
    unlockVertices();
    defaultU_ = uvScaleX, defaultV_ = uvScaleY;
    // Without this the next call would add the same move to the vertices again.
    lastExtrusionCentre_ = centre_;
    return true;
}

void cRadialGrid::SetPosition(const mv2::scene::V3d& point) {
    centre_ = point;
    placeBox();
}

cWaterConfig& cRadialGrid::GetDescription(cWaterConfig& record) const {
    record.geometryType = mv2::water::kGridRadial;
    record.originX = centre_.x, record.originY = centre_.y, record.originZ = centre_.z;
    record.extrudeGeometry = heightmap_ != nullptr;
    record.extrusionStrength = extrusionStrength_;
    record.extrusionUVScaleX = defaultU_, record.extrusionUVScaleY = defaultV_;
    record.defaultUVScaleX = defaultU_, record.defaultUVScaleY = defaultV_;
    record.radialMaxRadius = radius_;
    record.radialResolution = segments_;
    record.radialFirstRadius = firstRadius_;
    record.radialRadiusOffsetScale = offsetScale_;
    record.radialFirstLevelOffset = firstLevelOffset_;
    // The fall-off is kept squared to spare Extrude a root per vertex, so the distance is
    // recovered here.
    record.radialHeightFalloff = std::sqrt(falloff2_);
    return record;
}
