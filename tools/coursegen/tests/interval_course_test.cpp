/*
 * Generates a course in a temporary data folder, derives an interval course from it, and checks
 * what both steps left on disk. The interval step needs the id that the generator returned, so the
 * two calls depend on their order. Keys are read back through the ini reader, while the shape
 * files are scanned as plain text for their points.
 */
#include "tools/coursegen/interval_course.h"

#include "platform/ini/ini.h"
#include "testing/temp_data_root.h"
#include "tools/coursegen/course_generator.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

namespace mv2::coursegen {
namespace {

// The points of a shape's "*TM_POS" lines, in the file's order (x, height, -z).
std::vector<std::array<float, 3>> shapePoints(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::array<float, 3>> points;
    std::string word;
    // Extraction splits at whitespace, so the file's indentation does not matter. A file that
    // cannot be opened gives an empty list, which the size checks then report.
    while (in >> word)
        if (word == "*TM_POS") {
            std::array<float, 3> p{};
            in >> p[0] >> p[1] >> p[2];
            points.push_back(p);
        }
    return points;
}

using IntervalCourseTest = mv2::testing::DataRootTest;

TEST_F(IntervalCourseTest, TheCourseNamesAWarmupLoopAndASmallerRepeatLoopFromTheSameStart) {
    CourseRequest request;
    request.dataFolder = tempRoot.path();
    const GeneratedCourse course = generateCourse(request);
    ASSERT_FALSE(course.courseId.empty());
    const IntervalCourse interval = writeIntervalCourse(tempRoot.path(), course.courseId);
    ASSERT_TRUE(interval.ok);

    const auto ini = ini::IniFile::load(tempRoot.path() / "Courses.txt");
    EXPECT_EQ(ini.getString("BK2-001", "WarmupSpline", ""), "Courses\\BK2-001\\Warmup.ase");
    EXPECT_EQ(ini.getString("BK2-001", "RepSpline", ""), "Courses\\BK2-001\\Repeat.ase");
    // The default "0" is text that std::stof can parse; an empty default would make it throw
    // instead of failing the check.
    EXPECT_NEAR(std::stof(ini.getString("BK2-001", "WarmupLength", "0")), course.courseLength, 1)
        << "the warm-up is the course loop";
    EXPECT_NEAR(std::stof(ini.getString("BK2-001", "RepLength", "0")), 0.6f * interval.warmupLength, 1);
    EXPECT_EQ(ini.getString("BK2-001", "Spline", ""), "Courses\\BK2-001\\DemoLoop.spl") << "the course keeps its keys";

    const auto warmup = shapePoints(course.courseFolder / "Warmup.ase");
    const auto repeat = shapePoints(course.courseFolder / "Repeat.ase");
    // The sizes are asserted first because front() and back() on an empty vector are undefined.
    ASSERT_EQ(warmup.size(), 33u) << "the loop's 32 points and its first again";
    ASSERT_EQ(repeat.size(), warmup.size());
    // This compares floats exactly, so the closing point has to read back as the same three values
    // as the first.
    EXPECT_EQ(warmup.front(), warmup.back());
    EXPECT_EQ(repeat.front(), warmup.front()) << "both start at one point";
}

}  // namespace
}  // namespace mv2::coursegen
