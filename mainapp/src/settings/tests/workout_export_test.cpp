/*
 * Checks the export of a ride into the registry slots of the other training program, and the
 * lookup of a course's BSP file in the catalogue. The workout tests prepare slots, export a ride
 * and read the slots back as text.
 */
#include "mainapp/src/settings/workout_export.h"
#include "mainapp/src/settings/course_bsp_path.h"

#include "engine/core/personal_data_struct.h"
#include "engine/core/working_folder.h"
#include "platform/registry/registry.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

namespace mv2::mainapp {
namespace {

using registry::Hive;
using registry::Key;

class WorkoutLog : public mv2::testing::DataRootTest {
protected:
    // The "Date" value is what makes a slot count as used; the other values stay missing, so an
    // overwritten slot can be recognized by its "Name".
    static void useSlot(int slot) {
        Key key;
        ASSERT_EQ(Key::create(Hive::LocalMachine, WorkoutSlotKey(slot), key), registry::Success);
        key.setString("Date", "2026300");
    }
    // A missing key and a missing value give different texts, so a test can tell a slot never
    // created from one left alone.
    static std::string value(int slot, const char* name) {
        Key key;
        std::string text;
        if (Key::open(Hive::LocalMachine, WorkoutSlotKey(slot), key) != registry::Success) return "<no key>";
        if (key.readString(name, text, 1000) != registry::Success) return "<no value>";
        return text;
    }
    void exportRide(const char* profile = "Anna") {
        _PersonalDataStruct personal;
        personal.ProfileName = profile;
        ExportWorkoutToSorbelmontLog(2026361, 37800, 12.5f, 3600, personal, "/data/RAW Files/ride.raw");
    }
};

TEST_F(WorkoutLog, ARideGoesIntoTheFirstFreeSlotWithItsValuesAsText) {
    exportRide();
    EXPECT_EQ(WorkoutSlotKey(1), "SOFTWARE\\Sorbelmont\\Sorbelmont3\\Workout01\\");
    EXPECT_EQ(value(1, "Source"), "Movantris 2");
    EXPECT_EQ(value(1, "Date"), "2026361");
    EXPECT_EQ(value(1, "TOD"), "37800");
    // "%-6.2f" prints five characters for 12.5 and pads them with one space.
    EXPECT_EQ(value(1, "Distance"), "12.50 ") << "left-aligned in six characters";
    EXPECT_EQ(value(1, "Time"), "3600");
    EXPECT_EQ(value(1, "Name"), "Anna");
    EXPECT_EQ(value(1, "File"), "/data/RAW Files/ride.raw");
}

TEST_F(WorkoutLog, UsedSlotsAreSkippedAndASlotWithoutADateIsFree) {
    // With 1 to 3 used, the first export goes to slot 4, which then counts as used itself, so the
    // second reaches the dateless slot 5.
    for (int slot = 1; slot <= 3; ++slot) useSlot(slot);
    Key dateless;
    ASSERT_EQ(Key::create(Hive::LocalMachine, WorkoutSlotKey(5), dateless), registry::Success);
    exportRide("");
    EXPECT_EQ(value(4, "Name"), "no name");
    exportRide();
    EXPECT_EQ(value(5, "Name"), "Anna") << "a key without a Date is a free slot";
    EXPECT_EQ(value(1, "Date"), "2026300") << "a used slot keeps its workout";
}

TEST_F(WorkoutLog, WithEverySlotUsedNothingIsWritten) {
    for (int slot = 1; slot <= kWorkoutSlots; ++slot) useSlot(slot);
    exportRide();
    for (int slot = 1; slot <= kWorkoutSlots; ++slot) ASSERT_EQ(value(slot, "Name"), "<no value>") << slot;
    // Slot 50 is one past the last and must not be created when the log is full.
    EXPECT_EQ(value(50, "Name"), "<no key>");
}

TEST_F(WorkoutLog, TheCourseFileIsLookedUpInTheCatalogueBySportAndNumber) {
    core::setWorkingFolder(tempRoot.path());
    tempRoot.writeFile("Courses.txt", "[RW2-005]\nBSP=courses\\rw2-005\\bay.bsp\n[BK2-001]\nBSP=\n");
    // Sport 2 selects the RW2 sections, and the number counts from 0, so 4 is section 005.
    EXPECT_EQ(GetCourseBspPath(2, 4), "courses\\rw2-005\\bay.bsp");
    EXPECT_EQ(GetCourseBspPath(0, 0), std::nullopt) << "an empty value";
    EXPECT_EQ(GetCourseBspPath(1, 0), std::nullopt) << "a missing section";
    EXPECT_EQ(GetCourseBspPath(7, 0), std::nullopt) << "a sport without sections";
    tempRoot.writeFile("Courses.txt", "[RW2-001]\nBSP=" + std::string(300, 'x') + "\n");
    // The value of 300 characters is cut to 255.
    EXPECT_EQ(GetCourseBspPath(2, 0)->size(), 255u);
    // The working folder is set outside the fixture, so it is reset here before later tests run.
    core::setWorkingFolder({});
}

}  // namespace
}  // namespace mv2::mainapp
