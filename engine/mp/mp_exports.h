#pragma once

#include "engine/mp/mp_manager.h"
#include "platform/base/export.h"

namespace mv2::mp {

// What the exported functions create their session with: the engine's services,
// its clock and the network endpoints. The engine sets it once at start-up.
void SetMultiplayerContext(MPEngine* engine, Clock* clock, MPEndpoints endpoints = {});

// Creates the process-wide session when there is none.
MV2MPManager* CreateMPManager();
// Ends the process-wide session: the online reporting ended, packets dropped,
// peers shut down, manager deleted.
void EndMPSession();

// A datagram that arrived on the game socket: true when it is a query of the
// online reporting (at least two bytes, 0xFE 0xFD first) and the session's
// reporting runs, which then answers it in its next pass; false leaves it to the
// caller. The user pointer is not used (the session's reporting answers).
bool ForwardGameSpyQueryPacket(uint32_t address, uint16_t port, const char* data, int length, void* user);

}  // namespace mv2::mp

// The engine library's exported multiplayer functions. Without a session every one
// but the two start functions does nothing and returns 0 or false; null output
// pointers are skipped.

// The host program's online voice and NAT negotiation for the sessions started
// from now on: the main program's build of the session (MPProgramOnline). Null
// gives the engine library's own.
MV2_EXPORT void MV2EngineMPSetProgramOnline(mv2::mp::MPProgramOnline* program);
// False without the engine's context (SetMultiplayerContext), when a role that was
// asked for cannot start (MV2MPManager::Start), or when neither peer exists; the
// session is created in every case but the first.
MV2_EXPORT bool MV2EngineMPStartHost(bool host, bool client, const char* searchHost, int searchPort, int sport);
// True when that bike's client peer exists, even when its attempt could not start.
MV2_EXPORT bool MV2EngineMPStartHostNoBikes(bool client, const char* searchHost, int searchPort, int bikeIndex);
// As MV2MPManager::ConnectToHost: false when the attempt could not start.
MV2_EXPORT bool MV2EngineMPConnectToHost(const char* host, int port, int clientPort, int sport);
MV2_EXPORT bool MV2EngineMPConnectToHostNoBikes(const char* host, int port, int bikeIndex);
// The connected flag: raised when the host accepted our own record (for hub bikes:
// a connection), lowered when the user's bike loses the host.
MV2_EXPORT bool MV2EngineMPConnected();
// False, copying nothing, for a null list or when the list has not changed.
MV2_EXPORT bool MV2EngineMPGetHostList(mv2::mp::MV2HostListEntry* list);
MV2_EXPORT void MV2EngineMPGetStateChanges(bool* ownSlotAccepted, bool* playerListChanged, bool* newCourseData,
                                           bool* refused, bool* hostLost, bool* launched, int* ms);
MV2_EXPORT void MV2EngineMPSendClientData(int bikeIndex, float speed, float lapDistance, float courseDistance,
                                          float rideDistance, int* ping, int heartRate, int cadence);
MV2_EXPORT void MV2EngineMPGetNewPlayerList(mv2::mp::MV2PlayerRecord* records);
MV2_EXPORT void MV2EngineMPGetNewCourseData(mv2::mp::MV2SessionData* session);
MV2_EXPORT void MV2EngineMPSetNewCourseData(const mv2::mp::MV2SessionData* session);
MV2_EXPORT void MV2EngineMPHostLaunch(int startMinutes);
MV2_EXPORT void MV2EngineMPClientLaunch(int ignored, int value);
MV2_EXPORT int MV2EngineMPGetMyIndex();
MV2_EXPORT void MV2EngineMPSetPlayerListChanged();
MV2_EXPORT bool MV2EngineMPEnd();                    // false only without a session
MV2_EXPORT int MV2ClientGetMySocket(int bikeIndex);  // 0 without that bike's peer
MV2_EXPORT void MV2KT_SetHostSessionParams(const char* name, int maxPlayers, int sport, int courseIndex, int lapCount,
                                           float raceMiles, float startMiles, int countdown);
MV2_EXPORT void MV2KT_HostSendRestart(float distance);
MV2_EXPORT void MV2KT_HostSendRestartNewCourse(int courseIndex, float distance);
MV2_EXPORT void MV2KT_HostSendAddNewPlayer(int slot, int gender, int bike, char* name, char* riderTexture,
                                           char* bikeTexture);
MV2_EXPORT void MV2KT_HostRemovePlayer(int slot);
MV2_EXPORT void MV2KT_HostBroadcastAllPlayerData();
MV2_EXPORT void MV2KT_HostSendChangePlayer(int slot, int gender, int bike, char* name, char* riderTexture,
                                           char* bikeTexture, int target);
MV2_EXPORT void MV2KT_HostSendClientFinishTime(int slot, float seconds);
MV2_EXPORT void MV2KT_GetAllBikeGrades(float* grades);
// The slots (bit n for slot n) whose player was dropped or lost since the last call.
MV2_EXPORT uint32_t MV2KT_HostTakeDroppedSlots();
