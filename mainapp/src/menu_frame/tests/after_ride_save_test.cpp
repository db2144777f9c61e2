/*
 * Checks what happens to a ride's recording once it is over: its text export is read for elapsed
 * time and distance, the start is worked back from the end, both files are named after that start,
 * and the save copies them and logs the workout. The first tests call the helper functions
 * directly with tables of cases. The fixture tests then run the whole save against a temporary
 * data folder and a recording shell, so each outcome is judged by the files, the stored workout
 * and the messages shown.
 */
#include "mainapp/src/menu_frame/after_ride_save.h"

#include "mainapp/src/settings/tests/menu_fixture.h"
#include "mainapp/src/settings/workout_export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace mv2::mainapp {
namespace {

namespace fs = std::filesystem;
using testing::MenuTest;

// A ride's text export as the engine writes it, with its elapsed time and distance.
std::string exportText(const char* elapsed, const char* distance, const char* lineEnd = "\r\n") {
    // The 254 line marks the end of the samples but is followed by one last sample, and only then
    // come the elapsed time, 256 and the distance. The text ends without a line end, so the reader
    // must accept a last line that is not terminated.
    std::string text;
    for (const char* line : {"251", "5", "1", "100 0 100 150 80 -12 300", "02.35.00", "1", "120 0 150 170 85 12 320",
                             "254", "180 0 300 230 100 87 380"})
        text += std::string(line) + lineEnd;
    return text + elapsed + lineEnd + "256" + lineEnd + distance + " 87";
}

// Binary mode keeps the export's CR LF pairs as they are, so a copy can be compared byte for byte
// with its source.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(RideSummary, TheElapsedTimeAndDistanceFollowTheLastSample) {
    mv2::testing::TempDataRoot root;
    struct Case {
        std::string text;
        long elapsed;
        float distance;
    };
    const Case cases[] = {
        {exportText("01.00.00.00", "20.00"), 3600, 20.0f},
        {exportText("00.00.00.00", "  0.00"), 0, 0.0f},
        {exportText("02.05.09.50", "  2.50", "\n"), 7509, 2.5f},  // bare line feeds
    };
    for (const Case& c : cases) {
        const auto summary = ReadRideSummary(root.writeFile("temp.raw", c.text));
        ASSERT_TRUE(summary) << c.text;
        EXPECT_EQ(summary->elapsedSeconds, c.elapsed);
        EXPECT_FLOAT_EQ(summary->distance, c.distance);
    }
    const std::string whole = exportText("01.00.00.00", "20.00");
    // Each cut removes one thing the reader needs. The search for 01.00 finds the elapsed time and
    // not a sample, since the only time among the samples is 02.35.00.
    const std::string broken[] = {
        "",
        whole.substr(0, whole.find("254")),    // no end marker
        whole.substr(0, whole.find("01.00")),  // ends before the time
        whole.substr(0, whole.rfind("256")),   // ends before the distance
        exportText("01.00", "20.00"),          // a time of two numbers
        exportText("01.00.00.00", "-3.0"),     // a negative distance
        exportText("01.-5.00.00", "3.0"),      // a negative time
        exportText("01.00.00.00", "nan"),      // no distance at all
    };
    for (const std::string& text : broken) EXPECT_FALSE(ReadRideSummary(root.writeFile("temp.raw", text))) << text;
    EXPECT_FALSE(ReadRideSummary(root.path() / "missing.raw"));
}

