/*
 * Sets up the course-map panel and answers which of its cells holds a point and which cells are on
 * show. Create loads the picture, copies the world's bounds and settles the grid size before it
 * makes the frame and the cell quads, as the quads depend on the grid and the panel's rectangle.
 * The cell sizes stay 0 until the first draw, and the cell search relies on them. Cell number,
 * quad position and texture part all follow the same column-then-row order, so a change to one has
 * to be made in the others.
 */
#include "engine/world/course_map.h"

#include "engine/world/ei_camera.h"
#include "platform/scene/world.h"

namespace {

constexpr const char* kBorderFolder = "./textures/";
constexpr float kTenMiles = 52800;
constexpr float kSmallWorld = 1200;

}  // namespace

std::unique_ptr<EICourseMap> EICourseMap::Create(const mv2::scene::World* world, const mv2::gpu::Rect& rect,
                                                 const char* textureName, const char* maskName, const char* texturePath,
                                                 EICamera* owner, int grid) {
    // The quad block has room for 100 quads: a grid past 10 x 10 would write beyond it.
    if (!world || !owner || grid < 0 || grid > kMaxGridSize) return nullptr;
    std::unique_ptr<EICourseMap> map(new EICourseMap());
    // A failure here drops the half-made panel with its pointer. The quad has to exist before
    // fillCellQuads, which uses it unchecked.
    if (!map->initImage(0, rect, textureName, maskName, texturePath, owner->GetRwCamera())) return nullptr;
    const mv2::scene::BBox& box = world->boundingBox();
    map->worldMaxX = box.sup.x, map->worldMaxY = box.sup.y, map->worldMaxZ = box.sup.z;
    map->worldMinX = box.inf.x, map->worldMinY = box.inf.y, map->worldMinZ = box.inf.z;
    map->cameraOwner = owner;
    map->gridSize = grid != 0 ? grid : GridSizeFor(box);
    map->makeBorderPieces(rect.w, rect.h);
    map->fillCellQuads();
    return map;
}

EICourseMap::~EICourseMap() {
    for (auto* piece : {&borderUL, &borderUR, &borderLL, &borderLR, &borderTop, &borderBottom, &borderLeft,
                        &borderRight, &borderBack})
        piece->reset();
}

int EICourseMap::GridSizeFor(const mv2::scene::BBox& world) {
    const float acrossX = world.sup.x - world.inf.x, acrossZ = world.sup.z - world.inf.z;
    // One long side is enough for 5, but 3 needs both: 60000 by 500 ft gives 5, while 5000 by 800
    // ft gives 2.
    if (acrossX > kTenMiles || acrossZ > kTenMiles) return 5;
    if (acrossX > kSmallWorld && acrossZ > kSmallWorld) return 3;
    return 2;
}

mv2::scene::RGBA EICourseMap::DotColour(int slot) {
    static constexpr mv2::scene::RGBA kColours[10] = {
        {255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},   {255, 255, 0, 255}, {255, 255, 255, 255},
        {255, 127, 0, 255}, {127, 0, 192, 255}, {0, 170, 192, 255}, {192, 0, 127, 255}, {127, 127, 127, 255},
    };
    // The double remainder keeps negative slots inside the table: -1 gives entry 9. Slot 12 shares
    // the colour of slot 2.
    return kColours[((slot % 10) + 10) % 10];
}

// The pieces meet without gaps. For a panel 200 wide the top piece runs from 16 to 208, where the
// right corner starts; for one 150 high the left piece runs from 16 to 154, where the bottom row
// starts.
void EICourseMap::makeBorderPieces(int w, int h) {
    // The frame stands from the screen's top-left corner around the panel.
    const struct {
        std::unique_ptr<EIOverlay>* slot;
        const char* name;
        mv2::gpu::Rect rect;
    } pieces[] = {
        {&borderUL, "sf_ul", {0, 0, 16, 16}},
        {&borderUR, "sf_ur", {w + 8, 0, 16, 16}},
        {&borderTop, "sf_top", {16, 0, w - 8, 16}},
        {&borderLL, "sf_ll", {0, h + 4, 16, 16}},
        {&borderLR, "sf_lr", {w + 8, h + 4, 16, 16}},
        {&borderBottom, "sf_bot", {16, h + 4, w - 8, 16}},
        {&borderLeft, "sf_l", {0, 16, 16, h - 12}},
        {&borderRight, "sf_r", {w + 8, 16, 16, h - 12}},
        {&borderBack, "sf_bk", {16, 16, w - 8, h - 12}},
    };
    for (const auto& p : pieces) {
        p.slot->reset();
        *p.slot = EIOverlay::Create(0, p.rect, p.name, nullptr, kBorderFolder, camera);
    }
}

