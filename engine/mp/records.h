#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace mv2::mp {

// The records of a race, laid out byte for byte as they travel: little-endian,
// packed, texts NUL-terminated inside their arrays. The same layout is kept in
// memory, so a record is copied whole into a message and out of it.
static_assert(std::endian::native == std::endian::little, "records are kept in wire order");

inline constexpr int kMaxSlots = 32;
inline constexpr int kMaxLocalBikes = 16;
inline constexpr int kHostListSize = 100;
inline constexpr int MV2_PROTOCOL_VERSION = 20110127;

#pragma pack(push, 1)

// One player position of the session.
struct MV2PlayerRecord {
    char name[101];
    uint32_t address;  // IPv4 of the player's connection as the host sees it, network order; 0 = empty
    uint16_t port;
    uint8_t unused[2];
    int32_t slot;    // -1 before the host gave one, and for a spectator
    int32_t gender;  // parity is the rider's sex
    int32_t bikeType;
    uint8_t ready;        // the player's course is loaded
    int32_t equipmentId;  // device type code of the player's machine
    uint32_t startStamp;  // host milliseconds when the start was sent; 0 before
    uint8_t liveDataSeen;
    float speed;         // mph
    float lapDistance;   // ft
    float rideDistance;  // ft
    int32_t ping;        // ms
    int32_t finishWord;  // finish time in ms once finished; before, the voice player id
    int32_t statusWord;  // 0 riding or waiting, 1 moving, 2 finished (voice codes on the own machine)
    uint8_t talking;
};

// The state of one bike.
struct MV2LiveState {
    int32_t slot;
    float speed;           // mph
    float lapDistance;     // ft
    float courseDistance;  // ft, the receiver dead-reckons from it
    float rideDistance;    // ft
    int32_t steering;      // -127..127
    float reserved;
    int32_t heartRate;
    int32_t power;
    int32_t cadence;  // plus 1000 while the sender talks
    uint8_t freeSteering;
    uint8_t reserved2;
    float position[3];
    float previousPosition[3];
    float heading[3];
};

// The session block that the host keeps and every client copies.
struct MV2SessionData {
    char name[201];
    int32_t players;
    int32_t maxPlayers;
    int32_t launchState;  // 0 waiting, 1 launched, 2 counting down
    int32_t sport;
    int32_t courseIndex;
    int32_t pathIndex;
    int32_t lapCount;     // -1 on a dedicated LAN server at start
    float raceDistance;   // miles
    float startDistance;  // miles
    uint8_t voice;
    int32_t countdown;  // seconds left to the start time
};

// The host's answer to unconnected pings.
struct MV2HostInfo {
    int32_t players;
    int32_t maxPlayers;
    int32_t launchState;
    uint8_t reserved[8];  // the client puts the arrival time here
    char address[31];
    char name[51];
    uint8_t reserved2;
};

// One entry of a client's LAN host list: the host info as it arrived, with the
// arrival time in place of its reserved bytes. An empty address marks a free entry.
struct MV2HostListEntry {
    int32_t players;
    int32_t maxPlayers;
    int32_t launchState;
    uint64_t arrivalTime;
    char address[31];
    char name[51];
};

// The body of messages 124 and 126.
struct MV2AvatarRecord {
    int32_t slot;
    int32_t gender;
    int32_t bikeType;
    char name[101];
    char riderTexture[260];
    char bikeTexture[260];
};

#pragma pack(pop)

static_assert(sizeof(MV2PlayerRecord) == 156);
static_assert(offsetof(MV2PlayerRecord, address) == 101 && offsetof(MV2PlayerRecord, slot) == 109);
static_assert(offsetof(MV2PlayerRecord, equipmentId) == 122 && offsetof(MV2PlayerRecord, liveDataSeen) == 130);
static_assert(offsetof(MV2PlayerRecord, finishWord) == 147 && offsetof(MV2PlayerRecord, talking) == 155);
static_assert(sizeof(MV2LiveState) == 78);
static_assert(offsetof(MV2LiveState, freeSteering) == 40 && offsetof(MV2LiveState, position) == 42);
static_assert(offsetof(MV2LiveState, heading) == 66);
static_assert(sizeof(MV2SessionData) == 242);
static_assert(offsetof(MV2SessionData, maxPlayers) == 205 && offsetof(MV2SessionData, sport) == 213);
static_assert(offsetof(MV2SessionData, lapCount) == 225 && offsetof(MV2SessionData, voice) == 237);
static_assert(offsetof(MV2SessionData, countdown) == 238);
static_assert(sizeof(MV2HostInfo) == 103);
static_assert(offsetof(MV2HostInfo, address) == 20 && offsetof(MV2HostInfo, name) == 51);
static_assert(sizeof(MV2HostListEntry) == 102);
static_assert(offsetof(MV2HostListEntry, arrivalTime) == 12 && offsetof(MV2HostListEntry, name) == 51);
static_assert(sizeof(MV2AvatarRecord) == 633);

// A player position of the session.
inline bool IsSlot(int slot) { return slot >= 0 && slot < kMaxSlots; }

// True when the text ends inside its array; received texts are used only then.
template <size_t N>
bool Terminated(const char (&text)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (text[i] == '\0') return true;
    return false;
}

// Copies a text into a fixed array, cut to fit, always terminated; null copies "".
template <size_t N>
void CopyText(char (&to)[N], const char* from) {
    size_t i = 0;
    if (from)
        for (; i + 1 < N && from[i]; ++i) to[i] = from[i];
    to[i] = '\0';
}

}  // namespace mv2::mp

namespace mv2::mp {
// A record copied field by field: everything but the two unused bytes.
inline void CopyPlayerRecord(MV2PlayerRecord& to, const MV2PlayerRecord& from) {
    uint8_t keep[2] = {to.unused[0], to.unused[1]};
    to = from;
    to.unused[0] = keep[0];
    to.unused[1] = keep[1];
}
}  // namespace mv2::mp
