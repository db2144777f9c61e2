#pragma once

#include "engine/world/lod_blocks.h"
#include "platform/scene/bounds.h"
#include "platform/scene/clump.h"
#include "platform/scene/toc.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mv2::world {

// The course stream and its tail of per-block values (docs/formats.md, "Optimized
// course stream"): the authored stream holds a clump chunk per block, the optimized
// one a table of contents in front of every block's atomics.

// The tail: per block its present flag, its level-0 and level-1 atomic counts and its
// bounding sphere (centre and radius).
struct CourseStreamTail {
    float version = 0;
    std::vector<std::int32_t> present;  // 1 or 0
    std::vector<std::int32_t> countsA, countsB;
    std::vector<std::array<float, 4>> spheres;
    // The stream ended inside the spheres: the block it ended in has zeros, the blocks
    // after it keep zeros too.
    bool spheresCut = false;

    int blockCount() const { return static_cast<int>(present.size()); }
};

// Tails of this version and below carry no counts (both read as 1 for every block).
inline constexpr float kCountedTailVersion = 2.0f;
// The most atomics a block's count may claim: counts from a file are held to
// 0 .. kMaxBlockAtomics, so sums of them (merged nodes, entries passed over) cannot overflow.
inline constexpr std::int32_t kMaxBlockAtomics = 1 << 20;
// A sphere radius of exactly 0 stands for a block seen from everywhere.
inline constexpr float kUnboundedRadius = 9999999.0f;

// Reads a tail from where the stream stands. Nullopt when the stream ends before the
// version, the block count, the present flags or the counts are whole (nothing is
// allocated for a count the stream cannot hold); a stream that ends inside the
// spheres keeps what it read (spheresCut). Counts are held to 0 .. kMaxBlockAtomics.
std::optional<CourseStreamTail> ReadStreamTail(scene::Stream& stream);
bool WriteStreamTail(scene::Stream& stream, const CourseStreamTail& tail);

// What course loading takes from a course stream: the table of contents, or else the
// number of clump chunks met, and the tail after them. The reasons a table or a tail
// was refused are kept for the log.
struct CourseStreamContents {
    std::optional<scene::Toc> toc;
    int clumpCount = 0;
    std::optional<CourseStreamTail> tail;
    std::optional<scene::StreamRefusal> refusal;
};

// Opens the stream afresh from its first byte; null when it does not open.
using StreamOpener = std::function<std::unique_ptr<scene::Stream>()>;

// Reads a course stream. With a table of contents, the tail starts right after the
// chunk whose header stands at the table's largest offset; without one, the top-level
// chunks are walked and the tail starts where the first bytes that are no chunk of
// ours begin (a stream without clumps has no tail). Nullopt when the stream does not
// open at all.
std::optional<CourseStreamContents> ReadCourseStream(const StreamOpener& open);
std::optional<CourseStreamContents> ReadCourseStreamFile(const std::string& path);

// Writes the optimized course stream: every block's atomics as stand-alone chunks (in
// the reverse of the walk order of its clump, so they walk as before when read back),
// the table of contents in front of them with its offsets counted from the file's
// start, then the tail. A block's level-1 count is at most its atomics and its level-0
// count the rest, so a block whose clump lost atomics in loading reads back as it was
// written; tails of version 2.0 or below are written as 3.0 with their counts. The
// progress shows "Creating optimized terrain file (%02d%%)..." from 0 to 100. False,
// with the file left alone, when it cannot be written.
bool WriteOptimizedStream(const std::string& path, std::span<const std::shared_ptr<scene::Clump>> clumps,
                          const CourseStreamTail& tail, LoadingProgress& progress);

}  // namespace mv2::world
