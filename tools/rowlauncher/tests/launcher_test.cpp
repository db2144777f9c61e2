#include "tools/rowlauncher/launcher_form.h"

#include "platform/window/window_system.h"
#include "testing/fake_clock.h"
#include "testing/temp_data_root.h"
#include "tools/common/program_start.h"
#include "tools/common/tests/standin_record.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace mv2::rowlauncher {
namespace {

namespace fs = std::filesystem;

// An installation folder with the rowing program's stand-in, and another folder to
// start from.
class LauncherTest : public mv2::testing::DataRootTest {
protected:
    void SetUp() override {
        install = tempRoot.path() / "install";
        elsewhere = tempRoot.path() / "elsewhere";
        fs::create_directories(install);
        fs::create_directories(elsewhere);
        record = tempRoot.path() / "standin.record";
        setenv("MV2_STANDIN_RECORD", record.c_str(), 1);
        previousFolder = fs::current_path();
        fs::current_path(elsewhere);
    }
    void TearDown() override {
        fs::current_path(previousFolder);
        unsetenv("MV2_STANDIN_RECORD");
    }
    void installStandIn() { fs::create_symlink(MV2_STANDIN_PROGRAM, install / kRowingProgram); }

    fs::path install, elsewhere, record, previousFolder;
};

TEST_F(LauncherTest, TheFormStartsTheSiblingProgramWithoutArgumentsInTheWorkingFolderAndCloses) {
    installStandIn();
    mv2::testing::FakeClock clock{0};
    window::WindowSystem system{window::WindowSystem::Mode::Headless, clock};
    TEEMainFrm form(install);
    form.run();  // returns only once the form closed itself
    const auto started = tools::testing::StartedWith(form.startedProgram(), record);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->program, (install / kRowingProgram).string());
    EXPECT_EQ(fs::path(started->folder), fs::canonical(elsewhere));
    EXPECT_TRUE(started->arguments.empty());
}

TEST_F(LauncherTest, AMissingProgramClosesTheFormAndStartsNothing) {
    mv2::testing::FakeClock clock{0};
    window::WindowSystem system{window::WindowSystem::Mode::Headless, clock};
    // A program of that name in the working folder is not the launcher's sibling.
    fs::create_symlink(MV2_STANDIN_PROGRAM, elsewhere / kRowingProgram);
    TEEMainFrm form(install);
    form.run();
    EXPECT_EQ(form.startedProgram(), -1);
    EXPECT_FALSE(fs::exists(record));
}

// The launcher as installed: a copy of the program beside its sibling, started
// from another folder without a display.
TEST_F(LauncherTest, TheInstalledLauncherStartsItsSiblingFromItsOwnFolder) {
    installStandIn();
    fs::copy_file(MV2_LAUNCHER_PROGRAM, install / "MVEE");
    const char* display = std::getenv("DISPLAY");
    const std::string savedDisplay = display ? display : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::string error;
    const pid_t launcher = tools::StartProgram(install / "MVEE", {}, elsewhere, &error);
    if (display) setenv("DISPLAY", savedDisplay.c_str(), 1);
    ASSERT_GT(launcher, 0) << error;
    SystemClock& clock = SystemClock::Instance();
    EXPECT_EQ(tools::WaitForExit(launcher, clock, 60000), 0);
    // The stand-in is the launcher's child, not ours: its record says it ran.
    const auto started = tools::testing::ReadStandInRecord(record);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->program, (install / kRowingProgram).string());
    EXPECT_EQ(fs::path(started->folder), fs::canonical(elsewhere));
}

}  // namespace
}  // namespace mv2::rowlauncher
