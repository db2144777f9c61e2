// The main program as the ride command runs it: its menus, driven by a script,
// start a race on the sample course, the ride runs and ends, the menus come back
// and the ride is saved; the saved ride reads back. Two programs race each other
// over the LAN the same way.

#include "engine/core/history_sample.h"
#include "engine/core/ride_history.h"
#include "mainapp/src/menu_frame/after_ride_save.h"
#include "mainapp/src/settings/workout_export.h"
#include "mainapp/tests/program_run.h"
#include "online/core/endpoints.h"
#include "platform/registry/registry.h"
#include "testing/temp_data_root.h"
#include "tools/coursegen/course_generator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace mv2::mainapp {
namespace {

namespace fs = std::filesystem;
using namespace mv2::mainapp::testing;

// The last resort for a program that hangs, beyond its script's longest wait and
// within the test's own time-out.
constexpr auto kRunLimit = 420s;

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

// A rider's installation: the sample course, the fonts and the images, and the
// program started on it with a menu script.
struct Station {
    mv2::testing::TempDataRoot root;
    ProgramRun run;

    Station() {
        mv2::coursegen::CourseRequest request;
        request.dataFolder = root.path();
        request.sport = 2;
        mv2::coursegen::generateCourse(request);
        install(root.path());
    }
    fs::path data() const { return root.path() / "Trelvan/Movantris2KT_for_Rowing"; }
    void start(const std::string& script) {
        root.writeFile("script.txt", script);
        const std::vector<std::string> environment = {"MV2_DATA_DIR=" + root.path().string(),
                                                      "MV2_REGISTRY=" + root.registryFile().string(),
                                                      "SDL_VIDEODRIVER=offscreen"};
        run = startProgram(MV2KTBIKE_PATH, {"-w", "--menu-script", (root.path() / "script.txt").string()}, environment,
                           root.path() / "out.txt", root.path());
    }
    std::string output() const { return readAll(run.output); }
};

// The ride saved in the course's folder and its RAW copy: the name tells the
// ride's distance and average as its text export has them, and the ride reads back.
void expectSavedRide(const Station& station, float minimumSeconds) {
    const std::vector<fs::path> rides = filesIn(station.data() / "Courses/RW2-001", ".m2p");
    ASSERT_EQ(rides.size(), 1u) << station.output();
    const std::vector<fs::path> raws = filesIn(station.data() / "RAW Files", ".RAW");
    ASSERT_EQ(raws.size(), 1u);
    const std::optional<RideSummary> summary = ReadRideSummary(raws[0]);
    ASSERT_TRUE(summary);
    EXPECT_GT(summary->distance, 0.0f);
    EXPECT_GE(summary->elapsedSeconds, static_cast<int>(minimumSeconds));
    char tail[64];
    std::snprintf(tail, sizeof tail, " Dist-%4.2f Avg-%3.1f.m2p", static_cast<double>(summary->distance),
                  static_cast<double>(AverageSpeed(summary->distance, summary->elapsedSeconds)));
    const std::string name = rides[0].filename().string();
    EXPECT_EQ(name.substr(name.size() - std::string(tail).size()), tail);

    EIHistory history;
    ASSERT_EQ(history.Load(rides[0].string()), 1);
    ASSERT_NE(history.LastSample(), nullptr);
    EXPECT_GT(history.LastSample()->time, minimumSeconds);
}

TEST(ScriptedRide, TheMenusStartARaceAndTheFinishedRideIsSavedAndReadsBack) {
    Station station;
    station.start(
        "answer no\n"  // no update now
        "ride 15 20\n"
        "<requestAction id=\"raceNow\"/>\n"
        "answer yes\n"  // save the ride
        "wait-ride\n"
        "<requestAction id=\"quit\"/>\n");
    ASSERT_GT(station.run.pid, 0);
    ASSERT_EQ(exitCode(station.run, kRunLimit), 0) << station.output();
    expectSavedRide(station, 5.0f);

    // The other training program's log names the RAW file.
    const std::vector<fs::path> raws = filesIn(station.data() / "RAW Files", ".RAW");
    ASSERT_EQ(raws.size(), 1u);
    registry::Store store(station.root.registryFile());
    registry::Key key;
    std::string logged;
    ASSERT_EQ(registry::Key::open(registry::Hive::LocalMachine, WorkoutSlotKey(1), key, store), registry::Success);
    ASSERT_EQ(key.readString("File", logged, 1000), registry::Success);
    EXPECT_EQ(logged, raws[0].string());
}

// Each station of this LAN races on a loopback address of its own, as two machines
// would, and the LAN search reaches the host's: other tests' hosts are not found.
void onTheLan(const Station& station, const std::string& ownAddress, const std::string& hostAddress) {
    registry::Store store(station.root.registryFile());
    registry::Key key;
    ASSERT_EQ(registry::Key::create(registry::Hive::LocalMachine, online::OnlineEndpointsKey, key, store),
              registry::Success);
    ASSERT_EQ(key.setString("RaceBindAddress", ownAddress), registry::Success);
    ASSERT_EQ(key.setString("LanBroadcastAddress", hostAddress), registry::Success);
}

// The loopback address of one station of this test process: the process id picks
// it, so a run of this test in another checkout on the same machine neither holds
// the host's port nor answers the search.
std::string stationAddress(int station) {
    const unsigned pid = static_cast<unsigned>(getpid());  // below 2^22
    return "127." + std::to_string(64 * (station + 1) + ((pid >> 16) & 63)) + "." + std::to_string((pid >> 8) & 255) +
           "." + std::to_string(pid & 255);
}

TEST(ScriptedRide, TwoProgramsRaceEachOtherOverTheLan) {
    const std::string hostAddress = stationAddress(0);
    Station host, joiner;
    onTheLan(host, hostAddress, hostAddress);
    onTheLan(joiner, stationAddress(1), hostAddress);
    // The host opens the staging room on the sample course and starts the race
    // once the other rider is in; the other finds the host by the LAN search and joins.
    // A ride's time counts from its loading on, the wait for the other rider's included.
    // The waits give the other station all the time a loaded machine may need: a
    // station that fails ends the run at once (exitCodes), so they only bound one that hangs.
    host.start(
        "answer no\n"
        "<requestAction id=\"liveRacingUseLan\"/>\n"
        "<requestAction id=\"hostServer\"><param name=\"spectatorHost\" value=\"false\"/>"
        "<param name=\"hostUseStaticCams\" value=\"false\"/></requestAction>\n"
        "wait-riders 2 300\n"
        "ride 25 20\n"
        "<requestAction id=\"stagingRaceNow\"/>\n"
        "answer yes\n"
        "wait-ride\n"
        "<requestAction id=\"quit\"/>\n");
    joiner.start(
        "answer no\n"
        "<requestAction id=\"liveRacingUseLan\"/>\n"
        "wait-server 300\n"
        "ride 25 15\n"
        "<requestAction id=\"joinServer\"><param name=\"currentGameSpyID\" value=\"0\"/></requestAction>\n"
        "answer yes\n"
        "wait-ride\n"
        "<requestAction id=\"quit\"/>\n");
    ASSERT_GT(host.run.pid, 0);
    ASSERT_GT(joiner.run.pid, 0);
    // -1: stopped, after the other station had failed (or both hung).
    const std::vector<int> codes = exitCodes({host.run, joiner.run}, kRunLimit);
    EXPECT_EQ(codes[0], 0) << host.output();
    EXPECT_EQ(codes[1], 0) << joiner.output();
    ASSERT_TRUE(codes[0] == 0 && codes[1] == 0);
    expectSavedRide(host, 5.0f);
    expectSavedRide(joiner, 5.0f);
}

}  // namespace
}  // namespace mv2::mainapp
