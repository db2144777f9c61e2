/*
 * Writes a closed line of points as a text shape and measures such a line laid flat, using the
 * scene library's closed spline.
 */
#include "tools/coursegen/ase_shape.h"

#include "platform/scene/spline.h"

#include <fstream>

namespace mv2::coursegen {

bool writeAseShape(const std::filesystem::path& file, const std::string& name, const std::vector<scene::V3d>& points) {
    if (points.empty()) return false;
    std::ofstream out(file, std::ios::binary);
    out << "*SHAPEOBJECT {\n\t*NODE_NAME \"" << name << "\"\n\t*NODE_TM {\n";
    // Runs one step past the end, where the modulo wraps: three points give 0, 1, 2, 0.
    for (std::size_t i = 0; i <= points.size(); ++i) {
        const scene::V3d& p = points[i % points.size()];
        out << "\t\t*TM_POS " << p.x << "\t" << -p.z << "\t" << p.y << "\n";
    }
    out << "\t}\n}\n";
    return out.good();
}

float levelLoopLength(std::vector<scene::V3d> points) {
    if (points.empty()) return 0;
    // Changes only this function's own copy.
    for (scene::V3d& p : points) p.y = points.front().y;
    const auto loop = scene::Spline::create(scene::SplineType::Closed, points);
    return loop ? loop->length() : 0;
}

}  // namespace mv2::coursegen
