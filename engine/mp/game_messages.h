#pragma once

#include "engine/mp/message_header.h"
#include "engine/mp/records.h"
#include "platform/net/message_ids.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mv2::mp {

enum MV2MessageId : uint8_t {
    MV2CLIENT_SEND_READY = 106,
    MV2CLIENT_SEND_LIVE_STATE = 107,
    MV2CLIENT_SEND_VERSION_AND_EQUIPID = 108,
    MV2MSG_UNUSED_109 = 109,
    MV2CLIENT_SEND_STATIC_DATA = 110,
    MV2SERVER_SEND_LAUNCHED = 111,
    MV2SERVER_SEND_START = 112,
    MV2SERVER_SEND_LIVE_STATE = 113,
    MV2SERVER_SEND_RESTART = 114,
    MV2SERVER_SEND_RESTART_NEW_COURSE = 115,
    MV2SERVER_SEND_PLAYER_STATUS = 116,
    MV2SERVER_SEND_ALL_LIVE_STATES = 117,
    MV2SERVER_SEND_REFUSED = 118,
    MV2SERVER_SEND_SERVER_DATA = 119,
    MV2SERVER_SEND_CLIENT_STATIC_DATA = 120,
    MV2CLIENT_SEND_CREATE_VOICE_PLAYER = 121,
    MV2SERVER_SEND_VOICE_PLAYER_LIST = 122,
    MV2SEND_VOICE_DATA = 123,
    MV2SERVER_SEND_ADD_NEW_PLAYER = 124,
    MV2CLIENT_REQUEST_AVATARS = 125,
    MV2SERVER_SEND_CHANGE_PLAYER = 126,
    MV2SERVER_SEND_FINISH_TIME = 127,
    MV2CLIENT_SEND_FINISH_TIME = 128,
    MV2CLIENT_SEND_GRADES = 129,
};

// ---- how a message travels ------------------------------------------------

enum class Direction { None, ClientToHost, HostToClients, Both };
enum class SendModeKind { None, Control, LiveState107, LiveState113, Voice };
// Whom the host sends a message to.
enum class HostTarget { None, All, AllButOwnClient, AllOrOne, One, AllThenOne, AllButFinisher };

struct SendMode {
    net::PacketPriority priority;
    net::PacketReliability reliability;
    uint8_t channel;
};
inline SendMode ControlMode() { return {net::HIGH_PRIORITY, net::RELIABLE, 0}; }
inline SendMode LiveState107Mode(int bikeIndex) {
    return {net::HIGH_PRIORITY, net::UNRELIABLE_SEQUENCED, static_cast<uint8_t>(bikeIndex + 1)};
}
// One channel per slot, so a newer state of a slot overtakes only its own older ones.
inline SendMode LiveState113Mode(int slot) {
    return {net::HIGH_PRIORITY, net::UNRELIABLE_SEQUENCED, static_cast<uint8_t>(slot + 1)};
}
inline SendMode VoiceMode() { return {net::HIGH_PRIORITY, net::UNRELIABLE_SEQUENCED, 0}; }

struct MessageInfo {
    uint8_t id;
    const char* name;
    size_t length;   // total with the header; 0 for no layout
    size_t perItem;  // variable part per count unit (117: 78, 122 and 123: 1)
    Direction direction;
    SendModeKind mode;
    HostTarget target;
};
// The entry of a game message identifier, or null outside 106..129.
const MessageInfo* FindMessageInfo(int id);

// ---- building -----------------------------------------------------------------

using Message = std::vector<uint8_t>;

