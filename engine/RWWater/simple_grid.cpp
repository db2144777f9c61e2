/*
 * Builds a flat rectangle of indexed triangles and lifts its vertices by samples of a heightmap.
 * Create has to succeed before Extrude, which rewrites the vertices in the buffers Create built.
 * Moving the grid changes only its centre and box at first; the vertices follow at the next
 * Extrude. Height queries read the heightmap, not the mesh.
 */
#include "engine/RWWater/simple_grid.h"

#include "engine/RWWater/heightmap.h"
#include "engine/RWWater/water_math.h"
#include "engine/RWWater/water_report.h"

using mv2::water::WaterFailure;
using mv2::water::wrapIndex;

// Both corners take the centre's height, so the box is flat after Create or a move; the next
// successful Extrude gives it its height again.
void cSimpleGrid::placeBox() {
    boxMax_ = {centre_.x + sizeX_ / 2, centre_.y, centre_.z + sizeZ_ / 2};
    boxMin_ = {centre_.x - sizeX_ / 2, centre_.y, centre_.z - sizeZ_ / 2};
}

bool cSimpleGrid::Create(float sizeX, float sizeZ, int tessX, int tessZ, std::pair<float, float> uvScale,
                         const mv2::scene::V3d& origin, mv2::gpu::Device* device) {
    if (!device) return WaterFailure("no device");
    sizeX_ = sizeX < 0 ? 1 : sizeX;
    sizeZ_ = sizeZ < 0 ? 1 : sizeZ;
    tessX_ = tessX < 1 ? 1 : tessX;
    tessZ_ = tessZ < 1 ? 1 : tessZ;
    defaultU_ = uvScale.first <= 0 ? 1 : uvScale.first;
    defaultV_ = uvScale.second <= 0 ? 1 : uvScale.second;
    extrusionU_ = defaultU_, extrusionV_ = defaultV_;
    centre_ = origin;
    // This remembers the centre the vertices were last placed around. They are about to be built
    // around the origin, so the first Extrude without a move shifts nothing.
    lastExtrusionCentre_ = origin;
    placeBox();
    // Each side has one more vertex than it has cells: 2 x 3 cells need 3 x 4 = 12 vertices.
    if ((static_cast<long>(tessX_) + 1) * (static_cast<long>(tessZ_) + 1) > mv2::water::kMaxIndexedVertices)
        return WaterFailure("the simple grid has more vertices than 16-bit indices reach");

    // Vertices go row by row along z, with x running inside a row; Extrude relies on the same
    // order. A width of 10 in 2 cells around x = 0 gives x = -5, 0 and 5.
    std::vector<mv2::water::GridVertex> vertices;
    vertices.reserve(static_cast<std::size_t>((tessX_ + 1) * (tessZ_ + 1)));
    for (int r = 0; r <= tessZ_; ++r)
        for (int c = 0; c <= tessX_; ++c)
            vertices.push_back({origin.x - sizeX_ / 2 + static_cast<float>(c) * sizeX_ / static_cast<float>(tessX_),
                                origin.y,
                                origin.z - sizeZ_ / 2 + static_cast<float>(r) * sizeZ_ / static_cast<float>(tessZ_),
                                static_cast<float>(c) * defaultU_ / static_cast<float>(tessX_),
                                static_cast<float>(r) * defaultV_ / static_cast<float>(tessZ_)});
    std::vector<std::uint16_t> indices;
    indices.reserve(static_cast<std::size_t>(tessX_ * tessZ_ * 6));
    const auto vertex = [&](int row, int column) { return static_cast<std::uint16_t>(row * (tessX_ + 1) + column); };
    for (int r = 0; r < tessZ_; ++r)
        for (int c = 0; c < tessX_; ++c) {
            // The two triangles of a cell share the edge from b to cc. With 2 cells along x the
            // first cell has a = 0, b = 3, cc = 1, d = 4, giving 0 3 1 and 1 3 4.
            const std::uint16_t a = vertex(r, c), b = vertex(r + 1, c), cc = vertex(r, c + 1), d = vertex(r + 1, c + 1);
            indices.insert(indices.end(), {a, b, cc, cc, b, d});
        }
    return build(vertices, indices);
}

