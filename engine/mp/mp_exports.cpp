/*
 * Plain functions through which the host program drives a multiplayer session, nearly all of them
 * forwarding to one shared MV2MPManager. SetMultiplayerContext must supply the engine and clock
 * before a start call can create the manager; EndMPSession destroys it. Without a manager, calls
 * do nothing and return false, zero or null. Many of them run ProcessPackets first, so that what
 * they return or change takes in packets already waiting.
 */
#include "engine/mp/mp_exports.h"

#include "online/core/endpoints.h"

#include <cstring>

namespace mv2::mp {

namespace {
// What the next manager is built from. The pointers are borrowed: nothing here deletes them, so
// they must outlive the session.
struct Context {
    MPEngine* engine = nullptr;
    Clock* clock = nullptr;
    MPEndpoints endpoints;
    MPProgramOnline* program = nullptr;
};
// The static is built on first use, so the setters can be called without depending on the order in
// which files initialise their globals.
Context& Ctx() {
    static Context c;
    return c;
}
MV2MPManager* M() { return MV2MPManager::Instance(); }

// Re-reads the records that a session starts from.
void ReadSessionSettings(MPEngine& e) {
    e.ReadRegistryPersonalData(1);
    e.ReadRegistryGameData();
    e.ReadRegistryCourseData();
    e.ReadRegistryCharacterData();
    MPGameSettings& game = e.Game();
    // Any set goal, be it laps, distance or time, turns autoStartStop off: 3 laps alone are
    // enough. With all three at zero the value just read stays.
    if (game.laps != 0 || game.raceDistance > 0 || game.raceTime > 0) game.autoStartStop = false;
}

// Carries LANServerMode across the read, so the flag survives whatever the engine's reader does to
// it.
void ReReadGlobalKeepingServerMode(MPEngine& e) {
    bool serverMode = e.Global().LANServerMode;
    e.ReadRegistryGlobalData();
    e.Global().LANServerMode = serverMode;
}

// Set while a SendClientData call is running. A nested call is dropped, not queued, so its values
// are lost. A plain bool stops re-entry on one thread only, not calls from two threads.
bool sendClientDataBusy = false;
}  // namespace

// Replaces the whole context but carries the program pointer over, so this and
// MV2EngineMPSetProgramOnline can be called in either order. A manager that already exists is not
// rebuilt.
void SetMultiplayerContext(MPEngine* engine, Clock* clock, MPEndpoints endpoints) {
    MPProgramOnline* program = Ctx().program;
    Ctx() = Context{engine, clock, std::move(endpoints), program};
}

// Returns the existing manager if there is one, and null if there is none and the engine or clock
// is not set.
MV2MPManager* CreateMPManager() {
    if (!M() && Ctx().engine && Ctx().clock) {
        MPEndpoints endpoints = Ctx().endpoints;
        // The fallback goes into a copy, so the context's address stays empty and the current one
        // is looked up again for each new manager.
        if (endpoints.bindAddress.empty()) endpoints.bindAddress = online::OnlineCurrentEndpoints().raceBindAddress;
        MV2MPManager::SetInstance(new MV2MPManager(*Ctx().engine, *Ctx().clock, endpoints));
        M()->SetProgramOnline(Ctx().program);
    }
    return M();
}

// The order matters: reporting ends while the host peer still exists, queued packets are dropped
// before the peers close, and the instance is cleared before the delete so that M() cannot return
// a manager under destruction.
void EndMPSession() {
    MV2MPManager* m = M();
    if (!m) return;
    if (m->HostPeer()) m->EndOnlineReporting();
    m->DiscardPackets();
    m->ShutdownPeers();
    MV2MPManager::SetInstance(nullptr);
    delete m;
}

bool ForwardGameSpyQueryPacket(uint32_t address, uint16_t port, const char* data, int length, void*) {
    MV2MPManager* m = M();
    // The length test must come before the cast: a negative length would turn into a huge size_t.
    return m && data && length > 0 &&
           m->QueueQueryDatagram(address, port, reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(length));
}

}  // namespace mv2::mp

using namespace mv2::mp;

// CreateMPManager passes the program on only when it builds a manager, so a change made during a
// session waits for the next one.
void MV2EngineMPSetProgramOnline(MPProgramOnline* program) { Ctx().program = program; }

