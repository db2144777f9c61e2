/*
 * Draws a water plane cut into patches, with near ones finely divided and lifted by a heightmap
 * and far ones as flat quads. Create sets the sizes, places the patches and makes the buffers;
 * Extrude or ExtrudeDefault then attaches the heights. The three render calls differ only in what
 * goes into the second vertex stream, and meet in renderWith, which culls, picks a level per patch
 * and draws. Patches of a level share one vertex buffer that is rewritten for each, so a patch
 * must be drawn before the next is written. Far patches are gathered into a batch and drawn
 * together at the end.
 */
#include "engine/RWWater/geomipmap_grid.h"

#include "engine/RWWater/heightmap.h"
#include "engine/RWWater/water_math.h"
#include "engine/RWWater/water_report.h"

#include <algorithm>
#include <cmath>

using mv2::water::GridExtraVertex;
using mv2::water::GridVertex;
using mv2::water::WaterFailure;
using mv2::water::wrapIndex;

namespace {

// Views a locked buffer as an array of T. The callers compare the span's size with what they need
// before writing, and must unlock the buffer themselves when done.
template <typename T>
std::span<T> lockAs(mv2::gpu::DynamicBuffer& buffer) {
    const auto bytes = buffer.lock();
    return {reinterpret_cast<T*>(bytes.data()), bytes.size() / sizeof(T)};
}

// Triangles A, B, C and C, B, D of each cell, A = (row, column), B the row below, C the
// column beside, as the other grids lay them.
std::vector<std::uint16_t> cellIndices(int t) {
    std::vector<std::uint16_t> indices;
    indices.reserve(static_cast<std::size_t>(6 * t * t));
    // Rows are t + 1 vertices long, so with t = 2 the vertex at row 1, column 2 is number 5. The
    // cast to 16 bits relies on Create having refused larger tessellations.
    const auto vertex = [t](int row, int column) { return static_cast<std::uint16_t>(row * (t + 1) + column); };
    for (int r = 0; r < t; ++r)
        for (int c = 0; c < t; ++c)
            indices.insert(indices.end(), {vertex(r, c), vertex(r + 1, c), vertex(r, c + 1), vertex(r, c + 1),
                                           vertex(r + 1, c), vertex(r + 1, c + 1)});
    return indices;
}

}  // namespace

// Drops buffers, bindings and patches but keeps sizes, scales and the heightmap. With no patches
// left, renderWith refuses to draw until Create succeeds again.
void cGeomipmapGrid::release() {
    for (Level& level : levels_) level = Level{};
    batch_ = Batch{};
    patches_.clear();
}

// Lays the patches out row by row around position_, using the sizes Create has computed.
// SetPosition calls it again, which needs no new buffers because the vertices are written relative
// to the patch centres when drawn.
void cGeomipmapGrid::placePatches() {
    patches_.resize(static_cast<std::size_t>(patchesX_) * static_cast<std::size_t>(patchesZ_));
    for (int i = 0; i < patchesZ_; ++i)
        for (int j = 0; j < patchesX_; ++j) {
            Patch& p = patches_[static_cast<std::size_t>(i * patchesX_ + j)];
            p.row = i, p.column = j;
            // The first centre lies half the grid less half a patch away from the middle. A width
            // of 100 in 4 patches gives centres at -37.5, -12.5, 12.5 and 37.5 from the position.
            p.centre = {position_.x - (sizeX_ / 2 - patchSizeX_ / 2) + static_cast<float>(j) * patchSizeX_, position_.y,
                        position_.z - (sizeZ_ / 2 - patchSizeZ_ / 2) + static_cast<float>(i) * patchSizeZ_};
            // The two box corners get a flat height here; renderWith sets their y from the current
            // strength before it tests them.
            p.boxMax = {p.centre.x + patchSizeX_ / 2, position_.y, p.centre.z + patchSizeZ_ / 2};
            p.boxMin = {p.centre.x - patchSizeX_ / 2, position_.y, p.centre.z - patchSizeZ_ / 2};
        }
}

