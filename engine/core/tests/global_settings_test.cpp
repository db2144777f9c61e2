/*
 * Checks how the global settings travel between the registry and the GlobalData record. A test
 * stores raw values or fills the record, calls ReadRegistryGlobalData or one of the writers, then
 * compares the record field by field or the exact set of value names under a sport's key. The
 * reading comes first in the write tests too, because it makes the record they change. Where a
 * test must prove that a value really was stored, restartEngine puts a new engine between writing
 * and reading, so nothing can survive in memory alone. The tables at the top are shared by the
 * tests for defaults, writing and round trips.
 */
#include "engine/core/protected_values.h"
#include "engine/core/tests/settings_test_support.h"

#include <sys/stat.h>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

namespace mv2::core::testing {
namespace {

using GD = _GlobalDataStruct;

// Pairs a field's name with its member pointer so that expectSameFields can walk two records and
// name the field that differs. A new setting needs a row here before the default and round-trip
// tests notice it. DataPath and ProfileList have no row; the tests that care about them compare
// them directly.
const std::vector<Field<GD>> kGlobalFields = {
    {"LockFrameRate", &GD::LockFrameRate},
    {"UseShaderPipeline", &GD::UseShaderPipeline},
    {"InstanceAtomics", &GD::InstanceAtomics},
    {"GSGameSpyLaunched", &GD::GSGameSpyLaunched},
    {"GSHostSession", &GD::GSHostSession},
    {"GSHostVON", &GD::GSHostVON},
    {"GSJoinSession", &GD::GSJoinSession},
    {"GSJoinVON", &GD::GSJoinVON},
    {"GSIAmHost", &GD::GSIAmHost},
    {"GSHostIP", &GD::GSHostIP},
    {"GSOverrideHostIP", &GD::GSOverrideHostIP},
    {"GSHostPort", &GD::GSHostPort},
    {"GSClientPort", &GD::GSClientPort},
    {"GSPlayerName", &GD::GSPlayerName},
    {"GSPlayerPassword", &GD::GSPlayerPassword},
    {"OnlineEmailAddress", &GD::OnlineEmailAddress},
    {"GSGameName", &GD::GSGameName},
    {"GSPassword", &GD::GSPassword},
    {"GSMaxPlayers", &GD::GSMaxPlayers},
    {"GSEquipID", &GD::GSEquipID},
    {"GSVoice", &GD::GSVoice},
    {"GSStartNextToIndex", &GD::GSStartNextToIndex},
    {"GSServerSetupLaunched", &GD::GSServerSetupLaunched},
    {"GSServerStartTime", &GD::GSServerStartTime},
    {"UseStaticCameras", &GD::UseStaticCameras},
    {"GSVOIPServerIP", &GD::GSVOIPServerIP},
    {"GSVOIPMicThreshold", &GD::GSVOIPMicThreshold},
    {"GSVOIPCaptureLevel", &GD::GSVOIPCaptureLevel},
    {"GSVOIPPlaybackLevel", &GD::GSVOIPPlaybackLevel},
    {"GSVOIPEcho", &GD::GSVOIPEcho},
    {"LANServerLastCourseID", &GD::LANServerLastCourseID},
    {"LANServerLastStartAt", &GD::LANServerLastStartAt},
    {"LANServerLastRaceDist", &GD::LANServerLastRaceDist},
    {"MyNameforLAN", &GD::MyNameforLAN},
    {"MyGenderforLAN", &GD::MyGenderforLAN},
    {"MyLastRiderAndBikeTextures", &GD::MyLastRiderAndBikeTextures},
    {"LANServerFemaleRiderTex", &GD::LANServerFemaleRiderTex},
    {"LANServerMaleBikeTex", &GD::LANServerMaleBikeTex},
    {"LANRestartIAmHost", &GD::LANRestartIAmHost},
    {"LANRestartIAmClient", &GD::LANRestartIAmClient},
    {"VidCardName", &GD::VidCardName},
    {"FontName", &GD::FontName},
    {"DebugFontName", &GD::DebugFontName},
    {"InstallPath", &GD::InstallPath},
    {"KardosaDefaultBarcode", &GD::KardosaDefaultBarcode},
    {"KardosaCheckScannerForExit", &GD::KardosaCheckScannerForExit},
    {"KardosaTargetHR", &GD::KardosaTargetHR},
    {"KardosaMaxHR", &GD::KardosaMaxHR},
    {"KardosaBuddyID", &GD::KardosaBuddyID},
    {"KardosaGender", &GD::KardosaGender},
    {"KardosaVisitorName", &GD::KardosaVisitorName},
    {"KardosaSessionID", &GD::KardosaSessionID},
    {"KardosaReachedTarget", &GD::KardosaReachedTarget},
    {"KardosaStatusCode", &GD::KardosaStatusCode},
    {"KardosaErrorEventCode", &GD::KardosaErrorEventCode},
    {"KardosaFixedGear", &GD::KardosaFixedGear},
    {"KardosaConstantGrade", &GD::KardosaConstantGrade},
    {"KardosaSpeedMultiplier", &GD::KardosaSpeedMultiplier},
    {"KardosaGradeLookAheadTimeInMS", &GD::KardosaGradeLookAheadTimeInMS},
    {"KardosaBikeIndex", &GD::KardosaBikeIndex},
    {"KardosaEventMsg", &GD::KardosaEventMsg},
    {"KardosaAutoCardTestMode", &GD::KardosaAutoCardTestMode},
    {"KardosaLoadCourse", &GD::KardosaLoadCourse},
    {"OEM", &GD::OEM},
    {"HasCheckedForUpdatesOnce", &GD::HasCheckedForUpdatesOnce},
    {"UseSavedCCEmail", &GD::UseSavedCCEmail},
    {"Language", &GD::Language},
    {"FirstRun", &GD::FirstRun},
    {"GameSpyEULARead", &GD::GameSpyEULARead},
    {"LastRunCrashed", &GD::LastRunCrashed},
    {"ListInternetServers", &GD::ListInternetServers},
    {"IHaveAStaticIP", &GD::IHaveAStaticIP},
    {"nInactivityTimeoutStrategy", &GD::nInactivityTimeoutStrategy},
    {"SpinAdminEquipID", &GD::SpinAdminEquipID},
    {"SpinAdminComPort", &GD::SpinAdminComPort},
    {"StartSport", &GD::StartSport},
    {"LANNewCourseID", &GD::LANNewCourseID},
    {"KardosaMode", &GD::KardosaMode},
    {"PelotonMode", &GD::PelotonMode},
};

// Names that WriteRegistryGlobalData(false) must leave under the key. The comparison is for
// equality, not inclusion, so a value added to the writer or dropped from it fails the test until
// this list follows.
const std::set<std::string> kEveryRunValues =
    namesOf({"VidCardName", "LockFrameRate", "UseShaderPipeline", "InstanceAtomics", "LANRestartIAmHost",
             "LANRestartIAmClient", "nInactivityTimeoutStrategy", "MyNameforLAN", "MyGenderforLAN",
             "MyLastRiderAndBikeTextures", "SpinAdminEquipID", "SpinAdminComPort"});

// Names that appear in addition when the writer is called with true. GSIAmHost is among them
// although the reader works it out from the host address and overrides what was stored.
const std::set<std::string> kHostChoices = namesOf({"HasCheckedForUpdatesOnce",
                                                    "UseSavedCCEmail",
                                                    "Language",
                                                    "FirstRun",
                                                    "GameSpyEULARead",
                                                    "LastRunCrashed",
                                                    "GSHostSession",
                                                    "GSHostVON",
                                                    "GSJoinSession",
                                                    "GSJoinVON",
                                                    "GSGameSpyLaunched",
                                                    "GSIAmHost",
                                                    "GSHostIP",
                                                    "GSHostPort",
                                                    "GSClientPort",
                                                    "GSPlayerName",
                                                    "GSPlayerPassword",
                                                    "OnlineEmailAddress",
                                                    "GSGameName",
                                                    "GSPassword",
                                                    "GSMaxPlayers",
                                                    "GSEquipID",
                                                    "GSVoice",
                                                    "GSStartNextToIndex",
                                                    "GSServerSetupLaunched",
                                                    "GSSpectator",
                                                    "UseStaticCameras",
                                                    "GSServerStartTime",
                                                    "ListInternetServers",
                                                    "GSVOIPMicThreshold",
                                                    "GSVOIPCaptureLevel",
                                                    "GSVOIPPlaybackLevel",
                                                    "GSVOIPEcho"});

// Takes the first set by value, so the insertion changes a copy and the shared constant tables
// stay as they are. A name found in both sets appears once in the result.
std::set<std::string> unite(std::set<std::string> a, const std::set<std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

using GlobalSettingsTest = SettingsTest;

TEST_F(GlobalSettingsTest, AnEmptyStoreGivesTheDefaults) {
    // The argument -1 names no sport, so the reader has to fall back on this one. Setting it to 2
    // beforehand is what makes the rowing folder the expected one at the end of the test.
    registryState().registrySport = 2;
    game->ReadRegistryGlobalData(-1);
    // Starts from a freshly constructed record, so a field not assigned below is expected to equal
    // its constructed value after reading an empty store. Only the fields listed here are given a
    // default by hand.
    GD expected;
    expected.LockFrameRate = 30;
    expected.UseShaderPipeline = true;
    expected.InstanceAtomics = true;
    expected.GSIAmHost = true;  // no host address to join
    expected.GSStartNextToIndex = -1;
    expected.GSVOIPMicThreshold = 10;
    expected.GSVOIPCaptureLevel = 100;
    expected.GSVOIPPlaybackLevel = 100;
    expected.GSVOIPEcho = true;
    expected.KardosaDefaultBarcode = "917";
    expected.KardosaTargetHR = 150;
    expected.KardosaMaxHR = 160;
    expected.KardosaVisitorName = "no name";
    expected.KardosaStatusCode = 2;
    expected.KardosaSpeedMultiplier = 1.0f;  // not the default scaled like a stored value
    expected.KardosaBikeIndex = -1;
    expected.KardosaLoadCourse = 1;
    expected.Language = "English";
    expected.FirstRun = true;
    expected.ListInternetServers = true;
    expected.SpinAdminComPort = 1;
    expected.StartSport = -1;
    expected.LANNewCourseID = -1;
    expectSameFields(expected, *game->GlobalData, kGlobalFields);
    // -1 keeps the sport in use, for the data folder too.
    EXPECT_EQ(game->GlobalData->DataPath, tempRoot.path().string() + "/Trelvan/Movantris2KT_for_Rowing/");
    // The video path is built on DataPath, so it must follow the sport's folder.
    EXPECT_EQ(game->GlobalData->KardosaBuddyVideoFileName, game->GlobalData->DataPath + "Buddies/buddy.mpg");
}

// The value lies only under the rowing key. Getting 60 instead of the default 30 shows that the
// argument 2 selected that key, and registrySport shows that the choice is remembered for later
// calls with -1.
TEST_F(GlobalSettingsTest, ASportArgumentChoosesTheKeyAndTheFolder) {
    setDword(kRow, "LockFrameRate", 60);
    game->ReadRegistryGlobalData(2);
    EXPECT_EQ(registryState().registrySport, 2);
    EXPECT_EQ(game->GlobalData->LockFrameRate, 60);
    EXPECT_EQ(game->GlobalData->StartSport, 2);

    // Later readings keep what was set at creation and the run-time flags.
    game->GlobalData->KardosaMode = true;
    // Nothing is stored under this name, so a second reading that fetched it again would replace 4
    // with the default 1. The changed DataPath works the same way: computing the folder anew would
    // overwrite it.
    game->GlobalData->SpinAdminComPort = 4;
    game->GlobalData->DataPath = "/elsewhere/";
    game->ReadRegistryGlobalData(-1);
    EXPECT_TRUE(game->GlobalData->KardosaMode);
    EXPECT_EQ(game->GlobalData->SpinAdminComPort, 4);
    EXPECT_EQ(game->GlobalData->DataPath, "/elsewhere/");
    // The second call passed -1, yet the 2 from the call that made the record stays. Only a record
    // first made with -1 holds -1 here, as the defaults test expects.
    EXPECT_EQ(game->GlobalData->StartSport, 2);
}

// Each row pairs a function that fills the store with one that checks the record read from it. The
// loop below runs them in that order, so a new rule needs only a new row.
TEST_F(GlobalSettingsTest, StoredValuesAndTheirRules) {
    struct Case {
        const char* what;
        std::function<void()> store;
        std::function<void(const GD&)> check;
    } cases[] = {
        {"start position in hundredths", [] { setDouble(kBike, "LANServerLastStartAt", 150.0); },
         [](const GD& g) { EXPECT_FLOAT_EQ(g.LANServerLastStartAt, 1.5f); }},
        {"eight bytes of any type",
         [] {
             // A double stored under the Dword type: the reader accepts it because it has eight
             // bytes, whatever the type says. The distance is kept in hundredths, so 2000.0 reads
             // as 20.0. The next case is the reverse, a real Dword of four bytes, which is too
             // short and leaves 0.
             const double number = 2000.0;
             key(kBike).setValue("LANServerLastRaceDist", registry::ValueType::Dword, &number, sizeof number);
         },
         [](const GD& g) { EXPECT_FLOAT_EQ(g.LANServerLastRaceDist, 20.0f); }},
        {"a short value is no number", [] { setDword(kBike, "LANServerLastRaceDist", 5); },
         [](const GD& g) { EXPECT_EQ(g.LANServerLastRaceDist, 0.0f); }},
        {"a stored number no float holds",
         [] {
             // NaN is not a usable number, and 1e300 is far above the largest float, about 3.4e38.
             // Both must end as 0 instead of reaching the record as NaN or infinity.
             setDouble(kBike, "LANServerLastStartAt", std::numeric_limits<double>::quiet_NaN());
             setDouble(kBike, "LANServerLastRaceDist", 1e300);
         },
         [](const GD& g) {
             EXPECT_EQ(g.LANServerLastStartAt, 0.0f);
             EXPECT_EQ(g.LANServerLastRaceDist, 0.0f);
         }},
        {"a host address makes a client",
         [] {
             // The stored flag says host and the address says client, and the address wins. The
             // next case turns this round: a stored 0 without an address still makes the host.
             setText(kBike, "GSHostIP", "127.0.0.1");
             setDword(kBike, "GSIAmHost", 1);
         },
         [](const GD& g) { EXPECT_FALSE(g.GSIAmHost); }},
        {"no host address makes the host", [] { setDword(kBike, "GSIAmHost", 0); },
         [](const GD& g) { EXPECT_TRUE(g.GSIAmHost); }},
        {"Sculmare without an edition", [] { setDword(kBike, "Sculmare", 1); },
         [](const GD& g) { EXPECT_EQ(g.OEM, 1); }},
        {"Sculmare with edition 2",
         [] {
             // Sculmare alone gives OEM 1, as the case before shows. A stored OEM value takes
             // precedence over that, so the two together give 2.
             setDword(kBike, "Sculmare", 1);
             setDword(kBike, "OEM", 2);
         },
         [](const GD& g) { EXPECT_EQ(g.OEM, 2); }},
        {"a player name too long for its field", [] { setText(kBike, "GSPlayerName", std::string(150, 'p')); },
         [](const GD& g) { EXPECT_EQ(g.GSPlayerName, ""); }},
        {"a player name that fits", [] { setText(kBike, "GSPlayerName", std::string(100, 'p')); },
         [](const GD& g) { EXPECT_EQ(g.GSPlayerName.size(), 100u); }},
        {"speed multiplier in tenths", [] { setDword(kBike, "KardosaSpeedMultiplier", 25); },
         [](const GD& g) { EXPECT_FLOAT_EQ(g.KardosaSpeedMultiplier, 2.5f); }},
        {"constant grade unscaled", [] { setDword(kBike, "KardosaConstantGrade", 4); },
         [](const GD& g) { EXPECT_FLOAT_EQ(g.KardosaConstantGrade, 4.0f); }},
        {"a clear-text password of an older installation", [] { setText(kBike, "GSPassword", "secret"); },
         [](const GD& g) { EXPECT_EQ(g.GSPassword, "secret"); }},
        {"the exit code is a setting", [] { setText(kBike, "KardosaDefaultBarcode", "4242"); },
         [](const GD& g) { EXPECT_EQ(g.KardosaDefaultBarcode, "4242"); }},
    };
    // All cases share this one body, so the trace text is what tells which row failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives the case a store of its own and must come before restartEngine, so that the new
        // engine starts on it. With a shared store, the GSHostIP of one case would still be there
        // in the next, which expects no host address and would find a client.
        mv2::testing::TempDataRoot root;
        restartEngine();
        c.store();
        // Sport 0 reads the key that the rows write to through kBike. The call must follow
        // store(), since the values are picked up during the reading.
        game->ReadRegistryGlobalData(0);
        c.check(*game->GlobalData);
    }
}

TEST_F(GlobalSettingsTest, TheProfileListHasNoCourseKeys) {
    // Calling key() is enough to make the subkey; the returned handle is not needed. Course keys
    // and profile keys lie side by side under the sport's key, and the reader has to tell them
    // apart by name. RW2-002 is left out as well, although the bike key is being read.
    for (const char* sub : {"BK2-001", "Anna", "Bert", "RW2-002"}) key(std::string(kBike) + sub);
    game->ReadRegistryGlobalData(0);
    EXPECT_EQ(game->GlobalData->ProfileList, (std::vector<std::string>{"Anna", "Bert"}));
}

// Fills the record for the round-trip and password tests. Values differ from what an empty store
// gives, for example 50 against a frame rate of 30 and false against true for GSVOIPEcho, so a
// value the writer loses comes back visibly changed. GSIAmHost is not set here, because the reader
// derives it from GSHostIP.
void setHostChoices(GD& g) {
    g.VidCardName = "llvmpipe";
    g.LockFrameRate = 50;
    g.UseShaderPipeline = false;
    g.InstanceAtomics = false;
    g.LANRestartIAmHost = true;
    g.nInactivityTimeoutStrategy = 2;
    g.MyNameforLAN = "Anna";
    g.MyGenderforLAN = 1;
    g.MyLastRiderAndBikeTextures = "textures/anna";
    g.SpinAdminEquipID = 3;
    g.SpinAdminComPort = 5;
    g.HasCheckedForUpdatesOnce = true;
    g.UseSavedCCEmail = "anna@example.org";
    g.Language = "Deutsch";
    g.FirstRun = false;
    g.GameSpyEULARead = true;
    g.LastRunCrashed = true;
    // Neighbouring fields get different numbers, 1 to 4, so two names swapped in the writer or
    // reader would show.
    g.GSHostSession = 1;
    g.GSHostVON = 2;
    g.GSJoinSession = 3;
    g.GSJoinVON = 4;
    g.GSGameSpyLaunched = true;
    g.GSHostIP = "127.0.0.1";
    g.GSHostPort = 29000;
    g.GSClientPort = 29001;
    g.GSPlayerName = "anna";
    // This text and the one in GSPassword are searched for literally in the password test, so the
    // two places must change together.
    g.GSPlayerPassword = "pedal-hard-42";
    g.OnlineEmailAddress = "anna@example.com";
    g.GSGameName = "Tuesday ride";
    g.GSPassword = "club-only-17";
    g.GSMaxPlayers = 8;
    g.GSEquipID = 6;
    g.GSVoice = 1;
    g.GSStartNextToIndex = 3;
    g.GSServerSetupLaunched = true;
    g.GSSpectator = true;
    g.UseStaticCameras = true;
    g.GSServerStartTime = 600;
    g.ListInternetServers = false;
    g.GSVOIPMicThreshold = 20;
    g.GSVOIPCaptureLevel = 80;
    g.GSVOIPPlaybackLevel = 70;
    g.GSVOIPEcho = false;
}

TEST_F(GlobalSettingsTest, TheWritersStoreTheirValuesAndTheyComeBack) {
    game->ReadRegistryGlobalData(0);
    setHostChoices(*game->GlobalData);
    game->WriteRegistryGlobalData(false);
    // Equality also shows that the reading before it stored nothing of its own.
    EXPECT_EQ(valueNames(kBike), kEveryRunValues);

    // The second call adds to the same key, so the expected set is the union of both tables.
    game->WriteRegistryGlobalData(true);
    EXPECT_EQ(valueNames(kBike), unite(kEveryRunValues, kHostChoices));

    // Copied by value before the restart, because the record belongs to the engine that is about
    // to be replaced.
    GD written = *game->GlobalData;
    restartEngine();
    game->ReadRegistryGlobalData(0);
    // The first reading found no address and set this to true, and the copy still holds that. The
    // address has since been stored, so the new reading must give false.
    written.GSIAmHost = false;  // a host address makes a client
    expectSameFields(written, *game->GlobalData, kGlobalFields);
}

TEST_F(GlobalSettingsTest, SettingsOnlyAndTheExhibitModeStoreTheirFewValues) {
    game->ReadRegistryGlobalData(0);
    // Both modes are on and the argument asks for everything, yet one value is written:
    // SettingsOnly outranks both the exhibit mode and the argument.
    game->GlobalData->SettingsOnly = true;
    game->GlobalData->KardosaMode = true;
    game->WriteRegistryGlobalData(true);
    EXPECT_EQ(valueNames(kBike), namesOf({"InstanceAtomics"}));

    game->GlobalData->SettingsOnly = false;
    game->GlobalData->KardosaStatusCode = 5;
    game->GlobalData->KardosaEventMsg = "Multiplayer host ended the session.";
    game->WriteRegistryGlobalData(true);
    // The key is not emptied between the two calls, so InstanceAtomics from the first one belongs
    // to the expected set. The other four names come from the exhibit mode, which also ignores the
    // argument true.
    EXPECT_EQ(valueNames(kBike), namesOf({"InstanceAtomics", "KardosaReachedTarget", "KardosaStatusCode",
                                          "KardosaErrorEventCode", "KardosaEventMsg"}));
    EXPECT_EQ(dword(kBike, "KardosaStatusCode"), 5);
}

TEST_F(GlobalSettingsTest, WritingAllWithAProfileMakesItsCourseKeys) {
    game->ReadRegistryGlobalData(1);
    game->ReadRegistryGameData();
    game->GameData->Sport = 1;
    game->PersonalData = std::make_unique<_PersonalDataStruct>();
    game->PersonalData->ProfileName = "Anna";
    game->CourseNameTable[0][0] = "Hills";
    game->CourseNameTable[0][1] = "Coast";
    // Slot 2 is left empty, and the first empty name ends the list. Slots 0 and 1 become RN2-001
    // and RN2-002, while slot 3 gets no key.
    game->CourseNameTable[0][3] = "never reached";
    game->WriteRegistryGlobalData(true);
    const std::string run = "SOFTWARE\\Trelvan\\Movantris2Run\\";
    EXPECT_EQ(text(run, "ProfileName"), "Anna");
    registry::Key profile = key(run + "Anna\\");
    EXPECT_EQ(profile.subkeyNames(), (std::vector<std::string>{"RN2-001", "RN2-002"}));
    // The course keys are made as subkeys only; no value is written into the profile's own key.
    EXPECT_TRUE(profile.valueNames().empty());
}

TEST_F(GlobalSettingsTest, PasswordsAreInNoFileThatAnotherUserCanRead) {
    game->ReadRegistryGlobalData(0);
    setHostChoices(*game->GlobalData);
    game->WriteRegistryGlobalData(true);

    // The registry holds a marker, not the text.
    registry::ValueType type;
    std::vector<uint8_t> data;
    ASSERT_EQ(key(kBike).queryValue("GSPassword", type, data), registry::Success);
    // An older installation's clear text is stored as text and still read as such, so the Binary
    // type is what sets a marker apart from a password.
    EXPECT_EQ(type, registry::ValueType::Binary);

    auto protectedFile = ProtectedValues::ForRegistry().file();
    struct stat st {};
    ASSERT_EQ(::stat(protectedFile.c_str(), &st), 0);
    // The comparison is exact: owner read and write, with no bit for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Looks for the text as raw bytes and also as lower-case hex digits, so a file that spells out
    // its binary data is covered too. The letter p, 0x70, becomes "70". Reading the needle as
    // unsigned char keeps the shift from giving a negative index.
    auto contains = [](const std::filesystem::path& file, const std::string& needle) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string hex;
        for (unsigned char c : needle) {
            const char* digits = "0123456789abcdef";
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        return bytes.str().find(needle) != std::string::npos || bytes.str().find(hex) != std::string::npos;
    };
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tempRoot.path())) {
        if (!entry.is_regular_file()) continue;
        struct stat fileStat {};
        ::stat(entry.path().c_str(), &fileStat);
        // Keeps the read bits of group and others. Mode 0640 leaves 0040, so the file is searched;
        // mode 0600 leaves 0, so it is skipped.
        bool othersMayRead = fileStat.st_mode & 0044;
        if (!othersMayRead) continue;
        for (const char* secret : {"pedal-hard-42", "club-only-17"})
            EXPECT_FALSE(contains(entry.path(), secret)) << entry.path() << " holds " << secret;
    }
    // Shows that the search can find the password where it does lie. Without this, a broken
    // contains() would let the loop above pass unnoticed.
    EXPECT_TRUE(contains(protectedFile, "pedal-hard-42"));

