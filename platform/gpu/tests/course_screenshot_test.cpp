#include "platform/gpu/tests/gpu_fixture.h"

#include "platform/scene/spline.h"
#include "platform/scene/tex_dictionary.h"
#include "testing/temp_data_root.h"
#include "tools/coursegen/course_generator.h"

#include <cstdlib>

namespace mv2::gpu {
namespace {
using namespace mv2::scene;

using CourseScreenshotTest = testing::GpuTest;

TEST_F(CourseScreenshotTest, ScreenshotOfTheGeneratedCourseShowsTheTerrain) {
    mv2::testing::TempDataRoot root;
    const auto course = coursegen::generateCourse({root.path(), 1, "Demo Loop"});
    ASSERT_FALSE(course.courseId.empty());
    setImagePath((course.courseFolder / "Textures").string());
    TexDictionary::setCurrent(TexDictionary::create());
    auto world = World::readFile(course.world.string());
    ASSERT_TRUE(world);
    const auto spline = Spline::readFile(course.spline.string());

    // A rider's-eye view from the road, a little above it, looking along the course.
    auto frame = Frame::create();
    frame->matrix() = *spline->findMatrix(SplinePath::Smooth, 0.1f, {0, 1, 0});
    frame->translate({0, 6, 0}, CombineOp::Post);
    frame->rotate(frame->matrix().right, 10, CombineOp::Post);  // tip the view down a little
    frame->matrix().pos = spline->findPosition(SplinePath::Smooth, 0.1f).value() + V3d{0, 6, 0};
    auto camera = makeCamera(160, 120, *frame);
    camera->setViewWindow(0.5f * 160 / 120, 0.5f);
    camera->farClip = 2000;
    ASSERT_TRUE(camera->beginUpdate());
    camera->clear({100, 150, 230, 255}, clear_flag::Image | clear_flag::Z);
    device->renderer().renderWorld(*world);
    camera->endUpdate();

    const char* keep = std::getenv("MV2_KEEP_SCREENSHOT");
    const auto path = keep ? std::string(keep) : (root.path() / "course.png").string();
    ASSERT_TRUE(writeScreenshot(*camera->raster, path));
    const auto shot = readImage(path);
    ASSERT_TRUE(shot);
    int green = 0, grey = 0, sky = 0;
    for (int y = 0; y < shot->height; ++y)
        for (int x = 0; x < shot->width; ++x) {
            const std::uint8_t* p = shot->pixel(x, y);
            if (p[1] > p[0] + 30 && p[1] > p[2] + 30)
                ++green;
            else if (std::abs(p[0] - p[1]) < 12 && std::abs(p[1] - p[2]) < 12 && p[0] < 150)
                ++grey;
            else if (p[2] > 200 && p[0] < 120)
                ++sky;
        }
    const int total = shot->width * shot->height;
    EXPECT_GT(green, total / 8) << "grass";
    EXPECT_GT(grey, total / 10) << "road";
    EXPECT_GT(sky, total / 10) << "sky above the horizon";
    // The lower half is ground, not sky.
    const std::uint8_t* bottom = shot->pixel(shot->width / 2, shot->height - 2);
    EXPECT_LT(bottom[2], 200);
    device->renderer().forget(*world);
    TexDictionary::setCurrent(nullptr);
    setImagePath("");
}

}  // namespace
}  // namespace mv2::gpu