TEST(RideStartTime, TheStartIsTheEndLessTheRideAndADayEarlierBeforeMidnight) {
    // dateValue is the year times 1000 plus the day of the year, so 27 December 2026 is 2026361.
    // seconds counts from midnight of the day the ride began.
    struct Case {
        LocalTime now;
        long elapsed;
        const char* name;
        int32_t dateValue;
        long seconds;
    };
    // The first case ends at 15:35, 56100 seconds, and less 3600 gives 52500, or 2-35pm. In the
    // fourth, 600 - 1200 is -600; adding a day of 86400 gives 85800, 11-50pm on 31 December.
    const Case cases[] = {
        {{2026, 12, 27, 15 * 3600 + 35 * 60}, 3600, "2026-12-27 2-35pm Dist-20.00 Avg-20.0.m2p", 2026361, 52500},
        {{2026, 12, 27, 12 * 3600 + 5 * 60}, 0, "2026-12-27 12-05pm Dist-20.00 Avg-20.0.m2p", 2026361, 43500},
        {{2026, 12, 27, 9 * 60}, 0, "2026-12-27 12-09am Dist-20.00 Avg-20.0.m2p", 2026361, 540},
        // Begun before midnight: the day before, also across a year's end.
        {{2027, 1, 1, 10 * 60}, 20 * 60, "2026-12-31 11-50pm Dist-20.00 Avg-20.0.m2p", 2026365, 85800},
        {{2028, 3, 1, 3600}, 2 * 3600, "2028-02-29 11-00pm Dist-20.00 Avg-20.0.m2p", 2028060, 82800},
        // A ride longer than a day goes back as many days as it took.
        {{2026, 12, 27, 3600}, 2 * 86400, "2026-12-25 1-00am Dist-20.00 Avg-20.0.m2p", 2026359, 3600},
    };
    for (const Case& c : cases) {
        const RideStart start = RideStartTime(c.now, c.elapsed);
        EXPECT_EQ(RideFileName(start, 20.0f, 20.0f), c.name);
        EXPECT_EQ(start.dateValue, c.dateValue) << c.name;
        EXPECT_EQ(start.secondsOfDay, c.seconds) << c.name;
    }
    // The same start serves both names; here the number picks the prefix, 0 for Bike, 1 for Run
    // and 2 for Row.
    const RideStart evening = RideStartTime({2026, 12, 27, 20 * 3600 + 3 * 60}, 0);
    EXPECT_EQ(RawFileName(evening, 2), "Row2026-12-27 8-03pm.RAW");
    EXPECT_EQ(RawFileName(evening, 0), "Bike2026-12-27 8-03pm.RAW");
    EXPECT_EQ(RawFileName(evening, 1), "Run2026-12-27 8-03pm.RAW");
}

// A default start prints as midnight on 1 January 1980. Zero seconds must give 0.0 and not a
// division by zero, which would put nan in the file name.
TEST(AverageSpeed, MilesPerHourAndNothingWithoutTime) {
    EXPECT_EQ(RideFileName({}, 20.0f, AverageSpeed(20.0f, 3600)), "1980-01-01 12-00am Dist-20.00 Avg-20.0.m2p");
    EXPECT_EQ(RideFileName({}, 0.0f, AverageSpeed(0.0f, 0)), "1980-01-01 12-00am Dist-0.00 Avg-0.0.m2p");
    // 2.5 miles in 450 seconds, an eighth of an hour, is 20 miles per hour.
    EXPECT_FLOAT_EQ(AverageSpeed(2.5f, 450), 20.0f);
}

// The save on the rowing program's engine: the ride's two files in its data
// folder, the ride ended a quarter to four on 27 December 2026.
class AfterRideSaveTest : public MenuTest {
protected:
    // The base fixture supplies tempRoot, game, engine and shell. DataPath needs its closing
    // slash, as file names are appended to it.
    AfterRideSaveTest() {
        data = tempRoot.path() / "data";
        fs::create_directories(data);
        game->GlobalData->DataPath = data.string() + "/";
        game->GameData->RegistryCourseID = 3;
        tempRoot.writeFile("data/temp.m2p", "recorded ride");
        tempRoot.writeFile("data/temp.raw", exportText("01.00.00.00", "20.00"));
    }
    // Builds a new save for each run, so nothing but the engine, the shell and the files carries
    // over from one run to the next.
    AfterRideSave::Result run(bool pelotonLAN = false) {
        AfterRideSave::Setup s;
        s.engine = &engine;
        s.shell = &shell;
        s.windowTitle = [] { return std::string("Movantris 2 KT - Rowing"); };
        // Creates the course folder only when the save asks for it. The tests rely on this: if the
        // folder does not exist, the save stopped before it got as far as copying the ride.
        s.courseFolder = [this](int sport, int course) {
            folderAsked = std::to_string(sport) + "/" + std::to_string(course);
            fs::create_directories(tempRoot.path() / "course");
            return (tempRoot.path() / "course").string() + "/";
        };
        s.now = [] { return LocalTime{2026, 12, 27, 15 * 3600 + 45 * 60}; };
        return AfterRideSave(s).Run(pelotonLAN);
    }
    static std::string workout(const char* name) { return storedText(WorkoutSlotKey(1), name).value_or("<none>"); }

    fs::path data;
    std::string folderAsked;
    // The ride ends at 15:45 and lasted 3600 seconds, so it is named for 2-45pm.
    const fs::path rideFile = tempRoot.path() / "course" / "2026-12-27 2-45pm Dist-20.00 Avg-20.0.m2p";
};

