/*
 * Runs the menu settings against the engine library loaded at run time. The fixture puts a course
 * file in a temporary current folder, loads the library, has it make its engine object and reads
 * the records in; the test then changes settings, saves them and looks for them in the registry. A
 * second test calls the adapter with no library loaded.
 */
#include "mainapp/src/settings/library_menu_engine.h"

#include "engine/core/mv2_game.h"
#include "mainapp/src/settings/menu_settings_context.h"
#include "mainapp/src/settings/settings_lists.h"
#include "mainapp/src/settings/settings_push.h"
#include "mainapp/src/settings/tests/menu_fakes.h"
#include "mainapp/src/settings/tests/recording_shell.h"
#include "mainapp/src/settings/tests/row_courses.h"
#include "platform/registry/registry.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace mv2::mainapp::testing {
namespace {

// The menus on the engine library itself, loaded by path as the program loads it:
// the records they change are the library's engine object's.
class LibraryEngineTest : public mv2::testing::DataRootTest {
protected:
    // The old folder is remembered before the body changes it, because the current folder belongs
    // to the whole process and must be restored for later tests.
    LibraryEngineTest() : previousFolder_(std::filesystem::current_path()) {
        tempRoot.writeFile("Courses.txt", kRowCourses);
        // The library finds Courses.txt in the program's folder, its current one.
        std::filesystem::current_path(tempRoot.path());
    }
    ~LibraryEngineTest() override {
        // Null when the library was never loaded, as in the test that skips start(). The call
        // comes while the library member still exists, since members are destroyed after this
        // body.
        if (endUI_) endUI_(true);
        std::filesystem::current_path(previousFolder_);
    }

    // Loads the library as the program does and makes its engine object with the profile "Anna".
    void start() {
        ASSERT_TRUE(library.load(MV2_ENGINE_LIBRARY_PATH)) << library.error();
        // Kept as soon as loading succeeds, so the destructor also ends the engine when a later
        // assertion leaves start() early.
        endUI_ = library.EndUI;
        ASSERT_TRUE(engine.load()) << engine.error();
        EXPECT_EQ(engine.game(), nullptr) << "nothing is made before the program makes it";
        // Instance() makes the engine object; engine.game() is null before this call and set after
        // it.
        ASSERT_NE(library.Instance(), nullptr);
        ASSERT_NE(engine.game(), nullptr);
        engine.ReadRegistryGlobalData(2);
        engine.game()->PersonalData = std::make_unique<_PersonalDataStruct>();
        engine.game()->PersonalData->ProfileName = "Anna";
        engine.ReadRegistryPersonalData(1);
        engine.ReadRegistryGameData();
        engine.ReadRegistryEquipmentData();
        engine.ReadRegistryCourseData(nullptr);
        engine.ReadRegistryCharacterData();
    }

    // Declared before the adapter, which holds on to it: it is built first and destroyed last.
    EngineLibrary library;
    LibraryMenuEngine engine{library};

private:
    std::filesystem::path previousFolder_;
    int (*endUI_)(bool) = nullptr;
};

TEST_F(LibraryEngineTest, TheMenusSaveAndReadTheLibrarysRecords) {
    start();
    RecordingShell shell;
    FakeCatalog catalog;
    MenuSettingsContext context(engine, shell, catalog);
    SettingsLists lists(context);
    MenuSettings settings(context, lists);
    ASSERT_TRUE(settings.ApplyCourseRecords());
    EXPECT_EQ(context.courseCount(), 3) << "the library's course name table";
    // Two routes are tested: the lap count goes through the menus' course copy, the drink interval
    // straight into the engine's record. Entry 1 is the second course, saved under RW2-002.
    context.tables[1].course.Laps = 6;
    engine.game()->PersonalData->DrinkInterval = 35;
    ASSERT_TRUE(settings.SaveAllSettings(true));

    registry::Key key;
    int32_t laps = 0, interval = 0;
    ASSERT_EQ(registry::Key::open(registry::Hive::LocalMachine, kAnnaKey + "RW2-002\\", key), registry::Success);
    EXPECT_EQ(key.readInt("Laps", laps), registry::Success);
    EXPECT_EQ(laps, 6);
    ASSERT_EQ(registry::Key::open(registry::Hive::LocalMachine, kAnnaKey, key), registry::Success);
    EXPECT_EQ(key.readInt("DrinkInterval", interval), registry::Success);
    EXPECT_EQ(interval, 35);

    _CourseDataStruct description;
    // Sport 2 with the zero-based index 1 names the same course, RW2-002.
    EXPECT_TRUE(engine.ReadCourseDescription(&description, 2, 1));
    EXPECT_EQ(description.BSP, "courses/rw2-002/river.bsp");
    EXPECT_EQ(description.AltPathName.size(), 3u);
    engine.FreeCourseDescription(&description);
    EXPECT_TRUE(description.AltPathName.empty());
    // The devices depend on the machine running the test, so only the upper limit is checked.
    EXPECT_LE(engine.SoundDeviceNames().size(), 8u);

    // Comes last because it removes the key that the checks above read.
    engine.DeleteUserProfile("Anna");
    EXPECT_NE(registry::Key::open(registry::Hive::LocalMachine, kAnnaKey, key), registry::Success);
}

// Without start() nothing is loaded, so calls must return quietly, with no game and an empty
// device list.
TEST_F(LibraryEngineTest, NothingIsBoundBeforeTheProgramLoadedTheLibrary) {
    EXPECT_FALSE(engine.load());
    EXPECT_EQ(engine.game(), nullptr);
    engine.WriteRegistryGameData(true);
    engine.ReadRegistryCharacterData();
    std::vector<std::string> none = engine.SoundDeviceNames();
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace mv2::mainapp::testing
