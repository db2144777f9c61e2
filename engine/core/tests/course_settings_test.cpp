/*
 * Checks how course settings travel between the registry and the course record. A test usually
 * calls ride() to choose sport, profile and course, stores raw values under that profile's course
 * key, then has the engine read them and compares the record. Reading is more than copying: it
 * fills in defaults, converts units, drops values out of range and turns the stored point of view
 * into a camera code, so the writing tests also check that saving undoes that translation. The
 * order matters, since ride() settles which key the later read and write use. The last test moves
 * machine-wide values from the legacy keys to the current ones.
 */
#include "engine/core/tests/courses_fixture.h"

#include <functional>

namespace mv2::core::testing {
namespace {

using C = _CourseDataStruct;

// Pairs a label for failure messages with a member pointer, for expectSameFields.
// ReverseDirection, TurnAround, ShaderShadows and ReverseOffset are not in the table, so a test
// that cares about them has to check them itself. A new scalar setting needs a row here, or the
// default and round-trip tests will not notice it.
const std::vector<Field<C>> kCourseSettingFields = {
    {"OptimizedBSP", &C::OptimizedBSP},
    {"Laps", &C::Laps},
    {"WarmupLaps", &C::WarmupLaps},
    {"Reps", &C::Reps},
    {"UseIntConstantGrade", &C::UseIntConstantGrade},
    {"IntConstantGrade", &C::IntConstantGrade},
    {"RaceTime", &C::RaceTime},
    {"WarmupTime", &C::WarmupTime},
    {"FStartAt", &C::FStartAt},
    {"FRaceDist", &C::FRaceDist},
    {"StartFeet", &C::StartFeet},
    {"RaceDistFeet", &C::RaceDistFeet},
    {"Drafting", &C::Drafting},
    {"LiveDraftingOnly", &C::LiveDraftingOnly},
    {"Handlebars", &C::Handlebars},
    {"POV", &C::POV},
    {"Motocam", &C::Motocam},
    {"DustTrails", &C::DustTrails},
    {"AltPathIndex", &C::AltPathIndex},
    {"BackClipPercent", &C::BackClipPercent},
    {"BackClipPlane", &C::BackClipPlane},
    {"LODFading", &C::LODFading},
    {"LODWorldspaceErrorFactor", &C::LODWorldspaceErrorFactor},
    {"LODFadeRadius", &C::LODFadeRadius},
    {"LODMaxLODLevel", &C::LODMaxLODLevel},
    {"UseBackdrop", &C::UseBackdrop},
    {"50PercentTrees", &C::FiftyPercentTrees},
    {"NoLightmaps", &C::NoLightmaps},
    {"NoTreeShadows", &C::NoTreeShadows},
    {"NoGrass", &C::NoGrass},
    {"VehicleDensity", &C::VehicleDensity},
    {"CrashCars", &C::CrashCars},
    {"NumNPCVehicles", &C::NumNPCVehicles},
};

// Course folders count from 1 while CourseID counts from 0, so index 0, which ride() selects, is
// BK2-001 on the bike and RW2-001 in rowing.
const std::string kAnnaBike1 = std::string(kBike) + "Anna\\BK2-001\\";
const std::string kAnnaRow1 = std::string(kRow) + "Anna\\RW2-001\\";

class CourseSettingsTest : public CourseTest {
protected:
    // A profile riding course index 0 of a sport.
    void ride(int sport, const char* profile = "Anna") {
        // The sport is set before the game data is read, and Sport and CourseID are assigned after
        // it, so whatever the read puts there cannot change which course key a test uses. Settings
        // a test makes in GameData, such as MetricUnits, must come after ride() for the same
        // reason.
        registryState().registrySport = sport;
        game->ReadRegistryGameData();
        game->GameData->Sport = sport;
        game->GameData->CourseID = 0;
        game->PersonalData = std::make_unique<_PersonalDataStruct>();
        game->PersonalData->ProfileName = profile;
    }
};

// With a null argument the engine fills its own record, and GetCourseData hands out that same
// object. Nothing is stored beforehand, so every value compared here is a default.
TEST_F(CourseSettingsTest, AnEmptyRegistryGivesTheDefaults) {
    game->ReadRegistryCourseData(nullptr);
    ASSERT_NE(game->CourseData, nullptr);
    EXPECT_EQ(MV2Game::GetCourseData(), game->CourseData.get());
    // Starts as a default-constructed record, so a field not assigned below is expected to keep
    // the struct's own initial value after the read.
    C expected;
    expected.WarmupLaps = 3;
    expected.LiveDraftingOnly = 1;
    expected.Handlebars = true;
    expected.POV = 11;  // the default choice 1, with the default motorcycle camera of the bike sport
    expected.Motocam = true;
    expected.DustTrails = 1;
    expected.BackClipPercent = 100;
    expected.BackClipPlane = 5280;
    expected.LODFading = true;
    expected.LODWorldspaceErrorFactor = 10;
    expected.LODFadeRadius = 50;
    expected.UseBackdrop = true;
    expected.VehicleDensity = 100;
    expectSameFields(expected, *game->CourseData, kCourseSettingFields);
    // ReverseOffset is not in the field table, so one entry well inside it is sampled for the -1
    // that the read leaves there.
    EXPECT_FLOAT_EQ(game->CourseData->ReverseOffset[50].first, -1.0f);
}

// Table of single rules applied while reading. Each case stores a few raw values, reads once into
// the engine's record and looks only at the fields its rule touches.
TEST_F(CourseSettingsTest, StoredValuesAndTheirRules) {
    struct Case {
        const char* what;
        int sport;
        std::function<void()> store;
        std::function<void(const C&)> check;
        // Last and defaulted, so that only the cases that need kilometres have to name it.
        bool metric = false;
    } cases[] = {
        {"a negative constant grade", 0, [] { setDword(kAnnaBike1, "IntConstantGrade", -50); },
         [](const C& r) { EXPECT_FLOAT_EQ(r.IntConstantGrade, -5.0f); }},
        {"a constant grade above 20 percent", 0, [] { setDword(kAnnaBike1, "IntConstantGrade", 250); },
         [](const C& r) { EXPECT_EQ(r.IntConstantGrade, 0.0f); }},
        {"an older start position in feet", 0, [] { setDword(kAnnaBike1, "StartAt", 10560); },
         [](const C& r) {
             // The older StartAt value is whole feet, while FStartAt is in the rider's unit: 10560
             // / 5280 = 2 miles. StartFeet is then worked out from FStartAt.
             EXPECT_FLOAT_EQ(r.FStartAt, 2.0f);
             EXPECT_FLOAT_EQ(r.StartFeet, 10560.0f);
         }},
        {"an older start position, metric", 0, [] { setDword(kAnnaBike1, "StartAt", 10560); },
         [](const C& r) {
             // The same 10560 feet become about 3.218 km with 3281.541 feet to the kilometre.
             // Going back to feet passes through a float, hence the tolerance on the next line.
             // The race distance case uses the same factor: 10 km give 32815.41 feet.
             EXPECT_FLOAT_EQ(r.FStartAt, 10560.0f / 3281.541f);
             EXPECT_NEAR(r.StartFeet, 10560.0f, 0.01f);
         },
         true},
        {"a race distance in kilometres", 0, [] { setDouble(kAnnaBike1, "FRaceDist", 10.0); },
         [](const C& r) { EXPECT_NEAR(r.RaceDistFeet, 32815.41f, 0.01f); }, true},
        {"no race time, no warm-up", 0, [] { setDword(kAnnaBike1, "WarmupTime", 600); },
         [](const C& r) { EXPECT_EQ(r.WarmupTime, 0); }},
        {"a race time beyond six hours", 0,
         [] {
             // Six hours are 21600 seconds, so 30000 is discarded to 0 rather than cut down to the
             // limit. The warm-up goes with it, because a warm-up without a race time is dropped.
             setDword(kAnnaBike1, "RaceTime", 30000);
             setDword(kAnnaBike1, "WarmupTime", 600);
         },
         [](const C& r) {
             EXPECT_EQ(r.RaceTime, 0);
             EXPECT_EQ(r.WarmupTime, 0);
         }},
        {"a warm-up within the race", 0,
         [] {
             // The counterpart of the two cases above: with a valid race time of 3600, the 600 of
             // warm-up is kept as stored.
             setDword(kAnnaBike1, "RaceTime", 3600);
             setDword(kAnnaBike1, "WarmupTime", 600);
         },
         [](const C& r) { EXPECT_EQ(r.WarmupTime, 600); }},
        {"rowing with the reverse view", 2,
         [] {
             // The camera code depends on several stored values. In rowing, choice 1 together with
             // the reverse view becomes code 2, while choice 0 becomes 10 in the next case.
             setDword(kAnnaRow1, "ReverseView", 1);
             setDword(kAnnaRow1, "POV", 1);
         },
         [](const C& r) { EXPECT_EQ(r.POV, 2); }},
        {"rowing in first person", 2, [] { setDword(kAnnaRow1, "POV", 0); }, [](const C& r) { EXPECT_EQ(r.POV, 10); }},
        {"the bike's motorcycle camera", 0,
         [] {
             // On the bike, choice 1 becomes code 11 while the motorcycle camera is on, which is
             // also what an empty registry gives.
             setDword(kAnnaBike1, "Motocam", 1);
             setDword(kAnnaBike1, "POV", 1);
         },
         [](const C& r) { EXPECT_EQ(r.POV, 11); }},
        {"first person without handlebars", 0,
         [] {
             // Handlebars and Motocam are both on by default, so they have to be stored as 0 to
             // get the plain first person view, code 2.
             setDword(kAnnaBike1, "POV", 0);
             setDword(kAnnaBike1, "Handlebars", 0);
             setDword(kAnnaBike1, "Motocam", 0);
         },
         [](const C& r) { EXPECT_EQ(r.POV, 2); }},
        {"an unknown point of view", 1, [] { setDword(std::string(kRun) + "Anna\\RN2-001\\", "POV", 7); },
         [](const C& r) { EXPECT_EQ(r.POV, 1); }},
        {"traffic scaled by its density", 0,
         [] {
             // The density belongs to the profile's course key, the vehicle count to the
             // machine-wide key without a profile name. 50 percent of 7 is 3.5, and the fraction
             // is dropped to give 3.
             setDword(kAnnaBike1, "VehicleDensity", 50);
             setDword(std::string(kBike) + "BK2-001\\", "NumNPCVehicles", 7);
         },
         [](const C& r) { EXPECT_EQ(r.NumNPCVehicles, 3); }},
        {"density held to 100", 0, [] { setDword(kAnnaBike1, "VehicleDensity", 400); },
         [](const C& r) { EXPECT_EQ(r.VehicleDensity, 100); }},
        {"clip percent outside 50..150", 0, [] { setDword(kAnnaBike1, "BackClipPercent", 40); },
         [](const C& r) { EXPECT_EQ(r.BackClipPercent, 100); }},
        {"riding backwards, for every rider", 0, [] { setDword(kAnnaBike1, "ReverseDirection", 1); },
         [](const C& r) {
             // One stored value is spread over the whole array; entries 0 and 31 are sampled to
             // show that it does not stop at the first rider.
             EXPECT_TRUE(r.ReverseDirection[0]);
             EXPECT_TRUE(r.ReverseDirection[31]);
         }},
        {"a profile without the course reads the product key", 0,
         [] {
             // The Sport value makes the profile's key exist without a BK2-001 key below it. The
             // read then falls back to the product key, where Laps is 5.
             setDword(kBike, "Laps", 5);
             setDword(std::string(kBike) + "Anna\\", "Sport", 0);
         },
         [](const C& r) { EXPECT_EQ(r.Laps, 5); }},
        {"a text where a number belongs", 0, [] { setText(kAnnaBike1, "Laps", "5"); },
         [](const C& r) { EXPECT_EQ(r.Laps, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restarting the engine does not clear stored values, as the save and reload tests rely
        // on, so each case also opens its own data root to keep the previous case's values out.
        mv2::testing::TempDataRoot root;
        restartEngine();
        ride(c.sport);
        // Set after ride(), which reads the game data anew, and before the course read, which uses
        // it to choose between miles and kilometres.
        game->GameData->MetricUnits = c.metric;
        c.store();
        game->ReadRegistryCourseData(nullptr);
        c.check(*game->CourseData);
    }
}

// Drafting and TurnAround are stored as 1, yet the switches in GlobalData win when the record is
// read. LiveDraftingOnly falls to 0 as well, although its default is 1.
TEST_F(CourseSettingsTest, GlobalSwitchesOverrideTheStoredValues) {
    ride(0);
    setDword(kAnnaBike1, "Drafting", 1);
    setDword(kAnnaBike1, "TurnAround", 1);
    game->GlobalData->NoDrafting = true;
    game->GlobalData->GSGameSpyLaunched = true;
    game->ReadRegistryCourseData(nullptr);
    EXPECT_EQ(game->CourseData->Drafting, 0);
    EXPECT_EQ(game->CourseData->LiveDraftingOnly, 0);
    EXPECT_FALSE(game->CourseData->TurnAround[0]);
    EXPECT_FALSE(game->CourseData->TurnAround[5]);

    // With drafting forced off the writer leaves the stored choice alone.
    game->WriteRegistryCourseData(true);
    // The record now holds 0 for Drafting, so writing it out would destroy the user's choice of 1.
    // LiveDraftingOnly was never stored, and its absence shows that the writer skipped it too.
    EXPECT_EQ(dword(kAnnaBike1, "Drafting"), 1);
    EXPECT_FALSE(dword(kAnnaBike1, "LiveDraftingOnly").has_value());
}

TEST_F(CourseSettingsTest, TheMachineWideValuesReachTheGameRecord) {
    ride(0);
    // The machine-wide key has the same course folder name but sits directly below the product
    // key, with no profile in between.
    const std::string machine = std::string(kBike) + "BK2-001\\";
    setDword(machine, "BackClipPlane", 9000);
    setDword(machine, "LODFading", 0);
    setDword(machine, "LODMaxLODLevel", 2);
    // A decoy: if the read looked at the profile's key for this value, the record would hold 1 and
    // not 9000.
    setDword(kAnnaBike1, "BackClipPlane", 1);  // machine-wide only
    game->ReadRegistryCourseData(nullptr);
    EXPECT_EQ(game->CourseData->BackClipPlane, 9000);
    // Reading the course also copies the display values into GameData, so both records must agree.
    // UseBackdrop is not stored here and arrives there with its default of true.
    EXPECT_EQ(game->GameData->BackClipPlane, 9000);
    EXPECT_FALSE(game->GameData->LODFading);
    EXPECT_EQ(game->GameData->LODMaxLODLevel, 2);
    EXPECT_TRUE(game->GameData->UseBackdrop);
}

// A record passed in by the caller gets the raw choice. The same stored 0 in rowing would become
// camera code 10 in the engine's own record.
TEST_F(CourseSettingsTest, ACallersRecordKeepsTheStoredPointOfView) {
    ride(2);
    setDword(kAnnaRow1, "POV", 0);
    C mine;
    game->ReadRegistryCourseData(&mine);
    EXPECT_EQ(mine.POV, 0);
    EXPECT_EQ(game->CourseData, nullptr);  // the engine's own record is not made for it
}

// Many values differ from the defaults, such as WarmupLaps 2 against 3, so a setting the writer
// drops shows up after the reload. They also respect the read rules, which would otherwise alter
// them: the warm-up lies within the race time, the clip percent within 50..150 and the density
// below 100.
void setCourseChoices(C& r) {
    r.Laps = 3;
    r.WarmupLaps = 2;
    r.Reps = 4;
    r.UseIntConstantGrade = 1;
    r.IntConstantGrade = -3.7f;
    r.FStartAt = 1.5f;
    r.FRaceDist = 12.25f;
    r.RaceTime = 3600;
    r.WarmupTime = 300;
    r.Drafting = 1;
    r.LiveDraftingOnly = 0;
    r.Handlebars = false;
    r.Motocam = false;
    r.DustTrails = 0;
    r.AltPathIndex = 2;
    r.BackClipPercent = 120;
    r.FiftyPercentTrees = true;
    r.NoLightmaps = true;
    r.ShaderShadows = true;
    r.NoTreeShadows = true;
    r.NoGrass = true;
    r.VehicleDensity = 60;
    r.CrashCars = true;
    r.ReverseDirection[0] = true;
    r.TurnAround[0] = true;
}

// Saves a full set of choices, checks exactly which names were stored, then restarts the engine
// and compares what is read back with what was written.
TEST_F(CourseSettingsTest, WritingStoresTheCourseChoicesAndTheyComeBack) {
    ride(0);
    game->ReadRegistryCourseData(nullptr);
    setCourseChoices(*game->CourseData);
    game->WriteRegistryCourseData(true);

    // The rider's name goes to the product key, not to the course key that takes the settings.
    EXPECT_EQ(text(kBike, "ProfileName"), "Anna");
    std::set<std::string> names = valueNames(kAnnaBike1);
    std::set<std::string> course = namesOf({"Laps",
                                            "WarmupLaps",
                                            "Reps",
                                            "UseIntConstantGrade",
                                            "IntConstantGrade",
                                            "StartAt",
                                            "RaceDist",
                                            "FStartAt",
                                            "FRaceDist",
                                            "RaceTime",
                                            "WarmupTime",
                                            "Drafting",
                                            "LiveDraftingOnly",
                                            "Handlebars",
                                            "POV",
                                            "Motocam",
                                            "DustTrails",
                                            "AltPathIndex",
                                            "BackClipPercent",
                                            "50PercentTrees",
                                            "NoLightmaps",
                                            "ShaderShadows",
                                            "NoTreeShadows",
                                            "NoGrass",
                                            "VehicleDensity",
                                            "CrashCars",
                                            "ReverseDirection",
                                            "TurnAround"});
    // The names are compared in both directions: nothing from the list may be missing, and nothing
    // else may appear, apart from names that begin with Pacer.
    for (const std::string& name : course) EXPECT_TRUE(names.count(name)) << name;
    for (const std::string& name : names)
        EXPECT_TRUE(course.count(name) || name.rfind("Pacer", 0) == 0) << name << " should not be stored";
    // The grade is stored in tenths of a percent as an integer, so -3.7 becomes -37.
    EXPECT_EQ(dword(kAnnaBike1, "IntConstantGrade"), -37);
    // The position lives in FStartAt as 1.5 miles, and the older whole-feet value is written as 0
    // beside it.
    EXPECT_EQ(dword(kAnnaBike1, "StartAt"), 0);

    // Copied by value before the restart, so that the expected settings do not depend on the
    // engine's record.
    C written = *game->CourseData;
    restartEngine();
    game->GlobalData = std::make_unique<_GlobalDataStruct>();
    ride(0);
    game->ReadRegistryCourseData(nullptr);
    written.POV = 1;  // the stored choice; the motorcycle camera is now off
    // The setter changed only the miles, and the feet are derived on reading. They are worked out
    // here in the same way: 1.5 miles are 7920 feet and 12.25 miles are 64680 feet.
    written.StartFeet = 1.5f * 5280;
    written.RaceDistFeet = 12.25f * 5280;
    expectSameFields(written, *game->CourseData, kCourseSettingFields);
    // Only entry 0 was set before saving, but the single stored value is spread over all riders
    // when it is read.
    EXPECT_TRUE(game->CourseData->TurnAround[31]);
}

// The record holds a camera code while the registry holds the user's choice, so the writer has to
// turn the code back. If it stored the code itself, for example 10 for a rowing choice of 0, the
// next read would show another camera.
TEST_F(CourseSettingsTest, ThePointOfViewChoiceSurvivesSaveAndReload) {
    struct Case {
        int sport;
        int32_t stored;
        int32_t reverseView;
        int32_t motocam;
    } cases[] = {{2, 0, 0, 0}, {2, 1, 1, 0}, {0, 1, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "sport " << c.sport << " POV " << c.stored);
        mv2::testing::TempDataRoot root;
        restartEngine();
        ride(c.sport);
        game->GlobalData = std::make_unique<_GlobalDataStruct>();
        std::string courseKey = std::string(c.sport == 2   ? kRow
                                            : c.sport == 1 ? kRun
                                                           : kBike) +
                                "Anna\\" +
                                (c.sport == 2   ? "RW2-001\\"
                                 : c.sport == 1 ? "RN2-001\\"
                                                : "BK2-001\\");
        setDword(courseKey, "POV", c.stored);
        setDword(courseKey, "ReverseView", c.reverseView);
        setDword(courseKey, "Motocam", c.motocam);
        // The first round records the camera, whatever its code. The second reads what the first
        // round saved and must arrive at the same camera and the same stored choice.
        int32_t code = -1;
        for (int round = 0; round < 2; ++round) {
            game->ReadRegistryCourseData(nullptr);
            if (round == 0) code = game->CourseData->POV;
            EXPECT_EQ(game->CourseData->POV, code);  // the same camera after a save
            game->WriteRegistryCourseData(true);
            EXPECT_EQ(dword(courseKey, "POV"), c.stored);
        }
    }
    // A choice the menus make is stored as it stands.
    mv2::testing::TempDataRoot root;
    restartEngine();
    ride(0);
    game->ReadRegistryCourseData(nullptr);
    // With nothing stored, the read leaves code 11 here, and a menu then puts a plain choice in
    // its place. The writer must therefore accept choices as well as camera codes.
    game->CourseData->POV = 0;
    game->WriteRegistryCourseData(true);
    EXPECT_EQ(dword(kAnnaBike1, "POV"), 0);
}

// Reads one course's machine-wide values from the legacy key and writes them below the current
// one. Both arguments are 2: sport 2 is rowing, and course index 2 is folder RW2-003.
TEST_F(CourseSettingsTest, MigrationCarriesTheMachineWideValuesToTheCurrentKeys) {
    const std::string legacy = "SOFTWARE\\Quenlith Technologies, Inc.\\Movantris2Row\\RW2-003\\";
    setDword(legacy, "BackClipPlane", 7000);
    setDword(legacy, "LODFading", 0);
    setDword(legacy, "NumNPCVehicles", 4);
    registryState().registrySport = 2;
    // This flag decides which set of keys is used. It is on for the read and must be off again
    // before the write, or the values would not reach the current key.
    game->LegacyRegistry = true;
    game->ReadRegistryExtraCourseDataForMigration(2, 2);
    ASSERT_NE(game->CourseData, nullptr);
    EXPECT_EQ(game->CourseData->BackClipPlane, 7000);
    // The legacy key has no LODFadeRadius, so the default fills the gap.
    EXPECT_EQ(game->CourseData->LODFadeRadius, 50);
    game->LegacyRegistry = false;
    game->WriteRegistryExtraCourseDataForMigration(2, 2);
    // The write releases the record the read made, so a later course read does not start from
    // migrated values.
    EXPECT_EQ(game->CourseData, nullptr);
    const std::string current = std::string(kRow) + "RW2-003\\";
    // All seven machine-wide values are stored, including the ones that came from defaults, and no
    // profile setting is among them.
    EXPECT_EQ(valueNames(current), namesOf({"BackClipPlane", "LODFading", "LODWorldspaceErrorFactor", "LODFadeRadius",
                                            "LODMaxLODLevel", "UseBackdrop", "NumNPCVehicles"}));
    EXPECT_EQ(dword(current, "BackClipPlane"), 7000);
    EXPECT_EQ(dword(current, "LODFading"), 0);
    EXPECT_EQ(dword(current, "NumNPCVehicles"), 4);
    game->WriteRegistryExtraCourseDataForMigration(2, 2);  // nothing left to write
}

}  // namespace
}  // namespace mv2::core::testing
