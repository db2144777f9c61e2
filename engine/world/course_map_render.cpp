/*
 * Draws the map panel and places the riders' dots on it. Render picks a position, finds its cell
 * again only when the position has left the last one, and then draws the cells, the frame or
 * outline, and the dots on top. LayOutDots only computes places and draws nothing, but it depends
 * on the cell sizes and index that Render sets, and gives no dots before the first draw. Dot sizes
 * and the outline scale or hang from the view height, while cells and dots share the panel's
 * rectangle.
 */
#include "engine/core/mv2_game.h"
#include "engine/world/course_map.h"
#include "engine/world/ei2d.h"
#include "engine/world/ei_camera.h"
#include "engine/world/immediate_2d.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using mv2::gpu::Im2DVertex;
using mv2::scene::RGBA;

// A dot's size: its outer points lie D and d from the centre, for a screen H high.
constexpr float kDotOuter = 0.0052083f, kDotInner = 0.0020833f;

// No global data counts as the mode being off.
bool pelotonMode() {
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    return global && global->PelotonMode;
}

// The 2D states of the panel's quads and dots: no depth test or write.
void setPanelStates(mv2::gpu::Immediate& immediate, bool blend) {
    immediate.states2D.zTest = immediate.states2D.zWrite = false;
    immediate.states2D.blend = blend;
}

}  // namespace

// The current camera node's own height wins if it is above 0, then the main camera's raster. With
// neither the result is 0, and the dots shrink to nothing.
float EICourseMap::viewHeight() const {
    const EICameraNode* node = cameraOwner ? cameraOwner->current : nullptr;
    if (node && node->viewHeight > 0) return node->viewHeight;
    const mv2::gpu::Camera* main = cameraOwner ? cameraOwner->GetMainRwCamera() : nullptr;
    return main && main->raster ? static_cast<float>(main->raster->height()) : 0;
}

void EICourseMap::Render(const EICourseMapRiders& riders, int slot, bool followCamera, bool wide) {
    mv2::gpu::Immediate* immediate = mv2::world::CurrentImmediate();
    if (!immediate || !quad || !quad->texture || !cameraOwner) return;
    // The rider's position picks the cell; the camera's when the map follows it or the
    // slot has no rider.
    mv2::scene::V3d position = cameraOwner->GetCameraPosition();
    // The range is tested before the lookup, so RiderFrame is not asked here for a slot outside 0
    // to 31.
    const mv2::scene::Matrix* rider =
        followCamera || slot < 0 || slot >= EICourseMapRiders::kSlots ? nullptr : riders.RiderFrame(slot);
    if (rider) position = rider->pos;
    // A size of 0 means not worked out yet; later draws reuse the result.
    if (cellWidth == 0 || cellDepth == 0) {
        cellWidth = (worldMaxX - worldMinX) / static_cast<float>(gridSize);
        cellDepth = (worldMaxZ - worldMinZ) / static_cast<float>(gridSize);
    }
    // Both edges count as inside, so a rider exactly on a border keeps the present cell instead of
    // moving to the next.
    const bool outside =
        position.x < cellMinX || position.x > cellMaxX || position.z < cellMinZ || position.z > cellMaxZ;
    if (!cellChosen_ || outside) findCell(position.x, position.z);

    {
        // The inner block ends the life of the saved states before the frame is drawn, so the
        // panel's settings are meant for the cells alone.
        mv2::world::Saved2DStates saved(*immediate);
        cameraOwner->DrawBackdropBand(static_cast<float>(quad->rect.h), static_cast<float>(quad->rect.w));
        setPanelStates(*immediate, blends());
        immediate->sampler = mv2::gpu::SamplerState::clamped(mv2::gpu::TextureFilter::Linear);
        const std::array<int, 2> cells = shownCells();
        drawCell(cells[0], 0);
        // The neighbour goes one panel width to the right, the same shift LayOutDots gives its
        // dots.
        if (cells[1] >= 0) drawCell(cells[1], static_cast<float>(quad->rect.w));
    }
    if (screenBorder()) {
        drawOutline(wide);
    } else {
        for (auto* piece : {&borderUL, &borderUR, &borderLL, &borderLR, &borderTop, &borderBottom, &borderLeft,
                            &borderRight, &borderBack})
            if (*piece) (*piece)->Render();
    }
    for (const Dot& dot : LayOutDots(riders, followCamera)) drawDot(dot);
}

