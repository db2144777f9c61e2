#pragma once

#include "engine/mp/mp_engine.h"

// The engine as the multiplayer manager sees it, over the engine object's records.
//
// The manager works on its own small records (MPGlobalSettings and the others) by
// reference. Each one is filled from the engine's records when the manager asks
// for it, and whatever the manager changed in it since is written back into the
// engine's records at the next request or at Sync(): only the fields it changed,
// so a record the engine read or changed meanwhile keeps the engine's values.
// The engine calls Sync() after each of its own calls into the manager; the
// manager's exports are followed by the next request or by the engine's next
// frame.
class EngineMPServices final : public mv2::mp::MPEngine {
public:
    static EngineMPServices& Instance();

    // Writes what the manager changed into the engine's records.
    void Sync();

    mv2::mp::MPGlobalSettings& Global() override;
    mv2::mp::MPGameSettings& Game() override;
    mv2::mp::MPCourseSettings& Course() override;
    mv2::mp::MPCharacter Character(int slot) override;
    void SetSettingsSport(int sport) override;
    void ReadRegistryGlobalData() override;
    void ReadRegistryPersonalData(int profile) override;
    void ReadRegistryGameData() override;
    void ReadRegistryCourseData() override;
    void ReadRegistryCharacterData() override;
    bool ReadCourseDisplayName(int sport, int courseIndex) override;

    bool RidersExist() override;
    std::optional<mv2::mp::MPBikeView> GetBike(int bike) override;
    void AddAdditionalLiveBike(int slot, const std::string& name, int bikeType, int gender,
                               const std::string& textureText, float startDistance) override;
    void RemoveLiveBike(int slot) override;
    void DeleteBike(int bike) override;
    void SetBikeControlMode(int bike, int mode) override;
    void SetBikeRiderName(int bike, const std::string& name) override;
    void ResetBikeToDistance(int bike, float distance) override;
    void SetBikeFinishTime(int bike, float seconds) override;
    void ApplyNetworkState(int bike, const uint8_t* message, size_t length) override;
    void ClearPerBikeEntry(int bike) override;
    void RemeasureRiderNames() override;
    bool FrameTimerRunning() override;
    int CourseLoadingProgress() override;

    void ProcessGameSpyCreatePlayer(int slot, const char* first, const char* second) override;
    void ProcessGameSpyDeletePlayer(int slot) override;
    void ProcessGameSpyVOIP(int slot, const uint8_t* data, int length) override;
    void ProcessGameSpyPlayerList(const uint8_t* data, int length) override;
    // The voice handles the host program published in the engine object.
    mv2::mp::MPVoiceRoad VoiceRoad() override;
    void SetGameSocket(int socket) override;

    // The string value "SecretKey_<game name>" of the online service's settings key.
    std::string ReportingSecretKey(const std::string& gameName) override;
    void WarningBeep() override;
    void ReportStatusEventCode(int type, uint32_t code) override;
    int TimeOfDaySeconds() override;
    void DebugLog(const std::string& line) override;
    void ConsoleLog(const std::string& line) override;

private:
    // A record as handed out, and as it was when it was filled.
    template <class Record>
    struct Lent {
        Record current{}, filled{};
        bool out = false;
    };
    Lent<mv2::mp::MPGlobalSettings> global_;
    Lent<mv2::mp::MPGameSettings> game_;
    Lent<mv2::mp::MPCourseSettings> course_;
};

namespace mv2::core {

// Brings what the multiplayer manager changed into the engine's records.
inline void SyncMultiplayerRecords() { EngineMPServices::Instance().Sync(); }

}  // namespace mv2::core
