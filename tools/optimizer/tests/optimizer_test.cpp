#include "tools/optimizer/course_files.h"
#include "tools/optimizer/course_table.h"
#include "tools/optimizer/optimizer_main.h"
#include "tools/optimizer/optimizer_program.h"
#include "tools/optimizer/optimizer_switches.h"

#include "platform/registry/registry.h"
#include "platform/window/window_api.h"
#include "platform/window/window_system.h"
#include "testing/fake_clock.h"
#include "testing/temp_data_root.h"
#include "tools/coursegen/course_generator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace mv2::optimizer {
namespace {

namespace fs = std::filesystem;

using namespace mv2::window;
using Lines = std::vector<std::string>;

constexpr const char* kBikeKey = "SOFTWARE\\Quenlith Technologies, Inc.\\Movantris2\\";

TEST(OptimizerSwitches, WordsAnywhereSetSportModeForceAndEachCoursesMark) {
    const OptimizerSwitches plain = ReadOptimizerSwitches("");
    EXPECT_EQ(plain.sport, 0);
    EXPECT_FALSE(plain.force || plain.commonAppData);
    // "-run" stands before "-row" here, so the sport that wins does not depend on the order of the
    // words. The marks are numbered from 1 and stored from 0, so "-RW2-032" becomes marks[2][31].
    const OptimizerSwitches s = ReadOptimizerSwitches("x -run -row -force -CommonAppData -BK2-003 -RW2-032 -RN2-001");
    EXPECT_EQ(s.sport, 2);  // rowing wins, for the lists and the builds alike
    EXPECT_TRUE(s.force && s.commonAppData);
    EXPECT_TRUE(s.marks[0][2]);
    EXPECT_TRUE(s.marks[2][31]);
    EXPECT_TRUE(s.marks[1][0]);
    int set = 0;
    for (const auto& sport : s.marks)
        for (bool mark : sport) set += mark;
    // The count shows that no mark was set beyond the three checked above.
    EXPECT_EQ(set, 3);
    EXPECT_EQ(ReadOptimizerSwitches("-run").sport, 1);
}

TEST(OptimizerCourseTable, NamesEndAtTheFirstMissingKeyAndAtThirtyTwo) {
    std::string text = "[Bike Courses]\n";
    // Writes three-digit numbers, BK2-009 and BK2-010 alike. The 33rd name is one more than a
    // sport's row holds, and the last one kept must be C32.
    for (int i = 1; i <= 33; ++i)
        text += "BK2-" + std::string(i < 10 ? "00" : "0") + std::to_string(i) + "=C" + std::to_string(i) + "\n";
    // The forty letters check that a name is cut to 29 characters. RW2-002 is left out, so reading
    // has to stop there and never reach "Skipped".
    text += "[Row Courses]\nRW2-001=" + std::string(40, 'r') + "\nRW2-003=Skipped\n[Velkart Courses]\nVK2-001=Kart\n";
    const CourseNameTable table = ReadCourseNames(ini::IniFile::parse(text));
    EXPECT_EQ(table[0][31], "C32");
    EXPECT_EQ(table[2][0], std::string(29, 'r'));
    EXPECT_EQ(table[2][1], "");
    EXPECT_EQ(table[2][2], "");
    EXPECT_EQ(table[3][0], "Kart");
    // The text has no section for running, which must leave that row empty and not shift the
    // others.
    EXPECT_EQ(table[1][0], "");
}

// An installation folder with Courses.txt and the courses' sector trees, the
// stand-in engine library, and the program's working folder restored afterwards.
class OptimizerTest : public mv2::testing::DataRootTest {
protected:
    void SetUp() override {
        install = tempRoot.path() / "install";
        fs::create_directories(install);
        engineRecord = tempRoot.path() / "engine.record";
        // These variables steer the library that the program loads later, so they are set before
        // any test body runs.
        setenv("MV2_STANDIN_ENGINE_RECORD", engineRecord.c_str(), 1);
        setenv("MV2_STANDIN_PACK_NAME", "Loop.nmf", 1);
        setenv("MV2_LIBRARY_PATH", MV2_STANDIN_ENGINE_FOLDER, 1);
        // Starting the program makes the install folder the working folder, so the present one is
        // remembered for TearDown.
        previousFolder = fs::current_path();
        registry::Key key;
        ASSERT_EQ(registry::Key::create(registry::Hive::LocalMachine, kBikeKey, key), registry::Success);
        ASSERT_EQ(key.setString("InstallPath", install.string() + "/"), registry::Success);
    }
    void TearDown() override {
        fs::current_path(previousFolder);
        for (const char* name : {"MV2_STANDIN_ENGINE_RECORD", "MV2_STANDIN_PACK_NAME", "MV2_LIBRARY_PATH"})
            unsetenv(name);
    }