bool MV2EngineMPStartHost(bool host, bool client, const char* searchHost, int searchPort, int sport) {
    MPEngine* e = Ctx().engine;
    if (!e || !Ctx().clock) return false;
    e->SetSettingsSport(sport < 0 ? 0 : sport);
    const MPGlobalSettings& g = e->Global();
    // The global settings are left as they stand in memory only when server setup was launched and
    // GameSpy was not; every other combination reads them again.
    if (!(g.GSServerSetupLaunched && !g.GSGameSpyLaunched)) ReReadGlobalKeepingServerMode(*e);
    ReadSessionSettings(*e);
    MV2MPManager* m = CreateMPManager();
    bool started = m->Start(host, client, searchHost, searchPort, 0, false);
    // A successful Start is not enough: a client peer for bike 0 or a host peer must also exist.
    return started && (m->ClientPeer(0) || m->HostPeer());
}

bool MV2EngineMPStartHostNoBikes(bool client, const char* searchHost, int searchPort, int bikeIndex) {
    MPEngine* e = Ctx().engine;
    if (!e || !Ctx().clock) return false;
    e->ReadRegistryGlobalData();
    ReadSessionSettings(*e);
    MV2MPManager* m = CreateMPManager();
    m->Start(false, client, searchHost, searchPort, bikeIndex, true);
    // Start's own result is not used; success means that this bike now has a client peer.
    return m->ClientPeer(bikeIndex) != nullptr;
}

bool MV2EngineMPConnectToHost(const char* host, int port, int clientPort, int sport) {
    MV2MPManager* m = M();
    if (!m) return false;
    MPEngine& e = *Ctx().engine;
    e.SetSettingsSport(sport < 0 ? 0 : sport);
    // A machine that is hosting keeps its current global settings; only a pure client reads them
    // again.
    if (!m->HostPeer()) e.ReadRegistryGlobalData();
    m->ProcessPackets();
    return m->ConnectToHost(host, port, clientPort, 0);
}

bool MV2EngineMPConnectToHostNoBikes(const char* host, int port, int bikeIndex) {
    MV2MPManager* m = M();
    if (!m) return false;
    Ctx().engine->ReadRegistryGlobalData();
    m->ProcessPackets();
    // The client port is one above the host's, so port 27520 pairs with 27521.
    bool ok = m->ConnectToHost(host, port, port + 1, bikeIndex);
    m->ProcessPackets();
    return ok;
}

bool MV2EngineMPConnected() {
    MV2MPManager* m = M();
    if (!m) return false;
    m->ProcessPackets();
    return m->IsConnected();
}

bool MV2EngineMPGetHostList(MV2HostListEntry* list) {
    MV2MPManager* m = M();
    if (!m || !list) return false;
    m->ProcessPackets();
    // Without a change the caller's list is left untouched. On a change it is filled whole, so it
    // needs room for kHostListSize entries.
    if (!m->TakeHostListChanged()) return false;
    std::memcpy(list, m->HostList().data(), sizeof(MV2HostListEntry) * kHostListSize);
    return true;
}

// Each output pointer may be null. Without a manager the flags come back false and the time 0.
void MV2EngineMPGetStateChanges(bool* ownSlotAccepted, bool* playerListChanged, bool* newCourseData, bool* refused,
                                bool* hostLost, bool* launched, int* ms) {
    MPStateChanges c;
    int spent = 0;
    if (MV2MPManager* m = M()) {
        uint32_t before = Ctx().clock->milliseconds();
        m->ProcessPackets();
        spent = static_cast<int>(mv2::elapsedMs(Ctx().clock->milliseconds(), before));
        // Taken after the packet pass, so changes made by that pass are reported now and not on
        // the next call.
        c = m->TakeStateChanges();
    }
    if (ownSlotAccepted) *ownSlotAccepted = c.ownSlotAccepted;
    if (playerListChanged) *playerListChanged = c.playerListChanged;
    if (newCourseData) *newCourseData = c.newCourseData;
    if (refused) *refused = c.refused;
    if (hostLost) *hostLost = c.hostLost;
    if (launched) *launched = c.launched;
    if (ms) *ms = spent;
}

void MV2EngineMPSendClientData(int bikeIndex, float speed, float lapDistance, float courseDistance, float rideDistance,
                               int* ping, int heartRate, int cadence) {
    MV2MPManager* m = M();
    // A call from inside the packet pass it runs returns at once.
    if (!m || sendClientDataBusy) return;
    sendClientDataBusy = true;
    m->SendClientData(bikeIndex, speed, lapDistance, courseDistance, rideDistance, ping, heartRate, cadence);
    sendClientDataBusy = false;
}

// Copies the whole table whether or not it changed; the caller's array must hold kMaxSlots
// records.
void MV2EngineMPGetNewPlayerList(MV2PlayerRecord* records) {
    MV2MPManager* m = M();
    if (!m || !records) return;
    m->ProcessPackets();
    std::memcpy(records, m->Records().data(), sizeof(MV2PlayerRecord) * kMaxSlots);
}

