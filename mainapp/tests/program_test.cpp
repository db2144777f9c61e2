// The MV2KTBike program as a rider starts it: its help, and a windowed start with
// no display (SDL's offscreen driver) and on an X display, each ended as a user ends it.

#include "mainapp/tests/program_run.h"
#include "platform/registry/registry.h"
#include "testing/temp_data_root.h"
#include "testing/xvfb_server.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace {

using namespace std::chrono_literals;
using namespace mv2::mainapp::testing;

std::vector<std::string> dataRootEnvironment(const mv2::testing::TempDataRoot& root) {
    return {"MV2_DATA_DIR=" + root.path().string(), "MV2_REGISTRY=" + root.registryFile().string()};
}

// A rider who has looked for updates before: the menus' first frame asks nothing.
void markUpdatesChecked(const mv2::testing::TempDataRoot& root) {
    using namespace mv2::registry;
    Store store(root.registryFile());
    Key key;
    ASSERT_EQ(Key::create(Hive::LocalMachine, "SOFTWARE\\Trelvan\\Movantris2Row\\", key, store), Success);
    ASSERT_EQ(key.setDword("HasCheckedForUpdatesOnce", 1), Success);
}

TEST(Program, HelpListsTheSwitchesAndKeys) {
    mv2::testing::TempDataRoot root;
    const ProgramRun run = startProgram(MV2KTBIKE_PATH, {"--help"}, dataRootEnvironment(root), root.path() / "out.txt");
    ASSERT_GT(run.pid, 0);
    EXPECT_EQ(exitCode(run, 30s), 0);
    const std::string text = readAll(run.output);
    for (const char* word : {"-w", "-spectator", "-peloton", "serveronly", "+hostname", "+connect", "+host", "+name",
                             "+password", "+maxplayers", "+dpvoice", "+starttime", "+LAN"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
}

TEST(Program, AWindowedStartWithoutADisplayEndsOnSigterm) {
    mv2::testing::TempDataRoot root;
    markUpdatesChecked(root);
    std::vector<std::string> env = dataRootEnvironment(root);
    env.push_back("SDL_VIDEODRIVER=offscreen");
    const ProgramRun run = startProgram(MV2KTBIKE_PATH, {"-w"}, env, root.path() / "out.txt");
    ASSERT_GT(run.pid, 0);
    const std::filesystem::path log = root.path() / "Trelvan/Movantris2KT_for_Rowing/debug.txt";
    EXPECT_TRUE(eventually([&] { return readAll(log).find("After: FinalizeCamera()") != std::string::npos; }, 120s))
        << "the engine drew a menu frame\n"
        << readAll(run.output);
    kill(run.pid, SIGTERM);
    EXPECT_EQ(exitCode(run, 60s), 0) << readAll(run.output);
}

TEST(Program, AWindowedStartOnAnXDisplayEndsWhenItsWindowIsClosed) {
    mv2::testing::XvfbServer server;
    std::string why;
    if (!server.start(why)) GTEST_SKIP() << why;
    mv2::testing::TempDataRoot root;
    markUpdatesChecked(root);
    std::vector<std::string> env = dataRootEnvironment(root);
    env.push_back("DISPLAY=" + server.display());
    env.push_back("SDL_VIDEODRIVER=x11");
    const ProgramRun run = startProgram(MV2KTBIKE_PATH, {"-w"}, env, root.path() / "out.txt");
    ASSERT_GT(run.pid, 0);
    const char* title = "Movantris 2 KT for Rowing";
    // As the window layer's own test does, a display that SDL cannot open (servers
    // that start together can race for their numbers) skips the case.
    auto noDisplay = [&] { return readAll(run.output).find("the display cannot be opened") != std::string::npos; };
    EXPECT_TRUE(eventually([&] { return server.hasViewableWindow(title) || noDisplay(); }, 120s))
        << readAll(run.output);
    if (noDisplay()) {
        kill(run.pid, SIGTERM);
        exitCode(run, 60s);
        GTEST_SKIP() << readAll(run.output);
    }
    EXPECT_TRUE(server.closeWindow(title));
    EXPECT_EQ(exitCode(run, 60s), 0) << readAll(run.output);
}

}  // namespace