    // A new engine has no passwords in memory, so the right texts can only come from following the
    // markers to the protected values.
    restartEngine();
    game->ReadRegistryGlobalData(0);
    EXPECT_EQ(game->GlobalData->GSPlayerPassword, "pedal-hard-42");
    EXPECT_EQ(game->GlobalData->GSPassword, "club-only-17");
}

TEST_F(GlobalSettingsTest, TheMigrationWriterLeavesItsValuesForOtherPrograms) {
    game->ReadRegistryGlobalData(0);
    game->GlobalData->OEM = 1;
    game->GlobalData->InstallPath = "/opt/movantris/";
    game->WriteRegistryExtraGlobalDataForMigration();
    // The exact set shows that this writer stores none of the ordinary settings. Sculmare is
    // derived from OEM, here 1, and Show32Bit is written as 1 without the test setting anything
    // for it.
    EXPECT_EQ(valueNames(kBike),
              namesOf({"GSVOIPServerIP", "InstallPath", "Show32Bit", "SupportEmail", "OEM", "Sculmare"}));
    EXPECT_EQ(dword(kBike, "Sculmare"), 1);
    EXPECT_EQ(dword(kBike, "Show32Bit"), 1);
    EXPECT_EQ(text(kBike, "InstallPath"), "/opt/movantris/");
}

}  // namespace
}  // namespace mv2::core::testing
