/*
 * Checks how a course's section in the catalogue becomes a course record, how that record is
 * corrected and copied for a ride, and how it is freed. ReadCourseDescription() fills the record,
 * and some values of an optional game record, and notes missing keys and bad counts in the debug
 * log. CopyCourseDescriptionToGameData() then carries the ride's values over, and two freeing
 * steps release the lists in turn. Lists that belong together run in parallel, so one index means
 * the same path, sound or spline in each of them.
 */
#include "engine/core/course_description.h"
#include "engine/core/tests/courses_fixture.h"

namespace mv2::core::testing {
namespace {

using CourseDescriptionTest = CourseTest;

// Reads a complete course and compares the record group by group; the empty log shows that no key
// was missing and no count corrected.
TEST_F(CourseDescriptionTest, TheFixtureCourseGivesItsRecord) {
    writeCourses();
    _CourseDataStruct r;
    r.NumNPCVehicles = 5;  // from the registry: the traffic style is read
    _GameStruct g;
    ASSERT_TRUE(ReadCourseDescription(&r, &g, 0, 0));
    EXPECT_EQ(logText(), "");

    EXPECT_EQ(r.DisplayName, "Alpine Loop");
    EXPECT_EQ(r.BSP, "courses\\bk2-001\\alpine.bsp");
    EXPECT_EQ(r.Spline, "courses\\bk2-001\\main.spl");
    EXPECT_FLOAT_EQ(g.HorizonYOffset, 12.5f);
    EXPECT_FLOAT_EQ(r.Length, 52800.0f);
    EXPECT_EQ(r.StartAlt, 1200);
    // The start altitude goes into both records.
    EXPECT_EQ(g.StartAlt, 1200);
    EXPECT_EQ(r.LoopedSpline, 1);
    EXPECT_FLOAT_EQ(r.AmbientLight, 0.5f);
    EXPECT_EQ(r.SunRed, 200);
    EXPECT_EQ(r.SunGreen, 50);
    EXPECT_FLOAT_EQ(r.SunXRot, 45.0f);
    EXPECT_FLOAT_EQ(r.SunZRot, 30.0f);
    EXPECT_FLOAT_EQ(r.BackPlane, 500.0f);
    EXPECT_EQ(r.BillboardsOnLeft, 0);
    EXPECT_EQ(r.Sectors, 1);
    EXPECT_EQ(r.HasWarmupAndRep, 1);
    EXPECT_EQ(g.NumMapRowsCols, 4);
    EXPECT_EQ(r.DustRed, 120);
    EXPECT_EQ(r.DustBlue, 255);

    // Character style 3: a female and a male model, and two vehicle types.
    EXPECT_EQ(r.NumCharDFFs, 4);
    EXPECT_EQ(r.CharTexPath, "chars\\");
    EXPECT_EQ(r.NumCharTypes, 2);
    EXPECT_EQ(r.CharDFF, (std::vector<std::string>{"female.dff", "male.dff"}));
    EXPECT_EQ(r.CharDFFName.size(), 2u);
    EXPECT_EQ(r.NumVehicleTypes, 2);
    EXPECT_EQ(r.VehicleDFF, (std::vector<std::string>{"road.dff", "mtb.dff"}));
    EXPECT_EQ(r.VehicleDFFName, (std::vector<std::string>{"Road", "Mountain"}));
    // A texture that is not given leaves an empty text in its place, so the list still has one
    // entry for each vehicle type.
    EXPECT_EQ(r.VehicleBaseTex, (std::vector<std::string>{"", ""}));

    EXPECT_EQ(r.CharWave, ".\\Sounds\\pedal.wav");
    EXPECT_TRUE(r.Motorcycle);
    EXPECT_EQ(r.UseCameraLocation, 1);
    EXPECT_FLOAT_EQ(g.ChaseCam01RightOffset, -12.0f);  // the right offsets are kept negated
    EXPECT_FLOAT_EQ(g.ChaseCam02RightOffset, 10.0f);
    EXPECT_FLOAT_EQ(g.ChaseCam01AtOffset, -25.0f);
    EXPECT_EQ(r.ImpactWave, ".\\Sounds\\impact.wav");
    EXPECT_EQ(r.CrashWave, (std::vector<std::string>{"crash1.wav", "crash2.wav"}));
    EXPECT_EQ(r.AmbientWave, (std::vector<std::string>{".\\Sounds\\birds.wav"}));
    EXPECT_EQ(r.PosSound, (std::vector<std::string>{"Sounds\\bell.wav"}));
    EXPECT_EQ(r.PosSoundX, (std::vector<float>{10.5f}));
    EXPECT_EQ(r.PosSoundZ, (std::vector<float>{-3.0f}));
    EXPECT_EQ(r.PosSoundMaxDist, (std::vector<float>{50.0f}));

    // Paths: the main course and two alternatives.
    EXPECT_EQ(r.NumPaths, 3);
    // Entry 0 of the path lists stands for the main course and repeats its spline and length, with
    // -1 as its sector count. Alternatives start at index 1, and a value they lack becomes 0 or an
    // empty text.
    EXPECT_EQ(r.AltPathName, (std::vector<std::string>{"default path", "Short cut", "Hill"}));
    EXPECT_EQ(r.AltPathSpline, (std::vector<std::string>{r.Spline, "short.spl", "hill.spl"}));
    EXPECT_EQ(r.AltPathCameraLocationDFF[0], "cams.dff");
    EXPECT_EQ(r.AltPathLength, (std::vector<float>{52800.0f, 20000.0f, 0.0f}));
    EXPECT_EQ(r.AltPathNumSectors, (std::vector<int32_t>{-1, 3, 0}));
    EXPECT_EQ(r.AltPathSectors, (std::vector<std::string>{"", "1 2 3", ""}));

    EXPECT_FLOAT_EQ(r.ReverseOffset[0].first, 2640.0f);
    EXPECT_FLOAT_EQ(r.ReverseOffset[0].second, 3.0f);
    EXPECT_FLOAT_EQ(r.ReverseOffset[1].first, 5280.0f);
    EXPECT_FLOAT_EQ(r.ReverseOffset[1].second, -2.0f);
    // A first value of -1 marks an unused entry, from the end of the given offsets up to the last
    // one checked, 99.
    EXPECT_FLOAT_EQ(r.ReverseOffset[2].first, -1.0f);
    EXPECT_FLOAT_EQ(r.ReverseOffset[99].first, -1.0f);

    // Traffic: main splines 00 and 05 found across the gap, then one alternative of two.
    EXPECT_EQ(r.HasVSplines, 1);
    // The two counts are kept apart but share the lists: 2 main splines come first, then 1
    // alternative, 3 entries in all. VSplineOnMainPath tells them apart, and NumVSplines is the
    // index of the first alternative.
    EXPECT_EQ(r.NumVSplines, 2);
    EXPECT_EQ(r.AltNumVSplines, 1);
    EXPECT_EQ(r.VSpline, (std::vector<std::string>{"traffic0.spl", "traffic5.spl", "alt1.spl"}));
    EXPECT_EQ(r.VSplineLength, (std::vector<float>{500.0f, 0.0f, 0.0f}));
    EXPECT_EQ(r.VSplineLanes, (std::vector<int32_t>{1, 2, 1}));
    EXPECT_EQ(r.VSplineDensityPercent, (std::vector<int32_t>{100, 40, 70}));
    EXPECT_EQ(r.VSplineOnMainPath, (std::vector<int32_t>{1, 1, 0}));
    EXPECT_EQ(r.VSplineHasSectorIndex, (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(r.AltVSplineSectorIndex[2], "4");

    EXPECT_EQ(r.VehicleStyle, 7);
    EXPECT_EQ(r.VehicleObjectMask, "props/Props1/car*.dff");
    EXPECT_FLOAT_EQ(r.VehicleMaxSpeed, 40.0f);
    EXPECT_EQ(r.AltNumVehicles, 3);
    EXPECT_EQ(r.AltVehicleObjectMask, "props/Models/car*.dff");
    EXPECT_TRUE(r.RefractTerrain);
}

// The game record may be null. A missing required key makes the result false but does not stop the
// reading, so one pass logs each of the missing keys.
TEST_F(CourseDescriptionTest, AMissingWorldFileGivesFalseAndOneLineForEachMissingKey) {
    writeCourses();
    _CourseDataStruct r;
    EXPECT_FALSE(ReadCourseDescription(&r, nullptr, 0, 1));
    EXPECT_EQ(logText(), "*** COURSE FILE MISSING: BSP\n*** COURSE FILE MISSING: HorizonTextures\n");
    // Everything else is read all the same.
    EXPECT_EQ(r.DisplayName, "Harbour Sprint");
    EXPECT_EQ(r.Spline, "s.spl");
    EXPECT_EQ(r.NumCharTypes, 2);
    EXPECT_EQ(r.NumPaths, 1);

    _CourseDataStruct none;
    EXPECT_FALSE(ReadCourseDescription(&none, nullptr, 2, 7));
    EXPECT_NE(logText().find("*** COURSE FILE MISSING: Spline\n"), std::string::npos);
}

// Counts from the file size the lists, so each is brought into its range first: -3 becomes 0, and
// 100000 becomes the limit for sounds. The value 2147483647 is the largest a 32-bit int holds, so
// adding to it before the check would overflow.
TEST_F(CourseDescriptionTest, CountsAreBoundedBeforeTheySizeAnything) {
    writeCourses(R"([BK2-001]
BSP=b
TexturePath=t
HorizonTextures=h
Spline=s
CharStyle=1
NumCrashWaves=-3
NumAmbientWaves=100000
NumPosWaves=2147483647
NumAltPaths=500
NumVSplines=99999
AltNumVSplines=-1
VSpline07=only.spl
[CharStyle0001]
NumCharTypes=99999
NumVehicleTypes=-5
)");
    _CourseDataStruct r;
    // A corrected count is logged but does not make the reading fail; the four required keys are
    // there, so the result is true.
    EXPECT_TRUE(ReadCourseDescription(&r, nullptr, 0, 0));
    EXPECT_EQ(r.NumCrashWaves, 0);
    EXPECT_EQ(r.NumAmbientWaves, kMaxSoundFiles);
    EXPECT_EQ(r.AmbientWave.size(), size_t(kMaxSoundFiles));
    EXPECT_EQ(r.NumPosWaves, kMaxSoundFiles);
    // The main course is counted on top of the alternatives: 500 is held at 99, which gives 100
    // paths.
    EXPECT_EQ(r.NumPaths, kMaxAltPaths + 1);
    EXPECT_EQ(r.NumCharTypes, kMaxModelTypes);  // "9999": the count is cut to four characters, then held
    EXPECT_EQ(r.NumVehicleTypes, 0);
    EXPECT_TRUE(r.VehicleDFF.empty());
    // The announced 99999 is held at 1000 for the scan, but the record keeps the number of splines
    // found, and only VSpline07 exists.
    EXPECT_EQ(r.NumVSplines, 1);
    EXPECT_EQ(r.AltNumVSplines, 0);
    std::string log = logText();
    for (const char* line :
         {"ReadCourseDescription() BK2-001 NumCrashWaves -3 is out of range 0..100; 0 used.\n",
          "ReadCourseDescription() BK2-001 NumAltPaths 500 is out of range -1..99; 99 used.\n",
          "ReadCourseDescription() CharStyle0001 NumCharTypes 9999 is out of range 0..100; 100 used.\n",
          "ReadCourseDescription() BK2-001 NumVSplines 99999 is out of range 0..1000; 1000 used.\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
}

// Three rowing courses with character styles of different forms: a male and female pair, a single
// model, and a numbered list. The results of the calls are ignored because only the lists matter
// here.
TEST_F(CourseDescriptionTest, ModelListsAndPathsOfOtherForms) {
    writeCourses(R"([RW2-001]
BSP=b
TexturePath=t
HorizonTextures=h
Spline=s
CharStyle=2
Motorcycle=1
NumAltPaths=-1
NumVSplines=2
VSpline00=t0.spl
[CharStyle0002]
CharDFFMale=male.dff
[RW2-002]
BSP=b
TexturePath=t
HorizonTextures=h
Spline=s
CharStyle=4
[CharStyle0004]
CharDFF=one.dff
NumCharTypes=9
[RW2-003]
BSP=b
TexturePath=t
HorizonTextures=h
Spline=s
CharStyle=5
[CharStyle0005]
NumCharTypes=2
CharDFF00=a.dff
CharDFFName01=Second
CharBaseTex01=b.tex
)");
    _CourseDataStruct male;
    ReadCourseDescription(&male, nullptr, 2, 0);
    EXPECT_EQ(male.CharDFF, (std::vector<std::string>{"male.dff", "male.dff"}));  // the missing one copies the other
    EXPECT_FALSE(male.Motorcycle);  // only bike courses have the camera motorcycle
    // An alternative count of -1 leaves out the main course as well, since the number of paths is
    // the count plus one.
    EXPECT_EQ(male.NumPaths, 0);
    EXPECT_TRUE(male.AltPathName.empty());
    EXPECT_EQ(male.NumVSplines, 1);  // scanned to 999 for the second

    _CourseDataStruct one;
    ReadCourseDescription(&one, nullptr, 2, 1);
    // A single CharDFF outweighs the count in the file: NumCharTypes is 9 there, yet one type is
    // kept.
    EXPECT_EQ(one.NumCharTypes, 1);
    EXPECT_EQ(one.CharDFF, (std::vector<std::string>{"one.dff"}));
    EXPECT_TRUE(one.CharDFFName.empty());

    _CourseDataStruct listed;
    ReadCourseDescription(&listed, nullptr, 2, 2);
    // Numbered entries keep their places when some are missing. Each list has two entries, so the
    // name "Second" stays at index 1 although that type has no model file.
    EXPECT_EQ(listed.CharDFF, (std::vector<std::string>{"a.dff", ""}));
    EXPECT_EQ(listed.CharDFFName, (std::vector<std::string>{"", "Second"}));
    EXPECT_EQ(listed.CharBaseTex, (std::vector<std::string>{"", "b.tex"}));
}

// The copy works in both directions: it corrects values in the course record as well as filling
// the game record. A start at 60000 lies past the length of 52800 and goes back to 0. With three
// paths the valid indexes are 0 to 2, so 3 becomes 0 too.
TEST_F(CourseDescriptionTest, CopyingCorrectsAndCarriesTheRideValues) {
    writeCourses();
    _CourseDataStruct r;
    ReadCourseDescription(&r, nullptr, 0, 0);
    r.StartFeet = 60000;  // beyond the course's end
    r.AltPathIndex = 3;   // no such path
    r.RaceDistFeet = 10560;
    r.Laps = 2;
    r.WarmupLaps = 0;
    r.Reps = 4;
    _GameStruct g;
    CopyCourseDescriptionToGameData(&r, &g);
    EXPECT_EQ(r.StartFeet, 0);
    EXPECT_EQ(r.AltPathIndex, 0);
    EXPECT_FLOAT_EQ(g.Length, 52800.0f);
    EXPECT_FLOAT_EQ(g.RaceDistFeet, 10560.0f);
    EXPECT_EQ(g.Laps, 2);
    EXPECT_EQ(g.HasWarmupAndRep, 1);
    EXPECT_FLOAT_EQ(g.WarmupLength, 1000.0f);
    EXPECT_EQ(g.WarmupLaps, 1);  // 0 stored as 1
    EXPECT_EQ(g.Reps, 4);
    EXPECT_EQ(g.BillboardsOnLeft, 0);
    EXPECT_TRUE(g.RefractTerrain);

    // The second copy goes into the same game record, which still holds a warm-up length of 1000
    // and 4 repetitions. Without the flag both must be set to 0, not left as they were.
    r.HasWarmupAndRep = 0;
    CopyCourseDescriptionToGameData(&r, &g);
    EXPECT_EQ(g.WarmupLength, 0);
    EXPECT_EQ(g.Reps, 0);
}

// The first step empties the lists needed only for loading and keeps the sound positions;
// FreeCourseDescription() releases those too. Neither step resets the counts, so after freeing, a
// count must not be used to walk its list: NumVSplines is still 2 while VSpline is empty.
TEST_F(CourseDescriptionTest, FreeingKeepsCountsAndWhatTheCourseWorldStillReads) {
    writeCourses();
    _CourseDataStruct r;
    r.NumNPCVehicles = 1;
    ReadCourseDescription(&r, nullptr, 0, 0);
    game->DeleteAllocatedCourseData(&r);
    EXPECT_TRUE(r.BSP.empty());
    EXPECT_TRUE(r.VSpline.empty());
    EXPECT_TRUE(r.PosSound.empty());
    EXPECT_EQ(r.PosSoundX.size(), 1u);  // positional sounds are placed every frame
    EXPECT_EQ(r.NumVSplines, 2);
    EXPECT_EQ(r.DisplayName, "Alpine Loop");
    FreeCourseDescription(&r);
    EXPECT_TRUE(r.PosSoundX.empty());
    EXPECT_EQ(r.NumPosWaves, 1);
    // Both freeing calls accept a null record.
    FreeCourseDescription(nullptr);
    game->DeleteAllocatedCourseData(nullptr);
}

}  // namespace
}  // namespace mv2::core::testing
