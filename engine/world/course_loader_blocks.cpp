/*
 * Builds the course's splines, reads its terrain blocks and sector tree, and saves the result as
 * an optimized pack. loadSplines fills the spline table that afterSplines needs for the camera
 * lead and the elevation profile. loadBlocks then joins each tree node to its block's clump, and
 * mergeNodes walks the levels upwards so that coarser nodes draw merged copies of their children.
 * Block i belongs to the node with id i + 1 throughout. SectorClumps owns the blocks and
 * mergedClumps the copies, while nodes only borrow pointers.
 */
#include "engine/world/course_loader.h"

#include "engine/core/debug_log.h"
#include "engine/core/mv2_game.h"
#include "engine/riders/scene_collision_world.h"
#include "engine/world/course_callbacks.h"
#include "engine/world/ei2d.h"
#include "engine/world/ei_camera.h"
#include "engine/world/elevation_ground.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/world_files.h"
#include "platform/scene/chunk.h"
#include "platform/scene/fs_manager.h"
#include "platform/scene/texture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace mv2::world {
namespace {

// Upper limit for the levels that mergeNodes walks, whatever level the tree's nodes carry.
constexpr int kMostLevels = 4;
constexpr std::uint32_t kProgressPause = 5000;  // ms between the merge walk's loading-screen frames
constexpr float kCameraLead = 80;               // ft the camera target runs ahead

// Takes the last four characters, so "Road.ASE" gives ".ase" and a shorter path gives an empty
// string. The unsigned char matters: std::tolower is undefined for negative values.
std::string lowerExtension(const std::string& path) {
    std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// Numbers start at 1 and are padded to three digits: 7 gives "_Block007.dff", and 1000 gives
// "_Block1000.dff".
std::string blockFile(const std::string& stem, int number) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_Block%03d.dff", number);
    return stem + suffix;
}

}  // namespace

// Returns whether entry 0 of the spline table was made, which afterSplines relies on. The pack is
// suspended first so that the spline files are read from disk.
bool CourseLoader::loadSplines() {
    suspendPack();
    const int sectors = game_.MapWorldCount;
    game_.CourseSplineTable.assign(course_.HasWarmupAndRep ? 2 : 4 * static_cast<std::size_t>(sectors), nullptr);
    bool made = false;
    if (!course_.HasWarmupAndRep) {
        const int p = course_.AltPathIndex;
        // Index 0 means the main route. An alternative path replaces the spline, and also the
        // length if one is listed for it; both course_ and game_ must get the same length.
        if (p > 0 && static_cast<std::size_t>(p) < course_.AltPathSpline.size() &&
            !course_.AltPathSpline[static_cast<std::size_t>(p)].empty()) {
            course_.Spline = course_.AltPathSpline[static_cast<std::size_t>(p)];
            if (static_cast<std::size_t>(p) < course_.AltPathLength.size())
                course_.Length = game_.Length = course_.AltPathLength[static_cast<std::size_t>(p)];
        }
        const bool looped = course_.LoopedSpline != 0;
        const std::string ext = lowerExtension(course_.Spline);
        // A bike course outside the exhibit mode rides its course both ways, out and back
        // and from its middle too.
        const bool allWays = game_.Sport == 0 && !(global_ && global_->KardosaMode);
        for (int i = 0; i < sectors; ++i) {
            scene::World* world = sectorWorld(i);
            if (!world) continue;
            bool read = false;
            if (ext == ".ase") {
                read = terrain_.ReadAseSpline(world, i, course_.Spline, looped);
                // The further routes are built only once the forward one has been read, and their
                // results do not affect read.
                if (read && allWays) {
                    terrain_.ReadAseReverseSpline(world, i + 1, course_.Spline, looped);
                    terrain_.BuildOutAndBackSpline(world, i + 2, course_.Spline);
                    terrain_.BuildMidStartLoop(world, i + 3);
                }
            } else if (ext == ".spl") {
                read = terrain_.ReadSplSpline(world, i, course_.Spline, looped);
            } else if (ext == ".dff") {
                // fixSplineName turns .dff names into .spl, but an alternative path's spline is
                // put in after that step and may still be a .dff file.
                read = terrain_.ReadDffSpline(world, i, course_.Spline, looped);
            } else {
                log("9. No reader for the course spline " + course_.Spline);
            }
            // The first sector that does not read ends the loop. Only entry 0 decides the result,
            // so trouble in a later sector does not fail the course.
            if (!read) break;
        }
        made = !game_.CourseSplineTable.empty() && game_.CourseSplineTable[0];
    } else {
        made = terrain_.ReadWarmupAndRepSplines(sectorWorld(0), course_.WarmupSpline, course_.RepSpline);
        // afterSplines and the success test look at entry 0, so the rep spline is placed there for
        // a course with a warm-up.
        if (made) game_.CourseSplineTable[0] = game_.RepSpline;
    }
    if (!made) {
        log("9. Course spline is BAD: " + course_.Spline);
        report(course_.Spline);
        fail(LoadFailure::NoCourseSpline);
    }
    // The names are cleared only after the log and the report have used them. Another load needs
    // them filled in again.
    course_.Spline.clear();
    course_.WarmupSpline.clear();
    course_.RepSpline.clear();
    splinesMade_ = made;
    return made;
}

