// The global record's reader and writers.
#include "engine/core/mv2_game.h"

#include "engine/core/data_folder.h"
#include "engine/core/registry_state.h"
#include "engine/core/settings_reg_key.h"

namespace {

// The text the card scanner types to end a visitor session, unless the exhibit's
// settings name another.
constexpr const char* kDefaultExhibitExitCode = "917";
// The maker's support address that the migration writer leaves for other programs;
// it belongs to the installation, so the build that packages it sets it.
constexpr const char* kSupportEmail = MV2_SUPPORT_EMAIL;

// Largest stored sizes, NUL included.
constexpr size_t kHostAddressSize = 100;
// Room for 100 characters and the NUL. The limit also covers the exhibit's exit code, the language
// and UseSavedCCEmail, so changing it moves more than the player names.
constexpr size_t kNameSize = 101;
constexpr size_t kEmailAddressSize = 202;
// Shared by GSGameName and the secret GSPassword, which are read with the same limit.
constexpr size_t kGameNameSize = 259;
// Besides the four texture folders, this bounds the visitor name and the buddy video's file name.
constexpr size_t kTextureFolderSize = 260;
// Twice kTextureFolderSize: 2 * 260 = 520.
constexpr size_t kRiderTexturesSize = 520;
constexpr size_t kAdapterNameSize = 255;
constexpr size_t kFontNameSize = 51;
constexpr size_t kInstallPathSize = 259;

// Runs once, when the record is made. What is set here and not in SetGlobalDefaults survives later
// registry reads, so a mode such as KardosaMode that a host switched on is not lost when the
// settings are read again.
void SetGlobalCreationValues(_GlobalDataStruct& g, int sport) {
    g.KardosaMode = false;
    g.GSSpectator = false;
    g.PelotonMode = false;
    g.PelotonDemo = false;
    g.PelotonRegroup = false;
    g.LANRestartIAmHost = false;
    g.LANRestartIAmClient = false;
    g.StartSport = sport;
    g.LANNewCourseID = -1;
    g.ServerMapName.clear();
    g.NoDrafting = false;
    g.SpinAdminEquipID = 0;
    g.SpinAdminComPort = 1;
    g.InstallPath.clear();
    g.FontName.clear();
    g.DebugFontName.clear();
    g.KardosaGradeLookAheadTimeInMS = 0;
}

// Runs at every registry read, before the readers, so a field whose value is not stored starts
// from a known state and not from the previous read. Anything a host sets in these fields must be
// set after ReadRegistryGlobalData or it is reset here.
void SetGlobalDefaults(_GlobalDataStruct& g) {
    g.LockFrameRate = 30;
    g.UseShaderPipeline = true;
    // No reader here restores this flag, so each read turns it off. WriteRegistryGlobalData tests
    // it to cut its output down to one value.
    g.SettingsOnly = false;
    g.InstanceAtomics = true;
    g.GSGameSpyLaunched = false;
    g.GSHostSession = 0;
    g.GSHostVON = 0;
    g.GSJoinSession = 0;
    g.GSJoinVON = 0;
    g.GSIAmHost = false;
    g.GSHostIP.clear();
    g.GSOverrideHostIP.clear();
    g.GSHostPort = 0;
    g.GSClientPort = 0;
    g.GSPlayerName.clear();
    g.GSPlayerPassword.clear();
    g.OnlineEmailAddress.clear();
    g.GSGameName.clear();
    g.GSPassword.clear();
    g.GSMaxPlayers = 0;
    g.GSEquipID = 0;
    g.GSVoice = 0;
    g.GSStartNextToIndex = -1;
    g.GSServerSetupLaunched = false;
    g.GSServerStartTime = 0;
    g.UseStaticCameras = false;
    g.GSVOIPServerIP.clear();
    g.GSVOIPMicThreshold = 10;
    g.GSVOIPCaptureLevel = 100;
    g.GSVOIPPlaybackLevel = 100;
    g.GSVOIPEcho = true;
    g.UseServerMapName = false;
    g.LANServerLastCourseID = 0;
    g.LANServerLastStartAt = 0;
    g.LANServerLastRaceDist = 0;
    g.MyNameforLAN.clear();
    g.MyGenderforLAN = 0;
    g.MyLastRiderAndBikeTextures.clear();
    g.LANServerFemaleRiderTex.clear();
    g.LANServerFemaleBikeTex.clear();
    g.LANServerMaleRiderTex.clear();
    g.LANServerMaleBikeTex.clear();
    g.VidCardName.clear();
    g.ProfileList.clear();
    g.KardosaDefaultBarcode = kDefaultExhibitExitCode;
    g.KardosaCheckScannerForExit = false;
    g.KardosaTargetHR = 150;
    g.KardosaMaxHR = 160;
    g.KardosaBuddyID = 0;
    g.KardosaGender = 0;
    g.KardosaVisitorName = "no name";
    g.KardosaSessionID = 0;
    // Needs DataPath to be filled in already, and joins the text without adding a separator, so
    // DataPath must end in one. ReadExhibitValues may then replace the whole name with a stored
    // one.
    g.KardosaBuddyVideoFileName = g.DataPath + "Buddies/buddy.mpg";
    // The reached flag, the status code, the error code and the event message are results: they
    // are written in exhibit mode but not read back here, so another read puts them back to these
    // starting values.
    g.KardosaReachedTarget = false;
    g.KardosaStatusCode = 2;
    g.KardosaErrorEventCode = 0;
    g.KardosaFixedGear = 0;
    g.KardosaConstantGrade = 0;
    g.KardosaSpeedMultiplier = 1.0f;
    g.KardosaBikeIndex = -1;
    g.KardosaEventMsg.clear();
    g.KardosaAutoCardTestMode = false;
    g.KardosaLoadCourse = 1;
    g.OEM = 0;
    g.HasCheckedForUpdatesOnce = false;
    g.UseSavedCCEmail.clear();
    g.Language = "English";
    // Stays true until a stored value says otherwise. The flag is stored by WriteHostChoices, so a
    // write with `all` false does not record that the first run is over.
    g.FirstRun = true;
    g.GameSpyEULARead = false;
    g.LastRunCrashed = false;
    g.ListInternetServers = true;
    g.IHaveAStaticIP = false;
    g.nInactivityTimeoutStrategy = 0;
}

// A number stored as 8 raw bytes, in hundredths; 0 when missing.
float ReadHundredthsDouble(const CSettingsRegKey& key, const char* name) {
    // The result of the read is not tested; this starting value is what makes a missing entry come
    // out as 0.
    double stored = 0;
    key.ReadDouble(name, stored);
    // A stored 12345 becomes 123.45. The scaling is done in double and narrowed to float last.
    return static_cast<float>(stored * 0.01);
}

// Each read is handed a field that already holds its default. The names are the registry's own and
// must match those in the writers below, or a saved value is not found again.
void ReadOnlineValues(const CSettingsRegKey& key, _GlobalDataStruct& g) {
    key.ReadDword("GSHostSession", g.GSHostSession);
    key.ReadDword("GSHostVON", g.GSHostVON);
    key.ReadDword("GSJoinSession", g.GSJoinSession);
    key.ReadDword("GSJoinVON", g.GSJoinVON);
    key.ReadFlag("GSGameSpyLaunched", g.GSGameSpyLaunched);
    key.ReadFlag("GSIAmHost", g.GSIAmHost);
    key.ReadText("GSHostIP", g.GSHostIP, kHostAddressSize);
    key.ReadText("GSOverrideHostIP", g.GSOverrideHostIP, kHostAddressSize);
    key.ReadDword("GSHostPort", g.GSHostPort);
    key.ReadDword("GSClientPort", g.GSClientPort);
    key.ReadText("GSPlayerName", g.GSPlayerName, kNameSize);
    // Goes with WriteSecret in WriteHostChoices, as GSPassword does. Both sides must stay the same
    // kind of call, or a stored password no longer reads back as it was saved.
    key.ReadSecret("GSPlayerPassword", g.GSPlayerPassword, kNameSize);
    key.ReadText("OnlineEmailAddress", g.OnlineEmailAddress, kEmailAddressSize);
    key.ReadText("GSVOIPServerIP", g.GSVOIPServerIP, kHostAddressSize);
    key.ReadText("GSGameName", g.GSGameName, kGameNameSize);
    key.ReadSecret("GSPassword", g.GSPassword, kGameNameSize);
    key.ReadDword("GSMaxPlayers", g.GSMaxPlayers);
    key.ReadDword("GSEquipID", g.GSEquipID);
    key.ReadDword("GSVoice", g.GSVoice);
    key.ReadDword("GSStartNextToIndex", g.GSStartNextToIndex);
    key.ReadFlag("GSServerSetupLaunched", g.GSServerSetupLaunched);
    key.ReadFlag("LANRestartIAmHost", g.LANRestartIAmHost);
    key.ReadFlag("LANRestartIAmClient", g.LANRestartIAmClient);
    key.ReadFlag("UseStaticCameras", g.UseStaticCameras);
    key.ReadDword("GSServerStartTime", g.GSServerStartTime);
    key.ReadFlag("ListInternetServers", g.ListInternetServers);
    key.ReadFlag("IHaveAStaticIP", g.IHaveAStaticIP);
    key.ReadDword("GSVOIPMicThreshold", g.GSVOIPMicThreshold);
    key.ReadDword("GSVOIPCaptureLevel", g.GSVOIPCaptureLevel);
    key.ReadDword("GSVOIPPlaybackLevel", g.GSVOIPPlaybackLevel);
    key.ReadFlag("GSVOIPEcho", g.GSVOIPEcho);
}

void ReadNetworkRaceValues(const CSettingsRegKey& key, _GlobalDataStruct& g) {
    key.ReadDword("LANServerLastCourseID", g.LANServerLastCourseID);
    // Assigned whether or not a value is stored, unlike the reads around it. That does no harm,
    // because the fallback of 0 equals the default.
    g.LANServerLastStartAt = ReadHundredthsDouble(key, "LANServerLastStartAt");
    g.LANServerLastRaceDist = ReadHundredthsDouble(key, "LANServerLastRaceDist");
    key.ReadText("LANServerFemaleRiderTex", g.LANServerFemaleRiderTex, kTextureFolderSize);
    key.ReadText("LANServerFemaleBikeTex", g.LANServerFemaleBikeTex, kTextureFolderSize);
    key.ReadText("LANServerMaleRiderTex", g.LANServerMaleRiderTex, kTextureFolderSize);
    key.ReadText("LANServerMaleBikeTex", g.LANServerMaleBikeTex, kTextureFolderSize);
    key.ReadText("MyNameforLAN", g.MyNameforLAN, kNameSize);
    key.ReadDword("MyGenderforLAN", g.MyGenderforLAN);
    key.ReadText("MyLastRiderAndBikeTextures", g.MyLastRiderAndBikeTextures, kRiderTexturesSize);
}

// InstallPath and the two font names get their empty start from SetGlobalCreationValues, not from
// SetGlobalDefaults, so they are not cleared before a repeated read. The other values here are.
void ReadDisplayValues(const CSettingsRegKey& key, _GlobalDataStruct& g) {
    key.ReadText("InstallPath", g.InstallPath, kInstallPathSize);
    key.ReadText("VidCardName", g.VidCardName, kAdapterNameSize);
    key.ReadDword("LockFrameRate", g.LockFrameRate);
    key.ReadFlag("UseShaderPipeline", g.UseShaderPipeline);
    key.ReadFlag("InstanceAtomics", g.InstanceAtomics);
    key.ReadText("FontName", g.FontName, kFontNameSize);
    key.ReadText("DebugFontName", g.DebugFontName, kFontNameSize);
}

void ReadExhibitValues(const CSettingsRegKey& key, _GlobalDataStruct& g) {
    key.ReadText("KardosaDefaultBarcode", g.KardosaDefaultBarcode, kNameSize);
    key.ReadFlag("KardosaCheckScannerForExit", g.KardosaCheckScannerForExit);
    key.ReadDword("KardosaTargetHR", g.KardosaTargetHR);
    key.ReadDword("KardosaMaxHR", g.KardosaMaxHR);
    key.ReadDword("KardosaBuddyID", g.KardosaBuddyID);
    key.ReadDword("KardosaGender", g.KardosaGender);
    key.ReadText("KardosaVisitorName", g.KardosaVisitorName, kTextureFolderSize);
    key.ReadDword("KardosaSessionID", g.KardosaSessionID);
    key.ReadText("KardosaBuddyVideoFileName", g.KardosaBuddyVideoFileName, kTextureFolderSize);
    key.ReadDword("KardosaFixedGear", g.KardosaFixedGear);
    // One variable serves both unsigned reads below. Each result is used only when its own read
    // succeeded, so the grade's number cannot slip into the speed multiplier.
    uint32_t stored = 0;
    // Whole units, not tenths: a stored 5 gives a grade of 5.0. Without a stored value the default
    // 0 stays.
    if (key.ReadUnsigned("KardosaConstantGrade", stored)) g.KardosaConstantGrade = static_cast<float>(stored);
    // Tenths; without a stored value the multiplier stays 1.0.
    if (key.ReadUnsigned("KardosaSpeedMultiplier", stored))
        g.KardosaSpeedMultiplier = static_cast<float>(stored) / 10.0f;
    key.ReadDword("KardosaGradeLookAheadTimeInMS", g.KardosaGradeLookAheadTimeInMS);
    key.ReadDword("KardosaBikeIndex", g.KardosaBikeIndex);
    key.ReadFlag("KardosaAutoCardTestMode", g.KardosaAutoCardTestMode);
}

void ReadProgramValues(const CSettingsRegKey& key, _GlobalDataStruct& g) {
    // An edition that only knew the Sculmare switch is the kayak edition.
    int32_t sculmare = 0;
    // Kept in a local, since the record has no field for it; it only helps to settle OEM below.
    bool hasSculmare = key.ReadDword("Sculmare", sculmare);
    key.ReadDword("OEM", g.OEM);
    // OEM must have been read first, because a nonzero OEM wins. Sculmare 1 with OEM missing or 0
    // gives 1; Sculmare 1 with OEM 2 leaves 2.
    if (hasSculmare && sculmare != 0 && g.OEM == 0) g.OEM = 1;
    key.ReadFlag("HasCheckedForUpdatesOnce", g.HasCheckedForUpdatesOnce);
    key.ReadText("UseSavedCCEmail", g.UseSavedCCEmail, kNameSize);
    key.ReadText("Language", g.Language, kNameSize);
    key.ReadFlag("FirstRun", g.FirstRun);
    key.ReadFlag("GameSpyEULARead", g.GameSpyEULARead);
    key.ReadFlag("LastRunCrashed", g.LastRunCrashed);
    key.ReadDword("nInactivityTimeoutStrategy", g.nInactivityTimeoutStrategy);
    key.ReadDword("SpinAdminEquipID", g.SpinAdminEquipID);
    key.ReadDword("SpinAdminComPort", g.SpinAdminComPort);
}

// Stored whatever `all` says, unless the settings-only or exhibit mode ended the write earlier. A
// value that has to survive every ordinary run belongs here and not in WriteHostChoices.
void WriteEveryRunValues(CSettingsRegKey& key, const _GlobalDataStruct& g) {
    key.WriteText("VidCardName", g.VidCardName);
    key.WriteDword("LockFrameRate", g.LockFrameRate);
    key.WriteFlag("UseShaderPipeline", g.UseShaderPipeline);
    key.WriteFlag("InstanceAtomics", g.InstanceAtomics);
    key.WriteFlag("LANRestartIAmHost", g.LANRestartIAmHost);
    key.WriteFlag("LANRestartIAmClient", g.LANRestartIAmClient);
    key.WriteDword("nInactivityTimeoutStrategy", g.nInactivityTimeoutStrategy);
    key.WriteText("MyNameforLAN", g.MyNameforLAN);
    key.WriteDword("MyGenderforLAN", g.MyGenderforLAN);
    key.WriteText("MyLastRiderAndBikeTextures", g.MyLastRiderAndBikeTextures);
    key.WriteDword("SpinAdminEquipID", g.SpinAdminEquipID);
    key.WriteDword("SpinAdminComPort", g.SpinAdminComPort);
}

// Stored only when the caller asks for all values. GSVOIPServerIP and InstallPath are read back
// but not written here; WriteRegistryExtraGlobalDataForMigration stores those.
void WriteHostChoices(CSettingsRegKey& key, const _GlobalDataStruct& g) {
    key.WriteFlag("HasCheckedForUpdatesOnce", g.HasCheckedForUpdatesOnce);
    key.WriteText("UseSavedCCEmail", g.UseSavedCCEmail);
    key.WriteText("Language", g.Language);
    key.WriteFlag("FirstRun", g.FirstRun);
    key.WriteFlag("GameSpyEULARead", g.GameSpyEULARead);
    key.WriteFlag("LastRunCrashed", g.LastRunCrashed);
    key.WriteDword("GSHostSession", g.GSHostSession);
    key.WriteDword("GSHostVON", g.GSHostVON);
    key.WriteDword("GSJoinSession", g.GSJoinSession);
    key.WriteDword("GSJoinVON", g.GSJoinVON);
    key.WriteFlag("GSGameSpyLaunched", g.GSGameSpyLaunched);
    key.WriteFlag("GSIAmHost", g.GSIAmHost);
    key.WriteText("GSHostIP", g.GSHostIP);
    key.WriteDword("GSHostPort", g.GSHostPort);
    key.WriteDword("GSClientPort", g.GSClientPort);
    key.WriteText("GSPlayerName", g.GSPlayerName);
    key.WriteSecret("GSPlayerPassword", g.GSPlayerPassword);
    key.WriteText("OnlineEmailAddress", g.OnlineEmailAddress);
    key.WriteText("GSGameName", g.GSGameName);
    key.WriteSecret("GSPassword", g.GSPassword);
    key.WriteDword("GSMaxPlayers", g.GSMaxPlayers);
    key.WriteDword("GSEquipID", g.GSEquipID);
    key.WriteDword("GSVoice", g.GSVoice);
    key.WriteDword("GSStartNextToIndex", g.GSStartNextToIndex);
    key.WriteFlag("GSServerSetupLaunched", g.GSServerSetupLaunched);
    key.WriteFlag("GSSpectator", g.GSSpectator);
    key.WriteFlag("UseStaticCameras", g.UseStaticCameras);
    key.WriteDword("GSServerStartTime", g.GSServerStartTime);
    key.WriteFlag("UseStaticCameras", g.UseStaticCameras);
    key.WriteFlag("ListInternetServers", g.ListInternetServers);
    key.WriteDword("GSVOIPMicThreshold", g.GSVOIPMicThreshold);
    key.WriteDword("GSVOIPCaptureLevel", g.GSVOIPCaptureLevel);
    key.WriteDword("GSVOIPPlaybackLevel", g.GSVOIPPlaybackLevel);
    key.WriteFlag("GSVOIPEcho", g.GSVOIPEcho);
}

}  // namespace

