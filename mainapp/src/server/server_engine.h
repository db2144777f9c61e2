#pragma once

#include "engine/mp/records.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mv2 {
class DynLib;
}

namespace mv2::mainapp {

// The engine functions the dedicated-server windows call: the race session's
// exported multiplayer functions, the engine's recorded rides, the host-address
// check, the data folder and the writer of the LAN server's settings. The program
// binds them by name from the engine library (BindServerEngine); tests fill the
// table with the functions linked into them.
struct ServerEngine {
    using PlayerRecord = mv2::mp::MV2PlayerRecord;
    using SessionData = mv2::mp::MV2SessionData;

    void (*MPGetStateChanges)(bool* ownSlotAccepted, bool* playerListChanged, bool* newCourseData, bool* refused,
                              bool* hostLost, bool* launched, int* ms) = nullptr;
    void (*MPGetNewPlayerList)(PlayerRecord* records) = nullptr;
    void (*MPGetNewCourseData)(SessionData* session) = nullptr;
    void (*MPSendClientData)(int bike, float speed, float lapDistance, float courseDistance, float rideDistance,
                             int* ping, int heartRate, int cadence) = nullptr;
    bool (*MPEnd)() = nullptr;
    void (*SetHostSessionParams)(const char* name, int maxPlayers, int sport, int courseIndex, int lapCount,
                                 float raceMiles, float startMiles, int countdown) = nullptr;
    void (*HostSendRestart)(float distance) = nullptr;
    void (*HostSendRestartNewCourse)(int courseIndex, float distance) = nullptr;
    void (*HostSendAddNewPlayer)(int slot, int gender, int bike, char* name, char* riderTexture,
                                 char* bikeTexture) = nullptr;
    void (*HostRemovePlayer)(int slot) = nullptr;
    void (*HostBroadcastAllPlayerData)() = nullptr;
    void (*HostSendChangePlayer)(int slot, int gender, int bike, char* name, char* riderTexture, char* bikeTexture,
                                 int target) = nullptr;
    void (*HostSendClientFinishTime)(int slot, float seconds) = nullptr;
    uint32_t (*HostTakeDroppedSlots)() = nullptr;

    void* (*HistoryCreate)() = nullptr;
    void (*HistoryDestroy)(void* history) = nullptr;
    int (*HistoryLoad)(void* history, const char* path) = nullptr;
    int (*HistorySave)(void* history, const char* path, float distanceFeet, float totalSeconds,
                       int32_t freeSteering) = nullptr;
    int (*HistoryAddSample)(void* history, float speed, float seconds) = nullptr;
    void (*HistoryRewind)(void* history) = nullptr;
    int (*HistoryStateAtTime)(void* history, float seconds, float* speed, int32_t* heartRate,
                              int32_t* cadence) = nullptr;

    bool (*IsServerAddress)(uint32_t address, uint16_t port) = nullptr;
    // The sport's data folder into a path buffer (kMV2PathBufferSize bytes); 0 when it was written.
    int (*GetDataFolder)(char* buffer, int sport) = nullptr;
    bool (*WriteLANServerSettings)() = nullptr;

    // The record's address is the host's own: a rider of the server (a ghost).
    bool IsServer(const PlayerRecord& record) const;
};

// Binds every function from an open engine library; false, naming nothing, when
// one is missing.
bool BindServerEngine(const mv2::DynLib& library, ServerEngine& engine);

// A recording of the engine's, deleted with this object.
class RaceHistory {
public:
    // Null when the engine can make none.
    static std::unique_ptr<RaceHistory> Create(const ServerEngine& engine);
    ~RaceHistory();
    RaceHistory(const RaceHistory&) = delete;
    RaceHistory& operator=(const RaceHistory&) = delete;

    bool Load(const std::string& path);
    bool Save(const std::string& path, float totalSeconds);
    void AddSample(float speed, float seconds);
    void Rewind();
    // The recorded speed and the two sample integers (heart rate and cadence) at a
    // race time; the integers keep their values until playback reaches a new sample.
    void StateAt(float seconds, float& speed, int32_t& first, int32_t& second);

private:
    RaceHistory(const ServerEngine& engine, void* handle) : engine_(engine), handle_(handle) {}
    const ServerEngine& engine_;
    void* handle_;
};

}  // namespace mv2::mainapp