// Requires entry 0 of the spline table, so it must not be called after loadSplines has returned
// false.
void CourseLoader::afterSplines() {
    const scene::Spline& first = *game_.CourseSplineTable[0];
    const auto p2 = first.controlPoint(2), p3 = first.controlPoint(3);
    // The cast below drops the fraction: at 25 ft between points, -80 / 25 is -3.2, which becomes
    // -3 and gives a lead of 4 points.
    const float spacing = p2 && p3 ? scene::length(*p3 - *p2) : 0;
    // 1 + the whole spacings in 80 ft; a spline without spacing leads by one point.
    game_.SplineSearchState.lookAheadPoints = spacing > 0 ? 1 - static_cast<int>(-kCameraLead / spacing) : 1;

    EI2D* layer = terrain_.engine && terrain_.engine->camera ? terrain_.engine->camera->layer() : nullptr;
    scene::World* world = sectorWorld(0);
    if (!preview() && layer && world) {
        // collision and ground live only to the end of this block, so the elevation profile can
        // use them during the call but must not keep them.
        const riders::SceneCollisionWorld collision(*world);
        const EICollisionGround ground(&collision, world->boundingBox().sup.y);
        const scene::Spline* spline = nullptr;
        float length = 0;
        if (game_.HasWarmupAndRep) {
            // With two warm-up laps of 5000 ft, a start at 8000 ft shows the warm-up's profile and
            // one at 10000 ft the rep's.
            const bool warmingUp = game_.StartFeet < static_cast<float>(game_.WarmupLaps) * game_.WarmupLength;
            spline = warmingUp ? game_.WarmupSpline.get() : game_.RepSpline.get();
            length = warmingUp ? game_.WarmupLength : game_.RepLength;
        } else {
            spline = terrain_.GetSplineForBike(game_.OwnSlot);
            const MV2Game* engine = MV2Game::GetInstance();
            length = engine ? engine->GetCourseLength(game_.OwnSlot) : game_.Length;
        }
        layer->BuildElevationProfile(spline, length, &ground);
    }
    log("9. Course spline loaded");
    terrain_.MoveCamerasToSector(0);
    if (global_ && global_->GSSpectator && game_.UseStaticCameras && terrain_.engine && terrain_.engine->camera &&
        course_.CameraLocationFocalLength > 0)
        terrain_.engine->camera->viewWindowScale = course_.CameraLocationFocalLength;
}

// Puts the course's texture folder in front of the image path while it reads, then restores the
// path. A texture that fails is logged and the rest go on.
void CourseLoader::readCourseTextures() {
    const std::string folder = paths_.folder + "Textures\\";
    const std::string kept = scene::imagePath();
    scene::setImagePath(folder + ";" + kept);
    const bool skipLightmaps = course_.NoLightmaps || course_.ShaderShadows;
    for (const std::string& file : FindCourseFiles(folder, "*.dds")) {
        std::string name(FileNameOfPath(file));
        // The file pattern guarantees the four characters of ".dds" that are cut off here, since
        // readTexture is given the bare name.
        name.resize(name.size() - 4);
        if (skipLightmaps && name.find("LightingMap") != std::string::npos) continue;
        if (!scene::readTexture(name)) log("6b. Texture does not read: " + file);
        pumpMultiplayer();
    }
    scene::setImagePath(kept);
    log("6b. Textures loaded");
}