// Prepares the record, resets its defaults, then lays the stored values over them. The record is
// made once and refreshed in place, so pointers from GetGlobalData() stay valid across repeated
// reads.
void MV2Game::ReadRegistryGlobalData(int sport) {
    mv2::core::RegistryState& state = mv2::core::registryState();
    // Set before the data folder and the product key are worked out, since the folder falls back
    // on this sport when the argument is -1.
    if (sport != -1) state.registrySport = sport;
    // StartSport and DataPath are fixed here. A later call with another sport changes
    // registrySport but leaves both as they were.
    if (!GlobalData) {
        GlobalData = std::make_unique<_GlobalDataStruct>();
        SetGlobalCreationValues(*GlobalData, sport);
        // -1 keeps the sport in use, for the data folder as for the keys.
        GlobalData->DataPath = mv2::core::MakeDataFolder(sport == -1 ? state.registrySport : sport);
    }
    _GlobalDataStruct& g = *GlobalData;
    // Must follow the creation block, because the buddy video's default name is built from
    // DataPath, and must precede the readers, because it would wipe what they read.
    SetGlobalDefaults(g);
    CSettingsRegKey key = ProductKeyForRead();
    ReadOnlineValues(key, g);
    ReadNetworkRaceValues(key, g);
    ReadDisplayValues(key, g);
    ReadExhibitValues(key, g);
    ReadProgramValues(key, g);
    key.ListProfileKeys(g.ProfileList);
    // The host address decides the role: an empty GSHostIP makes this machine the host, any other
    // text makes it a client. This comes after ReadOnlineValues and replaces the stored GSIAmHost.
    g.GSIAmHost = g.GSHostIP.empty();
}