bool cSimpleGrid::Extrude(cHeightmap* heightmap, float strength, float uvScaleX, float uvScaleY) {
    // The heightmap and scales are kept even when the call then fails. After a null heightmap
    // GetHeightAt answers with the centre's height and the description says there is no extrusion,
    // while the vertices stay as they were.
    heightmap_ = heightmap;
    extrusionU_ = uvScaleX, extrusionV_ = uvScaleY;
    if (!heightmap) return WaterFailure("no heightmap");
    const float* heights = heightmap->GetHeights();
    const int n = heightmap->GetResolution();
    if (!heights || n < 1) return WaterFailure("the heightmap has no heights");
    const auto vertices = lockVertices();
    if (vertices.empty()) return WaterFailure("the grid has no buffers");
    markExtruded(strength);
    boxMax_.y = centre_.y + strength;
    boxMin_.y = centre_.y;
    // x and z are shifted by the movement since the last extrusion, whereas y is computed afresh
    // from the centre. A move from x = 0 to 5 adds 5 once, and a second Extrude adds 0.
    const mv2::scene::V3d moved = centre_ - lastExtrusionCentre_;
    // The file's x scale runs along the rows here and its y scale along the columns,
    // the other way round from the texture coordinates the grid was made with.
    for (int r = 0; r <= tessZ_; ++r)
        for (int c = 0; c <= tessX_; ++c) {
            mv2::water::GridVertex& v = vertices[static_cast<std::size_t>(r * (tessX_ + 1) + c)];
            // With n = 64, 32 cells and a scale of 2, vertex row 8 reads heightmap row 64 * 8 * 2
            // / 32 = 32. Vertex row 16 gives 64, one past the last row, which is why the index
            // passes through wrapIndex.
            const int row = wrapIndex(static_cast<double>(n) * r * uvScaleX / tessZ_, n);
            const int column = wrapIndex(static_cast<double>(n) * c * uvScaleY / tessX_, n);
            v.y = heights[static_cast<std::size_t>(n) * static_cast<std::size_t>(row) +
                          static_cast<std::size_t>(column)] *
                      strength +
                  centre_.y;
            v.x += moved.x;
            v.z += moved.z;
            v.u = static_cast<float>(c) * uvScaleY / static_cast<float>(tessX_);
            v.v = static_cast<float>(r) * uvScaleX / static_cast<float>(tessZ_);
        }
    unlockVertices();
    // Set only once the vertices have moved; an Extrude that failed earlier leaves the pending
    // movement for the next one.
    lastExtrusionCentre_ = centre_;
    return true;
}

void cSimpleGrid::SetPosition(const mv2::scene::V3d& point) {
    centre_ = point;
    placeBox();
}

// Without a heightmap the answer is the centre's height, and outside the box's x and z range it is
// -1, the edges counting as inside. Otherwise it is the heightmap's own value, without the
// strength or the centre's height.
float cSimpleGrid::GetHeightAt(float x, float z) const {
    if (!heightmap_) return centre_.y;
    if (x < boxMin_.x || x > boxMax_.x || z < boxMin_.z || z > boxMax_.z) return -1;
    const float* heights = heightmap_->GetHeights();
    const int n = heightmap_->GetResolution();
    if (!heights || n < 1) {
        WaterFailure("the heightmap has no heights");
        return 0;
    }
    // The distances from the box's corner are cut to whole units before they are scaled.
    const double dz = std::trunc(static_cast<double>(z) - boxMin_.z);
    const double dx = std::trunc(static_cast<double>(x) - boxMin_.x);
    const int row = wrapIndex(n * (dz * tessZ_) * (extrusionU_ / tessZ_), n);
    const int column = wrapIndex(n * (dx * tessX_) * (extrusionV_ / tessX_), n);
    return heights[static_cast<std::size_t>(n) * static_cast<std::size_t>(row) + static_cast<std::size_t>(column)];
}

// Writes only the fields of a simple grid and leaves the rest of the record as the caller had it.
cWaterConfig& cSimpleGrid::GetDescription(cWaterConfig& record) const {
    record.geometryType = mv2::water::kGridSimple;
    record.originX = centre_.x, record.originY = centre_.y, record.originZ = centre_.z;
    record.extrudeGeometry = heightmap_ != nullptr;
    record.extrusionStrength = extrusionStrength_;
    record.extrusionUVScaleX = extrusionU_, record.extrusionUVScaleY = extrusionV_;
    record.defaultUVScaleX = defaultU_, record.defaultUVScaleY = defaultV_;
    record.simpleSizeX = sizeX_, record.simpleSizeZ = sizeZ_;
    record.simpleTessellationX = tessX_, record.simpleTessellationZ = tessZ_;
    return record;
}