void EICourseMap::fillCellQuads() {
    // Every quad covers the whole panel and shows one cell of the texture, sampled
    // half a texel in from the texture's edges.
    const auto [tw, th] = texelSize();
    const mv2::gpu::Rect& r = quad->rect;
    const float x0 = static_cast<float>(r.x), y0 = static_cast<float>(r.y);
    const float x1 = x0 + static_cast<float>(r.w), y1 = y0 + static_cast<float>(r.h);
    const float n = static_cast<float>(gridSize);
    // With 100 texels and 2 cells, u runs 0.005, 0.5, 0.995, so neighbouring cells share their
    // edge exactly.
    const auto u = [&](int j) { return 0.5f / tw + static_cast<float>(j) * (1 - 1 / tw) / n; };
    const auto v = [&](int i) { return 0.5f / th + static_cast<float>(i) * (1 - 1 / th) / n; };
    const mv2::scene::RGBA white{255, 255, 255, 255};
    for (int row = 0; row < gridSize; ++row)
        for (int column = 0; column < gridSize; ++column) {
            // In a grid of 3, column 1 of row 2 is cell 7, with vertices 28 to 31.
            auto* q = &quad->vertices[static_cast<std::size_t>(4 * (column + gridSize * row))];
            // The corners go round the quad, as the triangle fan that draws them needs. The lower
            // edge takes the next row's v, so z grows down the panel, which the dots rely on too.
            q[0] = {x0, y1, white, u(column), v(row + 1)};
            q[1] = {x1, y1, white, u(column + 1), v(row + 1)};
            q[2] = {x1, y0, white, u(column + 1), v(row)};
            q[3] = {x0, y0, white, u(column), v(row)};
        }
}

void EICourseMap::Resize(const mv2::gpu::Rect& rect) {
    if (!quad || !quad->texture) return;
    // The rectangle is stored first because fillCellQuads reads it from the quad.
    quad->rect = rect;
    makeBorderPieces(rect.w, rect.h);
    fillCellQuads();
}

// With the world starting at -100, cells 50 wide and a grid of 3, x = -50 falls in column 1, as an
// edge belongs to the cell after it. x = -900 gives column 0 and x = 500 gives column 2.
std::pair<int, int> EICourseMap::CellOf(float x, float z) const {
    // The first column whose far edge lies beyond the point; a point past the world's
    // edge keeps to the last column or row, so it never lands on the next row's cells.
    int column = 0, row = 0;
    while (column < gridSize - 1 && !(x < static_cast<float>(column + 1) * cellWidth + worldMinX)) ++column;
    while (row < gridSize - 1 && !(z < static_cast<float>(row + 1) * cellDepth + worldMinZ)) ++row;
    return {column, row};
}

// The bounds are kept with the index so that Render can skip the search while the position stays
// inside them. A point beyond the world gets the nearest cell but is outside its bounds, so it is
// searched for again at each draw.
void EICourseMap::findCell(float x, float z) {
    const auto [column, row] = CellOf(x, z);
    cellMinX = static_cast<float>(column) * cellWidth + worldMinX;
    cellMaxX = cellMinX + cellWidth;
    cellMinZ = static_cast<float>(row) * cellDepth + worldMinZ;
    cellMaxZ = cellMinZ + cellDepth;
    cellIndex = column + gridSize * row;
    // Without this flag the initial bounds, all 0, would pass for a found cell when the position
    // is at the origin.
    cellChosen_ = true;
}

std::array<int, 2> EICourseMap::shownCells() const {
    // A grid of one column has no neighbour to show beside its cell.
    if (!screenBorder() || gridSize < 2) return {cellIndex, -1};
    // The pair stays within one row: in a grid of 3, cells 4 and 5 both show 4 and 5. A second
    // entry of -1 means there is no neighbour.
    if (cellIndex % gridSize == gridSize - 1) return {cellIndex - 1, cellIndex};
    return {cellIndex, cellIndex + 1};
}

bool EICourseMap::screenBorder() const { return cameraOwner && cameraOwner->topBorder > 0; }