// Builds the shared mesh of one level: a patch centred on the origin with t cells a side. The
// positions are also kept in templatePositions, because drawPatch overwrites the vertex buffer and
// needs the originals each time.
bool cGeomipmapGrid::makeLevel(Level& level, int t) {
    level.tessellation = t;
    level.vertexCount = (t + 1) * (t + 1);
    level.indexCount = 6 * t * t;
    std::vector<GridVertex> vertices;
    level.templatePositions.clear();
    for (int k = 0; k <= t; ++k)
        for (int l = 0; l <= t; ++l) {
            // Runs from minus half a patch to plus half: a patch 25 wide with t = 2 has x at
            // -12.5, 0 and 12.5.
            const mv2::scene::V3d p{patchSizeX_ / static_cast<float>(t) * static_cast<float>(l) - patchSizeX_ / 2, 0,
                                    patchSizeZ_ / static_cast<float>(t) * static_cast<float>(k) - patchSizeZ_ / 2};
            level.templatePositions.push_back(p);
            vertices.push_back({p.x, p.y, p.z, defaultU_ / static_cast<float>(t) * static_cast<float>(l),
                                defaultV_ / static_cast<float>(t) * static_cast<float>(k)});
        }
    // The indices do not depend on where a patch lies, so they are written once here and not
    // touched when drawing.
    const auto indices = cellIndices(t);
    level.vertices =
        mv2::gpu::DynamicBuffer::create(mv2::gpu::DynamicBuffer::Kind::Vertices, vertices.size() * sizeof(GridVertex));
    level.indices = mv2::gpu::DynamicBuffer::create(mv2::gpu::DynamicBuffer::Kind::Indices16,
                                                    indices.size() * sizeof(std::uint16_t));
    if (!level.vertices || !level.indices) return WaterFailure("a level's buffers cannot be made");
    if (!level.vertices->write(0, std::as_bytes(std::span(vertices))) ||
        !level.indices->write(0, std::as_bytes(std::span(indices))))
        return WaterFailure("a level's buffers cannot be written");
    level.oneStream = mv2::gpu::VertexBinding::create(mv2::water::oneStreamLayout(), level.vertices.get(), nullptr,
                                                      level.indices.get());
    return level.oneStream ? true : WaterFailure("a level's declaration cannot be made");
}

// Makes the buffers for the far quads. The indices are filled for the full capacity now, so
// drawBatch has only vertices to write and draws as many quads from the front as it filled.
bool cGeomipmapGrid::makeBatch() {
    batch_.vertices = mv2::gpu::DynamicBuffer::create(mv2::gpu::DynamicBuffer::Kind::Vertices,
                                                      kBatchCapacity * 4 * sizeof(GridVertex));
    batch_.indices = mv2::gpu::DynamicBuffer::create(mv2::gpu::DynamicBuffer::Kind::Indices16,
                                                     kBatchCapacity * 6 * sizeof(std::uint16_t));
    if (!batch_.vertices || !batch_.indices) return WaterFailure("the batch's buffers cannot be made");
    std::vector<std::uint16_t> indices;
    indices.reserve(kBatchCapacity * 6);
    for (int m = 0; m < kBatchCapacity; ++m) {
        // Four vertices a quad: quad 1 starts at 4 and uses 4, 6, 5 and 5, 6, 7. This fits the
        // order in which drawBatch writes corners, row by row.
        const auto q = static_cast<std::uint16_t>(4 * m);
        indices.insert(indices.end(), {q, static_cast<std::uint16_t>(q + 2), static_cast<std::uint16_t>(q + 1),
                                       static_cast<std::uint16_t>(q + 1), static_cast<std::uint16_t>(q + 2),
                                       static_cast<std::uint16_t>(q + 3)});
    }
    if (!batch_.indices->write(0, std::as_bytes(std::span(indices)))) return WaterFailure("the batch's indices");
    batch_.oneStream = mv2::gpu::VertexBinding::create(mv2::water::oneStreamLayout(), batch_.vertices.get(), nullptr,
                                                       batch_.indices.get());
    return batch_.oneStream ? true : WaterFailure("the batch's declaration cannot be made");
}

