/*
 * Checks how rider records travel between the registry and the engine's character block. The
 * fixture sets up a profile and a current course; the tests then write registry values and read
 * them through the engine, or fill the block and write it out. Records live in two places, the
 * course's key and the profile's key above it, and the tests pin down which of the two is used and
 * what each of them stores. The sport, course and profile must be in place before any reading,
 * because they decide the key.
 */
#include "engine/core/tests/courses_fixture.h"

namespace mv2::core::testing {
namespace {

using R = _CharacterDataStruct;

// The members that expectSameFields() compares. The records built below have a ninth value, always
// 0, which is not among them.
const std::vector<Field<R>> kRiderFields = {
    {"Pacer", &R::Pacer}, {"Speed", &R::Speed},   {"Power", &R::Power},       {"File", &R::File},
    {"Name", &R::Name},   {"Gender", &R::Gender}, {"BikeType", &R::BikeType}, {"TextureDir", &R::TextureDir},
};

// Course ids count from 0 and key names from 1, so the fixture's course 1 is stored under BK2-002.
const std::string kAnnaCourse = kAnna + "BK2-002\\";

class CharacterSettingsTest : public CourseTest {
protected:
    CharacterSettingsTest() { ride(0, 1); }

    // The sport and the course are set after ReadRegistryGameData(), so that nothing it reads can
    // replace them.
    void ride(int sport, int course) {
        registryState().registrySport = sport;
        game->ReadRegistryGameData();
        game->GameData->Sport = sport;
        game->GameData->CourseID = course;
        game->PersonalData = std::make_unique<_PersonalDataStruct>();
        game->PersonalData->ProfileName = "Anna";
    }
    const CharacterBlock& riders() const { return *game->CharacterData; }
};

// Pacer02 is left out on purpose: the reading ends there, and rider 3 stays empty although its
// values are in the registry.
TEST_F(CharacterSettingsTest, ReadingStopsAtTheFirstRiderNotInUse) {
    setDword(kAnnaCourse, "Pacer00", 1);
    setText(kAnnaCourse, "Pacer00Name", "Anna");
    setDword(kAnnaCourse, "Pacer01", 1);
    setDword(kAnnaCourse, "Pacer01Speed", 185);
    setDword(kAnnaCourse, "Pacer01Power", 220);
    setText(kAnnaCourse, "Pacer01File", "rides\\tuesday.m2p");
    setText(kAnnaCourse, "Pacer01Name", std::string(101, 'n'));  // too long: the name stays empty
    setDword(kAnnaCourse, "Pacer03", 1);
    setText(kAnnaCourse, "Pacer03Name", "never read");
    game->ReadRegistryCharacterData();
    EXPECT_TRUE(riders()[0].Pacer);
    EXPECT_EQ(riders()[0].Name, "Anna");
    EXPECT_TRUE(riders()[1].Pacer);
    EXPECT_EQ(riders()[1].Speed, 185);
    EXPECT_EQ(riders()[1].Power, 220);
    EXPECT_EQ(riders()[1].File, "rides\\tuesday.m2p");
    EXPECT_EQ(riders()[1].Name, "");
    EXPECT_FALSE(riders()[2].Pacer);
    EXPECT_FALSE(riders()[3].Pacer);
    EXPECT_EQ(riders()[3].Name, "");
}

// A Pacer00 of -1 in the course's key sends the reading to the profile's key. The course's own
// Pacer01 has no name, so "Default pacer" can have come from the profile alone.
TEST_F(CharacterSettingsTest, ACourseWithoutItsOwnRidersUsesTheProfilesRiders) {
    setDword(kAnnaCourse, "Pacer00", -1);
    setDword(kAnnaCourse, "Pacer01", 1);
    setDword(kAnna, "Pacer01", 1);
    setText(kAnna, "Pacer01Name", "Default pacer");
    game->ReadRegistryCharacterData();
    EXPECT_EQ(riders()[1].Name, "Default pacer");

    // Without a profile no riders are read; the block is cleared all the same.
    game->PersonalData.reset();
    game->ReadRegistryCharacterData();
    EXPECT_FALSE(riders()[1].Pacer);
    EXPECT_EQ(riders()[1].Name, "");
}

TEST_F(CharacterSettingsTest, TheRowingEditionChoosesTheBoats) {
    struct Case {
        int edition;
        int32_t gender;
        int32_t bikeType, expectedGender;
    } cases[] = {{2, 1, 2, 5}, {2, 5, 2, 5}, {1, 3, 0, 1}, {1, 1, 0, 1}, {0, 0, 1, 2}, {0, -3, 1, 1}, {7, 1, 9, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "edition " << c.edition << " gender " << c.gender);
        mv2::testing::TempDataRoot root;
        restartEngine();
        // The edition has to be in place before the riders are read, since the reading picks the
        // boat by it.
        game->GlobalData = std::make_unique<_GlobalDataStruct>();
        game->GlobalData->OEM = c.edition;
        ride(2, 0);
        const std::string course = std::string(kRow) + "Anna\\RW2-001\\";
        setDword(course, "Pacer00", 1);
        setDword(course, "Pacer01", 1);
        setDword(course, "Pacer01Gender", c.gender);
        setDword(course, "Pacer01BikeType", 9);
        game->ReadRegistryCharacterData();
        EXPECT_EQ(riders()[1].BikeType, c.bikeType);
        EXPECT_EQ(riders()[1].Gender, c.expectedGender);
        EXPECT_EQ(riders()[2].BikeType, 0);  // records not read stay as they were cleared
    }
}

// With three vehicle types the valid range is 0 to 2, so 7 becomes 2 and -4 becomes 0. The
// correction happens while writing and shows in the block as well as in both keys.
TEST_F(CharacterSettingsTest, WritingClampsTheVehicleTypeAndClearsRidersNotInUse) {
    game->ReadRegistryCourseData(nullptr);
    game->CourseData->NumVehicleTypes = 3;
    game->ReadRegistryCharacterData();
    CharacterBlock& block = *game->CharacterData;
    block[0].Name = "Anna";
    block[0].BikeType = -4;
    block[2] = {true, 999, 0, "ride.m2p", "Pacer Two", "tex\\two", 1, 7, 0};
    // A leftover name of a rider not in use must be overwritten with an empty text, not skipped.
    setText(kAnnaCourse, "Pacer01Name", "old name");
    game->WriteRegistryCourseData(true);

    EXPECT_EQ(block[2].BikeType, 2);
    EXPECT_EQ(block[0].BikeType, 0);
    for (const std::string& key : {kAnnaCourse, kAnna}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(dword(key, "Pacer00BikeType"), 0);
        EXPECT_EQ(dword(key, "Pacer01"), 0);
        EXPECT_EQ(dword(key, "Pacer01Speed"), 0);
        EXPECT_EQ(text(key, "Pacer01Name"), "");
        EXPECT_EQ(dword(key, "Pacer02"), 1);
        EXPECT_EQ(dword(key, "Pacer02BikeType"), 2);
        EXPECT_EQ(text(key, "Pacer02File"), "ride.m2p");
    }
    EXPECT_EQ(dword(kAnnaCourse, "Pacer00"), 1);
    EXPECT_EQ(text(kAnnaCourse, "Pacer00Name"), "Anna");
    EXPECT_FALSE(text(kAnna, "Pacer00Name").has_value());  // the profile key keeps the rider's own name
}

// The vehicle type n % 4 stays within the four types set here, so the clamping changes nothing and
// each record can be compared as it was written.
TEST_F(CharacterSettingsTest, ThirtyTwoRidersRoundTripInBothKeys) {
    game->ReadRegistryCourseData(nullptr);
    game->CourseData->NumVehicleTypes = 4;
    game->ReadRegistryCharacterData();
    CharacterBlock written;
    for (int n = 0; n < kCharacterCount; ++n)
        written[n] = {true,
                      100 + n,
                      150 + n,
                      "file" + std::to_string(n),
                      "rider " + std::to_string(n),
                      "tex" + std::to_string(n),
                      n % 2,
                      n % 4,
                      0};
    *game->CharacterData = written;
    game->WriteRegistryCourseData(true);

    // Reading after a restart shows that the values come from the registry and not from the block
    // still in memory.
    restartEngine();
    ride(0, 1);
    game->ReadRegistryCharacterData();
    // The user's own record stores its appearance only.
    written[0].Speed = 0;
    written[0].Power = 0;
    written[0].File.clear();
    for (int n = 0; n < kCharacterCount; ++n) {
        SCOPED_TRACE(n);
        expectSameFields(written[n], riders()[n], kRiderFields);
    }

    // The profile's default riders are the same, but for the own record's texts.
    setDword(kAnnaCourse, "Pacer00", -1);
    game->ReadRegistryCharacterData();
    // Record 0 is left out of the full comparison because the profile's key does not hold its
    // texts; its type and gender are checked on their own below.
    for (int n = 1; n < kCharacterCount; ++n) expectSameFields(written[n], riders()[n], kRiderFields);
    EXPECT_EQ(riders()[0].BikeType, written[0].BikeType);
    EXPECT_EQ(riders()[0].Gender, written[0].Gender);
}

// Makes the inherited method callable from the test.
class CharKeyGame : public MV2Game {
public:
    using MV2Game::PrepForRegReadOfCharData;
};

// Course id 4 leads to BK2-005. The key starts at another path, so the result shows that the call
// moves it below registryPath. The key's path has no closing backslash, which the comparisons add.
TEST_F(CharacterSettingsTest, PrepForRegReadOfCharDataOpensTheCourseBelowTheRegistryPath) {
    game.reset();
    CharKeyGame engine;
    engine.ReadRegistryGameData();
    engine.GameData->CourseID = 4;
    registryState().registryPath = std::string(kEquipmentKeyPath) + "Anna\\";
    setDword(registryState().registryPath + "BK2-005\\", "Pacer00", 1);
    registry::Key k = key(kEquipmentKeyPath);
    engine.PrepForRegReadOfCharData(&k);
    EXPECT_EQ(k.path() + "\\", registryState().registryPath + "BK2-005\\");
    engine.GameData->CourseID = 9;  // no such course key: the path itself
    engine.PrepForRegReadOfCharData(&k);
    EXPECT_EQ(k.path() + "\\", registryState().registryPath);
}

}  // namespace
}  // namespace mv2::core::testing
