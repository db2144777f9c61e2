#include "tools/coursegen/course_generator.h"

#include "platform/scene/anim_clip.h"
#include "platform/scene/clump.h"
#include "platform/scene/image.h"
#include "platform/scene/spline.h"
#include "platform/scene/stream.h"
#include "platform/scene/uv_anim.h"
#include "platform/scene/world.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

namespace mv2::coursegen {
namespace {
using namespace mv2::scene;
namespace fs = std::filesystem;

std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

using Reader = std::function<bool(const std::vector<std::uint8_t>&)>;

template <typename Read>
Reader streamReader(Read read) {
    return [read](const std::vector<std::uint8_t>& bytes) {
        MemoryReadStream in(bytes);
        return read(in) != nullptr;
    };
}

// The cut lengths tried: every one near either end (headers, the last chunk) and
// evenly spread ones in between.
std::vector<std::size_t> cutsOf(std::size_t size) {
    std::vector<std::size_t> cuts;
    for (std::size_t cut = 0; cut < size; ++cut)
        if (cut < 200 || size - cut <= 200 || cut % (size / 150 + 1) == 0) cuts.push_back(cut);
    return cuts;
}

class DamagedCourseTest : public mv2::testing::DataRootTest {};

// The files of a generated course, cut short at many lengths and with bytes
// overwritten at random places (a fixed seed, so a failure repeats). A cut file is
// refused; a damaged one is refused or read; under the sanitizers any read outside
// a buffer, huge allocation or overflow fails the test.
TEST_F(DamagedCourseTest, CutAndOverwrittenCourseFilesAreRefusedOrReadNeverCrash) {
    CourseRequest request;
    request.dataFolder = tempRoot.path();
    const auto course = generateCourse(request);
    ASSERT_FALSE(course.courseId.empty());
    const fs::path characters = course.vehicleModel.parent_path();

    const auto clump = streamReader([](Stream& s) { return Clump::streamRead(s); });
    const auto clip = streamReader([](Stream& s) { return AnimClip::streamRead(s); });
    struct Case {
        fs::path file;
        Reader read;
        bool cutsRefused = true;
    };
    const Case cases[] = {
        {course.world, streamReader([](Stream& s) { return World::streamRead(s); })},
        {course.spline, streamReader([](Stream& s) { return Spline::streamRead(s); })},
        {course.vehicleModel, clump},
        {characters / "RoadBike01Collision.dff", clump},
        {course.riderModel, clump},
        {characters / "RoadBike01-01.anm", clip},
        {characters / "RoadRiderMaleCrash.anm", clip},
        {characters / "RoadBike01.uva", streamReader([](Stream& s) { return UVAnimDictionary::streamRead(s); })},
        // A PNG cut only in its end marker still holds every pixel, and reads.
        {characters / "Textures/Wheel.png", [](const auto& b) { return decodePng(b) != nullptr; }, false},
        {course.courseFolder / "Textures/Grass.dds", [](const auto& b) { return decodeDds(b) != nullptr; }},
    };
    std::mt19937 random(20261221);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        const auto bytes = fileBytes(c.file);
        ASSERT_FALSE(bytes.empty());
        EXPECT_TRUE(c.read(bytes));  // whole, it reads
        for (const std::size_t cut : cutsOf(bytes.size())) {
            const bool read = c.read({bytes.begin(), bytes.begin() + static_cast<long>(cut)});
            if (c.cutsRefused) {
                EXPECT_FALSE(read) << "cut at " << cut;
            }
        }
        // Fewer rounds for the big world file: each whole read of it builds its sectors' trees.
        const int rounds = std::clamp(static_cast<int>(2'000'000 / bytes.size()), 20, 200);
        for (int round = 0; round < rounds; ++round) {
            auto damaged = bytes;
            const int hits = 1 + static_cast<int>(random() % 4);
            for (int h = 0; h < hits; ++h) {
                // Large values where counts and sizes stand are the likeliest harm.
                damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random() % 3 == 0 ? 0xFF : random());
            }
            c.read(damaged);
        }
    }
}

}  // namespace
}  // namespace mv2::coursegen
