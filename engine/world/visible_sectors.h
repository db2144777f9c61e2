#pragma once

#include "engine/world/sector_tree.h"
#include "platform/gpu/camera.h"

#include <vector>

namespace mv2::world {

// The sectors a frame draws, filled by the selection below: the draw list and the
// blend list (nodes cross-fading with their children).
struct VisibleSectorLists {
    VisibleSectorLists() {
        draw.reserve(32);
        blend.reserve(32);
    }
    std::vector<EISectorNode*> draw;
    std::vector<EISectorNode*> blend;
};

// The render camera as the selection tests sectors against it, worked out once per
// selection: its view volume, position and far clip distance.
struct SectorView {
    explicit SectorView(const gpu::Camera& camera);
    // A node in the camera's view: its bounding sphere (radius grown by 5 %) inside the
    // view volume, and its position no farther horizontally than the far clip
    // distance plus its radius.
    bool sees(const EISectorNode& node) const;

    gpu::Frustum frustum;
    V3d position;
    float farClip;
};

// Empties both lists and fills them from the root (nothing without a root).
void SelectVisibleSectors(EISectorNode* root, VisibleSectorLists& lists, const gpu::Camera& camera, int insertionIndex);

// Adds a node by its lodState, when it is in view (a node in state 0 counts as in view
// untested and hands the question to its children): state 1 draws it; 3 draws it with
// its children placed after it; 2 and 4 cross-fade it with its children (the node
// drawn and the children blended when its blend is 1, else all of them blended; in
// state 4 the children are placed too and their children listed on the other list).
// A child is placed right after `insertionIndex` plus its slot when the list reaches
// past that point, else appended. `visible` keeps each tested node's outcome.
void CollectVisibleSectors(EISectorNode* node, VisibleSectorLists& lists, const SectorView& view, int insertionIndex);

}  // namespace mv2::world
