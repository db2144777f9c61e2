/*
 * Fills the terrain's tree slots with the course's tree types, then gives each sector node records
 * that say which slot to draw and where its instances stand. loadTreeTypes has to run before
 * loadNodeTrees: the nodes look their types up in the slots, and a type that got no slot is left
 * out of them. A course with a tree index is read from that index alone; otherwise both steps
 * search the course folder for loose tree files. Child nodes must have their records before a
 * level-2 parent that adds them up.
 */
#include "engine/world/animated_trees.h"
#include "engine/world/course_loader.h"

#include <algorithm>
#include <cstdio>

namespace mv2::world {
namespace {

constexpr int kDefaultTreeCount = 20;
constexpr const char* kPropFolder = ".\\Props\\";
constexpr std::uint32_t kGrassFlag = 1;

// The slot holding a tree of this name and type, or -1.
int slotOf(const EITerrain& terrain, const std::string& name, std::uint32_t type) {
    for (int i = 0; i < EITerrain::kTreeSlots; ++i) {
        const auto& tree = terrain.treeSlots[static_cast<std::size_t>(i)];
        if (tree && tree->name == name && tree->typeNumber == static_cast<int>(type)) return i;
    }
    return -1;
}

// The node's next free tree record, made with the node's first; null once all are taken.
SectorTreeRecord* nextRecord(EISectorNode& node) {
    // A count of 0 marks a record as free, so a caller has to set a count above 0 before it asks
    // for another, or it is handed the same record again.
    if (!node.treeRecords) node.treeRecords = std::make_unique<std::array<SectorTreeRecord, kSectorTreeRecords>>();
    for (SectorTreeRecord& record : *node.treeRecords)
        if (record.count == 0) return &record;
    return nullptr;
}

// The lists run in parallel: entry k of each belongs to instance k. upVectors is the exception,
// being left empty for records without up vectors.
void keep(SectorTreeRecord& record, const TreeInstanceRecord& instance, bool withUp) {
    record.positions.push_back(instance.position);
    if (withUp) record.upVectors.push_back(instance.up);
    record.scalePercents.push_back(instance.scalePercent);
    record.variants.push_back(instance.variant);
}

}  // namespace

void CourseLoader::addTreeType(std::uint32_t type, const std::string& name, bool grass) {
    // The index can repeat a type for many nodes. The first record to load it takes the slot and
    // settles whether it is grass.
    if (slotOf(terrain_, name, type) >= 0) return;
    auto free = std::find(terrain_.treeSlots.begin(), terrain_.treeSlots.end(), nullptr);
    if (free == terrain_.treeSlots.end()) return;
    auto tree = MV2DynaTree::Create(static_cast<int>(type), kDefaultTreeCount, grass, name.c_str(), kPropFolder, 0);
    // A failed type leaves its slot null, so the next type can take it.
    if (!tree || tree->instanceCount == 0) {
        log("7. Tree type does not load: " + name);
        return;
    }
    // treesLoaded is indexed by slot number, so the slot is worked out as a position and not only
    // as an iterator.
    const auto slot = static_cast<std::size_t>(free - terrain_.treeSlots.begin());
    TerrainGlobals().treesLoaded[slot] = tree->instanceCount;
    *free = std::move(tree);
}

void CourseLoader::loadTreeTypes() {
    if (preview()) return;
    const std::string indexFile = paths_.mainName + "tre";
    if (CourseFileExists(indexFile)) {
        scene::StreamRefusal refusal;
        treeIndex_ = scene::readFileWith(
            indexFile, [](scene::Stream& s) { return ReadTreeIndex(s); }, &refusal);
        // An index that is there but does not read is logged, and the loose files are not searched
        // in its place.
        if (!treeIndex_) logRefusal("7.", indexFile, refusal);
        if (treeIndex_)
            for (const TreeIndexRecord& record : treeIndex_->records)
                addTreeType(record.type, record.name, treeIndex_->version > 1 && (record.flags & kGrassFlag));
    } else {
        // A loose file carries its type number in its file name and its tree name in its header,
        // and it is never marked as grass.
        for (const std::string& file : FindCourseFiles(paths_.folder, "*.tre")) {
            const auto header = scene::readFileWith(file, [](scene::Stream& s) { return ReadTreeFileHeader(s); });
            if (header) addTreeType(TreeTypeFromFileName(FileNameOfPath(file)), header->name, false);
        }
    }
    pumpMultiplayer();
}

void CourseLoader::loadNodeTrees(EISectorNode& node) {
    if (treeIndex_) {
        const auto& nodes = treeIndex_->nodes;
        const bool listed = std::find(nodes.begin(), nodes.end(), node.id) != nodes.end();
        if (listed) {
            for (const TreeIndexRecord& record : treeIndex_->records) {
                if (record.node != node.id) continue;
                const int slot = slotOf(terrain_, record.name, record.type);
                const bool grass = treeIndex_->version > 1 && (record.flags & kGrassFlag);
                std::size_t count = record.instances.size();
                // Seven instances give a count of 3, taken at 0, 2 and 4 by the step of 2 below. A
                // single instance is kept, not halved to none.
                if (course_.FiftyPercentTrees) count = std::max<std::size_t>(1, count / 2);
                // This comes after the halving, whose minimum of 1 would otherwise bring one
                // instance of grass back.
                if (grass && course_.NoGrass) count = 0;
                // A record of no instances would end the walk over the node's records,
                // and one without its tree type has nothing to lend: neither is kept.
                if (slot < 0 || count == 0 || record.instances.empty()) continue;
                SectorTreeRecord* target = nextRecord(node);
                if (!target) break;
                target->slot = slot;
                // Any flag bit brings the up vectors, not just the grass one.
                const bool withUp = record.flags != 0;
                const std::size_t step = course_.FiftyPercentTrees ? 2 : 1;
                for (std::size_t k = 0; k < count && k * step < record.instances.size(); ++k)
                    keep(*target, record.instances[k * step], withUp);
                // The count is set last, from what was really kept, and it is this that marks the
                // record as taken.
                target->count = static_cast<std::int32_t>(target->positions.size());
            }
        } else if (node.level == 2) {
            // A level-2 node outside the index lends its trees through its children.
            EISectorNode* first = node.children[0].get();
            // Records are matched by position: record r of each child is added to record r of the
            // first child, whose slot the sum takes. The children must therefore hold their types
            // in the same order.
            for (int r = 0; first && first->treeRecords && r < kSectorTreeRecords; ++r) {
                const SectorTreeRecord& model = (*first->treeRecords)[static_cast<std::size_t>(r)];
                if (model.count == 0) break;
                // Children with 5 and 3 instances and one without records give 8. The parent gets
                // only the slot and this total; its position lists stay empty.
                std::int32_t total = 0;
                for (const auto& child : node.children)
                    if (child && child->treeRecords) total += (*child->treeRecords)[static_cast<std::size_t>(r)].count;
                SectorTreeRecord* target = nextRecord(node);
                if (!target) break;
                target->slot = model.slot;
                target->count = total;
            }
        }
        return;
    }
    char pattern[64];
    // Node 7 looks for Chunk0007DT-*.tre.
    std::snprintf(pattern, sizeof pattern, "Chunk%04uDT-*.tre", node.id);
    for (const std::string& file : FindCourseFiles(paths_.folder, pattern)) {
        const auto chunk = scene::readFileWith(file, [](scene::Stream& s) { return ReadTreeChunkFile(s); });
        if (!chunk || chunk->instances.empty()) continue;
        const int slot = slotOf(terrain_, chunk->header.name, TreeTypeFromFileName(FileNameOfPath(file)));
        if (slot < 0) continue;
        SectorTreeRecord* target = nextRecord(node);
        if (!target) break;
        target->slot = slot;
        // Instances from loose files are kept without up vectors, and all of them are kept: the
        // tree-halving and no-grass settings apply only to the index.
        for (const TreeInstanceRecord& instance : chunk->instances) keep(*target, instance, false);
        target->count = static_cast<std::int32_t>(target->positions.size());
    }
}

}  // namespace mv2::world