// Replaces bad sizes, counts and scales with usable ones instead of refusing them, then builds
// everything anew. It can be called again on a finished grid; a failure after the device check
// leaves the grid empty, not with its former contents.
bool cGeomipmapGrid::Create(float sizeX, float sizeZ, int patchesX, int patchesZ, int level0Tessellation,
                            std::pair<float, float> uvScale, const mv2::scene::V3d& origin, mv2::gpu::Device* device) {
    if (!device) return WaterFailure("no device");
    sizeX_ = sizeX <= 0 ? 1 : sizeX;
    sizeZ_ = sizeZ <= 0 ? 1 : sizeZ;
    patchesX_ = std::max(patchesX, 1);
    patchesZ_ = std::max(patchesZ, 1);
    tessellation_ = std::max(level0Tessellation, 2);
    // Stored per patch, so that a patch finds its coordinates from its column or row: a scale of 4
    // over 8 patches is 0.5 each.
    defaultU_ = (uvScale.first <= 0 ? 1 : uvScale.first) / static_cast<float>(patchesX_);
    defaultV_ = (uvScale.second <= 0 ? 1 : uvScale.second) / static_cast<float>(patchesZ_);
    viewer_ = position_ = origin;
    // Half the sum of the sides by default, for example 80 for a grid of 100 by 60. A value set
    // earlier is lost here.
    lastLevelFalloff_ = (sizeX_ + sizeZ_) / 2;
    patchSizeX_ = sizeX_ / static_cast<float>(patchesX_);
    patchSizeZ_ = sizeZ_ / static_cast<float>(patchesZ_);
    // Comes before the vertex limit check, so a refused tessellation also removes the old patches.
    release();
    // Counts the vertices of one patch, not of the whole grid: a tessellation of 100 means 101 *
    // 101 = 10201.
    if ((static_cast<long>(tessellation_) + 1) * (tessellation_ + 1) > mv2::water::kMaxIndexedVertices)
        return WaterFailure("a level-0 patch has more vertices than 16-bit indices reach");
    placePatches();
    // Level 0 is the fine mesh and level 1 a single cell, whose four template corners drawBatch
    // also uses.
    if (!makeLevel(levels_[0], tessellation_) || !makeLevel(levels_[1], 1) || !makeBatch()) {
        release();
        return false;
    }
    return true;
}

// Adds the second vertex stream, which plain Render does without. The fixed-function and
// normal-writing calls run it on first use; it needs the buffers Create makes.
bool cGeomipmapGrid::CreateBuffers(mv2::gpu::Device* device) {
    if (!device) return WaterFailure("no device");
    if (device->caps().vertexStreams < 2) return WaterFailure("the device has fewer than two vertex streams");
    if (!levels_[0].vertices || !levels_[1].vertices || !batch_.vertices)
        return WaterFailure("the grid has no vertices");
    const auto extras = [](std::size_t vertices) {
        return mv2::gpu::DynamicBuffer::create(mv2::gpu::DynamicBuffer::Kind::Vertices,
                                               vertices * sizeof(GridExtraVertex));
    };
    for (Level& level : levels_) {
        // Existing buffers are kept when this runs again, for example after a partial failure, and
        // only the bindings are made afresh.
        if (!level.extras) level.extras = extras(static_cast<std::size_t>(level.vertexCount));
        if (!level.extras) return WaterFailure("a level's second stream cannot be made");
        level.twoStream = mv2::gpu::VertexBinding::create(mv2::water::twoStreamLayout(), level.vertices.get(),
                                                          level.extras.get(), level.indices.get());
        if (!level.twoStream) return WaterFailure("a level's two-stream declaration cannot be made");
    }
    if (!batch_.extras) batch_.extras = extras(kBatchCapacity * 4);
    if (!batch_.extras) return WaterFailure("the batch's second stream cannot be made");
    batch_.twoStream = mv2::gpu::VertexBinding::create(mv2::water::twoStreamLayout(), batch_.vertices.get(),
                                                       batch_.extras.get(), batch_.indices.get());
    return batch_.twoStream ? true : WaterFailure("the batch's two-stream declaration cannot be made");
}

// Attaches a heightmap with its own texture scale. The pointer is kept, not the heights, so later
// updates show without a new call and the heightmap must outlive its use here. Null detaches it
// and leaves strength and scales as they were.
bool cGeomipmapGrid::Extrude(cHeightmap* heightmap, float strength, float uvScaleX, float uvScaleY) {
    heightmap_ = heightmap;
    if (!heightmap) return true;
    strength_ = strength;
    extrusionU_ = uvScaleX / static_cast<float>(patchesX_);
    extrusionV_ = uvScaleY / static_cast<float>(patchesZ_);
    extrusionUV_ = true;
    return true;
}

// Like Extrude, but clears the flag so that renderWith goes back to the coordinates given to
// Create.
bool cGeomipmapGrid::ExtrudeDefault(cHeightmap* heightmap, float strength) {
    heightmap_ = heightmap;
    if (!heightmap) return true;
    extrusionUV_ = false;
    strength_ = strength;
    return true;
}

