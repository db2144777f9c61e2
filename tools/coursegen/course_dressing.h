#pragma once

#include "platform/scene/clump.h"
#include "platform/scene/image.h"
#include "tools/coursegen/course_blocks.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mv2::coursegen {

// What dresses the demo course beside its terrain: animated trees on the ground
// blocks, the sky dome, the course-map picture and the props the engine places
// (finish line, direction arrow, a billboard).

// The tree type of the course: a trunk and a crown, 6 ft across, standing on its frame;
// its file name (in the data folder's "Props") is the name the tree files give.
inline constexpr const char* kTreeModel = "Oak.dff";
std::unique_ptr<scene::Clump> treeModel();

// One tree of a block: where it stands from the block's node, and its scale.
struct CourseTree {
    std::uint32_t node = 0;
    scene::V3d offset;  // from the node's position, at the ground
    std::int32_t scalePercent = 100;
};
// The trees of the blocks: a few on every ground block, inside the loop and in the
// corners, never on the road.
std::vector<CourseTree> courseTrees(const std::vector<TerrainBlock>& blocks);
// The tree index (main name + "tre", docs/formats.md): version 2, the nodes with
// trees and one record of type 1 per node.
std::vector<std::uint8_t> treeIndexBytes(const std::vector<CourseTree>& trees);

// A dome of radius 1000 ft over the origin, its vertices prelit, its texture running
// from the top (row 0) down to the horizon: the engine fits it to the far clip.
std::unique_ptr<scene::Clump> skyDome(const std::string& texture);
// The course seen from above: grass with the road's ring, for the course-map panel.
std::shared_ptr<scene::Image> courseMapImage(float halfExtent, float loopRadius);

}  // namespace mv2::coursegen
