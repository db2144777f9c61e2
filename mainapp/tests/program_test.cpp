// The MV2KTBike program as a rider starts it: its help, and a windowed start with
// no display (SDL's offscreen driver) and on an X display, each ended as a user ends it.

#include "platform/registry/registry.h"
#include "testing/temp_data_root.h"
#include "testing/xvfb_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

extern char** environ;

namespace {

using namespace std::chrono_literals;

struct ProgramRun {
    pid_t pid = -1;
    std::filesystem::path output;
};

ProgramRun startProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                        const std::filesystem::path& output) {
    std::vector<std::string> args{MV2KTBIKE_PATH};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ProgramRun run;
    run.output = output;
    if (posix_spawn(&run.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) run.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Polls `done` every 20 ms for at most `limit`.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

// The program's exit code, or -1 when it has not ended within `limit` (it is then killed).
int exitCode(const ProgramRun& run, std::chrono::milliseconds limit) {
    int status = 0;
    const bool ended = eventually([&] { return waitpid(run.pid, &status, WNOHANG) == run.pid; }, limit);
    if (!ended) {
        kill(run.pid, SIGKILL);
        waitpid(run.pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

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
    const ProgramRun run = startProgram({"--help"}, dataRootEnvironment(root), root.path() / "out.txt");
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
    const ProgramRun run = startProgram({"-w"}, env, root.path() / "out.txt");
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
    const ProgramRun run = startProgram({"-w"}, env, root.path() / "out.txt");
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
