/*
 * Gives the server windows plain functions over three engine parts: ride recordings, the
 * multiplayer host's address and the stored LAN choices. A recording lives behind an untyped
 * handle that the create function hands out, the other history functions cast back and the destroy
 * function frees. The last two functions use the running session and engine object and give false
 * when these are absent.
 */
#include "engine/core/app/server_exports.h"

#include "engine/core/mv2_game.h"
#include "engine/core/ride_history.h"
#include "engine/core/settings_reg_key.h"
#include "engine/mp/mp_manager.h"

#include <new>

namespace {

// The cast checks nothing: the handle has to come from MV2KT_HistoryCreate and not yet be
// destroyed.
EIHistory* H(void* history) { return static_cast<EIHistory*>(history); }

}  // namespace

// The caller owns the recording and ends it with one MV2KT_HistoryDestroy; a null handle is
// harmless there.
void* MV2KT_HistoryCreate() { return new (std::nothrow) EIHistory(); }

void MV2KT_HistoryDestroy(void* history) { delete H(history); }

int MV2KT_HistoryLoad(void* history, const char* path) { return history && path ? H(history)->Load(path) : 0; }

int MV2KT_HistorySave(void* history, const char* path, float distanceFeet, float totalSeconds, int32_t freeSteering) {
    return history && path ? H(history)->Save(path, distanceFeet, totalSeconds, freeSteering) : 0;
}

int MV2KT_HistoryAddSample(void* history, float speed, float seconds) {
    if (!history) return 0;
    mv2::scene::Matrix identity;
    return H(history)->AddSample(identity, 0, speed, seconds, 0, 0, 0, 0, 0);
}

void MV2KT_HistoryRewind(void* history) {
    if (history) H(history)->SetStartDistance(-1);
}

int MV2KT_HistoryStateAtTime(void* history, float seconds, float* speed, int32_t* heartRate, int32_t* cadence) {
    if (!history) return 0;
    mv2::scene::Matrix matrix;
    float step = 0, value = 0;
    // Heart rate and cadence pointers go straight through, while speed passes through a local that
    // starts at 0. So `speed` is written even when the time lies outside the recording.
    int result = H(history)->GetStateAtTime(0, true, seconds, matrix, value, step, heartRate, cadence, nullptr);
    if (speed) *speed = value;
    return result;
}

bool MV2KT_IsServerAddress(uint32_t address, uint16_t port) {
    mv2::mp::MV2MPManager* m = mv2::mp::MV2MPManager::Instance();
    // Without a host peer there is no own address to compare with, and address 0 never counts as
    // the server.
    if (!m || !m->HostPeer() || address == 0) return false;
    const mv2::net::SystemAddress own = m->HostPeer()->GetOwnAddress();
    return address == own.binaryAddress && port == own.port;
}

bool MV2KT_WriteLANServerSettings() {
    MV2Game* game = MV2Game::GetInstance();
    if (!game || !game->GlobalData) return false;
    const _GlobalDataStruct& g = *game->GlobalData;
    CSettingsRegKey key = CSettingsRegKey::InitForWrite(nullptr, nullptr, -1, -1, game->LegacyRegistry);
    key.WriteDword("LANServerLastCourseID", g.LANServerLastCourseID);
    // The reader divides these by 100.
    key.WriteDouble("LANServerLastStartAt", static_cast<double>(g.LANServerLastStartAt) * 100.0);
    key.WriteDouble("LANServerLastRaceDist", static_cast<double>(g.LANServerLastRaceDist) * 100.0);
    key.WriteText("LANServerFemaleRiderTex", g.LANServerFemaleRiderTex);
    key.WriteText("LANServerFemaleBikeTex", g.LANServerFemaleBikeTex);
    key.WriteText("LANServerMaleRiderTex", g.LANServerMaleRiderTex);
    key.WriteText("LANServerMaleBikeTex", g.LANServerMaleBikeTex);
    // Tells whether the key could be written at all; the single writes above are not checked.
    return key.writable();
}