// Loads the sector tree, then the blocks, from the main stream if it has a table of contents, else
// from one file per block. A failure is recorded but the walk goes on; with no blocks it returns
// early without a failure.
void CourseLoader::loadBlocks() {
    const std::string pattern = std::string(FileNameOfPath(paths_.mainStem)) + "_Block*.dff";
    const int blocks =
        hasToc_ ? (tail_ ? tail_->blockCount() : 0) : static_cast<int>(FindCourseFiles(paths_.folder, pattern).size());
    game_.SectorNodeCount = blocks;
    if (blocks == 0) return;
    show(terrain_.progress.reached + 5, "Reading course path data...");
    const std::string treeFile = paths_.mainStem + ".rwl";
    // Starts at the block count and is handed to LoadSectorTree by reference, to come back as the
    // tree's highest id.
    std::uint32_t highest = static_cast<std::uint32_t>(blocks);
    scene::StreamRefusal refusal;
    auto links = std::make_shared<SectorLinkList>();
    std::unique_ptr<SectorTree> tree = scene::readFileWith(
        treeFile,
        [&](scene::Stream& s) {
            return LoadSectorTree(s, static_cast<float>(game_.LODWorldspaceErrorFactor) * 0.005f,
                                  static_cast<float>(game_.LODFadeRadius), *links, highest);
        },
        &refusal);
    if (tree) {
        log("6. RWL file is OK.");
    } else {
        log("6. RWL file is BAD!");
        logRefusal("6.", treeFile, refusal);
        report(treeFile);
        fail(LoadFailure::NoTerrainBlocks);
    }
    // The tree's highest id counts as blocks only as far as its index reaches: a larger
    // id names no node, and the arrays by block must not grow for it.
    const std::size_t indexed = tree ? tree->indexLength() : 0;
    // With 40 blocks, a highest id of 900 and an index length of 64, the count is 64. Without a
    // tree the index length is 0 and the block count stands.
    const int count = std::max(blocks, static_cast<int>(std::min<std::size_t>(highest, indexed)));
    game_.SectorNodeCount = count;
    game_.SectorTree = std::shared_ptr<SectorTree>(std::move(tree));
    game_.SectorTreeData = links;
    const auto n = static_cast<std::size_t>(count);
    // The tail's arrays may be shorter than the count, so they are filled up here; the loops below
    // index them without a check.
    terrain_.blockPresent.resize(n, 0);
    terrain_.blockCountsA.resize(n, hasToc_ ? 0 : 1);
    terrain_.blockCountsB.resize(n, hasToc_ ? 0 : 1);
    game_.SectorClumps.assign(n, nullptr);
    SectorTree* nodes = game_.SectorTree.get();
    // Only spheres with a positive radius replace a node's bounds. writeOptimizedFile pads missing
    // ones with zeros, and those are passed over here.
    if (tail_)
        for (std::size_t i = 0; i < tail_->spheres.size(); ++i)
            if (EISectorNode* node = GetSectorNode(nodes, static_cast<std::int64_t>(i) + 1);
                node && tail_->spheres[i][3] > 0)
                node->bounds = {{tail_->spheres[i][0], tail_->spheres[i][1], tail_->spheres[i][2]},
                                tail_->spheres[i][3]};
    // Mipmapping stays on for the block loading and is switched off at the end. A return added in
    // between would leave it on.
    scene::setMipmapping(true);

    if (hasToc_ && nodes) {
        // The textures are disk files, so they are read while the pack is suspended. It is active
        // only for the block loading and is suspended again right after.
        readCourseTextures();
        if (terrain_.memFileSystem) terrain_.memFileSystem->SetActive(true);
        // Our stream holds plain geometry, never what a device made of it, so its atomics
        // are prepared for this device whether or not they came from the pack.
        const int target = 95 - count / 200;
        // target leaves room up to 95 percent for the merge walk, one percent per 200 blocks: 1000
        // blocks give 90.
        const bool loaded =
            terrain_.engine ? terrain_.engine->DffLODBlocksLoad(
                                  *terrain_.toc, streamPath_, count, terrain_.blockPresent, terrain_.blockCountsA,
                                  terrain_.blockCountsB, game_.SectorClumps, nodes, game_.LODMaxLODLevel, false,
                                  nullptr, 0, target, terrain_.progress)
                            : DffLODBlocksLoad(*terrain_.toc, streamPath_, count, terrain_.blockPresent,
                                               terrain_.blockCountsA, terrain_.blockCountsB, game_.SectorClumps, nodes,
                                               game_.LODMaxLODLevel, true, nullptr, 0, target, terrain_.progress);
        suspendPack();
        if (loaded) {
            log("7. Terrain blocks loaded.");
        } else {
            log("7. Terrain blocks are BAD: " + streamPath_);
            fail(LoadFailure::NoTerrainBlocks);
        }
    }

    const bool counted = tail_ && tail_->version > kCountedTailVersion;
    int highestLevel = 0;
    for (int i = 0; i < count; ++i) {
        EISectorNode* node = GetSectorNode(nodes, std::int64_t{i} + 1);
        if (!node) continue;
        node->clump = nullptr;
        // These are reset before the level test, so a node beyond the permitted level is left
        // without a clump. A LODMaxLODLevel of 0 sets no limit.
        node->hasClump = node->hasOwnBlockClump = node->visible = 0;
        if (game_.LODMaxLODLevel > 0 && node->level > game_.LODMaxLODLevel) continue;
        auto& clump = game_.SectorClumps[static_cast<std::size_t>(i)];
        if (!hasToc_) {
            const std::string file = blockFile(paths_.mainStem, i + 1);
            clump = terrain_.engine
                        ? std::shared_ptr<scene::Clump>(terrain_.engine->LoadDFF(file, "./textures/", false))
                        : std::shared_ptr<scene::Clump>(LoadDFF(file, "./textures/", false));
        }
        // The node only borrows the clump; SectorClumps keeps it alive.
        node->clump = clump.get();
        // Tails up to kCountedTailVersion give no usable counts, so each node then gets 1.
        node->countA = counted ? terrain_.blockCountsA[static_cast<std::size_t>(i)] : 1;
        node->countB = counted ? terrain_.blockCountsB[static_cast<std::size_t>(i)] : 1;
        if (node->clump) {
            node->hasClump = node->hasOwnBlockClump = 1;
            highestLevel = std::min(kMostLevels, std::max(highestLevel, node->level));
        }
    }
    mergeNodes(highestLevel);
    show(95, "");
    if (scene::World* world = sectorWorld(0)) world->flags |= scene::world_flag::Render;
    scene::setMipmapping(false);
}