// AutoSave 1 saves without a question. The empty SaveFolder makes the save fall back to RAW Files
// in the data folder and remember that choice.
TEST_F(AfterRideSaveTest, ASavedRideIsCopiedLoggedAndReported) {
    game->PersonalData->AutoSave = 1;
    game->PersonalData->SaveFolder.clear();
    shell.pleaseWaitShown = true;
    EXPECT_EQ(run(), AfterRideSave::Result::Saved);

    // Sport 2 and course 3, the RegistryCourseID set by the fixture.
    EXPECT_EQ(folderAsked, "2/3");
    EXPECT_EQ(readFile(rideFile), "recorded ride");
    const fs::path raw = data / "RAW Files" / "Row2026-12-27 2-45pm.RAW";
    EXPECT_EQ(readFile(raw), exportText("01.00.00.00", "20.00"));
    EXPECT_EQ(game->PersonalData->SaveFolder, (data / "RAW Files").string());
    EXPECT_EQ(workout("Date"), "2026361");
    EXPECT_EQ(workout("TOD"), std::to_string(14 * 3600 + 45 * 60));
    EXPECT_EQ(workout("Time"), "3600");
    EXPECT_EQ(workout("File"), raw.string());
    EXPECT_FALSE(shell.pleaseWaitShown);
    ASSERT_EQ(shell.calls.size(), 1u);  // nothing asked
    EXPECT_EQ(shell.calls[0], "box 64 Movantris 2 KT: The session's performance data has been saved.");
    // Performance lists went to the menus only through a lists object; none was given.
    EXPECT_TRUE(shell.sent.empty());

    // A second save of the same minute replaces the files.
    tempRoot.writeFile("data/temp.m2p", "ridden again");
    EXPECT_EQ(run(), AfterRideSave::Result::Saved);
    EXPECT_EQ(readFile(rideFile), "ridden again");
}

// AutoSave 0 asks first. The question carries the full window title, while the message boxes use
// the program's name alone.
TEST_F(AfterRideSaveTest, TheRiderIsAskedAndANoSavesNothing) {
    game->PersonalData->AutoSave = 0;
    shell.answerYes = false;
    EXPECT_EQ(run(), AfterRideSave::Result::Declined);
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0], "ask Movantris 2 KT - Rowing: Do you want to save the session's performance data?");
    EXPECT_FALSE(fs::exists(tempRoot.path() / "course"));

    shell.answerYes = true;
    EXPECT_EQ(run(), AfterRideSave::Result::Saved);
    EXPECT_TRUE(fs::exists(rideFile));
}

// AutoSave 2 turns saving off, and a Peloton station skips it even where the profile would ask.
// Neither may leave a logged workout behind.
TEST_F(AfterRideSaveTest, NeverSavingAndAPelotonStationAskAndCopyNothing) {
    game->PersonalData->AutoSave = 2;
    EXPECT_EQ(run(), AfterRideSave::Result::NotAsked);
    game->PersonalData->AutoSave = 0;
    EXPECT_EQ(run(true), AfterRideSave::Result::NotAsked);
    EXPECT_TRUE(shell.calls.empty());
    EXPECT_FALSE(fs::exists(tempRoot.path() / "course"));
    EXPECT_EQ(workout("Date"), "<none>");
}

// The export is removed first and then written back without anything after its end marker. It is
// read before the course folder is asked for, so a failure leaves no folder and no workout.
TEST_F(AfterRideSaveTest, AMissingOrCutExportIsReportedAsNotSaved) {
    game->PersonalData->AutoSave = 1;
    for (bool missing : {true, false}) {
        shell.calls.clear();
        if (missing)
            fs::remove(data / "temp.raw");
        else
            tempRoot.writeFile("data/temp.raw", "251\r\n5\r\n254\r\n");
        EXPECT_EQ(run(), AfterRideSave::Result::Failed);
        ASSERT_EQ(shell.calls.size(), 1u);
        EXPECT_EQ(shell.calls[0], "box 16 Movantris 2 KT: The session's performance data could not be saved.");
        EXPECT_FALSE(fs::exists(tempRoot.path() / "course"));
        EXPECT_EQ(workout("Date"), "<none>");
    }
}

// Here the export is good and only the recording is missing, so the save gets past the summary and
// fails at the copy.
TEST_F(AfterRideSaveTest, ARideFileThatCannotBeCopiedIsNotReportedAsSaved) {
    game->PersonalData->AutoSave = 1;
    fs::remove(data / "temp.m2p");
    EXPECT_EQ(run(), AfterRideSave::Result::Failed);
    EXPECT_EQ(shell.calls.back(), "box 16 Movantris 2 KT: The session's performance data could not be saved.");
}

}  // namespace
}  // namespace mv2::mainapp
