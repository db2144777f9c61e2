#pragma once

#include "platform/scene/atomic.h"
#include "platform/scene/bounds.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mv2::coursegen {

// The demo course's terrain cut into the blocks of a sector tree: the four quadrants
// of the ground (ids 1 to 4, level 0) under one merged block of the whole ground
// (id 5, level 1, the root). A block's geometry stands in its own space around its
// node's position. Each quadrant has a full-detail (level-0) and a coarse (level-1)
// atomic; the root has only a coarse one. Listed in id order.
struct TerrainBlock {
    std::uint32_t id = 0;
    int level = 0;
    scene::V3d position;
    scene::Sphere sphere;                 // around the block's geometry, in world space
    std::vector<std::uint32_t> children;  // ids, in order
    std::vector<std::unique_ptr<scene::Atomic>> level0, level1;
};
std::vector<TerrainBlock> courseBlocks();

// The optimized course stream of the blocks (docs/formats.md): its table of contents,
// then per block its level-0 atomics and its level-1 atomics, then the tail (version
// 3.0 with both count arrays and the spheres).
std::vector<std::uint8_t> blockStreamBytes(const std::vector<TerrainBlock>& blocks);

// The ".rwl" sector tree of the blocks: the root's record with its children's after
// it, depth first, and no link records.
std::vector<std::uint8_t> sectorTreeBytes(const std::vector<TerrainBlock>& blocks);

// The extra models that "extra.rw3" places beside the course's worlds.
struct ExtraModel {
    std::string name;  // the model file's name without folder and extension
    scene::V3d worldPosition;
};
std::vector<ExtraModel> courseExtraModels();
// "extra.rw3": a 63-byte record per model (docs/formats.md).
std::vector<std::uint8_t> extraModelBytes(const std::vector<ExtraModel>& models);

bool writeBytes(std::string_view path, const std::vector<std::uint8_t>& bytes);

}  // namespace mv2::coursegen
