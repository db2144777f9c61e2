#pragma once

#include "engine/world/clump_instancing.h"
#include "engine/world/sector_tree.h"
#include "platform/scene/toc.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace mv2::world {

// The loading screen's progress through one course load: the percent reached so far,
// which the course loader sets to 0 when a load begins, and how to show a new
// percent with a status text (MV2Game::DisplayLoadingScreenStatus).
struct LoadingProgress {
    int reached = 0;
    std::function<void(int percent, const std::string& status)> show;
};

// How the block loader treats the atomics it reads: the instancer, and the course's
// shadow switches (_CourseDataStruct.NoTreeShadows and ShaderShadows), either of
// which drops the level-1 atomics that carry a shadow texture.
struct LodBlockOptions {
    AtomicInstancer instancer;
    bool noTreeShadows = false;
    bool shaderShadows = false;
};

// Loads the terrain blocks of an optimized course stream into one clump per block,
// placed at the block's sector node. The stream's table of contents lists each
// block's atomics one entry each, from its first atomic entry on: first the block's
// counts0[j] level-0 atomics, then its counts1[j] level-1 atomics, for every block j
// whose present flag is set (at most `blockCount`). A block is passed over (its
// entries skipped) when the tree has no node for it, when its node's level is above
// `levelLimit` (when that is above 0), or, given a point, when its node's sphere lies
// `loadDistance` or farther from it. Nodes above level 0 keep only their level-1
// atomics; a node that gets atomics has its first entries noted and its load state set
// to 2. With a shadow switch on, a level-1 atomic whose texture names "hadow" is
// dropped and counts1[j] lowered. Unless `noInstancing`, every atomic kept is
// instanced. An atomic that does not read is logged and passed over. The progress
// runs from where it stands to `progressTarget` over the entries. False when the
// table lists no atomic, the stream does not open, or no block was walked.
bool DffLODBlocksLoad(const scene::Toc& toc, const std::string& streamPath, int blockCount,
                      std::span<const std::int32_t> present, std::span<const std::int32_t> counts0,
                      std::span<std::int32_t> counts1, std::span<std::shared_ptr<scene::Clump>> clumps,
                      const SectorTree* tree, int levelLimit, bool noInstancing, const V3d* point, float loadDistance,
                      int progressTarget, LoadingProgress& progress, const LodBlockOptions& options = {});

}  // namespace mv2::world
