// The course splines: readers of a course's spline files (ASE text, stored splines,
// a model whose atomics mark the course) and the splines built from them (the reverse
// direction with its lane offsets, the out-and-back loop, the loop started at its
// middle, the warm-up and repetition splines). Every reader that succeeds writes a
// copy of its spline to "modified.spl" in the data folder.

#include "engine/world/course_splines.h"
#include "engine/core/course_data_struct.h"
#include "engine/core/debug_log.h"
#include "engine/core/game_struct.h"
#include "engine/core/global_data_struct.h"
#include "engine/core/mv2_game.h"
#include "engine/world/course_callbacks.h"
#include "engine/world/course_files.h"
#include "engine/world/ei_terrain.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/world_files.h"
#include "platform/scene/chunk.h"
#include "platform/scene/fs_manager.h"
#include "platform/scene/stream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using mv2::scene::Spline;
using mv2::scene::SplineType;
using mv2::scene::V3d;

namespace mv2::world {
namespace {

// ParseAsePoints takes one character less per piece, 299. Each piece is searched on its own, so a
// tag and its three numbers must lie within one piece to be read whole.
constexpr std::size_t kAseLinePiece = 300;  // characters read of a line at a time
// At most this many points are taken of an ASE file: more would only slow the course.
constexpr std::size_t kMostAsePoints = 100000;
constexpr float kDffSplineRaise = 0.8f;  // ft the marker model is raised before its atomics are read
constexpr float kDffSplineLift = 10;     // ft above the highest marker the spline runs

}  // namespace

std::vector<V3d> ParseAsePoints(std::string_view text) {
    std::vector<V3d> points;
    std::size_t at = 0;
    while (at < text.size() && points.size() < kMostAsePoints) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        for (std::size_t piece = at; piece < end; piece += kAseLinePiece - 1) {
            const std::string line(text.substr(piece, std::min(kAseLinePiece - 1, end - piece)));
            const auto mark = line.find("*TM_POS");
            if (mark == std::string::npos) continue;
            float a = 0, b = 0, c = 0;
            // The tag itself is skipped, the second number is negated into z and the third becomes
            // the height: "*TM_POS 10 20 3" gives (10, 3, -20). With fewer than three numbers
            // nothing is added.
            if (std::sscanf(line.c_str() + mark, "%*s %f\t%f\t%f", &a, &b, &c) == 3) points.push_back({a, c, -b});
        }
        at = end + 1;
    }
    return points;
}

// The place in the list is kept between calls, so one object serves one run of growing distances.
// With the pairs (0, 0), (100, 10), (200, 20), a first call at 50 gives 5; at 150 it moves to
// segment 1 and gives 10 + 50 / 100 * 10 = 15; at 250 it moves to segment 2 and holds 20, as no
// pair follows.
float ReverseOffsets::at(float u) {
    // Past the end of the list the distance reads as -1, so a list without an ending pair stops as
    // well.
    const auto& d = [&](int k) {
        return k < static_cast<int>(pairs.size()) ? pairs[static_cast<std::size_t>(k)].first : -1.0f;
    };
    const auto& v = [&](int k) {
        return k < static_cast<int>(pairs.size()) ? pairs[static_cast<std::size_t>(k)].second : 0.0f;
    };
    if (d(segment + 1) >= 0 && u > d(segment + 1)) {
        offset = v(segment + 1);
        ++segment;
    }
    // A distance short of the second pair starts over at the first segment; other steps back leave
    // the segment where it is.
    if (d(1) >= 0 && d(1) > u) {
        offset = v(0);
        segment = 0;
    }
    if (d(segment + 1) >= 0 && u != d(segment + 1) && d(segment + 1) != d(segment))
        offset = v(segment) + (u - d(segment)) / (d(segment + 1) - d(segment)) * (v(segment + 1) - v(segment));
    return offset;
}

float ReverseOffsetAt(std::span<const std::pair<float, float>> pairs, float distance) {
    // Each question moves on by at most one pair: asked again until it stays put.
    ReverseOffsets offsets{pairs};
    float offset = offsets.at(distance);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const int segment = offsets.segment;
        offset = offsets.at(distance);
        if (offsets.segment == segment) break;
    }
    return offset;
}

