/*
 * Derives two closed lines from the course loop, writes each as an ASE shape and adds their names
 * and lengths to the course's section in Courses.txt. The course itself must have been generated
 * before, as only these four keys are supplied here. The merge runs after both shapes are written,
 * so the catalogue never gains names from a run whose shapes failed.
 */
#include "tools/coursegen/interval_course.h"

#include "tools/coursegen/ase_shape.h"
#include "tools/coursegen/catalogue_writer.h"
#include "tools/coursegen/terrain.h"

#include <cstdio>

namespace mv2::coursegen {
namespace {

constexpr float kRepeatScale = 0.6f;

// Two decimals, so 1234.5 becomes "1234.50".
std::string lengthText(float feet) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", feet);
    return text;
}

}  // namespace

IntervalCourse writeIntervalCourse(const std::filesystem::path& dataFolder, const std::string& courseId) {
    IntervalCourse interval;
    const auto loop = courseSpline();
    // `ok` is still false here, which is how the caller learns that nothing was written.
    if (!loop || loop->controlPoints().empty()) return interval;
    const std::vector<scene::V3d> warmup = loop->controlPoints();
    std::vector<scene::V3d> repeat = warmup;
    const scene::V3d start = warmup.front();
    // Shrinks the loop in plan around its first point, which therefore maps to itself. With the
    // start at x = 100, a point at x = 200 moves to 160. Heights are left alone, so y keeps the
    // value it has on the full-size loop.
    for (scene::V3d& p : repeat) {
        p.x = start.x + (p.x - start.x) * kRepeatScale;
        p.z = start.z + (p.z - start.z) * kRepeatScale;
    }

    const std::filesystem::path folder = dataFolder / "Courses" / courseId;
    const std::string named = "Courses\\" + courseId + "\\";
    interval.warmupSpline = named + "Warmup.ase";
    interval.repSpline = named + "Repeat.ase";
    interval.warmupLength = levelLoopLength(warmup);
    interval.repLength = levelLoopLength(repeat);
    // The repeat line is tried only when the warm-up line was written.
    const bool written = writeAseShape(folder / "Warmup.ase", "Warmup", warmup) &&
                         writeAseShape(folder / "Repeat.ase", "Repeat", repeat);
    const IniSection keys{courseId,
                          {{"WarmupSpline", interval.warmupSpline},
                           {"RepSpline", interval.repSpline},
                           {"WarmupLength", lengthText(interval.warmupLength)},
                           {"RepLength", lengthText(interval.repLength)}}};
    interval.ok = written && mergeIniSections(dataFolder / "Courses.txt", {}, keys);
    return interval;
}

}  // namespace mv2::coursegen