    // Bike courses 1 and 2 installed (2 with a pack newer than its tree), 3 not.
    void writeCourses(const std::string& extra = "") {
        // All three courses have a name and a world file entry. What sets the third apart is that
        // no Loop.rwl is written for it, and that alone makes it count as not installed.
        tempRoot.writeFile("install/Courses.txt",
                           "[Bike Courses]\nBK2-001=Lake\nBK2-002=Hills\nBK2-003=Coast\n"
                           "[BK2-001]\nBSP=Courses\\BK2-001\\Loop.bsp\n"
                           "[BK2-002]\nBSP=Courses\\BK2-002\\Loop.bsp\n"
                           "[BK2-003]\nBSP=Courses\\BK2-003\\Loop.bsp\n" +
                               extra);
        tempRoot.writeFile("install/Courses/BK2-001/Loop.rwl", "tree");
        tempRoot.writeFile("install/Courses/BK2-002/Loop.rwl", "tree");
        writePack(1);
    }
    fs::path pack(int course) const {
        // Takes the index from 0, so pack(1) is Courses/BK2-002/Loop.nmf. The packs lie below the
        // data root, not below the install folder that holds the trees.
        return tempRoot.path() / "Courses" / ("BK2-00" + std::to_string(course + 1)) / "Loop.nmf";
    }
    void writePack(int course) {
        fs::create_directories(pack(course).parent_path());
        std::ofstream(pack(course)) << "pack";
        // Newer than the tree beyond the file system's time resolution.
        fs::last_write_time(pack(course), fs::file_time_type::clock::now() + std::chrono::hours(1));
    }
    Lines engineCalls() const {
        // When no call has been recorded there may be no file; reading then fails at once and the
        // result is empty, which tests use to show that the engine was not called.
        std::ifstream in(engineRecord);
        Lines lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    bool loggedSomething(const std::string& part) const {
        for (const auto& line : logged)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    WindowSystem& windows() {
        // Made on the first call, so a test can prepare its files first; it has to call this
        // before it makes a program. Later calls return the same system, and the sink collects the
        // log lines that loggedSomething searches.
        if (!system) {
            system = std::make_unique<WindowSystem>(WindowSystem::Mode::Headless, clock);
            system->setLogSink([this](const std::string& line) { logged.push_back(line); });
        }
        return *system;
    }
    Lines selectedLines(TMV2_PSFileGenForm& form) {
        Lines out;
        const Lines all = form.lines();
        // Row i of the list box shows line i of the form, so one index serves both.
        for (size_t i = 0; i < all.size(); ++i)
            if (form.dialog()->isSelected(PListBIKECOURSES, static_cast<int>(i))) out.push_back(all[i]);
        return out;
    }

    fs::path install, engineRecord, previousFolder;
    // Declared before the system that is given it, so that it is destroyed after it.
    mv2::testing::FakeClock clock{0};
    std::unique_ptr<WindowSystem> system;
    std::vector<std::string> logged;
};

// What writeCourses leads to before any build: no pack, a current pack, and no sector tree.
const Lines kFirstList = {"* NOT OPTIMIZED - Lake", "      Hills - ready for use",
                          "            Coast - NOT Installed!"};

TEST_F(OptimizerTest, TheListShowsEachCoursesStateAndSelectsTheCoursesToOptimize) {
    writeCourses();
    windows();
    OptimizerProgram program(ReadOptimizerSwitches(""));
    ASSERT_TRUE(program.Start());
    EXPECT_EQ(program.form().lines(), kFirstList);
    // Nobody has clicked yet: the form itself selects the courses that need a build.
    EXPECT_EQ(selectedLines(program.form()), Lines{"* NOT OPTIMIZED - Lake"});
    EXPECT_TRUE(program.form().dialog()->isItemEnabled(PButtonGO));
    EXPECT_EQ(fs::current_path(), install);  // the install folder is the working folder
    EXPECT_FALSE(isWindowVisible(program.state().renderWindow));
    EXPECT_TRUE(engineCalls().empty());
}

TEST_F(OptimizerTest, StartBuildsTheSelectedCoursesOneAfterTheOtherThenListsThemReady) {
    writeCourses();
    windows();
    OptimizerProgram program(ReadOptimizerSwitches(""));
    ASSERT_TRUE(program.Start());
    Dialog* d = program.form().dialog();
    // Adds to the form's own selection of the first course, so two courses are built by one click.
    d->userSelect(PListBIKECOURSES, 1);  // the ready course too: it is built anew
    // This choice is what puts "mode 0" into the record below; without it the builds in the other
    // tests record "mode 1".
    d->userClick(PRadioNOOPTIMIZATION);
    d->userClick(PButtonGO);
    program.RunLoop(OptimizerProgram::Until::Idle);
    // The lines carry the sport, the course index and the mode. "shown" holds because the render
    // window is made visible before the engine is called, and it is hidden again afterwards.
    EXPECT_EQ(engineCalls(), (Lines{"build 0 0 mode 0 shown", "build 0 1 mode 0 shown"}));
    EXPECT_EQ(program.form().lines(), (Lines{"      Lake - ready for use", "      Hills - ready for use",
                                             "            Coast - NOT Installed!"}));
    EXPECT_TRUE(selectedLines(program.form()).empty());
    EXPECT_FALSE(isWindowVisible(program.state().renderWindow));
    EXPECT_FALSE(d->isItemEnabled(PButtonGO));
    d->userClick(PButtonCANCEL);
    // In this mode an idle loop goes on waiting, so the call comes back only because the cancel
    // button set the exit request.
    program.RunLoop();  // returns: the form asked the loop to end
    EXPECT_TRUE(program.state().exitRequested);
    program.Finish();
    EXPECT_EQ(engineCalls().back(), "end 1");
}

TEST_F(OptimizerTest, ABuildThatLeavesNoPackIsNotRepeatedKeepsTheOldPackAndOnlyInstalledCoursesAreBuilt) {
    writeCourses();
    unsetenv("MV2_STANDIN_PACK_NAME");
    windows();
    OptimizerProgram program(ReadOptimizerSwitches(""));
    ASSERT_TRUE(program.Start());
    // Taken before the click, to tell the old pack put back from a new one written in its place.
    const auto packed = fs::last_write_time(pack(1));
    program.form().dialog()->userSelect(PListBIKECOURSES, 1);  // ready: its pack is set aside for the build
    program.form().dialog()->userSelect(PListBIKECOURSES, 2);  // not installed: skipped
    program.form().dialog()->userClick(PButtonGO);
    program.RunLoop(OptimizerProgram::Until::Idle);
    // Each course appears once. A failed build that was selected again would be requested by
    // AfterCourse over and over, and the loop would never become idle.
    EXPECT_EQ(engineCalls(), (Lines{"build 0 0 mode 1 shown", "build 0 1 mode 1 shown"}));
    // The build that wrote nothing gave the old pack back as it was.
    EXPECT_EQ(program.form().lines(), kFirstList);
    EXPECT_EQ(fs::last_write_time(pack(1)), packed);
    EXPECT_FALSE(fs::exists(SetAsidePacks::asideName(pack(1))));
    EXPECT_TRUE(selectedLines(program.form()).empty());

    // Only a course that is not installed selected.
    program.form().dialog()->userSelect(PListBIKECOURSES, 2);
    // The click must end in the message and leave no request, so there is no loop to run here.
    program.form().dialog()->userClick(PButtonGO);
    EXPECT_TRUE(loggedSomething("None of the selected courses have been installed!"));
    EXPECT_FALSE(program.state().buildRequested);
}

TEST_F(OptimizerTest, ACourseMarkAndForceDeleteThePacksWhileTheListIsBuilt) {
    writeCourses();
    windows();
    {
        // The inner block lets the destructor finish this program before the files are checked
        // below.
        OptimizerProgram program(ReadOptimizerSwitches("-BK2-002"));
        ASSERT_TRUE(program.Start());
        EXPECT_FALSE(fs::exists(pack(1)));
        EXPECT_EQ(selectedLines(program.form()), (Lines{"* NOT OPTIMIZED - Lake", "* NOT OPTIMIZED - Hills"}));
        // The mark was spent: a later list build leaves a new pack alone.
        writePack(1);
        // With the tables freed, activating the form builds the list again. A mark that was still
        // set would remove the pack just written.
        program.form().FreeCourseTables();
        program.form().OnActivate();
        EXPECT_TRUE(fs::exists(pack(1)));
    }
    // What no build replaced is gone when the program ends.
    EXPECT_FALSE(fs::exists(SetAsidePacks::asideName(pack(1))));
    // The second course still has the pack written above, so the forced run finds two packs to
    // remove.
    writePack(0);
    OptimizerProgram forced(ReadOptimizerSwitches("-force"));
    ASSERT_TRUE(forced.Start());
    EXPECT_FALSE(fs::exists(pack(0)));
    EXPECT_FALSE(fs::exists(pack(1)));
    EXPECT_EQ(selectedLines(forced.form()).size(), 2u);
    forced.Finish();
    // No build was run, so nothing replaced the packs: neither they nor their set-aside copies may
    // remain after Finish.
    for (int course : {0, 1}) {
        EXPECT_FALSE(fs::exists(pack(course)));
        EXPECT_FALSE(fs::exists(SetAsidePacks::asideName(pack(course))));
    }
}

TEST_F(OptimizerTest, PathsOfCoursesTxtThatLeaveTheirFoldersDeleteNothing) {
    // Files a hostile Courses.txt might aim at, beside and above the folders.
    const fs::path victims[] = {tempRoot.writeFile("etc.nmf", "keep"), tempRoot.writeFile("nmf", "keep"),
                                tempRoot.writeFile("victim.nmf", "keep"), tempRoot.writeFile("Courses/nmf", "keep")};
    // A real tree at the place the second course's path climbs to. If that path were followed, the
    // course would count as installed and its pack could be removed.
    tempRoot.writeFile("victim.rwl", "tree");
    tempRoot.writeFile("install/Courses.txt",
                       "[Bike Courses]\nBK2-001=Up\nBK2-002=Victim\nBK2-003=Dots\n"
                       "[BK2-001]\nBSP=..\\..\\etc\n"
                       "[BK2-002]\nBSP=..\\victim.bsp\n"
                       "[BK2-003]\nBSP=Courses\\..\n");
    windows();
    // Uses force and the single marks together, so that both ways of losing a pack are tried on
    // each course.
    OptimizerProgram program(ReadOptimizerSwitches("-force -BK2-001 -BK2-002 -BK2-003"));
    ASSERT_TRUE(program.Start());
    for (const fs::path& victim : victims) EXPECT_TRUE(fs::exists(victim)) << victim;
    for (const std::string& line : program.form().lines())
        EXPECT_NE(line.find("NOT Installed!"), std::string::npos) << line;

    // Installed, but with a world-file name that climbs: the pack stays in the course's folder.
    const fs::path wanderer = tempRoot.writeFile("Courses/victim.nmf", "keep");
    LocateCourseFiles("..\\victim.bsp", install, (tempRoot.path() / "Courses/BK2-001/").string());
    // This path enters the course's folder and climbs back out to the install folder. Only its
    // last part, with the ending nmf, may appear in the pack's path.
    const CourseFiles files = LocateCourseFiles("Courses\\BK2-001\\..\\..\\victim.bsp", install,
                                                (tempRoot.path() / "Courses/BK2-001/").string());
    EXPECT_TRUE(files.sectorTree.empty());
    EXPECT_EQ(files.pack, tempRoot.path() / "Courses/BK2-001/victim.nmf");
    EXPECT_TRUE(fs::exists(wanderer));
}

TEST_F(OptimizerTest, WithoutTheEngineLibraryTheListIsFilledAndNothingIsBuilt) {
    writeCourses();
    // Replaces the folder set in SetUp with one that is never created, so loading the library
    // fails.
    setenv("MV2_LIBRARY_PATH", (tempRoot.path() / "nothing").c_str(), 1);
    windows();
    OptimizerProgram program(ReadOptimizerSwitches(""));
    ASSERT_TRUE(program.Start());
    EXPECT_TRUE(loggedSomething("Unable to load MV2_Engine.dll; contact Quenlith Technical Support."));
    // Without the engine's folders no pack can be found.
    EXPECT_EQ(program.form().lines(),
              (Lines{"* NOT OPTIMIZED - Lake", "* NOT OPTIMIZED - Hills", "            Coast - NOT Installed!"}));
    // The loop has to come to rest without an engine too: a build request skips the engine call
    // and still marks the course done.
    program.form().dialog()->userClick(PButtonGO);
    program.RunLoop(OptimizerProgram::Until::Idle);
    EXPECT_TRUE(engineCalls().empty());
}

TEST_F(OptimizerTest, TheEarlierProgramsPerformanceFilesAreOfferedAndConvertedWhenNothingNeedsOptimizing) {
    writeCourses();
    // Gives the first course a pack as well, so that no installed course needs optimizing.
    writePack(0);
    const fs::path old = tempRoot.path() / "old";
    tempRoot.writeFile("old/Courses/BK2-002/ride.MVP", "old ride");
    registry::Key key;
    ASSERT_EQ(registry::Key::create(registry::Hive::LocalMachine, kEarlierProgramKey, key), registry::Success);
    ASSERT_EQ(key.setString("ExecutablePath", old.string()), registry::Success);
    // Queued before Start, because the question is asked while the form is being shown.
    windows().script().push(ScriptedReply::button(IDYES, kApplicationTitle));
    OptimizerProgram program(ReadOptimizerSwitches(""));
    ASSERT_TRUE(program.Start());
    Dialog* d = program.form().dialog();
    EXPECT_TRUE(loggedSomething(kConvertQuestionText));
    EXPECT_TRUE(d->isItemVisible(PButtonCONVERTNAPS));
    EXPECT_FALSE(d->isItemVisible(PButtonGO));
    EXPECT_EQ(d->itemRect(PButtonCANCEL).right, d->itemRect(PListBIKECOURSES).right);
    // The selection now means courses to convert: only the second has a file in the earlier
    // program's folder.
    EXPECT_EQ(selectedLines(program.form()), Lines{"      Hills - ready for use"});
    d->userClick(PButtonCONVERTNAPS);
    // The conversion is recorded without running the loop, so it is done within the click, unlike
    // a build.
    EXPECT_EQ(engineCalls(), Lines{"convert 0 1 " + (old / "Courses/BK2-002").string() + "/"});
    EXPECT_FALSE(d->isItemVisible(PButtonCONVERTNAPS));
    EXPECT_TRUE(loggedSomething("Movantris 1 Past Performace files converted!"));
}

TEST_F(OptimizerTest, TheHeadlessFormBuildsThenListsTheCourseAsCurrentAndForceBuildsItAgain) {
    writeCourses();
    auto run = [&](std::vector<std::string> arguments, int expected) {
        // Each run gets its own window system and destroys it on return, as separate starts of the
        // program would. The record file is shared by all runs and keeps growing.
        WindowSystem headless(WindowSystem::Mode::Headless, clock);
        std::ostringstream out;
        EXPECT_EQ(RunHeadlessOptimizer(ReadOptimizerCommandLine(arguments), out), expected) << out.str();
        return out.str();
    };
    const std::string ready =
        "      Lake - ready for use\n      Hills - ready for use\n            Coast - NOT Installed!\n";
    EXPECT_EQ(run({"--build"}, 0), ready);
    EXPECT_EQ(engineCalls(), (Lines{"build 0 0 mode 1 shown", "end 1"}));
    EXPECT_EQ(run({"--list"}, 0), ready);
    // Two lines from the first run and one "end 1" from this one.
    EXPECT_EQ(engineCalls().size(), 3u);  // the list ends the engine, and builds nothing
    // Force removes both packs while the list is built, so the course that was ready is selected
    // and built as well.
    EXPECT_EQ(run({"-force", "--build"}, 0), ready);
    const Lines calls = engineCalls();
    // Only the last three lines belong to this run; the earlier runs wrote the three before them.
    EXPECT_EQ(Lines(calls.end() - 3, calls.end()),
              (Lines{"build 0 0 mode 1 shown", "build 0 1 mode 1 shown", "end 1"}));
}

// The real engine library on the sample course, without a display.
class RealEngineTest : public OptimizerTest {
protected:
    void SetUp() override {
        OptimizerTest::SetUp();
        course = coursegen::generateCourse({install});
        ASSERT_FALSE(course.courseId.empty());
        setenv("MV2_LIBRARY_PATH", fs::path(MV2_ENGINE_LIBRARY).parent_path().c_str(), 1);
    }
    std::string run(const std::vector<std::string>& arguments) {
        WindowSystem headless(WindowSystem::Mode::Headless);
        std::ostringstream out;
        EXPECT_EQ(RunHeadlessOptimizer(ReadOptimizerCommandLine(arguments), out), 0) << out.str();
        return out.str();
    }
    // The engine's log lines of its course loads, one text per load, without the
    // source references.
    std::vector<Lines> courseLoads() const {
        std::ifstream in(tempRoot.path() / "Trelvan/Movantris2KT_for_Cycling/debug.txt");
        std::vector<Lines> loads;
        for (std::string line; std::getline(in, line);) {
            const std::string step = "EITerrain->LoadAndPrep() ";
            // The 0 must follow the step text directly, so a step numbered 10 does not open a new
            // load.
            if (line.find(step + "0.") != std::string::npos) loads.emplace_back();
            const size_t at = line.find(step);
            // Lines before the first step 0 belong to no load and are dropped.
            if (at == std::string::npos || loads.empty()) continue;
            // Keeps what lies between the step text and the source reference: "1. Found rws file."
            // from a line that goes on with "  File: ". Without a reference the length is larger
            // than the line, and substr stops at its end.
            loads.back().push_back(line.substr(at + step.size(), line.find("  File: ") - at - step.size()));
        }
        return loads;
    }
    // Where the engine reads the course's pack: its course data folder.
    fs::path samplePack() const {
        return tempRoot.path() / "Trelvan/Movantris2KT_for_Cycling/Courses/BK2-001/DemoLoop.nmf";
    }

    coursegen::GeneratedCourse course;
};

TEST_F(RealEngineTest, BuildsThePackWhereTheEngineReadsItListsItCurrentAndForceBuildsItAgain) {
    const std::string ready = "      Demo Loop - ready for use\n";
    EXPECT_EQ(run({"--build"}), ready);
    ASSERT_TRUE(fs::is_regular_file(samplePack()));
    ASSERT_EQ(courseLoads().size(), 1u);
    // The third line of a load names its source: here the authored rws stream, as there was no
    // pack yet.
    EXPECT_EQ(courseLoads()[0][2], "1. Found rws file.");

    // Older than it was, yet newer than the sector tree: still current.
    const auto now = fs::file_time_type::clock::now();
    // The tree is dated two hours back and the pack one, so the pack is older than the present but
    // still newer than its tree.
    fs::last_write_time(course.sectorTree, now - std::chrono::hours(2));
    const auto packed = now - std::chrono::hours(1);
    fs::last_write_time(samplePack(), packed);
    EXPECT_EQ(run({"--build"}), ready);
    EXPECT_EQ(fs::last_write_time(samplePack()), packed) << "nothing was rebuilt";
    // The count is still one, so the second build run did not make the engine load the course.
    EXPECT_EQ(courseLoads().size(), 1u);

    EXPECT_EQ(run({"-force", "--build"}), ready);
    EXPECT_GT(fs::last_write_time(samplePack()), packed);
    EXPECT_FALSE(fs::exists(SetAsidePacks::asideName(samplePack()))) << "the old pack goes once the new one is built";
    ASSERT_EQ(courseLoads().size(), 2u);
    // The rebuild reads the authored stream again: the old pack was out of the engine's way when
    // the load began.
    EXPECT_EQ(courseLoads()[1][2], "1. Found rws file.");
}

TEST_F(RealEngineTest, TheEngineLoadsTheSameCourseFromThePackWithoutTheAuthoredStream) {
    EXPECT_EQ(run({"--build"}), "      Demo Loop - ready for use\n");
    const auto packed = fs::last_write_time(samplePack());
    // Only the pack can give the course's blocks now.
    fs::remove(course.blockStream);
    {
        WindowSystem headless(WindowSystem::Mode::Headless);
        // The form would not select this course, since its pack is current, and force would take
        // the pack away. So the test calls the engine itself.
        OptimizerProgram program(ReadOptimizerSwitches(""));
        ASSERT_TRUE(program.Start());
        ASSERT_TRUE(program.state().engine.loaded());
        // Sport 0, course 0, mode 1. Calling past the program's loop also means that no pack is
        // set aside or settled.
        program.state().engine.entry().GenPlatformSpecificCourseFiles(0, 0, program.state().renderWindow, 1);
        program.Finish();
    }
    const std::vector<Lines> loads = courseLoads();
    ASSERT_EQ(loads.size(), 2u);
    const Lines fromPack = {"1. Found nmf file.", "2. Mem file exists; opening....", "2a. Mem file opened"};
    // The first two lines of a load come before its source is named. A load from the pack then
    // logs three lines where the authored stream logs one, so the common part starts at 5 here and
    // at 3 in the first load.
    EXPECT_EQ(Lines(loads[1].begin() + 2, loads[1].begin() + 5), fromPack);
    // From the stream on, the load reads what the authored files gave: the same
    // table of contents, spline, collision world, sector tree, blocks and sky.
    EXPECT_EQ(Lines(loads[1].begin() + 5, loads[1].end()), Lines(loads[0].begin() + 3, loads[0].end()));
    EXPECT_EQ(loads[1].back(), "99. done!");
    EXPECT_EQ(fs::last_write_time(samplePack()), packed) << "a load from the pack leaves it as it is";
}

}  // namespace
}  // namespace mv2::optimizer
