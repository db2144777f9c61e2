#pragma once

#include "platform/scene/vector.h"

#include <filesystem>
#include <string>
#include <vector>

namespace mv2::coursegen {

// Writes the points of a closed course line as a modelling program writes a shape:
// x, -z and the height on each "*TM_POS" line, the first point again at the end to
// close it. False when the file cannot be written.
bool writeAseShape(const std::filesystem::path& file, const std::string& name, const std::vector<scene::V3d>& points);

// The length (ft) of the closed line through the points laid level, as the engine
// measures a course line it reads from a shape.
float levelLoopLength(std::vector<scene::V3d> points);

}  // namespace mv2::coursegen