// R is D turned a quarter in the ground plane. Both branches finish 0.966 t beyond the end and
// 0.259 t past the lane to the side, so the step from there onto the way back is again about t
// long.
std::vector<V3d> OutAndBackTurn(V3d end, V3d direction, float t, float v) {
    const V3d D = direction;
    const V3d R{D.z, 0, -D.x};
    std::vector<V3d> steps;
    if (v != 0) {
        const float w = std::abs(v) / 2;
        // The two steps across share the lane's width: t = 10 and v = 8 give w = 4, C = 6.59 and A
        // = 7.52, and A and C together make a step of length 10.
        const float C = w + 0.259f * t;
        // For offsets above about 1.48 t, C exceeds t and the root would be of a negative number;
        // A is then 0 and both steps run straight across, longer than t.
        const float A = std::sqrt(std::max(0.0f, t * t - C * C));
        steps = {D * (0.966f * t) - R * (0.259f * t), D * t, D * A + R * C, D * -A + R * C, D * -t};
    } else {
        steps = {D * (0.966f * t) - R * (0.259f * t), D * (0.866f * t) - R * (0.5f * t),    D * t,
                 D * (0.651f * t) + R * (0.759f * t), D * (-0.651f * t) + R * (0.759f * t), D * -t,
                 D * (-0.866f * t) - R * (0.5f * t)};
    }
    std::vector<V3d> points;
    V3d p = end;
    for (const V3d& step : steps) {
        p = p + step;
        points.push_back(p);
    }
    return points;
}

std::vector<V3d> MidStartPoints(const std::vector<V3d>& points) {
    const std::size_t n = points.size();
    std::vector<V3d> turned(n);
    // Five points give the old points 2, 3, 4, 0, 1. An empty list never reaches the remainder by
    // n.
    for (std::size_t i = 0; i < n; ++i) turned[i] = points[(i + n / 2) % n];
    return turned;
}

}  // namespace mv2::world

namespace {

using namespace mv2::world;

// The points of an ASE file; empty when it does not open or holds none.
std::vector<V3d> readAseFile(const std::string& path) {
    auto file = mv2::scene::FileSystemManager::instance().open(path, mv2::scene::FileMode::Read);
    if (!file) return {};
    constexpr std::uint64_t kMostBytes = 64u << 20;
    // A file of unknown size counts as 0 bytes and gives no points. The text is cut to the bytes
    // really read, so no padding is parsed.
    std::string text(static_cast<std::size_t>(std::min(file->size().value_or(0), kMostBytes)), '\0');
    text.resize(file->read(text.data(), text.size()));
    return ParseAsePoints(text);
}

void atHeight(std::vector<V3d>& points, float y) {
    for (V3d& p : points) p.y = y;
}

float worldTop(const mv2::scene::World* world) { return world ? world->boundingBox().sup.y : 0.0f; }

// Null stands for a range past the end or fewer than two points. storeSpline refuses null, so
// callers pass the result straight on.
std::unique_ptr<Spline> splineOf(const std::vector<V3d>& points, std::size_t first, std::size_t count, bool closed) {
    if (first + count > points.size() || count < 2) return nullptr;
    return Spline::create(closed ? SplineType::Closed : SplineType::Open,
                          std::span<const V3d>(points.data() + first, count));
}

void writeModified(const Spline& spline) {
    // DataPath is joined as it is, so it has to end with its separator.
    if (const _GlobalDataStruct* global = MV2Game::GetGlobalData(); global && !global->DataPath.empty())
        spline.writeFile(global->DataPath + "modified.spl");
}

void logRefusal(const std::string& what, const std::string& path, const mv2::scene::StreamRefusal& refusal) {
    WriteDebugLog((what + " " + path + " is refused: " + mv2::scene::describeRefusal(refusal)).c_str(),
                  ".\\ClassBuilder\\EITerrain", __LINE__, false, 0, true);
}

}  // namespace

// The table is not grown, so the slot must exist already. On a refusal the slot keeps what it
// held.
bool EITerrain::storeSpline(int slot, std::unique_ptr<Spline> spline) {
    if (!spline || !gameData || slot < 0 || static_cast<std::size_t>(slot) >= gameData->CourseSplineTable.size())
        return false;
    writeModified(*spline);
    gameData->CourseSplineTable[static_cast<std::size_t>(slot)] = std::move(spline);
    return true;
}