Message BuildEmpty(uint64_t time, MV2MessageId id);  // 111, 112, 114, 118, 125
Message BuildReady(uint64_t time, int32_t slot);
Message BuildClientLiveState(uint64_t time, const MV2LiveState& state);
Message BuildVersionAndEquipId(uint64_t time, int32_t slot, int32_t version, int32_t equipmentId);
Message BuildStaticData(uint64_t time, MV2MessageId id, const MV2PlayerRecord& record);  // 110, 120
Message BuildServerLiveState(uint64_t time, const MV2LiveState& state, uint64_t ageMs);
Message BuildRestartNewCourse(uint64_t time, int32_t courseIndex);
Message BuildPlayerStatus(uint64_t time, int32_t slot, int32_t finishWord, int32_t statusWord);
// Past 32 states the rest are left out.
Message BuildAllLiveStates(uint64_t time, const std::vector<MV2LiveState>& states,
                           const std::array<uint64_t, kMaxSlots>& ages);
Message BuildSessionData(uint64_t time, const MV2SessionData& session);
Message BuildCreateVoicePlayer(uint64_t time, const char* first, const char* second);
// 122, 123: null data or a negative length carry no bytes; past 64 KiB the rest is cut.
Message BuildBlob(uint64_t time, MV2MessageId id, const uint8_t* data, int32_t length);
Message BuildAvatar(uint64_t time, MV2MessageId id, const MV2AvatarRecord& avatar);    // 124, 126
Message BuildFinishTime(uint64_t time, MV2MessageId id, int32_t slot, float seconds);  // 127, 128
Message BuildGrades(uint64_t time, const std::array<float, kMaxSlots>& grades);

// ---- reading ------------------------------------------------------------------
// Each reader takes a whole received message (header included) and refuses it
// unless the header names its identifier, the length is exact, slots lie in 0..31
// (-1 also where a record may have none yet), counts are at most 32 and every
// text ends inside its array.

std::optional<int32_t> ReadReady(const uint8_t* d, size_t n);
std::optional<MV2LiveState> ReadClientLiveState(const uint8_t* d, size_t n);
struct VersionAndEquipId {
    int32_t slot, version, equipmentId;
};
std::optional<VersionAndEquipId> ReadVersionAndEquipId(const uint8_t* d, size_t n);
// 110 may carry slot -1 (a joining player or a spectator); 120 always names a slot.
std::optional<MV2PlayerRecord> ReadStaticData(const uint8_t* d, size_t n, MV2MessageId id);
bool ReadEmpty(const uint8_t* d, size_t n, MV2MessageId id);
struct ServerLiveState {
    MV2LiveState state;
    uint64_t ageMs;
};
std::optional<ServerLiveState> ReadServerLiveState(const uint8_t* d, size_t n);
std::optional<int32_t> ReadRestartNewCourse(const uint8_t* d, size_t n);
struct PlayerStatus {
    int32_t slot, finishWord, statusWord;
};
std::optional<PlayerStatus> ReadPlayerStatus(const uint8_t* d, size_t n);
// The slots of the states are not checked here: a receiver skips the bad ones.
struct AllLiveStates {
    std::array<uint64_t, kMaxSlots> ages;
    std::vector<MV2LiveState> states;
};
std::optional<AllLiveStates> ReadAllLiveStates(const uint8_t* d, size_t n);
std::optional<MV2SessionData> ReadSessionData(const uint8_t* d, size_t n);
struct CreateVoicePlayer {
    std::string first, second;
};
std::optional<CreateVoicePlayer> ReadCreateVoicePlayer(const uint8_t* d, size_t n);
std::optional<std::vector<uint8_t>> ReadBlob(const uint8_t* d, size_t n, MV2MessageId id);
std::optional<MV2AvatarRecord> ReadAvatar(const uint8_t* d, size_t n, MV2MessageId id);
struct FinishTime {
    int32_t slot;
    float seconds;
};
// Also refuses a time that is not a finite number of seconds from 0 to about 24 days.
std::optional<FinishTime> ReadFinishTime(const uint8_t* d, size_t n, MV2MessageId id);
// Also refuses grades that are not finite numbers.
std::optional<std::array<float, kMaxSlots>> ReadGrades(const uint8_t* d, size_t n);

// The texture text handed to the engine: bike path, a vertical bar, rider path;
// empty when both are empty.
std::string AvatarTextureText(const char* bikeTexture, const char* riderTexture);

}  // namespace mv2::mp