// The modes are tested from narrowest to widest: settings only, exhibit, ordinary run, then
// everything. Each early return keeps the values it skips as they are in the registry.
void MV2Game::WriteRegistryGlobalData(bool all) {
    if (!GlobalData) return;
    const _GlobalDataStruct& g = *GlobalData;
    CSettingsRegKey key = CSettingsRegKey::InitForWrite(nullptr, nullptr, -1, -1, LegacyRegistry);
    // Tested before KardosaMode, so with both flags set only this one value is written.
    if (g.SettingsOnly) {
        key.WriteFlag("InstanceAtomics", g.InstanceAtomics);
        return;
    }
    // An exhibit run reports its outcome and leaves the machine's ordinary settings alone.
    if (g.KardosaMode) {
        key.WriteFlag("KardosaReachedTarget", g.KardosaReachedTarget);
        key.WriteDword("KardosaStatusCode", g.KardosaStatusCode);
        key.WriteDword("KardosaErrorEventCode", g.KardosaErrorEventCode);
        key.WriteText("KardosaEventMsg", g.KardosaEventMsg);
        return;
    }
    WriteEveryRunValues(key, g);
    if (!all) return;
    WriteHostChoices(key, g);
    // Without a personal record there is no profile name to store or to build keys from, and with
    // a key that cannot be written the profile and course keys are not attempted.
    if (!PersonalData || !key.writable()) return;
    key.WriteText("ProfileName", PersonalData->ProfileName);
    // Points into PersonalData->ProfileName, so that string must not change while the keys below
    // are made.
    const char* profile = ProfileNameForKeys();
    // Called for its effect of creating the profile's key; the returned key is not needed.
    CSettingsRegKey::InitForWrite(nullptr, profile, -1, -1, LegacyRegistry);
    // Every course gets its key below the profile, for the menus' per-course settings.
    if (!GameData) return;
    // Stops at the first empty name, so names at 0, 1 and 2 with an empty one at 3 give keys for
    // courses 0 to 2. The bound is tested first, which keeps the table from being read past its
    // end.
    for (int index = 0; index < kCoursesPerSport && !CourseNameTable[0][index].empty(); ++index)
        CSettingsRegKey::InitForWrite(nullptr, profile, GameData->Sport, index, LegacyRegistry);
}

// Looks at neither SettingsOnly nor KardosaMode, so these values are written in every mode once
// the global record exists.
void MV2Game::WriteRegistryExtraGlobalDataForMigration() {
    if (!GlobalData) return;
    const _GlobalDataStruct& g = *GlobalData;
    CSettingsRegKey key = CSettingsRegKey::InitForWrite(nullptr, nullptr, -1, -1, LegacyRegistry);
    key.WriteText("GSVOIPServerIP", g.GSVOIPServerIP);
    key.WriteText("InstallPath", g.InstallPath);
    key.WriteDword("Show32Bit", 1);
    key.WriteText("SupportEmail", kSupportEmail);
    key.WriteDword("OEM", g.OEM);
    // Mirrors the rule in ReadProgramValues for programs that know only this switch: OEM 1 is
    // stored as 1, and any other edition, such as 0 or 2, as 0.
    key.WriteDword("Sculmare", g.OEM == 1 ? 1 : 0);
    key.WriteDword("OEM", g.OEM);
}
