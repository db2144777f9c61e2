// The sample course's whole load, as a ride loads it (the course world's LoadAndPrep
// on a started headless device), against the raw read of the bytes of every file
// that load reads.
//
// Two loads: the first of a course reads the authored stream, writes the optimized
// stream and packs it (the pack is removed before each run); every later load reads
// the pack. The reference of each is the plain read of the files of its course folder
// and of the pack.
#include "bench/side_by_side.h"
#include "engine/core/course_description.h"
#include "engine/core/mv2_game.h"
#include "engine/world/ei_terrain.h"
#include "engine/world/engine_implementation.h"
#include "tools/coursegen/course_generator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {
namespace fs = std::filesystem;

// The sample course in a temporary data root, the engine object's records selecting
// it, and a started device.
class SampleCourse {
public:
    SampleCourse() {
        char pattern[] = "/tmp/mv2-course-bench-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
        root_ = pattern;
        previousFolder_ = fs::current_path();
        course_ = mv2::coursegen::generateCourse({root_, 1, "Demo Loop", 0});
        if (course_.courseId.empty()) throw std::runtime_error("the sample course was not written");
        fs::current_path(root_);
        game_.GameData = std::make_unique<_GameStruct>();
        game_.GlobalData = std::make_unique<_GlobalDataStruct>();
        game_.GlobalData->DataPath = root_.string() + "/";
        game_.GlobalData->VidCardUnchanged = true;
        game_.CourseData = std::make_unique<_CourseDataStruct>();
        if (!device_.EnumDisplayAdaptersAndResolutions(false, true)) throw std::runtime_error("no adapter");
        const auto* modes = device_.GetVideoResolutions(0);
        if (!modes || modes->empty() || !device_.InitializeAndStart(0, modes->front().c_str(), true))
            throw std::runtime_error("the device did not start");
    }
    ~SampleCourse() {
        terrain_.reset();
        device_.Stop(true);
        fs::current_path(previousFolder_);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // A fresh course world loaded from the description, as each ride loads it.
    void load() {
        terrain_.reset();
        *game_.GameData = _GameStruct{};
        game_.CourseData = std::make_unique<_CourseDataStruct>();
        if (!ReadCourseDescription(game_.CourseData.get(), game_.GameData.get(), 0, 0))
            throw std::runtime_error("no course description");
        CopyCourseDescriptionToGameData(game_.CourseData.get(), game_.GameData.get());
        terrain_ = std::make_unique<EITerrain>(game_.GameData.get(), &device_);
        if (terrain_->LoadAndPrep(game_.CourseData.get(), nullptr) != 0) throw std::runtime_error("the load failed");
    }

    fs::path pack() const {
        return root_ / "Trelvan" / "Movantris2KT_for_Cycling" / "Courses" / "BK2-001" / "DemoLoop.nmf";
    }
    void removePack() const { fs::remove(pack()); }

    // The bytes of every file of the course folder, and of the pack when there is one.
    std::size_t readRaw() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(course_.courseFolder))
            if (entry.is_regular_file()) files.push_back(entry.path());
        if (fs::exists(pack())) files.push_back(pack());
        std::size_t total = 0;
        std::vector<char> buffer;
        for (const fs::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            buffer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            total += buffer.size();
        }
        benchmark::DoNotOptimize(buffer.data());
        return total;
    }

private:
    fs::path root_, previousFolder_;
    mv2::coursegen::GeneratedCourse course_;
    MV2Game game_;
    EngineImplementation device_;
    std::unique_ptr<EITerrain> terrain_;
};

void BM_FirstLoadWritesThePack(benchmark::State& state) {
    SampleCourse course;
    std::size_t bytes = 0;
    mv2::bench::runSideBySide(
        state, 1,
        [&] {
            course.removePack();
            course.load();
        },
        [&] { bytes = course.readRaw(); });
    state.counters["raw_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FirstLoadWritesThePack)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoadFromThePack(benchmark::State& state) {
    SampleCourse course;
    course.load();  // writes the pack that every measured load reads
    std::size_t bytes = 0;
    mv2::bench::runSideBySide(
        state, 1, [&] { course.load(); }, [&] { bytes = course.readRaw(); });
    state.counters["raw_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LoadFromThePack)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