void EICourseMap::drawCell(int cell, float shift) {
    if (cell < 0 || cell >= gridSize * gridSize) return;
    std::array<Im2DVertex, 4> corners;
    for (std::size_t i = 0; i < 4; ++i) {
        // The corners are copied so that the shift does not move the stored quad, which is used
        // again at the next draw.
        corners[i] = quad->vertices[static_cast<std::size_t>(4 * cell) + i];
        corners[i].x += shift;
    }
    mv2::world::CurrentImmediate()->render2D(mv2::gpu::PrimitiveType::TriFan, corners, quad->texture);
}

void EICourseMap::drawOutline(bool wide) {
    EI2D* layer = cameraOwner->layer();
    if (!layer) return;
    // The 2D layer's pixels: origin at the bottom left, y up.
    const float H = viewHeight(), w = static_cast<float>(quad->rect.w), h = static_cast<float>(quad->rect.h);
    // For a panel 100 by 80 in a view 480 high, the outline runs from x = 5 to 110, or to 210 when
    // wide, and from y = 475 down to 385.
    const float right = w * (wide ? 2.0f : 1.0f) + 10;
    mv2::ui2d::Path outline;
    outline.moveTo(5, H - 5);
    outline.lineTo(right, H - 5);
    outline.lineTo(right, H - (h + 15));
    outline.lineTo(5, H - (h + 15));
    outline.close();
    layer->canvas().stroke(outline, mv2::ui2d::Brush({255, 255, 255, 255}, nullptr, 1));
}

std::vector<EICourseMap::Dot> EICourseMap::LayOutDots(const EICourseMapRiders& riders, bool followCamera) const {
    std::vector<Dot> dots;
    // Written as "not above 0" so that a size that is not a number is refused too, before anything
    // is divided by it.
    if (!quad || !(cellWidth > 0) || !(cellDepth > 0)) return dots;
    std::vector<int> slots;
    if (followCamera) {
        slots = {0};
    } else if (pelotonMode()) {
        // The order is the drawing order, so slot 0 comes last and lies on top of slot 1.
        slots = {1, 0};
    } else {
        // Counting down puts the lowest slots on top where dots overlap.
        for (int s = EICourseMapRiders::kSlots - 1; s >= 0; --s) slots.push_back(s);
    }
    const float D = viewHeight() * kDotOuter;
    const float w = static_cast<float>(quad->rect.w), h = static_cast<float>(quad->rect.h);
    const std::array<int, 2> cells = shownCells();
    for (const int s : slots) {
        const mv2::scene::Matrix* frame = riders.RiderFrame(s);
        if (!frame) continue;
        const mv2::scene::V3d p = frame->pos;
        std::optional<Dot> dot;
        // The search stops at the first cell that holds the rider, so one standing on the edge
        // shared by both cells gets a single dot, in the left one.
        for (std::size_t side = 0; side < cells.size() && !dot; ++side) {
            const int cell = cells[side];
            if (cell < 0) continue;
            // This undoes the cell number: in a grid of 3, cell 7 is column 1 of row 2.
            const float minX = static_cast<float>(cell % gridSize) * cellWidth + worldMinX;
            const float minZ = static_cast<float>(cell / gridSize) * cellDepth + worldMinZ;
            if (p.x < minX || p.x > minX + cellWidth || p.z < minZ || p.z > minZ + cellDepth) continue;
            // With the panel at x = 20 and 200 wide, a rider a quarter of the way across the
            // right-hand cell lands at 20 + 50 + 200 = 270.
            dot = Dot{s, static_cast<float>(quad->rect.x) + (p.x - minX) / cellWidth * w + static_cast<float>(side) * w,
                      static_cast<float>(quad->rect.y) + (p.z - minZ) / cellDepth * h};
        }
        if (!dot) continue;
        // A dot on top of one drawn before moves two dot sizes along its rider's level
        // right axis: the call's first dot to the right, then left and right in turn.
        const bool covered = std::any_of(dots.begin(), dots.end(), [&](const Dot& other) {
            // In a view 480 high D is about 2.5 pixels, so a dot is covered when its centre is
            // within 2.5 pixels of an earlier one on both axes. Earlier dots are compared where
            // they ended up, after any move.
            return std::abs(other.x - dot->x) <= D && std::abs(other.y - dot->y) <= D;
        });
        // Dividing by the level length makes the move 2 D long however the vehicle leans. A right
        // vector pointing straight up or down has no level direction, so the dot stays where it
        // is.
        const float across = std::hypot(frame->right.x, frame->right.z);
        if (covered && across > 0) {
            // The side follows the number of dots placed so far, moved or not: with one placed the
            // dot goes left, with two it goes right.
            const float side = dots.size() % 2 == 0 ? 1.0f : -1.0f;
            dot->x += side * 2 * D * frame->right.x / across;
            dot->y += side * 2 * D * frame->right.z / across;
        }
        dots.push_back(*dot);
    }
    return dots;
}

