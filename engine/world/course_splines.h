#pragma once

#include "platform/scene/vector.h"

#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace mv2::world {

// The points of an ASE text: every "*TM_POS" line (read in pieces of at most 300
// characters) gives "word a<TAB>b<TAB>c" as the point (a, c, -b), in file order.
std::vector<scene::V3d> ParseAsePoints(std::string_view text);

// The lane offset of riders riding the course in reverse, by distance: pairs of
// (distance ft, offset ft), a distance below 0 ending the list. Asked in order of
// growing distance, it interpolates between the pairs around it.
struct ReverseOffsets {
    std::span<const std::pair<float, float>> pairs;
    int segment = 0;
    float offset = pairs.empty() ? 0.0f : pairs.front().second;
    float at(float distance);
};
// The lane offset at one distance, asked on its own.
float ReverseOffsetAt(std::span<const std::pair<float, float>> pairs, float distance);

// The points of an out-and-back loop's turn after `end`, along the unit `direction`
// of the course there, with `step` ft between points: seven points for a lane
// offset of 0, five (widened by the offset) otherwise.
std::vector<scene::V3d> OutAndBackTurn(scene::V3d end, scene::V3d direction, float step, float laneOffset);

// The points of a closed loop started at its middle: point i is the old (i + n / 2) mod n.
std::vector<scene::V3d> MidStartPoints(const std::vector<scene::V3d>& points);

}  // namespace mv2::world