// Gives a level-0 vertex its height. It reads the vertex's world x and z and its u and v, so
// drawPatch has to fill those first.
float cGeomipmapGrid::liftedHeight(const GridVertex& v, const Patch& patch, const Drawing& drawing) const {
    const float* heights = heightmap_ ? heightmap_->GetHeights() : nullptr;
    const int n = heightmap_ ? heightmap_->GetResolution() : 0;
    if (!heights || n < 1) return patch.centre.y;
    // Takes the nearest lower sample without blending, with the row from v and the column from u.
    // Coordinates grow past 1 across the grid, so the indices have to be brought back into 0 to n
    // - 1 before the look-up.
    const float h =
        heights[static_cast<std::size_t>(n) * static_cast<std::size_t>(wrapIndex(v.v * static_cast<double>(n), n)) +
                static_cast<std::size_t>(wrapIndex(v.u * static_cast<double>(n), n))];
    // Only the horizontal distance counts, so raising the viewer does not flatten the waves.
    const float dx = v.x - viewer_.x, dz = v.z - viewer_.z;
    // Without a fall-off distance nothing is lifted (at the viewer the distance over it
    // would be 0 / 0).
    const float fade = falloff2_ > 0 ? 1 - std::min((dx * dx + dz * dz) / falloff2_, 1.0f) : 0.0f;
    // With h = 0.8, strength 2, and a viewer at half the fall-off distance, the fade is 1 - 0.25 =
    // 0.75 and the lift 1.2; the half offset takes 1 off, leaving 0.2 above the centre.
    return h * strength_ * fade + patch.centre.y - (drawing.halfOffset ? strength_ * 0.5f : 0.0f);
}

void cGeomipmapGrid::writeExtra(const Drawing& drawing, const GridVertex& v, bool levelZero,
                                GridExtraVertex& out) const {
    // The shading does all the work here, for flat vertices as well as lifted ones, so
    // drawing.shading must be set in this mode.
    if (drawing.extra == Extra::FixedFunction) {
        out = drawing.shading->shade(v);
        return;
    }
    // Zeros are written first because the buffer is reused: without them a flat vertex, or one
    // without a normal map, would show an earlier draw's values.
    out = {0, 0, 0, 0};
    if (levelZero && drawing.normals && drawing.n > 0) {
        const int n = drawing.n;
        const cNormalmap::Normal& normal =
            drawing.normals[static_cast<std::size_t>(n) *
                                static_cast<std::size_t>(wrapIndex(v.v * static_cast<double>(n), n)) +
                            static_cast<std::size_t>(wrapIndex(v.u * static_cast<double>(n), n))];
        out.s = normal.x, out.t = normal.y, out.r = normal.z;
    }
}

// Writes one patch into its level's shared buffers and draws it at once. It serves near patches
// and also far ones that did not fit into the batch, which stay flat.
bool cGeomipmapGrid::drawPatch(const Patch& patch, const Drawing& drawing, mv2::gpu::Device& device) {
    Level& level = levels_[static_cast<std::size_t>(patch.level)];
    const int t = level.tessellation;
    const auto vertices = lockAs<GridVertex>(*level.vertices);
    if (vertices.size() < static_cast<std::size_t>(level.vertexCount)) return WaterFailure("a level cannot be locked");
    const bool lift = patch.level == 0;
    for (int a = 0; a <= t; ++a)
        for (int l = 0; l <= t; ++l) {
            const std::size_t at = static_cast<std::size_t>(a * (t + 1) + l);
            GridVertex& v = vertices[at];
            const mv2::scene::V3d p = patch.centre + level.templatePositions[at];
            // The patch's column and row shift the coordinates so that they run on across seams:
            // with u_ = 0.5, the right edge of column 3 and the left edge of column 4 both have u
            // = 2. Both sides therefore look up the same height.
            v = {p.x, patch.centre.y, p.z,
                 static_cast<float>(l) * u_ / static_cast<float>(t) + static_cast<float>(patch.column) * u_,
                 static_cast<float>(a) * v_ / static_cast<float>(t) + static_cast<float>(patch.row) * v_};
            // Comes after the assignment above, which would otherwise put the flat height back.
            if (lift) v.y = liftedHeight(v, patch, drawing);
        }
    if (drawing.extra != Extra::None) {
        if (!level.extras || !level.twoStream) {
            // The vertex buffer is still locked at this point and has to be released before
            // leaving.
            level.vertices->unlock();
            return WaterFailure("the second stream is missing");
        }
        const auto extras = lockAs<GridExtraVertex>(*level.extras);
        // Runs over finished vertices while they are still locked, so the shading sees the lifted
        // positions.
        for (std::size_t i = 0; i < extras.size() && i < vertices.size(); ++i)
            writeExtra(drawing, vertices[i], lift, extras[i]);
        level.extras->unlock();
    }
    // Both buffers are unlocked before the draw, which reads from them.
    level.vertices->unlock();
    const mv2::gpu::VertexBinding& binding = drawing.extra == Extra::None ? *level.oneStream : *level.twoStream;
    if (!binding.draw(device.renderer(), mv2::gpu::PrimitiveType::TriList, 0, level.indexCount / 3))
        return WaterFailure("a patch was not drawn");
    // Counted after the draw succeeded, so the statistics hold only what was really drawn.
    statDrawCalls_ += 1;
    statVertices_ += level.vertexCount;
    statTriangles_ += level.indexCount / 3;
    return true;
}

