/*
 * Loads the worlds a course is drawn and collided with, and builds the physics from the first of
 * them. loadSectorWorlds runs first and pairs each sector's world with its boundary world. If it
 * leaves MapWorldCount at 0, loadCollisionWorld turns sectors off and looks for one world for the
 * whole course, trying file names in order of preference. makePhysics comes last, since it needs a
 * loaded world and uses collisionWorldPath_ to judge the age of the collision cache.
 */
#include "engine/world/course_loader.h"

#include "engine/world/course_callbacks.h"
#include "engine/world/world_files.h"
#include "platform/physics/terrain_cache.h"
#include "platform/physics/world.h"
#include "platform/scene/fs_manager.h"

#include <cstdio>

namespace mv2::world {
namespace {

constexpr int kMostSectors = 100;
constexpr int kAltPathCourse = 11;  // the course whose alternative paths have their own collision cache
constexpr float kWorldMargin = 10;  // ft the physics world reaches beyond the terrain

// An index below 0 or past the end gives null, so callers treat a missing entry like an absent
// setting. The pointer is good only while the list is unchanged.
template <typename T>
const T* entryAt(const std::vector<T>& list, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < list.size() ? &list[static_cast<std::size_t>(index)]
                                                                       : nullptr;
}

// Two digits are the least, not the most: base "x" gives x-03.bsp for 3 and x-100.bsp for 100.
std::string sectorFile(const std::string& base, int number) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%02d.bsp", number);
    return base + suffix;
}

// The sector numbers of an alternative path: its comma list, at most `limit` of them.
std::vector<int> listedSectors(const std::string& list, int limit) {
    std::vector<int> numbers;
    std::size_t at = 0;
    while (at <= list.size() && static_cast<int>(numbers.size()) < std::min(limit, kMostSectors)) {
        // atoi stops at the comma, so "4,7,12" with a limit of 2 gives 4 and 7.
        numbers.push_back(std::atoi(list.c_str() + at));
        const auto comma = list.find(',', at);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return numbers;
}

}  // namespace

std::shared_ptr<scene::World> CourseLoader::loadWorld(const std::string& path) {
    scene::StreamRefusal refusal;
    std::shared_ptr<scene::World> world = LoadWorld(path, "", &game_, &refusal);
    // A file that is not there is only a name tried; one that is there and does not read is damaged.
    if (!world && CourseFileExists(path)) logRefusal("4.", path, refusal);
    return world;
}

void CourseLoader::loadSectorWorlds() {
    if (!course_.Sectors || hasToc_) return;
    const int p = course_.AltPathIndex;
    // Index 0 is the main path, so only indices above it look for a sector list of their own.
    const std::string* list = p > 0 ? entryAt(course_.AltPathSectors, p) : nullptr;
    std::vector<int> numbers;
    if (list && !list->empty()) {
        const int* limit = entryAt(course_.AltPathNumSectors, p);
        numbers = listedSectors(*list, limit ? *limit : kMostSectors);
    } else {
        // Without a list the numbers 1 to 100 are candidates, and the files on disk decide how
        // many are used.
        for (int n = 1; n <= kMostSectors; ++n) numbers.push_back(n);
    }
    const std::string boundaryBase = paths_.folder + "secboundary";
    const std::string stem = CoursePaths::Of(bsp_).mainStem;
    int count = 0;
    // Counting ends at the first number that lacks either file of the pair. With 1 to 3 and 5 on
    // disk the count is 3.
    while (count < static_cast<int>(numbers.size()) && CourseFileExists(sectorFile(stem, numbers[count])) &&
           CourseFileExists(sectorFile(boundaryBase, numbers[count])))
        ++count;
    game_.MapWorlds.assign(static_cast<std::size_t>(count), nullptr);
    game_.BoundaryWorlds.assign(static_cast<std::size_t>(count), nullptr);
    terrain_.courseMaps.assign(static_cast<std::size_t>(count), nullptr);
    int loaded = 0;
    // A pair is stored only when both worlds have loaded, and the first failure ends the list. If
    // the third of five fails, two sectors remain and all three lists are cut to that length, so
    // their indices keep matching.
    for (; loaded < count; ++loaded) {
        auto world = loadWorld(sectorFile(stem, numbers[loaded]));
        if (!world) break;
        auto boundary = loadWorld(sectorFile(boundaryBase, numbers[loaded]));
        if (!boundary) break;
        game_.MapWorlds[static_cast<std::size_t>(loaded)] = std::move(world);
        game_.BoundaryWorlds[static_cast<std::size_t>(loaded)] = std::move(boundary);
    }
    game_.MapWorlds.resize(static_cast<std::size_t>(loaded));
    game_.BoundaryWorlds.resize(static_cast<std::size_t>(loaded));
    terrain_.courseMaps.resize(static_cast<std::size_t>(loaded));
    game_.MapWorldCount = loaded;
}

void CourseLoader::loadCollisionWorld() {
    // This is the fallback from sectors to a single world, whether no sector loaded or none was
    // looked for.
    if (game_.MapWorldCount == 0) course_.Sectors = 0;
    if (course_.Sectors) return;
    // The single world sits in entry 0 as a list of one, so the lists have the same form as with
    // sectors.
    game_.MapWorldCount = 1;
    game_.MapWorlds.assign(1, nullptr);
    game_.BoundaryWorlds.clear();
    terrain_.courseMaps.assign(1, nullptr);
    const int p = course_.AltPathIndex;
    std::shared_ptr<scene::World> world;
    // Once a world has loaded, further calls do nothing, so a run of calls is a list of names by
    // preference. The path that worked is kept for the cache's age test.
    auto tryWorld = [&](const std::string& path) {
        if (!world && !path.empty()) {
            world = loadWorld(path);
            if (world) collisionWorldPath_ = path;
        }
    };
    if (hasToc_) {
        show(terrain_.progress.reached + 10, "Reading collision data...");
        log("3. Texture Dictionary read.");
        // An early return added between here and resumePack would leave the pack suspended.
        suspendPack();
        // The last four characters are taken as the extension, so "alt1.xyz" becomes "alt1.bsp".
        // The length test keeps size() - 4 from wrapping round on a shorter name.
        if (const std::string* alt = p > 0 ? entryAt(course_.AltPathSpline, p) : nullptr; alt && alt->size() >= 4)
            tryWorld(alt->substr(0, alt->size() - 4) + ".bsp");
        tryWorld(paths_.mainStem + "_Trees.bsp");
        if (!world) {
            tryWorld(paths_.mainStem + ".bsp");
            pumpMultiplayer();
        }
        resumePack();
    } else {
        tryWorld(course_.OptimizedBSP ? paths_.mainStem + "_OPT.bsp" : bsp_);
    }
    if (world) {
        log("4. Collision BSP read.");
    } else {
        log("4. Collision BSP is BAD.");
        report(bsp_);
    }
    // The course's own file is the last resort after an optimized or alternative one. It is tried
    // after the verdict above is logged, so a BAD line can be followed by an OK one.
    if (!world && (course_.OptimizedBSP || p > 0)) tryWorld(bsp_);
    // A world without collision data counts as no world at all, even though it read well.
    if (world && !world->hasCollision()) {
        log("5. The collision world has no sector with collision data: " + collisionWorldPath_);
        world.reset();
    } else if (world) {
        log("5. Collision BSP is OK.");
    }
    if (!world) fail(LoadFailure::NoCollisionWorld);
    game_.MapWorlds[0] = std::move(world);
}

void CourseLoader::makePhysics() {
    scene::World* world = sectorWorld(0);
    if (preview() || !world) return;
    terrain_.physicsWorld = std::make_shared<physics::World>();
    const int p = course_.AltPathIndex;
    // On other courses an alternative path uses the cache named after the main world.
    const std::string* alt = p > 0 && game_.CourseID == kAltPathCourse ? entryAt(course_.AltPathSpline, p) : nullptr;
    const std::string cache = CoursePaths::Of(alt ? *alt : bsp_).mainName + "ntc";
    const auto cacheFile = scene::FileSystemManager::instance().diskPath(cache);
    // The cache is made again whenever the course's world is newer than it.
    const auto courseTime = ModificationTime(collisionWorldPath_);
    // The cache loader and the direct build below share this, so both make the mesh from the same
    // triangles.
    const auto addTriangles = [&](physics::TerrainMesh::Builder& builder) {
        for (const auto& sector : world->sectors()) AddSectorTriangles(*sector, builder);
    };
    physics::CourseCollision collision =
        cacheFile ? physics::loadCourseCollision(*cacheFile, courseTime, addTriangles) : physics::CourseCollision{};
    // Without a disk path there is nowhere to keep a cache, so the mesh is built in memory on each
    // load.
    if (!cacheFile) {
        physics::TerrainMesh::Builder builder;
        addTriangles(builder);
        collision.mesh = builder.build();
    }
    // A cache problem is only logged; the load goes on as long as there is a mesh.
    if (!collision.problem.empty()) log("5. Collision cache " + cache + ": " + collision.problem);
    if (!collision.mesh) return;
    // The rendering's face outline reads the faces the physics touches.
    collision.mesh->setFaceCallback([](const physics::Body& body, std::span<const physics::Vec3> face) {
        // The hook is looked up at each contact, so it can be set or cleared after the course has
        // loaded.
        if (const auto& hook = TerrainGlobals().collisionFace) hook(body, face);
    });
    terrain_.physicsWorld->createBody(collision.mesh);
    const scene::BBox& box = world->boundingBox();
    const physics::Vec3 margin{kWorldMargin, kWorldMargin, kWorldMargin};
    // A box from 0 to 500 along an axis gives a physics world from -10 to 510.
    terrain_.physicsWorld->setSize(box.inf - margin, box.sup + margin);
    // The body keeps the collision; the course world keeps its own only for the peloton's contacts.
    if (global_ && global_->PelotonMode) terrain_.terrainCollision = std::move(collision.mesh);
}

}  // namespace mv2::world
