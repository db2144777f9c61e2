/*
 * Walks the sector tree and sorts the nodes a camera can see into a draw list and a blend list.
 * SelectVisibleSectors clears the lists, captures the camera once as a SectorView and starts at
 * the root. CollectVisibleSectors recurses only through nodes in state 0; in the other states the
 * node settles the matter for itself and its children. The lists hold plain pointers into the
 * tree, so they are good only as long as its nodes live.
 */
#include "engine/world/visible_sectors.h"

#include <algorithm>

namespace mv2::world {

namespace {

constexpr float kSphereMargin = 1.05f;

using SectorList = std::vector<EISectorNode*>;

// Child `slot` of a node goes right after the insertion index plus its slot, unless
// the insertion index is the list's last position (or the list ends before that
// place): then it is appended.
void place(SectorList& list, int insertionIndex, int slot, EISectorNode* child) {
    // With five entries, insertion index 1 and slot 2 give place 4, just before the old last
    // entry; insertion index 4 is the last position, so the child is appended. Signed arithmetic
    // allows index -1, which puts slot 0 at the front of a list that is not empty.
    const long at = static_cast<long>(insertionIndex) + slot + 1;
    const long size = static_cast<long>(list.size());
    if (insertionIndex == size - 1 || at >= size || at < 0)
        list.push_back(child);
    else
        list.insert(list.begin() + at, child);
}

void markForBlending(EISectorNode& node) {
    node.visible = 1;
    node.inBlendList = false;
}

// Every child of the node onto `list`, each marked visible and out of the blend list.
void listChildren(EISectorNode& node, SectorList& list) {
    for (auto& child : node.children) {
        if (!child) continue;
        markForBlending(*child);
        list.push_back(child.get());
    }
}

// State 4's extra step: each child placed on `placed`, its own children listed on `other`.
void placeChildrenAndGrandchildren(EISectorNode& node, SectorList& placed, SectorList& other, int insertionIndex) {
    for (int slot = 0; slot < kMaxSectorChildren; ++slot) {
        EISectorNode* child = node.children[static_cast<std::size_t>(slot)].get();
        if (!child) continue;
        place(placed, insertionIndex, slot, child);
        listChildren(*child, other);
    }
}

}  // namespace

SectorView::SectorView(const gpu::Camera& camera)
    : frustum(camera), position(camera.frame() ? camera.frame()->ltm().pos : V3d{}), farClip(camera.farClip) {}

bool SectorView::sees(const EISectorNode& node) const {
    const scene::Sphere grown{node.bounds.center, node.bounds.radius * kSphereMargin};
    if (frustum.testSphere(grown) == gpu::FrustumTest::Outside) return false;
    const float dx = node.position.x - position.x, dz = node.position.z - position.z;
    const float reach = farClip + node.bounds.radius;
    // The sign test is needed because squaring would hide a negative reach. With far clip 1000 and
    // radius 50, offsets of 630 and 840 lie exactly at the reach of 1050 and still pass.
    return reach >= 0 && dx * dx + dz * dz <= reach * reach;
}

void SelectVisibleSectors(EISectorNode* root, VisibleSectorLists& lists, const gpu::Camera& camera,
                          int insertionIndex) {
    // A null root returns before the clearing, so the lists keep what they held.
    if (!root) return;
    lists.draw.clear();
    lists.blend.clear();
    CollectVisibleSectors(root, lists, SectorView(camera), insertionIndex);
}

void CollectVisibleSectors(EISectorNode* node, VisibleSectorLists& lists, const SectorView& view, int insertionIndex) {
    if (!node) return;
    const bool inView = node->lodState == 0 || view.sees(*node);
    node->visible = inView ? 1 : 0;
    // Nodes below one that is out of view are not visited and keep the visible value they had.
    if (!inView) return;

    switch (node->lodState) {
        case 0:
            for (auto& child : node->children) CollectVisibleSectors(child.get(), lists, view, insertionIndex);
            break;
        case 1: lists.draw.push_back(node); break;
        case 3:
            lists.draw.push_back(node);
            for (int slot = 0; slot < kMaxSectorChildren; ++slot)
                if (EISectorNode* child = node->children[static_cast<std::size_t>(slot)].get())
                    place(lists.draw, insertionIndex, slot, child);
            break;
        case 2:
        case 4:
            // In state 4 the children end up on both lists: with blend 1, draw gets the node and
            // its children, and blend gets the children and grandchildren.
            if (node->blend == 1) {
                lists.draw.push_back(node);
                listChildren(*node, lists.blend);
                if (node->lodState == 4) placeChildrenAndGrandchildren(*node, lists.draw, lists.blend, insertionIndex);
            } else {
                node->inBlendList = true;
                lists.blend.push_back(node);
                listChildren(*node, lists.blend);
                if (node->lodState == 4) placeChildrenAndGrandchildren(*node, lists.blend, lists.draw, insertionIndex);
            }
            break;
        default: break;
    }
}

}  // namespace mv2::world
