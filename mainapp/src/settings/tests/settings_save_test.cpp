/*
 * Checks how the per-course settings travel between the registry, the copies in context.tables and
 * the engine's own data. ApplyCourseRecords fills one table for each course, the menus edit those
 * tables, and SaveAllSettings writes them back. ApplyPendingCourseSettings moves only the selected
 * course's copy into the engine. RegistryCourseID holds the selection throughout, while CourseID
 * and Sport are left at -1. The last two tests cover splitting a join address and finding a
 * course's world file.
 */
#include "mainapp/src/settings/settings_push.h"

#include "mainapp/src/settings/equipment_catalog.h"
#include "mainapp/src/settings/settings_lists.h"
#include "mainapp/src/settings/tests/menu_fixture.h"

namespace mv2::mainapp::testing {
namespace {

class CourseTables : public MenuTest {
protected:
    // The order of these members matters: context refers to equipment, lists to context, and
    // settings to both, so each must be constructed before the one that uses it.
    ErgolinkCatalog equipment;
    MenuSettingsContext context{engine, shell, equipment};
    SettingsLists lists{context};
    MenuSettings settings{context, lists};

    // Stores a number in the registry before the code under test reads it. It returns void because
    // ASSERT_EQ leaves the function with a plain return.
    static void plant(const std::string& path, const char* name, int32_t value) {
        registry::Key key;
        ASSERT_EQ(registry::Key::create(registry::Hive::LocalMachine, path, key), registry::Success);
        key.setInt(name, value);
    }
};

TEST_F(CourseTables, EveryCourseOfTheSportIsCopiedFromTheRegistry) {
    plant(kAnnaKey + "RW2-002\\", "Laps", 7);
    plant(kAnnaKey + "RW2-002\\", "Pacer00", 1);
    plant(kAnnaKey + "RW2-002\\", "Pacer01", 1);
    // The two digits are the slot in the character table, so this value has to turn up in
    // characters[1].
    plant(kAnnaKey + "RW2-002\\", "Pacer01Power", 180);
    game->GameData->RegistryCourseID = 1;
    ASSERT_TRUE(settings.ApplyCourseRecords());
    EXPECT_EQ(context.courseCount(), 3);
    EXPECT_EQ(context.tables[0].course.Laps, 0);
    EXPECT_EQ(context.tables[1].course.Laps, 7);
    EXPECT_EQ(context.tables[1].characters[1].Power, 180);
    EXPECT_EQ(game->GameData->CourseID, -1);
    EXPECT_EQ(game->GameData->Sport, -1);
    EXPECT_EQ(game->GameData->RegistryCourseID, 1) << "the selection is not changed";
    // Besides filling the tables, the call hands the riders of the selected course to the engine,
    // so slot 1 there has the same power.
    EXPECT_EQ((*game->CharacterData)[1].Power, 180) << "the engine rides the selected course's riders";
}

TEST_F(CourseTables, SavingWritesEveryCoursesCopyAndKeepsTheSelection) {
    // The tables have to be filled from the registry first; the changes below are then made on top
    // of complete records.
    ASSERT_TRUE(settings.ApplyCourseRecords());
    game->GameData->RegistryCourseID = 1;
    context.tables[0].course.Laps = 3;
    context.tables[1].course.RaceTime = 1200;
    context.tables[1].course.AltPathIndex = 2;
    // The table holds several direction entries but the registry a single number, which is
    // expected as 1 for this course.
    context.tables[1].course.ReverseDirection.fill(true);
    context.tables[2].course.VehicleDensity = 40;
    _CharacterDataStruct& ben = context.tables[1].characters[1];
    ben.Pacer = true;
    ben.Speed = 150;
    ben.Name = "Ben";
    game->PersonalData->Gender = 1;

    ASSERT_TRUE(settings.SaveAllSettings(true));
    EXPECT_FALSE(shell.pleaseWaitShown);
    EXPECT_EQ(game->GameData->CourseID, -1);
    EXPECT_EQ(game->GameData->Sport, -1);
    EXPECT_EQ(game->GameData->RegistryCourseID, 1) << "the menus go on with the rider's course";
    // The stored course comes from RegistryCourseID, since the engine's CourseID is -1 at this
    // point.
    EXPECT_EQ(storedInt(kAnnaKey, "CourseID"), 1);
    EXPECT_EQ(storedInt(kAnnaKey + "RW2-001\\", "Laps"), 3);
    EXPECT_EQ(storedInt(kAnnaKey + "RW2-002\\", "RaceTime"), 1200);
    EXPECT_EQ(storedInt(kAnnaKey + "RW2-002\\", "ReverseDirection"), 1);
    EXPECT_EQ(storedInt(kAnnaKey + "RW2-001\\", "ReverseDirection"), 0) << "each course keeps its own copy";
    EXPECT_EQ(storedInt(kAnnaKey + "RW2-003\\", "VehicleDensity"), 40);
    EXPECT_EQ(storedText(kAnnaKey + "RW2-002\\", "Pacer01Name"), "Ben");

    // Starts the engine anew, so the values checked below must have come back through the
    // registry.
    startEngine();
    // Takes over the course the engine has loaded, which makes the check for 1 below a test of the
    // stored selection.
    game->GameData->RegistryCourseID = game->GameData->CourseID;
    ASSERT_TRUE(settings.ApplyCourseRecords());
    EXPECT_EQ(game->GameData->RegistryCourseID, 1);
    EXPECT_EQ(context.tables[1].course.RaceTime, 1200);
    EXPECT_EQ(context.tables[1].course.AltPathIndex, 2);
    EXPECT_EQ(context.tables[0].course.Laps, 3);
    EXPECT_EQ(context.tables[1].characters[1].Name, "Ben");
    EXPECT_EQ(context.tables[1].characters[1].Speed, 150);
}

TEST_F(CourseTables, PendingSettingsMoveTheSelectedCopyIntoTheEngine) {
    ASSERT_TRUE(settings.ApplyCourseRecords());
    game->GameData->RegistryCourseID = 2;
    // The three values are of different types and sit only in the copy, so finding them in
    // CourseData shows that the record was moved across.
    context.tables[2].course.POV = 0;
    context.tables[2].course.FRaceDist = 4.5f;
    context.tables[2].course.NoGrass = true;
    context.tables[1].course.Laps = 9;  // another course's copy stays where it is
    game->PersonalData->Gender = 1;
    ASSERT_TRUE(settings.ApplyPendingCourseSettings());
    EXPECT_EQ(game->CourseData->POV, 0);
    EXPECT_FLOAT_EQ(game->CourseData->FRaceDist, 4.5f);
    EXPECT_TRUE(game->CourseData->NoGrass);
    EXPECT_NE(game->CourseData->Laps, 9);
    EXPECT_EQ(context.tables[2].characters[0].Gender, 1) << "the rider's own record takes the profile's gender";
    EXPECT_EQ((*game->CharacterData)[0].Gender, 1);
}

TEST_F(CourseTables, WithoutAnEngineObjectNothingIsSavedOrApplied) {
    game.reset();
    // Clears the plain pointer along with its owner, so that it does not point to the destroyed
    // object. Each call must then return false, and saving must not leave the wait message up.
    rawGame = nullptr;
    EXPECT_FALSE(settings.ApplyCourseRecords());
    EXPECT_FALSE(settings.ApplyPendingCourseSettings());
    EXPECT_FALSE(settings.SaveAllSettings(true));
    EXPECT_FALSE(shell.pleaseWaitShown);
}

TEST_F(CourseTables, AJoinAddressSplitsAtItsLastColon) {
    settings.ParseHostAndPort("192.168.1.20:27520");
    EXPECT_EQ(settings.joinHost(), "192.168.1.20");
    EXPECT_EQ(settings.joinPort(), 27520);
    settings.ParseHostAndPort("lanhost");
    EXPECT_EQ(settings.joinHost(), "lanhost");
    EXPECT_EQ(settings.joinPort(), 27520) << "without a colon the port stays";
    // The text is cut to 31 characters before the colon is looked for. Here the colon is at
    // position 40 and is lost, so the port keeps its earlier value 27520 and does not become 1.
    settings.ParseHostAndPort(std::string(40, 'h') + ":1");
    EXPECT_EQ(settings.joinHost(), std::string(31, 'h')) << "the address holds 31 characters";
    EXPECT_EQ(settings.joinPort(), 27520);
}

TEST_F(CourseTables, ACourseIsInstalledWhenItsLightmappedWorldOpens) {
    _CourseDataStruct description;
    description.BSP = "courses/rw2-002/river.bsp";
    EXPECT_FALSE(MenuSettings::CourseWorldFileExists(description));
    // The file differs from the description in its extension, .rwl for .bsp, and in the case of
    // its letters. Both have to be bridged for the course to count as installed.
    tempRoot.writeFile("Courses/RW2-002/River.rwl", "world");
    EXPECT_TRUE(MenuSettings::CourseWorldFileExists(description)) << "found whatever the case of its folders";
    EXPECT_EQ(description.BSP, "courses/rw2-002/river.bsp") << "the description keeps its path";
    description.BSP = "";
    EXPECT_FALSE(MenuSettings::CourseWorldFileExists(description));
    // Two characters are too short to hold an extension that could be exchanged, so the answer
    // must be false, as for an empty path.
    description.BSP = "ab";
    EXPECT_FALSE(MenuSettings::CourseWorldFileExists(description));
}

}  // namespace
}  // namespace mv2::mainapp::testing
