#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The machine-wide settings: display and rendering switches, online and network
// race values, the exhibit mode's visitor values and status, the 16-bike hub, the
// language and first-run flags, the data folder and the profile names.
struct _GlobalDataStruct {
    bool VidCardUnchanged = false;
    int32_t LockFrameRate = 0;  // frames per second
    bool UseShaderPipeline = false;
    bool SettingsOnly = false;  // course-file generation: store InstanceAtomics alone
    bool InstanceAtomics = false;
    bool GSGameSpyLaunched = false;
    int32_t GSHostSession = 0;
    int32_t GSHostVON = 0;
    int32_t GSJoinSession = 0;
    int32_t GSJoinVON = 0;
    bool GSIAmHost = false;
    std::string GSHostIP;
    std::string GSOverrideHostIP;
    int32_t GSHostPort = 0;
    int32_t GSClientPort = 0;
    std::string GSPlayerName;
    std::string GSPlayerPassword;
    std::string OnlineEmailAddress;  // the rider's address at the online service
    std::string GSGameName;
    std::string GSPassword;
    int32_t GSMaxPlayers = 0;
    int32_t GSEquipID = 0;
    int32_t GSVoice = 0;
    int32_t GSStartNextToIndex = 0;  // -1 none
    bool GSServerSetupLaunched = false;
    bool GSSpectator = false;
    bool PelotonMode = false;
    bool PelotonLAN = false;          // a LAN peloton session; not stored
    bool LANServerMode = false;       // a LAN dedicated server started from the command line; not stored
    int32_t PelotonCourseID = -1;     // announced by the peloton's host; not stored
    bool SessionWithoutLaps = false;  // the joined race is ridden by time or distance, not laps; not stored
    bool PelotonDemo = false;
    bool PelotonRegroup = false;
    int32_t GSServerStartTime = 0;
    bool UseStaticCameras = false;
    std::string GSVOIPServerIP;
    int32_t GSVOIPMicThreshold = 0;
    int32_t GSVOIPCaptureLevel = 0;
    int32_t GSVOIPPlaybackLevel = 0;
    bool GSVOIPEcho = false;
    bool UseServerMapName = false;
    int32_t LANServerLastCourseID = 0;
    float LANServerLastStartAt = 0;
    float LANServerLastRaceDist = 0;
    std::string MyNameforLAN;
    int32_t MyGenderforLAN = 0;
    std::string MyLastRiderAndBikeTextures;
    std::string ServerMapName;
    bool NoDrafting = false;
    std::string LANServerFemaleRiderTex;
    std::string LANServerFemaleBikeTex;
    std::string LANServerMaleRiderTex;
    std::string LANServerMaleBikeTex;
    bool LANRestartIAmHost = false;
    bool LANRestartIAmClient = false;
    int32_t StartSport = 0;
    int32_t LANNewCourseID = 0;  // -1 none
    std::string VidCardName;
    std::string FontName;
    std::string DebugFontName;
    std::string InstallPath;
    std::string DataPath;  // the engine's data folder, ending with a separator
    std::vector<std::string> ProfileList;
    bool KardosaMode = false;  // exhibit mode; also silences the debug log
    std::string KardosaDefaultBarcode;
    bool KardosaCheckScannerForExit = false;
    int32_t KardosaTargetHR = 0;
    int32_t KardosaMaxHR = 0;
    int32_t KardosaBuddyID = 0;
    int32_t KardosaGender = 0;
    std::string KardosaVisitorName;
    int32_t KardosaSessionID = 0;
    std::string KardosaBuddyVideoFileName;
    // The companion video plays inside the 2D layer's exhibit screens; off, the engine
    // object draws it full screen in place of the heads-up display. Not stored.
    bool KardosaVideoInLayer = false;
    bool KardosaReachedTarget = false;
    int32_t KardosaStatusCode = 0;
    int32_t KardosaErrorEventCode = 0;
    int32_t KardosaFixedGear = 0;
    float KardosaConstantGrade = 0;
    float KardosaSpeedMultiplier = 0;
    int32_t KardosaGradeLookAheadTimeInMS = 0;
    int32_t KardosaBikeIndex = 0;  // -1 by gender
    std::string KardosaEventMsg;
    bool KardosaAutoCardTestMode = false;
    int32_t KardosaLoadCourse = 0;
    int32_t OEM = 0;  // edition code
    bool HasCheckedForUpdatesOnce = false;
    std::string UseSavedCCEmail;
    std::string Language;
    bool FirstRun = false;
    bool GameSpyEULARead = false;
    bool LastRunCrashed = false;
    bool ListInternetServers = false;
    bool IHaveAStaticIP = false;
    int32_t nInactivityTimeoutStrategy = 0;  // 0 none, 1 30 s, 2 60 s
    int32_t SpinAdminEquipID = 0;
    int32_t SpinAdminComPort = 0;
};