// Writes all patches marked as batched into one buffer and draws them with a single call. The
// count must equal the number of marked patches and stay within the capacity; renderWith sets both
// in the same loop.
bool cGeomipmapGrid::drawBatch(int count, const Drawing& drawing, mv2::gpu::Device& device) {
    if (count == 0) return true;
    const auto vertices = lockAs<GridVertex>(*batch_.vertices);
    if (vertices.size() < static_cast<std::size_t>(kBatchCapacity * 4))
        return WaterFailure("the batch cannot be locked");
    const Level& quad = levels_[1];
    std::size_t at = 0;
    for (const Patch& patch : patches_) {
        if (!patch.batched) continue;
        for (int k = 0; k <= 1; ++k)
            for (int l = 0; l <= 1; ++l, ++at) {
                // The template of level 1 has two vertices a row, so k * 2 + l picks the corner
                // that makeBatch's indices expect at this place.
                const mv2::scene::V3d p = patch.centre + quad.templatePositions[static_cast<std::size_t>(k * 2 + l)];
                // The same coordinates drawPatch gives for a tessellation of 1, so a far patch
                // looks the same whether batched or drawn singly.
                vertices[at] = {p.x, patch.centre.y, p.z, static_cast<float>(l + patch.column) * u_,
                                static_cast<float>(k + patch.row) * v_};
            }
    }
    if (drawing.extra != Extra::None) {
        if (!batch_.extras || !batch_.twoStream) {
            batch_.vertices->unlock();
            return WaterFailure("the batch's second stream is missing");
        }
        const auto extras = lockAs<GridExtraVertex>(*batch_.extras);
        // Stops at the vertices written this time. With false for level zero, the normals mode
        // stores zeros for these quads.
        for (std::size_t i = 0; i < at && i < extras.size(); ++i) writeExtra(drawing, vertices[i], false, extras[i]);
        batch_.extras->unlock();
    }
    batch_.vertices->unlock();
    const mv2::gpu::VertexBinding& binding = drawing.extra == Extra::None ? *batch_.oneStream : *batch_.twoStream;
    // Draws only the filled front of the index buffer, two triangles a quad; what lies behind is
    // left from earlier frames.
    if (!binding.draw(device.renderer(), mv2::gpu::PrimitiveType::TriList, 0, 2 * count))
        return WaterFailure("the batch was not drawn");
    statDrawCalls_ += 1;
    statVertices_ += 4 * count;
    statTriangles_ += 2 * count;
    return true;
}

