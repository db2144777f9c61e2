// The main program as the ride command runs it: its menus, driven by a script,
// start a race on the sample course, the ride runs and ends, the menus come back
// and the ride is saved; the saved ride reads back.

#include "engine/core/history_sample.h"
#include "engine/core/ride_history.h"
#include "mainapp/src/menu_frame/after_ride_save.h"
#include "mainapp/src/settings/workout_export.h"
#include "mainapp/tests/program_run.h"
#include "platform/registry/registry.h"
#include "testing/temp_data_root.h"
#include "tools/coursegen/course_generator.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace mv2::mainapp {
namespace {

namespace fs = std::filesystem;
using namespace mv2::mainapp::testing;

// What an installation puts beside the courses: the fonts and the images.
void install(const fs::path& data) {
    for (const char* from : {"platform/ui2d/fonts", "engine/world/data/textures", "engine/core/form/data/textures"}) {
        const fs::path to = data / (std::string(from).find("fonts") != std::string::npos ? "fonts" : "textures");
        fs::create_directories(to);
        for (const fs::directory_entry& file : fs::directory_iterator(fs::path(MV2_SOURCE_DIR) / from))
            fs::copy_file(file.path(), to / file.path().filename(), fs::copy_options::overwrite_existing);
    }
}

std::vector<fs::path> filesIn(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> found;
    std::error_code error;
    for (const fs::directory_entry& file : fs::directory_iterator(folder, error))
        if (file.path().extension() == extension) found.push_back(file.path());
    return found;
}

TEST(ScriptedRide, TheMenusStartARaceAndTheFinishedRideIsSavedAndReadsBack) {
    mv2::testing::TempDataRoot root;
    mv2::coursegen::CourseRequest request;
    request.dataFolder = root.path();
    request.sport = 2;
    mv2::coursegen::generateCourse(request);
    install(root.path());
    root.writeFile("script.txt",
                   "answer no\n"  // no update now
                   "ride 15 20\n"
                   "<requestAction id=\"raceNow\"/>\n"
                   "answer yes\n"  // save the ride
                   "wait-ride\n"
                   "<requestAction id=\"quit\"/>\n");
    const std::vector<std::string> environment = {"MV2_DATA_DIR=" + root.path().string(),
                                                  "MV2_REGISTRY=" + root.registryFile().string(),
                                                  "SDL_VIDEODRIVER=offscreen"};
    const ProgramRun run = startProgram(MV2KTBIKE_PATH, {"-w", "--menu-script", (root.path() / "script.txt").string()},
                                        environment, root.path() / "out.txt", root.path());
    ASSERT_GT(run.pid, 0);
    ASSERT_EQ(exitCode(run, 240s), 0) << readAll(run.output);

    const fs::path data = root.path() / "Trelvan/Movantris2KT_for_Rowing";
    const std::vector<fs::path> rides = filesIn(data / "Courses/RW2-001", ".m2p");
    ASSERT_EQ(rides.size(), 1u) << readAll(run.output);
    const std::vector<fs::path> raws = filesIn(data / "RAW Files", ".RAW");
    ASSERT_EQ(raws.size(), 1u);

    // The name tells the ride's distance and average as its text export has them.
    const std::optional<RideSummary> summary = ReadRideSummary(raws[0]);
    ASSERT_TRUE(summary);
    EXPECT_GT(summary->distance, 0.0f);
    EXPECT_GE(summary->elapsedSeconds, 5);
    char tail[64];
    std::snprintf(tail, sizeof tail, " Dist-%4.2f Avg-%3.1f.m2p", static_cast<double>(summary->distance),
                  static_cast<double>(AverageSpeed(summary->distance, summary->elapsedSeconds)));
    const std::string name = rides[0].filename().string();
    EXPECT_EQ(name.substr(name.size() - std::string(tail).size()), tail);

    EIHistory history;
    ASSERT_EQ(history.Load(rides[0].string()), 1);
    ASSERT_NE(history.LastSample(), nullptr);
    EXPECT_GT(history.LastSample()->time, 5.0f);

    // The other training program's log names the RAW file.
    registry::Store store(root.registryFile());
    registry::Key key;
    std::string logged;
    ASSERT_EQ(registry::Key::open(registry::Hive::LocalMachine, WorkoutSlotKey(1), key, store), registry::Success);
    ASSERT_EQ(key.readString("File", logged, 1000), registry::Success);
    EXPECT_EQ(logged, raws[0].string());
}

}  // namespace
}  // namespace mv2::mainapp
