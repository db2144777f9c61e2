// A frame's choice of the sectors to draw from a course of 10000 terrain blocks
// (100 x 100 blocks of 100 ft under a tree of merged blocks, four children a node,
// read from its ".rwl" bytes as a course loads it),
// against the bare pass any choice must at least make: the horizontal distance of
// every block from the camera against the far clip, over a flat array of positions.
//
// Every merged node refines into its children and every block is drawn when seen,
// so each of the 10000 blocks is tested: the most a frame can cost.
#include "bench/side_by_side.h"
#include "engine/world/visible_sectors.h"

#include <benchmark/benchmark.h>

namespace {
using namespace mv2::world;
using mv2::scene::V3d;

constexpr int kSide = 100;  // blocks a side
constexpr float kBlock = 100;

// The course's ".rwl" as its file lays it out: a node, then its children's subtrees.
struct TreeFile {
    std::vector<std::uint8_t> bytes;
    std::uint32_t nextId = kSide * kSide + 1;
    std::vector<V3d> positions;

    void put(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void node(std::uint16_t level, std::uint32_t id, V3d position, std::uint8_t children) {
        const float vectors[9] = {position.x, position.y, position.z};
        const std::uint32_t values[2] = {};
        put(&level, 2), put(&id, 4), put(vectors, sizeof vectors), put(values, sizeof values), put(&children, 1);
    }
    // The blocks x0 .. x0 + size - 1, z0 .. likewise (clipped to the course), merged
    // 2 x 2 at each level above them.
    void subtree(int x0, int z0, int size, std::uint16_t level) {
        if (size == 1) {
            const V3d p{(x0 - kSide / 2 + 0.5f) * kBlock, 0, (z0 - kSide / 2 + 0.5f) * kBlock};
            positions.push_back(p);
            node(0, static_cast<std::uint32_t>(z0 * kSide + x0 + 1), p, 0);
            return;
        }
        const int half = size / 2;
        std::vector<std::pair<int, int>> quarters;
        for (const auto& [dx, dz] : {std::pair{0, 0}, {half, 0}, {0, half}, {half, half}})
            if (x0 + dx < kSide && z0 + dz < kSide) quarters.emplace_back(x0 + dx, z0 + dz);
        const float centre = (size / 2.0f - kSide / 2.0f) * kBlock;
        node(level, nextId++, {x0 * kBlock + centre, 0, z0 * kBlock + centre},
             static_cast<std::uint8_t>(quarters.size()));
        for (const auto& [x, z] : quarters) subtree(x, z, half, static_cast<std::uint16_t>(level - 1));
    }
};

struct Course {
    std::unique_ptr<SectorTree> tree;
    std::vector<V3d> positions;
    std::unique_ptr<mv2::scene::Frame> frame = mv2::scene::Frame::create();
    std::unique_ptr<mv2::gpu::Camera> camera = mv2::gpu::Camera::create();
    int leaves = 0;

    Course() {
        TreeFile file;
        file.subtree(0, 0, 128, 7);
        const std::uint32_t noLinks = 0;
        file.put(&noLinks, 4);
        mv2::scene::MemoryReadStream stream(file.bytes);
        SectorLinkList links;
        std::uint32_t highest = 0;
        tree = LoadSectorTree(stream, 0.05f, 50, links, highest);
        positions = std::move(file.positions);
        leaves = static_cast<int>(positions.size());
        // Every merged block refines, every block is drawn when seen (the course
        // world's choice of each frame), and each block's sphere is its own.
        markForDrawing(*tree->root());

        // On the ground in the middle of the course, looking along +z with a 60-degree
        // view, seeing as far as a course's default far clip.
        camera->setFrame(frame.get());
        frame->matrix().pos = {0, 6, 0};
        camera->setViewWindow(0.577f, 0.36f);
        camera->nearClip = 1;
        camera->farClip = 5867;
    }

    static void markForDrawing(EISectorNode& node) {
        node.lodState = node.childCount == 0 ? 1 : 0;
        node.bounds = {node.position, kBlock * 0.75f};
        for (auto& child : node.children)
            if (child) markForDrawing(*child);
    }
};

void BM_SelectVisibleSectors(benchmark::State& state) {
    static Course course;
    VisibleSectorLists lists;
    int within = 0;
    mv2::bench::runSideBySide(
        state, 1, [&] { SelectVisibleSectors(course.tree->root(), lists, *course.camera, 0); },
        [&] {
            const V3d eye = course.frame->ltm().pos;
            const float far = course.camera->farClip;
            within = 0;
            for (const V3d& p : course.positions) {
                const float dx = p.x - eye.x, dz = p.z - eye.z;
                within += dx * dx + dz * dz <= far * far ? 1 : 0;
            }
            benchmark::DoNotOptimize(within);
        });
    state.counters["sectors"] = course.leaves;
    state.counters["drawn"] = static_cast<double>(lists.draw.size());
}
BENCHMARK(BM_SelectVisibleSectors)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