// Goes from level 0 upwards because merge copies the children's clumps and counts, which must be
// final by then.
void CourseLoader::mergeNodes(int highestLevel) {
    const int count = game_.SectorNodeCount;
    // Read once before the loop, because show overwrites progress.reached and the scale would
    // shift with each frame.
    const int counter = terrain_.progress.reached;
    std::uint32_t lastShown = clock_.milliseconds();
    for (int level = 0; level <= highestLevel; ++level) {
        for (int id = 1; id <= count; ++id) {
            EISectorNode* node = GetSectorNode(game_.SectorTree.get(), id);
            if (!node || node->level != level) continue;
            if (clock_.milliseconds() - lastShown >= kProgressPause) {
                // With 200 nodes, levels 0 and 1, and id 101 of level 1, share is 100 * 300 / 400
                // = 75. Starting from 90 percent, that shows 90 + 375 / 100 = 93.
                const long long share = 100LL * (static_cast<long long>(level) * count + id - 1) /
                                        ((static_cast<long long>(highestLevel) + 1) * count);
                show(counter + static_cast<int>(share * (95 - counter) / 100), "");
                lastShown = clock_.milliseconds();
            }
            if (level > 0 && node->hasClump && node->childCount != 0) merge(*node);
            if (node->clump && !preview()) loadNodeTrees(*node);
        }
    }
}

