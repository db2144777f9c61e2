#pragma once

#include "engine/world/ei_overlay.h"
#include "platform/scene/bounds.h"
#include "platform/scene/color.h"
#include "platform/scene/matrix.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace mv2::scene {
class World;
}
class EICamera;

// What the course-map panel reads of the riders each frame: the frame of each rider
// slot's vehicle, for its position and its right vector. The course world answers
// from the engine's riders; tests give a fake.
class EICourseMapRiders {
public:
    static constexpr int kSlots = 32;
    virtual ~EICourseMapRiders() = default;
    // The world matrix of the rider of a slot (0 to 31), or null when the slot has none.
    virtual const mv2::scene::Matrix* RiderFrame(int slot) const = 0;
};

// The small map of one course sector in the top-left corner: a top-down picture of
// the sector's world cut into N x N cells, of which the one the rider is in fills
// the panel, framed by nine border pieces, with a dot for every rider. The quad
// block holds one quad per cell, each showing its cell of the map texture at the
// panel's full size (cell k = column + N x row; columns along x, rows along z).
class EICourseMap : public EIOverlay {
public:
    static constexpr int kMaxGridSize = 10;  // the quad block holds 100 quads

    // One rider's dot: its slot and its centre on the screen (pixels from the top left).
    struct Dot {
        int slot = 0;
        float x = 0, y = 0;
    };

    // A panel over the world's bounding box with the map texture, or null when the
    // texture does not read, there is no world or camera, or the grid size is outside
    // 0 to 10. A grid size of 0 is chosen from the world's size (GridSizeFor).
    static std::unique_ptr<EICourseMap> Create(const mv2::scene::World* world, const mv2::gpu::Rect& rect,
                                               const char* textureName, const char* maskName, const char* texturePath,
                                               EICamera* cameraOwner, int gridSize);
    ~EICourseMap() override;

    // The cells per side for a world: 5 when it is more than 10 miles across in x or
    // in z, else 3 when it is more than 1200 ft across in both, else 2.
    static int GridSizeFor(const mv2::scene::BBox& world);
    // The colour of a rider slot's dot.
    static mv2::scene::RGBA DotColour(int slot);

    // A new panel rectangle: the border pieces are made again for its size and every
    // cell's quad moves to it. Nothing before the panel has its texture.
    void Resize(const mv2::gpu::Rect& rect);
    // Draws the cell that holds the rider of `slot` (the camera with `followCamera`,
    // or when the slot has no rider) and the riders' dots. With a screen border the
    // cell is drawn with a neighbour beside it, outlined over one panel width (two
    // with `wide`).
    void Render(const EICourseMapRiders& riders, int slot, bool followCamera, bool wide);
    // Where the riders' dots go on the cells shown now (the one cell, or the two with a
    // screen border), in drawing order; riders on no cell shown get none.
    std::vector<Dot> LayOutDots(const EICourseMapRiders& riders, bool followCamera) const;

    // The column and row of the cell that holds a point, each held to the grid.
    std::pair<int, int> CellOf(float x, float z) const;

    float worldMaxX = 0, worldMaxY = 0, worldMaxZ = 0, worldMinX = 0, worldMinY = 0, worldMinZ = 0;
    EICamera* cameraOwner = nullptr;  // not owned
    int32_t gridSize = 0;
    float cellWidth = 0, cellDepth = 0;  // 0 until the first draw
    float cellMinX = 0, cellMaxX = 0, cellMinZ = 0, cellMaxZ = 0;
    int32_t cellIndex = 0;
    std::unique_ptr<EIOverlay> borderUL, borderUR, borderLL, borderLR, borderTop, borderBottom, borderLeft, borderRight,
        borderBack;

private:
    EICourseMap() = default;
    void makeBorderPieces(int width, int height);
    void fillCellQuads();
    void findCell(float x, float z);
    // The cells drawn now: the current one, and with a screen border its neighbour on
    // the right (or, at the end of a row, the current one on the right of the one before).
    std::array<int, 2> shownCells() const;
    bool screenBorder() const;
    float viewHeight() const;
    void drawCell(int cell, float shift);
    void drawOutline(bool wide);
    void drawDot(const Dot& dot);

    bool cellChosen_ = false;  // a cell has been searched for since the panel was made
};