bool EITerrain::ReadAseSpline(mv2::scene::World* world, int slot, const std::string& path, bool looped) {
    std::vector<V3d> points = readAseFile(path);
    // The file's last point is left out below, so three are needed to keep the two that splineOf
    // asks for.
    if (points.size() < 3) return false;
    atHeight(points, worldTop(world));
    return storeSpline(slot, splineOf(points, 0, points.size() - 1, looped));
}

bool EITerrain::ReadAseReverseSpline(mv2::scene::World* world, int slot, const std::string& path, bool looped) {
    std::vector<V3d> points = readAseFile(path);
    if (points.size() < 4) return false;
    // The reversal puts the file's last point at index 0; starting at 1 leaves it out, as the
    // forward reader does.
    std::reverse(points.begin(), points.end());
    atHeight(points, worldTop(world));
    const std::size_t k = points.size();
    const auto temporary = splineOf(points, 1, k - 1, looped);
    const float length = gameData ? gameData->Length : 0;
    if (!temporary || !(length > 0)) return false;
    // Resampled along the reversed course, each point pushed sideways by its lane offset.
    ReverseOffsets offsets{courseData ? std::span(courseData->ReverseOffset)
                                      : std::span<const std::pair<float, float>>{}};
    // With a length of 1000 and k = 11, s is 100 and u runs from 0 to 900, so the fraction given
    // to findMatrix stays below 1.
    const float s = length / static_cast<float>(k - 1);
    for (std::size_t i = 0; i + 1 < k; ++i) {
        const float u = static_cast<float>(i) * s;
        const float m = offsets.at(u);
        const auto matrix = temporary->findMatrix(mv2::scene::SplinePath::Smooth, u / length);
        if (!matrix) continue;
        points[i + 1] = m != 0 ? matrix->pos + matrix->right * m : matrix->pos;
    }
    return storeSpline(slot, splineOf(points, 1, k - 1, looped));
}

bool EITerrain::BuildOutAndBackSpline(mv2::scene::World* world, int slot, const std::string& path) {
    std::vector<V3d> points = readAseFile(path);
    const std::size_t k = points.size();
    const float length = gameData ? gameData->Length : 0;
    if (k < 4 || !(length > 0)) return false;
    atHeight(points, worldTop(world));
    const float t = length / static_cast<float>(k - 1);
    // The first pair's offset decides the form of the loop: 0 takes seven-point turns and a way
    // back over the same points, another value five-point turns and a shifted way back.
    const float v = courseData ? courseData->ReverseOffset[0].second : 0.0f;
    auto direction = [](V3d from, V3d to) { return mv2::scene::normalized(to - from); };

    std::vector<V3d> loop(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(k - 1));
    for (const V3d& p : OutAndBackTurn(points[k - 2], direction(points[k - 3], points[k - 2]), t, v)) loop.push_back(p);
    std::vector<V3d> back(points.rend() - static_cast<std::ptrdiff_t>(k - 1), points.rend());
    if (v != 0) {
        // The way back runs beside the way out, by the lane offsets.
        const auto spline = splineOf(back, 0, k - 2, false);
        if (spline) {
            ReverseOffsets offsets{courseData ? std::span(courseData->ReverseOffset)
                                              : std::span<const std::pair<float, float>>{}};
            std::vector<V3d> resampled;
            float u = 0.01f;
            for (std::size_t i = 0; i < k; ++i, u += t) {
                // The last of the k samples would lie at about length + 0.01; it is held at length
                // - 0.02, so the fraction stays below 1.
                const float held = std::min(u, length - 0.02f);
                const float m = offsets.at(held);
                const auto matrix = spline->findMatrix(mv2::scene::SplinePath::Smooth, held / length);
                resampled.push_back(matrix ? matrix->pos + matrix->right * m : back[std::min(i, back.size() - 1)]);
            }
            writeModified(*spline);
            back = std::move(resampled);
        }
    }
    loop.insert(loop.end(), back.begin(), back.end());
    const std::size_t n = loop.size();
    // The second turn takes its direction from the last two points of the way back, so it can only
    // follow once back is in the loop.
    for (const V3d& p : OutAndBackTurn(loop[n - 1], direction(loop[n - 2], loop[n - 1]), t, v)) loop.push_back(p);
    // A turn counts 8 steps of t without a lane offset, its seven points and the step onto the
    // next run, and 6 with one; two turns make 16 or 12. gameData is not null here, as length
    // would be 0 otherwise.
    gameData->LoopLength = 2 * length + (v != 0 ? 12 : 16) * t;
    return storeSpline(slot, splineOf(loop, 0, loop.size() - 1, true));
}

