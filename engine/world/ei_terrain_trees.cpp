/*
 * Lends tree instances from the terrain's tree slots to the clumps of the chunks that show, and
 * takes them back once a chunk no longer does. Each node carries records that name a slot and hold
 * the instance data, with attachStart and attachDone keeping the progress. Lending may stop
 * partway and resume on a later call, so those two fields must stay in step with what the tree
 * really lent. A merged node lends through its children and keeps only a summary in its own
 * record.
 */
#include "engine/core/game_struct.h"
#include "engine/world/animated_trees.h"
#include "engine/world/ei_terrain.h"

using mv2::world::EISectorNode;
using mv2::world::SectorTreeRecord;

namespace {

// The nodes a call visits: every node (index -1) or the node of id index + 1.
template <typename Visit>
void forNodes(const _GameStruct& game, int index, Visit visit) {
    const mv2::world::SectorTree* tree = game.SectorTree.get();
    if (!tree) return;
    // Ids start at 1, so index 0 visits node 1. An id without a node is passed over.
    if (index >= 0) {
        if (EISectorNode* node = GetSectorNode(tree, std::int64_t{index} + 1)) visit(*node);
        return;
    }
    for (std::int64_t id = 1; id <= game.SectorNodeCount; ++id)
        if (EISectorNode* node = GetSectorNode(tree, id)) visit(*node);
}

// Null when the node has no records; r must lie below kSectorTreeRecords, since it is not checked
// here.
SectorTreeRecord* recordOf(EISectorNode& node, int r) {
    return node.treeRecords ? &(*node.treeRecords)[static_cast<std::size_t>(r)] : nullptr;
}

bool shown(const EISectorNode& node) { return node.clump && node.visible && node.lodState != 0; }

// The tree slot of a record, when it names a filled one.
MV2DynaTree* slotTree(const std::array<std::unique_ptr<MV2DynaTree>, EITerrain::kTreeSlots>& slots,
                      const SectorTreeRecord& record) {
    if (record.slot < 0 || record.slot >= EITerrain::kTreeSlots) return nullptr;
    return slots[static_cast<std::size_t>(record.slot)].get();
}

// The slot indexes the arrays unchecked, so callers pass only records that slotTree has accepted.
void noteCounts(int slot, const MV2DynaTree& tree) {
    EITerrainGlobals& globals = TerrainGlobals();
    globals.treesAttached[static_cast<std::size_t>(slot)] = tree.attachedCount;
    globals.treesMostAttached[static_cast<std::size_t>(slot)] = tree.mostAttached;
}

// Lends a record's instances to a clump from where the record stands.
void attachRecord(MV2DynaTree& tree, mv2::scene::Clump* clump, SectorTreeRecord& record) {
    const auto* ups = record.upVectors.empty() ? nullptr : record.upVectors.data();
    // The returned position becomes the next start. If 25 of 40 instances are lent, attachStart is
    // 25 and the record is not done; the next call goes on from 25, and reaching 40 completes it.
    record.attachStart = tree.AttachInstances(clump, record.count, record.attachStart, record.positions.data(), ups,
                                              record.scalePercents.data(), record.variants.data());
    record.attachDone = record.attachStart >= record.count;
    noteCounts(record.slot, tree);
}

void detachRecord(MV2DynaTree& tree, mv2::scene::Clump* clump, SectorTreeRecord& record) {
    tree.DetachInstances(clump);
    // Progress returns to zero so that the next attach lends the whole record again.
    record.attachStart = 0;
    record.attachDone = 0;
    noteCounts(record.slot, tree);
}

}  // namespace

void EITerrain::AttachTreeInstances(int index) {
    if (!gameData || gameData->PreviewMode || !TerrainGlobals().treeAttach || !treesActive) return;
    forNodes(*gameData, index, [&](EISectorNode& node) {
        // A node qualifies while it shows and its clump is present or its loading has begun. The
        // clump may still be null, which is why it is tested again before lending.
        if (!node.hasClump || !node.visible || node.lodState == 0 || (!node.clump && node.loadState == 0)) return;
        for (int r = 0; r < mv2::world::kSectorTreeRecords; ++r) {
            SectorTreeRecord* record = recordOf(node, r);
            // An empty record ends the node's list, so used records must be packed at the front.
            if (!record || record->count == 0) return;
            MV2DynaTree* tree = slotTree(treeSlots, *record);
            if (!tree) continue;
            if (node.level <= 1) {
                if (!record->attachDone && node.clump) attachRecord(*tree, node.clump, *record);
                continue;
            }
            // A merged node above the first level lends through its children's clumps.
            int start = 0;
            for (const auto& child : node.children) {
                if (!child || !child->clump) continue;
                SectorTreeRecord* own = recordOf(*child, r);
                if (!own) continue;
                // A child with no trees counts as finished, so nothing is attempted for it.
                if (own->count == 0) own->attachDone = 1;
                MV2DynaTree* childTree = slotTree(treeSlots, *own);
                if (!own->attachDone && childTree) attachRecord(*childTree, child->clump, *own);
                start += own->attachStart;
                own->attachDone = own->attachStart >= own->count;
                record->attachDone = own->attachDone;
            }
            // The sum over the children, for example 10 and 15 giving 25. DetachTreeInstances
            // takes a nonzero value as the sign that something was lent.
            record->attachStart = start;
        }
    });
}

void EITerrain::DetachTreeInstances(int index) {
    if (!gameData || gameData->PreviewMode || !TerrainGlobals().treeAttach || !treesActive) return;
    forNodes(*gameData, index, [&](EISectorNode& node) {
        // The opposite of the attach test: only nodes that have a clump but no longer show give
        // their trees back.
        if (!node.hasClump || !node.clump || (node.visible && node.lodState != 0)) return;
        for (int r = 0; r < mv2::world::kSectorTreeRecords; ++r) {
            SectorTreeRecord* record = recordOf(node, r);
            if (!record || record->count == 0) return;
            MV2DynaTree* tree = slotTree(treeSlots, *record);
            if (!tree || record->attachStart == 0) continue;
            if (node.level == 0) {
                detachRecord(*tree, node.clump, *record);
            } else if (node.level == 1) {
                // The parent still shows: its view of this sector keeps the trees.
                if (!(node.parent && shown(*node.parent))) detachRecord(*tree, node.clump, *record);
            } else {
                // Children that are still visible keep their trees, since they draw them on their
                // own clumps.
                for (const auto& child : node.children) {
                    if (!child || !child->clump || child->visible) continue;
                    SectorTreeRecord* own = recordOf(*child, r);
                    MV2DynaTree* childTree = own ? slotTree(treeSlots, *own) : nullptr;
                    if (childTree && own->attachStart != 0) detachRecord(*childTree, child->clump, *own);
                }
                // Only the summary is cleared here; the next attach works it out again from the
                // children's own records.
                record->attachStart = 0;
                record->attachDone = 0;
            }
        }
    });
}
