#pragma once

#include "platform/scene/spline.h"
#include "platform/scene/world.h"

#include <array>
#include <memory>
#include <vector>

namespace mv2::coursegen {

// The rolling ground of the demo course: height in feet at (x, z).
float groundHeight(float x, float z);

// A square of the ground: (cells + 1)^2 vertices from (x0, z0) in steps of
// `cellSize`, at the ground's height, with the grass and lightmap texture
// coordinates, and two upward-facing triangles a cell (material 0).
struct GroundGrid {
    std::vector<scene::V3d> vertices;
    std::array<std::vector<scene::TexCoords>, 2> texCoords;
    std::vector<scene::Triangle> triangles;
};
GroundGrid groundGrid(float x0, float z0, int cells, float cellSize);

// The course loop: a closed spline of control points on the road surface.
std::unique_ptr<scene::Spline> courseSpline();

// The spline as the course file stores it. The course loader drops a stored
// spline's last two control points (authored loops repeat their start there) and
// lays every point at the first one's height, so the file repeats the first two
// points at its end, and the course length is that of the level loop it rebuilds.
std::unique_ptr<scene::Spline> storedCourseSpline(const scene::Spline& loop);
float loadedCourseLength(const scene::Spline& stored);

// Four terrain sectors of a 1000-ft square around the origin and one road
// sector: a 20-ft strip along the spline, just above the ground. Materials:
// 0 grass, 1 road.
std::unique_ptr<scene::World> courseWorld(const scene::Spline& spline);

}  // namespace mv2::coursegen
