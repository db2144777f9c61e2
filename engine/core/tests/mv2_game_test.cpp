/*
 * Tests the engine object itself: its single instance, the lookups for riders and courses, and the
 * folders and profile keys it works with. The static calls find the engine through the current
 * instance, so a test constructs one first, and only one may exist at a time. The folder tests
 * work below a temporary root and check permissions as well as paths.
 */
#include "engine/core/data_folder.h"
#include "engine/core/tests/settings_test_support.h"

#include <sys/stat.h>

namespace mv2::core::testing {
namespace {

// GetInstance only looks, while Instance creates. The first two checks therefore need a process in
// which no engine is alive.
TEST(MV2GameInstance, IsMadeOnFirstUseAndClearedWithTheObject) {
    EXPECT_EQ(MV2Game::GetInstance(), nullptr);
    EXPECT_EQ(MV2Game::GetGameData(), nullptr);
    MV2Game* first = MV2Game::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(MV2Game::Instance(), first);
    EXPECT_EQ(MV2Game::GetInstance(), first);
    EXPECT_EQ(first->MaxBikes, 32);
    EXPECT_EQ(first->EquipmentStatus, 1);
    EXPECT_EQ(first->Places[31], 1);
    delete first;
    EXPECT_EQ(MV2Game::GetInstance(), nullptr);
}

TEST(MV2GameRiders, GetBikeAnswersOnlyForSlotsInUse) {
    MV2Game engine;
    long standIns[2] = {};
    // The pointers are only compared and never followed, so plain numbers can stand in for bikes.
    EIBike* bikes[32] = {reinterpret_cast<EIBike*>(&standIns[0]), reinterpret_cast<EIBike*>(&standIns[1])};
    EXPECT_EQ(MV2Game::GetBike(0), nullptr) << "no game record";
    engine.GameData = std::make_unique<_GameStruct>();
    engine.Bikes = bikes;
    engine.GameData->NumBikes = 1;
    EXPECT_EQ(MV2Game::GetBike(0), bikes[0]);
    EXPECT_EQ(MV2Game::GetBike(1), nullptr) << "slot 1 is set but not in use";
    EXPECT_EQ(MV2Game::GetBike(-1), nullptr);
    // The array is declared after the engine and so goes away first; the engine's destructor must
    // not find a pointer to it.
    engine.Bikes = nullptr;
}

TEST(MV2GameRiders, CourseLengthFollowsTheSplineTheRiderRides) {
    MV2Game engine;
    engine.GameData = std::make_unique<_GameStruct>();
    engine.CourseData = std::make_unique<_CourseDataStruct>();
    engine.GameData->Length = 1000;
    engine.GameData->LoopLength = 2500;
    engine.CourseData->TurnAround[3] = true;
    engine.CourseData->ReverseDirection[3] = true;
    // Turning around gives spline 2, and reversing as well gives 3. The loop length of 2500 goes
    // with turning around, so slot 0, with neither flag yet, gets 1000.
    EXPECT_EQ(engine.GetBikeSplineIndex(3), 3);
    EXPECT_EQ(engine.GetCourseLength(3), 2500.0f) << "a rider who turns around rides the loop";
    EXPECT_EQ(engine.GetCourseLength(0), 1000.0f);
    engine.CourseData->TurnAround[0] = true;
    EXPECT_EQ(engine.GetBikeSplineIndex(-4), 2) << "a negative slot reads slot 0";
    EXPECT_EQ(engine.GetBikeSplineIndex(40), 2) << "so does one past the 32";
    engine.GameData->Sport = 1;
    EXPECT_EQ(engine.GetBikeSplineIndex(3), 0) << "only bike courses turn around";
}

// A failed stat is reported as a test failure and gives 0, since the structure starts zeroed.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

using DataFolderTest = SettingsTest;

TEST_F(DataFolderTest, ProductFoldersBelongToTheOwner) {
    struct Case {
        int sport;
        std::string folder;
    } cases[] = {
        {0, "Trelvan/Movantris2KT_for_Cycling/"},
        {1, "Trelvan/Movantris2KT_for_Running/"},
        {2, "Trelvan/Movantris2KT_for_Rowing/"},
        {3, ""},
        {-1, ""},
    };
    // Sports outside 0 to 2 add nothing to this root, so the result is the root itself and not an
    // empty path.
    std::string root = tempRoot.path().string() + "/";
    for (const Case& c : cases) {
        std::string path = MakeDataFolder(c.sport);
        EXPECT_EQ(path, root + c.folder) << c.sport;
        if (!c.folder.empty()) {
            EXPECT_EQ(modeOf(path), 0700u) << path;
        }
    }
}

TEST_F(DataFolderTest, AFolderThatCannotBeMadeGivesNoPath) {
    // A regular file already has the name, so the directory cannot be created below the root.
    tempRoot.writeFile("Trelvan", "a file where the folder belongs");
    EXPECT_EQ(MakeDataFolder(0), "");
}

TEST_F(DataFolderTest, CourseFolderOfTheCurrentSport) {
    std::string out = "untouched";
    MV2Game::GetCourseFolder(out, 4);  // no game record yet
    EXPECT_EQ(out, "untouched");

    game->ReadRegistryGameData();
    game->GameData->Sport = 1;
    MV2Game::GetCourseFolder(out, 4);
    // The index counts from 0 and the folder from 1, so 4 gives 005.
    std::string expected = tempRoot.path().string() + "/Trelvan/Movantris2KT_for_Running/Courses/RN2-005/";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(modeOf(expected), 0700u);

    game->GameData->Sport = 3;
    MV2Game::GetCourseFolder(out, 4);
    EXPECT_EQ(out, tempRoot.path().string() + "/");
}

// Opens the protected profile-key step for the test.
class ProfileKeyGame : public MV2Game {
public:
    using MV2Game::PrepForRegReadOfProfileData;
};

TEST_F(DataFolderTest, PrepForRegReadOfProfileDataOpensTheProfileBelowTheRegistryPath) {
    // The fixture's engine has to go before another is constructed, as both would claim the single
    // instance.
    game.reset();
    ProfileKeyGame engine;
    const std::string equipment = kEquipmentKeyPath;
    setText(equipment, "ProfileName", "Anna");
    setDword(equipment + "Anna\\", "ComPort", 3);

    registry::Key k = key(equipment);
    // Without a name the stored ProfileName is used. The handle itself is moved to the profile's
    // key, which is why ComPort can be read through k afterwards.
    engine.PrepForRegReadOfProfileData(&k, nullptr);
    EXPECT_EQ(registryState().registryPath, equipment + "Anna\\");
    EXPECT_EQ(registryState().profileNameBuffer, "Anna");
    int32_t port = 0;
    EXPECT_EQ(k.readInt("ComPort", port), registry::Success);
    EXPECT_EQ(port, 3);

    // A profile without a key falls back to the equipment key.
    engine.PrepForRegReadOfProfileData(&k, "Bert");
    EXPECT_EQ(registryState().registryPath, equipment);
    EXPECT_EQ(k.path() + "\\", equipment);
    // A null key must be tolerated; returning at all is the whole check.
    engine.PrepForRegReadOfProfileData(nullptr, "Bert");
}

}  // namespace
}  // namespace mv2::core::testing