void EICourseMap::drawDot(const Dot& dot) {
    // Not tested for null here, because Render has already returned when there is no immediate.
    mv2::gpu::Immediate* immediate = mv2::world::CurrentImmediate();
    const float D = viewHeight() * kDotOuter, d = viewHeight() * kDotInner;
    // The fan: the centre, then eight points round it and the first again.
    const std::array<std::array<float, 2>, 10> offsets = {{
        {0, 0},
        {d, D},
        {D, d},
        {D, -d},
        {d, -D},
        {-d, -D},
        {-D, -d},
        {-D, d},
        {-d, D},
        {d, D},
    }};
    std::array<RGBA, 10> colours;
    colours.fill(DotColour(dot.slot));
    // In this mode slot 0 gets a dot of many colours, which sets it apart from the plain dot of
    // slot 1.
    if (dot.slot == 0 && pelotonMode())
        colours = {{{255, 0, 0, 255},
                    {255, 0, 0, 255},
                    {255, 0, 0, 255},
                    {0, 255, 0, 255},
                    {0, 0, 255, 255},
                    {255, 255, 0, 255},
                    {255, 255, 255, 255},
                    {255, 127, 255, 255},
                    {127, 255, 192, 255},
                    {255, 170, 192, 255}}};
    // Flat shading gives each triangle of a fan the colour of its second vertex: the
    // fan is drawn as its eight triangles, each in that one colour.
    std::array<Im2DVertex, 24> triangles;
    for (std::size_t t = 0; t < 8; ++t) {
        // Triangle t takes entry t + 1, the colour of its second fan vertex, so entries 1 to 8 are
        // the ones seen.
        const RGBA colour = colours[t + 1];
        for (std::size_t corner = 0; corner < 3; ++corner) {
            // Corner 0 is the centre and the others are neighbours on the ring. The last triangle
            // uses offsets 8 and 9, and as 9 repeats 1 the ring closes.
            const auto& o = offsets[corner == 0 ? 0 : t + corner];
            triangles[3 * t + corner] = {dot.x + o[0], dot.y + o[1], colour, 0, 0};
        }
    }
    mv2::world::Saved2DStates saved(*immediate);
    setPanelStates(*immediate, false);
    immediate->render2D(mv2::gpu::PrimitiveType::TriList, triangles);
}