// The common path of the render calls. It first settles visibility and level for all patches, then
// marks the batch, then draws, so that nothing is drawn on half-updated patch states. The first
// failed patch ends the frame's drawing.
bool cGeomipmapGrid::renderWith(const Drawing& drawing, mv2::gpu::Device* device,
                                const mv2::gpu::D3DMatrix* cullMatrix) {
    if (!device) return WaterFailure("no device");
    if (patches_.empty() || !levels_[0].oneStream || !levels_[1].oneStream || !batch_.oneStream)
        return WaterFailure("the grid was not made");
    // Chosen anew for each render, so a change by Extrude or ExtrudeDefault takes effect at the
    // next one without rebuilding vertices.
    u_ = extrusionUV_ ? extrusionU_ : defaultU_;
    v_ = extrusionUV_ ? extrusionV_ : defaultV_;
    statDrawCalls_ = statTriangles_ = statVertices_ = 0;
    for (Patch& p : patches_) {
        // The box reaches one full strength above the rest height, enough for heights between 0
        // and 1.
        p.boxMax.y = p.centre.y + strength_;
        p.boxMin.y = p.centre.y;
        p.visible = IsBoxVisible(p.boxMax, p.boxMin, cullMatrix);
        const float dx = p.centre.x - viewer_.x, dz = p.centre.z - viewer_.z;
        // Measured from the viewer to the patch centre, once per patch. A centre exactly at the
        // limit keeps the fine level.
        p.level = std::sqrt(dx * dx + dz * dz) > lastLevelFalloff_ ? 1 : 0;
        p.batched = false;
    }
    int batched = 0;
    // Marks far patches until the batch is full. Those beyond the capacity stay unmarked, so the
    // loop below draws them one by one and none is lost.
    for (Patch& p : patches_)
        if (p.visible && p.level == 1 && batched < kBatchCapacity) {
            p.batched = true;
            ++batched;
        }
    for (const Patch& p : patches_)
        if (p.visible && !p.batched && !drawPatch(p, drawing, *device)) return false;
    return drawBatch(batched, drawing, *device);
}

bool cGeomipmapGrid::Render(mv2::gpu::Device* device, const mv2::gpu::D3DMatrix* cullMatrix) {
    return renderWith({}, device, cullMatrix);
}

bool cGeomipmapGrid::RenderFixedFunction(const mv2::water::FixedFunctionShading& shading, mv2::gpu::Device* device,
                                         const mv2::gpu::D3DMatrix* cullMatrix) {
    // The second stream is made when first needed; grids drawn only by Render never pay for it.
    if (!levels_[0].twoStream && !CreateBuffers(device)) return false;
    Drawing drawing;
    drawing.extra = Extra::FixedFunction;
    drawing.halfOffset = false;
    // Only the address is kept, in a local that ends with this call, so the caller's shading need
    // not live longer.
    drawing.shading = &shading;
    return renderWith(drawing, device, cullMatrix);
}

// Stores the map's normals in the second stream as they are, for a shader to use. With no normals
// or n of 0 the stream is filled with zeros and the grid is still drawn.
bool cGeomipmapGrid::RenderShaderModel1(const cNormalmap::Normal* normals, int n, mv2::gpu::Device* device,
                                        const mv2::gpu::D3DMatrix* cullMatrix) {
    if (!levels_[0].twoStream && !CreateBuffers(device)) return false;
    Drawing drawing;
    drawing.extra = Extra::Normals;
    drawing.halfOffset = false;
    drawing.normals = normals;
    drawing.n = n;
    return renderWith(drawing, device, cullMatrix);
}

// Moves the grid and its patches but not the viewer, from which the level choice and the fade of
// the waves are measured.
void cGeomipmapGrid::SetPosition(const mv2::scene::V3d& point) {
    position_ = point;
    // Before Create there are no patches to move; the position is then only stored, and Create
    // replaces it with its origin.
    if (!patches_.empty()) placePatches();
}

cWaterConfig& cGeomipmapGrid::GetDescription(cWaterConfig& record) const {
    record.geometryType = mv2::water::kGridGeomipmap;
    record.originX = position_.x, record.originY = position_.y, record.originZ = position_.z;
    record.extrudeGeometry = extrusionUV_;
    record.extrusionStrength = strength_;
    // Multiplies the per-patch scales back to those of the whole grid: 0.5 with 8 patches is
    // reported as 4, the form Extrude and Create take.
    record.extrusionUVScaleX = extrusionU_ * static_cast<float>(patchesX_);
    record.extrusionUVScaleY = extrusionV_ * static_cast<float>(patchesZ_);
    record.defaultUVScaleX = defaultU_ * static_cast<float>(patchesX_);
    record.defaultUVScaleY = defaultV_ * static_cast<float>(patchesZ_);
    // The fall-off is held squared, to compare with squared distances without a root per vertex,
    // and is turned back into a distance here.
    record.geomipmapHeightFalloff = std::sqrt(falloff2_);
    record.geomipmapLastLevelFalloff = lastLevelFalloff_;
    record.geomipmapLevel0Tessellation = tessellation_;
    record.geomipmapSizeX = sizeX_, record.geomipmapSizeZ = sizeZ_;
    record.geomipmapPatchesX = patchesX_, record.geomipmapPatchesZ = patchesZ_;
    return record;
}
