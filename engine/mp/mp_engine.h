#pragma once

#include "engine/mp/mp_program_online.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace mv2::mp {

// The settings the multiplayer manager reads and writes, by their registry value
// names where they have one (the engine's global settings record).
struct MPGlobalSettings {
    bool GSGameSpyLaunched = false;
    std::string GSHostIP;
    std::string GSOverrideHostIP;
    int GSHostPort = 27520;
    std::string GSPlayerName;
    std::string GSGameName;
    std::string GSPassword;  // empty: none
    int GSMaxPlayers = 32;
    int GSEquipID = 0;
    int GSVoice = 0;
    bool GSServerSetupLaunched = false;
    bool GSSpectator = false;
    std::string MyNameforLAN;
    int MyGenderforLAN = 0;
    bool LANRestartIAmClient = false;
    bool ListInternetServers = false;
    bool IHaveAStaticIP = false;
    bool GSVOIPEcho = false;  // the user hears the own voice
    int KardosaBikeIndex = -1;
    bool KardosaMode = false;
    // Run-time values.
    bool LANServerMode = false;
    int LANServerCourseID = 0;
    std::string LANServerCourseName;
    bool PelotonMode = false;
    int RejoinCourseID = -1;
};

// The fields of the current ride's game record that the manager uses.
struct MPGameSettings {
    int sport = 0;
    int courseIndex = 0;
    int bikeCount = 0;
    int ownMultiplayerSlot = -1;  // below 0: the user only watches
    int followedBike = 0;         // 1-based, 0 none
    float raceDistance = 0;       // ft
    float startDistance = 0;      // ft
    int laps = 0;
    int raceTime = 0;  // s
    bool autoStartStop = true;
    int steering = 0;  // -127..127, the machine's turn value
    int heartRate = 0;
    int cadence = 0;
    int power = 0;
};

// The fields of the selected course's record that the manager uses.
struct MPCourseSettings {
    int laps = 0;
    float raceDistance = 0;   // miles
    float startDistance = 0;  // miles
    int startAt = 0;
    std::string displayName;
};

struct MPCharacter {
    std::string name;
    int gender = 0;
    int bikeType = 0;
};

// Control modes of a rider that the manager tells apart.
inline constexpr int kControlOwnRider = 0;
inline constexpr int kControlNetworkRider = 5;

// What the manager reads of one of the engine's riders.
struct MPBikeView {
    float speed = 0;
    float autoRideSpeed = 0;
    float lapDistance = 0;
    float courseDistance = 0;
    float rideDistance = 0;
    float savedRideDistance = 0;
    float sessionDistance = 0;
    bool autoRide = false;
    uint8_t freeSteering = 0;
    float position[3] = {};
    float cameraForward[3] = {};  // forward axis of the frame the camera follows
    float grade = 0;
    int controlMode = 0;
};

// The engine services the manager calls. The engine implements it; tests fake it.
// Every call comes from the manager's own thread.
class MPEngine {
public:
    virtual ~MPEngine() = default;

    // Settings records and their readers.
    virtual MPGlobalSettings& Global() = 0;
    virtual MPGameSettings& Game() = 0;
    virtual MPCourseSettings& Course() = 0;
    virtual MPCharacter Character(int slot) = 0;
    virtual void SetSettingsSport(int sport) = 0;
    virtual void ReadRegistryGlobalData() = 0;  // keeps the run-time values
    virtual void ReadRegistryPersonalData(int profile) = 0;
    virtual void ReadRegistryGameData() = 0;
    virtual void ReadRegistryCourseData() = 0;
    virtual void ReadRegistryCharacterData() = 0;
    // False when the catalogue has no such course; the manager goes on either way.
    virtual bool ReadCourseDisplayName(int sport, int courseIndex) = 0;

    // Riders.
    virtual bool RidersExist() = 0;  // a ride or its loading is under way
    // Nothing when the engine has no rider at that index (or no riders at all).
    virtual std::optional<MPBikeView> GetBike(int bike) = 0;
    virtual void AddAdditionalLiveBike(int slot, const std::string& name, int bikeType, int gender,
                                       const std::string& textureText, float startDistance) = 0;
    virtual void RemoveLiveBike(int slot) = 0;
    virtual void DeleteBike(int bike) = 0;
    virtual void SetBikeControlMode(int bike, int mode) = 0;
    virtual void SetBikeRiderName(int bike, const std::string& name) = 0;
    virtual void ResetBikeToDistance(int bike, float distance) = 0;
    virtual void SetBikeFinishTime(int bike, float seconds) = 0;
    // A relayed live state (the whole 96-byte message: header time, state, age).
    virtual void ApplyNetworkState(int bike, const uint8_t* message, size_t length) = 0;
    virtual void ClearPerBikeEntry(int bike) = 0;
    virtual void RemeasureRiderNames() = 0;
    virtual bool FrameTimerRunning() = 0;
    virtual int CourseLoadingProgress() = 0;  // percent, 0 when not loading

    // Voice hooks of the host program.
    virtual void ProcessGameSpyCreatePlayer(int slot, const char* first, const char* second) = 0;
    virtual void ProcessGameSpyDeletePlayer(int slot) = 0;
    virtual void ProcessGameSpyVOIP(int slot, const uint8_t* data, int length) = 0;
    virtual void ProcessGameSpyPlayerList(const uint8_t* data, int length) = 0;

    // The online service's secret key of a game name, which the reporting answers
    // the master's challenge with; a setting of the installation, "" when none is set.
    virtual std::string ReportingSecretKey(const std::string& gameName) {
        (void)gameName;
        return {};
    }

    // The voice handles the host program published in the engine object; none in
    // the engine library alone.
    virtual MPVoiceRoad VoiceRoad() { return {}; }
    // The hosted race's game socket, kept in the engine object for the host program.
    virtual void SetGameSocket(int socket) { (void)socket; }

    // The warning beep (the hand icon's sound) when voice cannot start.
    virtual void WarningBeep() {}

    // Small services.
    virtual void ReportStatusEventCode(int type, uint32_t code) = 0;
    virtual int TimeOfDaySeconds() = 0;  // local time, h x 3600 + m x 60 + s
    virtual void DebugLog(const std::string& line) = 0;
    virtual void ConsoleLog(const std::string& line) = 0;
};

}  // namespace mv2::mp