bool EITerrain::BuildMidStartLoop(mv2::scene::World*, int slot) {
    // This covers only the read of slot - 1; a slot equal to the table's size passes here and is
    // refused by storeSpline.
    if (!gameData || slot < 1 || static_cast<std::size_t>(slot) > gameData->CourseSplineTable.size()) return false;
    const auto& source = gameData->CourseSplineTable[static_cast<std::size_t>(slot - 1)];
    if (!source || source->numControlPoints() < 2) return false;
    const std::vector<V3d> turned = MidStartPoints(source->controlPoints());
    return storeSpline(slot, splineOf(turned, 0, turned.size(), true));
}

bool EITerrain::ReadWarmupAndRepSplines(mv2::scene::World* world, const std::string& warmupPath,
                                        const std::string& repPath) {
    if (!gameData) return false;
    auto read = [&](const std::string& path) -> std::shared_ptr<Spline> {
        std::vector<V3d> points = readAseFile(path);
        if (points.size() < 3) return nullptr;
        atHeight(points, worldTop(world));
        auto spline = splineOf(points, 0, points.size() - 1, true);
        if (spline) writeModified(*spline);
        return spline;
    };
    gameData->WarmupSpline = read(warmupPath);
    // The repetition spline is read only after the warm-up spline succeeded, and the warm-up
    // spline is given up when there is no repetition spline, so true means both are set.
    if (gameData->WarmupSpline) gameData->RepSpline = read(repPath);
    if (!gameData->RepSpline) gameData->WarmupSpline.reset();
    return gameData->WarmupSpline && gameData->RepSpline;
}

bool EITerrain::ReadSplSpline(mv2::scene::World*, int slot, const std::string& path, bool looped) {
    mv2::scene::StreamRefusal refusal;
    const auto stored = Spline::readFile(path, &refusal);
    if (!stored) {
        logRefusal("EITerrain::ReadSplSpline()", path, refusal);
        return false;
    }
    // Authored loops repeat their start at the end: the last two points are dropped.
    const int n = stored->numControlPoints() - 2;
    if (n < 2) return false;
    std::vector<V3d> points(stored->controlPoints().begin(), stored->controlPoints().begin() + n);
    atHeight(points, points.front().y);
    return storeSpline(slot, splineOf(points, 0, points.size(), looped));
}

bool EITerrain::ReadDffSpline(mv2::scene::World*, int slot, const std::string& path, bool looped) {
    mv2::scene::StreamRefusal refusal;
    auto model = mv2::world::LoadDFF(path, "", false, {}, &refusal);
    if (!model || !model->frame()) {
        // A file that does not exist fails without a log line; one that exists but gives no usable
        // model is logged.
        if (CourseFileExists(path)) logRefusal("EITerrain::ReadDffSpline()", path, refusal);
        return false;
    }
    // The markers are read where the model stands in the course, raised a little.
    model->frame()->matrix().pos.y += kDffSplineRaise;
    model->frame()->updateObjects();
    std::vector<V3d> points = CollectAtomicPositions(*model);
    if (points.size() < 2) return false;
    float highest = points.front().y;
    for (const V3d& p : points) highest = std::max(highest, p.y);
    // The raise counts too: a highest marker at 50 is read as 50.8, and the spline runs at 60.8.
    atHeight(points, highest + kDffSplineLift);
    auto spline = splineOf(points, 0, points.size(), looped);
    // Tried once at its start, so a spline that gives no matrix there never takes the slot.
    if (!spline || !spline->findMatrix(mv2::scene::SplinePath::Smooth, 0)) return false;
    return storeSpline(slot, std::move(spline));
}