void MV2EngineMPGetNewCourseData(MV2SessionData* session) {
    MV2MPManager* m = M();
    if (!m || !session) return;
    m->ProcessPackets();
    std::memcpy(session, &m->Session(), sizeof(MV2SessionData));
}

void MV2EngineMPSetNewCourseData(const MV2SessionData* session) {
    MV2MPManager* m = M();
    if (!m || !session) return;
    // Course 17 switches the mode on before the packet pass; choosing another course here does not
    // switch it off.
    if (session->courseIndex == 17) Ctx().engine->Global().KardosaMode = true;
    m->ProcessPackets();
    m->HostSetNewCourseData(*session);
}

void MV2EngineMPHostLaunch(int startMinutes) {
    if (MV2MPManager* m = M()) m->HostLaunch(startMinutes);
}

// Sends nothing: it only stores the value as the course's startAt, and only while a manager
// exists.
void MV2EngineMPClientLaunch(int, int value) {
    if (M()) Ctx().engine->Course().startAt = value;
}

// Returns 0 without a manager, which is also a valid slot, so the caller must know by other means
// that a session runs. A negative result means the user only watches.
int MV2EngineMPGetMyIndex() {
    MV2MPManager* m = M();
    if (!m) return 0;
    m->ProcessPackets();
    return Ctx().engine->Game().ownMultiplayerSlot;
}

void MV2EngineMPSetPlayerListChanged() {
    if (MV2MPManager* m = M()) m->SetPlayerListChanged();
}

bool MV2EngineMPEnd() {
    MV2MPManager* m = M();
    if (!m) return false;
    // A last pass handles waiting packets, since EndMPSession discards what is left.
    m->ProcessPackets();
    EndMPSession();
    return true;
}

int MV2ClientGetMySocket(int bikeIndex) {
    MV2MPManager* m = M();
    return m ? m->GetClientSocket(bikeIndex) : 0;
}

void MV2KT_SetHostSessionParams(const char* name, int maxPlayers, int sport, int courseIndex, int lapCount,
                                float raceMiles, float startMiles, int countdown) {
    if (MV2MPManager* m = M())
        m->SetHostSessionParams(name, maxPlayers, sport, courseIndex, lapCount, raceMiles, startMiles, countdown);
}

void MV2KT_HostSendRestart(float distance) {
    if (MV2MPManager* m = M()) m->HostSendRestart(distance);
}

void MV2KT_HostSendRestartNewCourse(int courseIndex, float distance) {
    if (MV2MPManager* m = M()) m->HostSendRestartNewCourse(courseIndex, distance);
}

void MV2KT_HostSendAddNewPlayer(int slot, int gender, int bike, char* name, char* riderTexture, char* bikeTexture) {
    if (MV2MPManager* m = M()) m->HostSendAddNewPlayer(slot, gender, bike, name, riderTexture, bikeTexture);
}

void MV2KT_HostRemovePlayer(int slot) {
    if (MV2MPManager* m = M()) m->HostRemovePlayer(slot);
}

void MV2KT_HostBroadcastAllPlayerData() {
    if (MV2MPManager* m = M()) m->HostBroadcastAllPlayerData();
}

void MV2KT_HostSendChangePlayer(int slot, int gender, int bike, char* name, char* riderTexture, char* bikeTexture,
                                int target) {
    MV2MPManager* m = M();
    if (!m) return;
    // A target of -1 keeps this unassigned address, which names no single player. A target from 0
    // to kMaxSlots - 1 is replaced by that player's address, and other values send nothing.
    mv2::net::SystemAddress to = mv2::net::UNASSIGNED_SYSTEM_ADDRESS;
    if (target >= 0 && target < kMaxSlots) {
        const MV2PlayerRecord& r = m->Records()[target];
        if (r.address == 0) return;  // nobody to tell
        to = {r.address, r.port};
    } else if (target != -1) {
        return;
    }
    m->HostSendChangePlayer(slot, gender, bike, name, riderTexture, bikeTexture, to);
}

void MV2KT_HostSendClientFinishTime(int slot, float seconds) {
    if (MV2MPManager* m = M()) m->HostBroadcastFinishTime(slot, seconds);
}

// Needs room for kMaxSlots floats. It runs no packet pass itself, so the grades are as the last
// pass left them.
void MV2KT_GetAllBikeGrades(float* grades) {
    MV2MPManager* m = M();
    if (!m || !grades) return;
    std::memcpy(grades, m->SlotGrades().data(), sizeof(float) * kMaxSlots);
}

uint32_t MV2KT_HostTakeDroppedSlots() {
    MV2MPManager* m = M();
    return m ? m->TakeDroppedSlots() : 0;
}