// Gives the node a new clump put together from its children's and, where countB is not 0, its own.
// Either child may be missing.
void CourseLoader::merge(EISectorNode& node) {
    std::array<EISectorNode*, 2> children{node.children[0].get(), node.children[1].get()};
    int countA = 0;
    for (const EISectorNode* child : children)
        if (child) countA += child->countA;
    node.countA = countA;
    // If the children's counts add up to 0, the node keeps its own clump and flags.
    if (countA == 0) return;
    // The block's own clump stays in the block list; the node draws a merged copy.
    scene::Clump* own = node.clump;
    node.hasOwnBlockClump = 0;
    node.hasClump = 1;
    auto merged = scene::Clump::create();
    merged->setFrame(scene::Frame::create());
    merged->frame()->matrix().pos = node.position;
    merged->frame()->updateObjects();
    for (EISectorNode* child : children)
        if (child && child->clump) CloneAtomicRanges(*child->clump, *merged, child->countB, 1);
    // The part copied with 0 comes from the node's own clump, or from the children when the node
    // has none and is at level 1 or 2. Higher levels then go without it.
    if (node.countB != 0) {
        if (own) CloneAtomicRanges(*own, *merged, node.countB, 0);
    } else if (node.level == 1 || node.level == 2) {
        int countB = 0;
        for (EISectorNode* child : children) {
            if (!child) continue;
            countB += child->countB;
            if (child->clump) CloneAtomicRanges(*child->clump, *merged, child->countB, 0);
        }
        // The sum is stored because the parent passes this node's countB when it copies from it:
        // children with 3 and 4 give 7.
        node.countB = countB;
    }
    // The pointer is taken before the move, which leaves merged empty. mergedClumps then owns the
    // clump the node draws.
    node.clump = merged.get();
    node.loadState = 2;
    terrain_.mergedClumps.push_back(std::move(merged));
}

// Writes the blocks from SectorClumps, so the merged copies are not part of the file. It must run
// before finalize, which releases the course dictionary used here.
void CourseLoader::writeOptimizedFile() {
    // A load that failed writes nothing a later load would take in place of the course's own files.
    if (failure_ != LoadFailure::None) return;
    if (game_.CourseTextures && previousDictionary_)
        GatherLightmapTextures(*game_.CourseTextures, *previousDictionary_);
    CourseStreamTail written;
    written.version = tail_ ? tail_->version : 0;
    const std::size_t n = game_.SectorClumps.size();
    written.present.assign(n, 0);
    written.countsA = terrain_.blockCountsA;
    written.countsB = terrain_.blockCountsB;
    // The written arrays must have one entry per clump, so missing counts become 1 and missing
    // spheres get a radius of 0.
    written.countsA.resize(n, 1);
    written.countsB.resize(n, 1);
    written.spheres = tail_ ? tail_->spheres : std::vector<std::array<float, 4>>{};
    written.spheres.resize(n, {0, 0, 0, 0});
    const std::string nps = paths_.mainStem + ".nps";
    // The course is already loaded at this point, so a file that cannot be written is logged
    // without failing the load.
    if (!WriteOptimizedStream(nps, game_.SectorClumps, written, terrain_.progress)) {
        log("2. The optimized course file cannot be written: " + nps);
        return;
    }
    terrain_.memFileSystem = EIMemFileSystem::OpenOrCreate(nps, packPath_, terrain_.progress);
    // The pack holds the stream by that name: it must not answer for the disk file.
    suspendPack();
    // The nps file is only a step on the way to the pack. The error code form of remove keeps a
    // failed deletion from throwing.
    if (const auto file = scene::FileSystemManager::instance().diskPath(nps)) {
        std::error_code ec;
        std::filesystem::remove(*file, ec);
    }
    // The table of contents in hand describes the stream that was loaded, so it is replaced by the
    // one in the pack's stream, or emptied if that does not open.
    if (terrain_.memFileSystem && terrain_.toc) {
        auto contents = ReadCourseStreamFile(terrain_.memFileSystem->GetStreamPath());
        terrain_.toc = contents ? std::move(contents->toc) : std::nullopt;
    }
}

}  // namespace mv2::world
