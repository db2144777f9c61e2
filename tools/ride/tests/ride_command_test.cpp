// The ride command's program on the sample course: a headless ride on the simulated
// reference-protocol bike at a constant grade, whose screenshots show the course, the
// rider and the heads-up display, whose bike hears the grade, and whose end reports
// the ride.

#include "platform/scene/image.h"
#include "testing/temp_data_root.h"
#include "tools/coursegen/course_generator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Copies every file of a source folder into the ride's folder, as an installation does.
void install(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from))
        if (entry.is_regular_file()) fs::copy_file(entry.path(), to / entry.path().filename());
}

// Runs the program with its output in a file; its exit status.
int run(const std::vector<std::string>& args, const fs::path& output) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Counts {
    int course = 0, rider = 0, hud = 0;
};

// Pixels of the three things a ride frame shows: the course's grass, the rider's dark
// slot colour in the middle of the view, and the display's light-cyan values in the
// bottom rows.
Counts probe(const mv2::scene::Image& image) {
    Counts c;
    const int w = image.width, h = image.height;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = image.pixel(x, y);
            const int r = p[0], g = p[1], b = p[2];
            if (y > h / 2 && g > 80 && g > r + 40 && g > b + 40) ++c.course;
            if (x > w / 3 && x < 2 * w / 3 && y > h / 3 && r >= 10 && r > 3 * g && r > 3 * b) ++c.rider;
            if (y > h - h / 10 && g > 80 && b > 80 && r < g - 20) ++c.hud;
        }
    }
    return c;
}

TEST(RideCommand, AHeadlessRideOnTheSimulatedBikeShowsCourseRiderAndDisplay) {
    mv2::testing::TempDataRoot root;
    const fs::path data = root.path() / "ride";
    mv2::coursegen::CourseRequest request;
    request.dataFolder = data;
    ASSERT_FALSE(mv2::coursegen::generateCourse(request).courseId.empty());
    install(MV2_SOURCE_DIR "/platform/ui2d/fonts", data / "fonts");
    install(MV2_SOURCE_DIR "/engine/world/data/textures", data / "textures");
    install(MV2_SOURCE_DIR "/engine/core/form/data/textures", data / "textures");

    // The bike's ready press is also its look-back button: the view swings round to
    // the rider's face, holds there 4 s and swings back, about 8 s of riding in all.
    // The ride goes on well past that, so the last screenshot looks ahead again.
    const fs::path output = root.path() / "output.txt";
    ASSERT_EQ(run({MV2RIDE_PATH, "--data", data.string(), "--headless", "--machine", "reference", "--minutes", "0.25",
                   "--screenshots", "4", "--speed", "20", "--grade", "2.5"},
                  output),
              0);
    std::ifstream in(output);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // The end of the ride: distance, time and average speed at 20 mph.
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(text, m, std::regex(R"(ride: ([0-9.]+) ft .* in ([0-9.]+) s, average ([0-9.]+) mph)")))
        << text;
    EXPECT_GT(std::stod(m[1]), 60.0) << text;
    EXPECT_NEAR(std::stod(m[3]), 20.0, 2.0) << "20 mph is 29.3 ft a second: " << text;
    // The machine heard the course's grade.
    ASSERT_TRUE(
        std::regex_search(text, m, std::regex(R"(reference bike: ([0-9]+) grade frames, the last ([-0-9.]+) %)")))
        << text;
    EXPECT_GT(std::stoi(m[1]), 0) << text;
    EXPECT_EQ(m[2], "2.5") << text;

    // The last screenshot, taken riding.
    fs::path last;
    for (const auto& entry : fs::directory_iterator(data / "Courses" / "BK2-001"))
        if (entry.path().extension() == ".bmp" && entry.path() > last) last = entry.path();
    ASSERT_FALSE(last.empty()) << "no screenshot was written";
    const auto image = mv2::scene::readImage(last.string());
    ASSERT_TRUE(image);
    const Counts c = probe(*image);
    EXPECT_GT(c.course, image->width * image->height / 20) << "the course's ground fills the lower view";
    EXPECT_GT(c.rider, 500) << "the rider stands in the middle of the view";
    EXPECT_GT(c.hud, 50) << "the display's values are drawn";
}

}  // namespace
