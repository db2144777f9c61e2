/*
 * Draws generated content on a headless device and judges the resulting pixels. One test writes a
 * course to a temporary folder, reads its world and spline back, renders the world from the road
 * and counts pixels by colour. The other reduces a rider to a black and white outline and compares
 * three drawings: unposed, posed by a clip, and the same pose drawn through an effect.
 */
#include "platform/gpu/tests/gpu_fixture.h"

#include "platform/scene/hanim.h"
#include "platform/scene/spline.h"
#include "platform/scene/tex_dictionary.h"
#include "testing/temp_data_root.h"
#include "tools/coursegen/course_generator.h"
#include "tools/coursegen/models.h"

#include <cstdlib>

namespace mv2::gpu {
namespace {
using namespace mv2::scene;

using CourseScreenshotTest = testing::GpuTest;

TEST_F(CourseScreenshotTest, ScreenshotOfTheGeneratedCourseShowsTheTerrain) {
    mv2::testing::TempDataRoot root;
    const auto course = coursegen::generateCourse({root.path(), 1, "Demo Loop"});
    ASSERT_FALSE(course.courseId.empty());
    // The image path and current dictionary must be in place before the world is read, so that its
    // textures can be found. Both are put back at the end of the test.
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
    // Writes the position outright, so whatever the two combines above did to it does not matter;
    // what stays of them is the rotation.
    frame->matrix().pos = spline->findPosition(SplinePath::Smooth, 0.1f).value() + V3d{0, 6, 0};
    auto camera = makeCamera(160, 120, *frame);
    // The width works out in float as 0.667, which matches the 4:3 raster and keeps the picture
    // unstretched.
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
            // The branches run in order, so a pixel counts once at most. The clear colour 100,
            // 150, 230 is not green (150 < 230 + 30) and not grey (red and green differ by 50), so
            // it counts as sky: 230 > 200 and 100 < 120.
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
    // The device outlives the local world, so the renderer lets go of it while it still exists.
    device->renderer().forget(*world);
    TexDictionary::setCurrent(nullptr);
    setImagePath("");
}

}  // namespace
}  // namespace mv2::gpu

namespace mv2::gpu {
namespace {
using namespace mv2::scene;

TEST_F(CourseScreenshotTest, TheGeneratedRiderPosedByItsClipLooksAlikeThroughAnEffect) {
    auto rider = coursegen::rider("RoadRiderMale_Red");
    Atomic& atomic = *rider->atomics()[0];
    atomic.geometry()->flags &= ~geometry_flag::Light;  // white, so that only the outline counts
    Frame& pelvis = *rider->frame()->children()[0];
    const auto skeleton = pelvis.hierarchy();
    ASSERT_TRUE(skeleton && skeleton->attach(pelvis));
    atomic.hierarchy = skeleton;
    // Seen from the side, from 8 ft along -x.
    auto eye = Frame::create();
    eye->rotate({0, 1, 0}, 90, CombineOp::Replace);
    eye->translate({-8, 3, 0}, CombineOp::Post);
    auto camera = makeCamera(48, 48, *eye);
    // At 8 ft, 0.4 shows 3.2 ft to each side of the view's centre, so heights from -0.2 to 6.2 ft.
    camera->setViewWindow(0.4f, 0.4f);
    device->renderer().states.cull = CullMode::None;
    // Gives one flag per pixel, white rider against black clear. It draws whatever pose and render
    // callback are set when it is called, so the same lambda serves all three drawings.
    const auto outline = [&] {
        EXPECT_TRUE(camera->beginUpdate());
        camera->clear({0, 0, 0, 255}, clear_flag::Image | clear_flag::Z);
        device->renderer().renderClump(*rider);
        camera->endUpdate();
        const auto image = camera->raster->readPixels();
        std::vector<bool> covered;
        for (std::size_t i = 0; i < image->pixels.size(); i += 4) covered.push_back(image->pixels[i] > 128);
        return covered;
    };
    skeleton->updateMatrices();
    const auto standing = outline();
    // A quarter into the pedalling clip the legs swing furthest.
    const auto clip = coursegen::riderClip(2);
    ASSERT_TRUE(skeleton->setCurrentAnim(clip));
    // The time applies to the clip just set, and the matrices must be updated after it or the
    // drawing would keep the old pose.
    skeleton->setCurrentTime(clip->duration() / 4);
    skeleton->updateMatrices();
    const auto pedalling = outline();
    const auto differing = [](const std::vector<bool>& a, const std::vector<bool>& b) {
        int n = 0;
        for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
        return n;
    };
    EXPECT_GT(differing(standing, pedalling), 10) << "the pose moves the legs";

    std::string error;
    const char* vertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 matWorldViewProject;
void main() { gl_Position = matWorldViewProject * vec4(mv2SkinPoint(aPosition), 1.0); }
)";
    const char* fragment = "#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
    auto effect = Effect::create({{"skinned", {{vertex, fragment}}}}, device->renderer().textures(), &error);
    ASSERT_TRUE(effect) << error;
    // Installs a render callback and draws nothing yet; the next outline() call runs it. The
    // callback refers to the effect, renderer and camera, so they must live until then.
    testing::drawThroughEffect(atomic, *effect, device->renderer(), *camera);
    EXPECT_EQ(differing(outline(), pedalling), 0);
}

}  // namespace
}  // namespace mv2::gpu
