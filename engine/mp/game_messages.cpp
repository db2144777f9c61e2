/*
 * Lays out the game messages byte by byte and checks them on arrival. Each builder makes a
 * zero-filled buffer of the final length with the header in its first 10 bytes, then writes any
 * fields at fixed offsets. The reader of a message uses the same offsets and lengths, so builder,
 * reader and catalogue row must change together. Readers check the identifier and the length
 * before they use the contents, then test such slots, counts, texts or numbers as need it, and
 * refuse the whole message at the first failure.
 */
#include "engine/mp/game_messages.h"

#include "platform/net/byte_order.h"

#include <cmath>
#include <cstring>

namespace mv2::mp {

namespace {

using D = Direction;
using M = SendModeKind;
using T = HostTarget;

// Indexed by identifier minus 106, so the rows must stay in identifier order without gaps; 109
// keeps its row although it has no layout. The builders and readers below repeat these lengths as
// literals and do not look them up here.
constexpr MessageInfo kCatalogue[] = {
    {106, "MV2CLIENT_SEND_READY", 14, 0, D::ClientToHost, M::Control, T::None},
    {107, "MV2CLIENT_SEND_LIVE_STATE", 88, 0, D::ClientToHost, M::LiveState107, T::None},
    {108, "MV2CLIENT_SEND_VERSION_AND_EQUIPID", 22, 0, D::ClientToHost, M::Control, T::None},
    {109, "MV2MSG_UNUSED_109", 0, 0, D::None, M::None, T::None},
    {110, "MV2CLIENT_SEND_STATIC_DATA", 166, 0, D::ClientToHost, M::Control, T::None},
    {111, "MV2SERVER_SEND_LAUNCHED", 10, 0, D::HostToClients, M::Control, T::AllButOwnClient},
    {112, "MV2SERVER_SEND_START", 10, 0, D::HostToClients, M::Control, T::All},
    {113, "MV2SERVER_SEND_LIVE_STATE", 96, 0, D::HostToClients, M::LiveState113, T::AllButOwnClient},
    {114, "MV2SERVER_SEND_RESTART", 10, 0, D::HostToClients, M::Control, T::All},
    {115, "MV2SERVER_SEND_RESTART_NEW_COURSE", 14, 0, D::HostToClients, M::Control, T::All},
    {116, "MV2SERVER_SEND_PLAYER_STATUS", 22, 0, D::HostToClients, M::Control, T::AllThenOne},
    {117, "MV2SERVER_SEND_ALL_LIVE_STATES", 274, 78, D::HostToClients, M::None, T::None},
    {118, "MV2SERVER_SEND_REFUSED", 10, 0, D::HostToClients, M::Control, T::One},
    {119, "MV2SERVER_SEND_SERVER_DATA", 252, 0, D::HostToClients, M::Control, T::AllOrOne},
    {120, "MV2SERVER_SEND_CLIENT_STATIC_DATA", 166, 0, D::HostToClients, M::Control, T::AllOrOne},
    {121, "MV2CLIENT_SEND_CREATE_VOICE_PLAYER", 212, 0, D::ClientToHost, M::None, T::None},
    {122, "MV2SERVER_SEND_VOICE_PLAYER_LIST", 14, 1, D::HostToClients, M::Control, T::All},
    {123, "MV2SEND_VOICE_DATA", 14, 1, D::Both, M::Voice, T::AllButOwnClient},
    {124, "MV2SERVER_SEND_ADD_NEW_PLAYER", 643, 0, D::HostToClients, M::Control, T::All},
    {125, "MV2CLIENT_REQUEST_AVATARS", 10, 0, D::ClientToHost, M::Control, T::None},
    {126, "MV2SERVER_SEND_CHANGE_PLAYER", 643, 0, D::HostToClients, M::Control, T::AllOrOne},
    {127, "MV2SERVER_SEND_FINISH_TIME", 18, 0, D::HostToClients, M::Control, T::AllButFinisher},
    {128, "MV2CLIENT_SEND_FINISH_TIME", 18, 0, D::ClientToHost, M::Control, T::None},
    {129, "MV2CLIENT_SEND_GRADES", 138, 0, D::ClientToHost, M::Control, T::None},
};
// Catches a missing or surplus row, but not two rows that are swapped.
static_assert(std::size(kCatalogue) == kLastGameMessage - kFirstGameMessage + 1);

// The largest voice blob we build or accept; a datagram cannot carry more anyway.
constexpr int32_t kMaxBlob = 64 * 1024;

// The zero fill matters where a builder leaves a gap: bytes 14 to 17 of message 117 are never
// written and go out as 0.
Message Start(uint64_t time, uint8_t id, size_t length) {
    Message m(length, 0);
    WriteMessageHeader(m.data(), id, time);
    return m;
}
void PutInt(Message& m, size_t at, int32_t v) { net::PutU32(m.data() + at, static_cast<uint32_t>(v)); }
// Copies the float's own bytes, since an offset such as 14 is not aligned for a direct store.
// GetFloat undoes exactly this.
void PutFloat(Message& m, size_t at, float v) { std::memcpy(m.data() + at, &v, 4); }
// The record's memory is its wire layout, so a changed field or padding in R changes the message.
// R must be trivially copyable and fit the length given to Start: in message 107 the live state
// takes the 78 bytes from 10 to 87.
template <class R>
void PutRecord(Message& m, size_t at, const R& r) {
    std::memcpy(m.data() + at, &r, sizeof r);
}

int32_t GetInt(const uint8_t* d, size_t at) { return static_cast<int32_t>(net::GetU32(d + at)); }
float GetFloat(const uint8_t* d, size_t at) {
    float v;
    std::memcpy(&v, d + at, 4);
    return v;
}
// Copies the bytes out instead of casting the pointer, which may be misaligned for R. There is no
// bounds check here, so the caller must have checked the message length first.
template <class R>
R GetRecord(const uint8_t* d, size_t at) {
    R r;
    std::memcpy(&r, d + at, sizeof r);
    return r;
}

// The message when it carries this identifier and is exactly this long.
const uint8_t* Exact(const uint8_t* d, size_t n, uint8_t id, size_t length) {
    auto h = ReadMessageHeader(d, n);
    return h && h->messageId == id && n == length ? d : nullptr;
}

// A text without a NUL inside its array would let a later string read run on past it, so both of
// these tests guard the records before they are handed out.
bool RecordTextsEnd(const MV2PlayerRecord& r) { return Terminated(r.name); }
bool AvatarTextsEnd(const MV2AvatarRecord& a) {
    return Terminated(a.name) && Terminated(a.riderTexture) && Terminated(a.bikeTexture);
}

}  // namespace

const MessageInfo* FindMessageInfo(int id) {
    // Keeps the index inside the table: 106 gives row 0 and 129 gives row 23.
    if (id < kFirstGameMessage || id > kLastGameMessage) return nullptr;
    return &kCatalogue[id - kFirstGameMessage];
}

// ---- building -------------------------------------------------------------------

Message BuildEmpty(uint64_t time, MV2MessageId id) { return Start(time, id, 10); }

Message BuildReady(uint64_t time, int32_t slot) {
    Message m = Start(time, MV2CLIENT_SEND_READY, 14);
    PutInt(m, 10, slot);
    return m;
}

Message BuildClientLiveState(uint64_t time, const MV2LiveState& state) {
    Message m = Start(time, MV2CLIENT_SEND_LIVE_STATE, 88);
    PutRecord(m, 10, state);
    return m;
}

Message BuildVersionAndEquipId(uint64_t time, int32_t slot, int32_t version, int32_t equipmentId) {
    Message m = Start(time, MV2CLIENT_SEND_VERSION_AND_EQUIPID, 22);
    PutInt(m, 10, slot);
    PutInt(m, 14, version);
    PutInt(m, 18, equipmentId);
    return m;
}

// Both directions share one layout, and only the identifier tells a client's record from the
// host's.
Message BuildStaticData(uint64_t time, MV2MessageId id, const MV2PlayerRecord& record) {
    Message m = Start(time, id, 166);
    PutRecord(m, 10, record);
    return m;
}

Message BuildServerLiveState(uint64_t time, const MV2LiveState& state, uint64_t ageMs) {
    Message m = Start(time, MV2SERVER_SEND_LIVE_STATE, 96);
    PutRecord(m, 10, state);
    // The state ends at 10 + 78 = 88, so the age follows it directly and fills the message to 96.
    net::PutU64(m.data() + 88, ageMs);
    return m;
}

Message BuildRestartNewCourse(uint64_t time, int32_t courseIndex) {
    Message m = Start(time, MV2SERVER_SEND_RESTART_NEW_COURSE, 14);
    PutInt(m, 10, courseIndex);
    return m;
}

Message BuildPlayerStatus(uint64_t time, int32_t slot, int32_t finishWord, int32_t statusWord) {
    Message m = Start(time, MV2SERVER_SEND_PLAYER_STATUS, 22);
    PutInt(m, 10, slot);
    PutInt(m, 14, finishWord);
    PutInt(m, 18, statusWord);
    return m;
}

Message BuildAllLiveStates(uint64_t time, const std::vector<MV2LiveState>& states,
                           const std::array<uint64_t, kMaxSlots>& ages) {
    // The cut also keeps the count within what ReadAllLiveStates accepts.
    size_t count = std::min<size_t>(states.size(), kMaxSlots);
    Message m = Start(time, MV2SERVER_SEND_ALL_LIVE_STATES, 274 + 78 * count);
    PutInt(m, 10, static_cast<int32_t>(count));
    // All 32 ages are written whatever the count, filling bytes 18 to 273. The states follow from
    // 274, so two of them make a message of 274 + 156 = 430 bytes.
    for (int k = 0; k < kMaxSlots; ++k) net::PutU64(m.data() + 18 + 8 * k, ages[k]);
    for (size_t i = 0; i < count; ++i) PutRecord(m, 274 + 78 * i, states[i]);
    return m;
}

Message BuildSessionData(uint64_t time, const MV2SessionData& session) {
    Message m = Start(time, MV2SERVER_SEND_SERVER_DATA, 252);
    PutRecord(m, 10, session);
    return m;
}

Message BuildCreateVoicePlayer(uint64_t time, const char* first, const char* second) {
    Message m = Start(time, MV2CLIENT_SEND_CREATE_VOICE_PLAYER, 212);
    // The two arrays fill bytes 10 to 110 and 111 to 211. Both are sent whole, however short the
    // texts are, which keeps the length fixed at 212.
    char a[101], b[101];
    CopyText(a, first);
    CopyText(b, second);
    std::memcpy(m.data() + 10, a, 101);
    std::memcpy(m.data() + 111, b, 101);
    return m;
}

Message BuildBlob(uint64_t time, MV2MessageId id, const uint8_t* data, int32_t length) {
    if (!data || length < 0) length = 0;
    // ReadBlob applies the same limit, so a blob cut here is still accepted. The cut comes before
    // the length is written, so the number at 10 matches the bytes that follow.
    length = std::min(length, kMaxBlob);
    Message m = Start(time, id, 14 + static_cast<size_t>(length));
    PutInt(m, 10, length);
    if (length > 0) std::memcpy(m.data() + 14, data, static_cast<size_t>(length));
    return m;
}

Message BuildAvatar(uint64_t time, MV2MessageId id, const MV2AvatarRecord& avatar) {
    Message m = Start(time, id, 643);
    PutRecord(m, 10, avatar);
    return m;
}

// Slot and time are written as given; the range checks are made in ReadFinishTime on the receiving
// side.
Message BuildFinishTime(uint64_t time, MV2MessageId id, int32_t slot, float seconds) {
    Message m = Start(time, id, 18);
    PutInt(m, 10, slot);
    PutFloat(m, 14, seconds);
    return m;
}

Message BuildGrades(uint64_t time, const std::array<float, kMaxSlots>& grades) {
    Message m = Start(time, MV2CLIENT_SEND_GRADES, 138);
    // One float per slot: 32 times 4 bytes from offset 10 end at 138.
    for (int i = 0; i < kMaxSlots; ++i) PutFloat(m, 10 + 4 * i, grades[i]);
    return m;
}

// ---- reading ---------------------------------------------------------------------

std::optional<int32_t> ReadReady(const uint8_t* d, size_t n) {
    if (!Exact(d, n, MV2CLIENT_SEND_READY, 14)) return std::nullopt;
    int32_t slot = GetInt(d, 10);
    if (!IsSlot(slot)) return std::nullopt;
    return slot;
}

std::optional<MV2LiveState> ReadClientLiveState(const uint8_t* d, size_t n) {
    if (!Exact(d, n, MV2CLIENT_SEND_LIVE_STATE, 88)) return std::nullopt;
    auto s = GetRecord<MV2LiveState>(d, 10);
    // Of the state's fields only the slot is checked; the others reach the caller as they were
    // received.
    if (!IsSlot(s.slot)) return std::nullopt;
    return s;
}

std::optional<VersionAndEquipId> ReadVersionAndEquipId(const uint8_t* d, size_t n) {
    if (!Exact(d, n, MV2CLIENT_SEND_VERSION_AND_EQUIPID, 22)) return std::nullopt;
    VersionAndEquipId v{GetInt(d, 10), GetInt(d, 14), GetInt(d, 18)};
    if (!IsSlot(v.slot)) return std::nullopt;
    return v;
}

std::optional<MV2PlayerRecord> ReadStaticData(const uint8_t* d, size_t n, MV2MessageId id) {
    if (!Exact(d, n, id, 166)) return std::nullopt;
    auto r = GetRecord<MV2PlayerRecord>(d, 10);
    // A record returned for 110 can therefore hold slot -1, which the caller must rule out before
    // using it as an index.
    bool slotOk = IsSlot(r.slot) || (id == MV2CLIENT_SEND_STATIC_DATA && r.slot == -1);
    if (!slotOk || !RecordTextsEnd(r)) return std::nullopt;
    return r;
}

bool ReadEmpty(const uint8_t* d, size_t n, MV2MessageId id) { return Exact(d, n, id, 10) != nullptr; }

std::optional<ServerLiveState> ReadServerLiveState(const uint8_t* d, size_t n) {
    if (!Exact(d, n, MV2SERVER_SEND_LIVE_STATE, 96)) return std::nullopt;
    ServerLiveState s{GetRecord<MV2LiveState>(d, 10), net::GetU64(d + 88)};
    if (!IsSlot(s.state.slot)) return std::nullopt;
    return s;
}

std::optional<int32_t> ReadRestartNewCourse(const uint8_t* d, size_t n) {
    if (!Exact(d, n, MV2SERVER_SEND_RESTART_NEW_COURSE, 14)) return std::nullopt;
    // The index is returned as received, negative values included, so its range is for the caller
    // to check.
    return GetInt(d, 10);
}

std::optional<PlayerStatus> ReadPlayerStatus(const uint8_t* d, size_t n) {
    if (!Exact(d, n, MV2SERVER_SEND_PLAYER_STATUS, 22)) return std::nullopt;
    PlayerStatus s{GetInt(d, 10), GetInt(d, 14), GetInt(d, 18)};
    if (!IsSlot(s.slot)) return std::nullopt;
    return s;
}

std::optional<AllLiveStates> ReadAllLiveStates(const uint8_t* d, size_t n) {
    auto h = ReadMessageHeader(d, n);
    // The count at offset 10 can be read only once the fixed part is known to be there, so a
    // minimum length is tested first and the exact one after the count is known.
    if (!h || h->messageId != MV2SERVER_SEND_ALL_LIVE_STATES || n < 274) return std::nullopt;
    int32_t count = GetInt(d, 10);
    // The range tests come before the cast, which would turn -1 into a huge size. For a count of 2
    // only a length of 430 passes.
    if (count < 0 || count > kMaxSlots || n != 274 + 78 * static_cast<size_t>(count)) return std::nullopt;
    AllLiveStates all;
    for (int k = 0; k < kMaxSlots; ++k) all.ages[k] = net::GetU64(d + 18 + 8 * k);
    for (int32_t i = 0; i < count; ++i) all.states.push_back(GetRecord<MV2LiveState>(d, 274 + 78 * i));
    return all;
}

std::optional<MV2SessionData> ReadSessionData(const uint8_t* d, size_t n) {
    if (!Exact(d, n, MV2SERVER_SEND_SERVER_DATA, 252)) return std::nullopt;
    auto s = GetRecord<MV2SessionData>(d, 10);
    if (!Terminated(s.name)) return std::nullopt;
    return s;
}

std::optional<CreateVoicePlayer> ReadCreateVoicePlayer(const uint8_t* d, size_t n) {
    if (!Exact(d, n, MV2CLIENT_SEND_CREATE_VOICE_PLAYER, 212)) return std::nullopt;
    char a[101], b[101];
    std::memcpy(a, d + 10, 101);
    std::memcpy(b, d + 111, 101);
    // Both arrays must be known to hold a NUL before the return, as making a string from a char
    // array reads on until it finds one.
    if (!Terminated(a) || !Terminated(b)) return std::nullopt;
    return CreateVoicePlayer{a, b};
}

std::optional<std::vector<uint8_t>> ReadBlob(const uint8_t* d, size_t n, MV2MessageId id) {
    auto h = ReadMessageHeader(d, n);
    if (!h || h->messageId != id || n < 14) return std::nullopt;
    int32_t length = GetInt(d, 10);
    if (length < 0 || length > kMaxBlob || n != 14 + static_cast<size_t>(length)) return std::nullopt;
    // Here n equals 14 + length, so the range holds just the announced bytes. A length of 0 gives
    // an empty vector, which is different from a refusal.
    return std::vector<uint8_t>(d + 14, d + n);
}

std::optional<MV2AvatarRecord> ReadAvatar(const uint8_t* d, size_t n, MV2MessageId id) {
    if (!Exact(d, n, id, 643)) return std::nullopt;
    auto a = GetRecord<MV2AvatarRecord>(d, 10);
    if (!IsSlot(a.slot) || !AvatarTextsEnd(a)) return std::nullopt;
    return a;
}

std::optional<FinishTime> ReadFinishTime(const uint8_t* d, size_t n, MV2MessageId id) {
    if (!Exact(d, n, id, 18)) return std::nullopt;
    // The limit of 2.0e6 seconds is 2.0e9 milliseconds, below the 2147483647 that a signed 32-bit
    // word can hold. The finite test is needed as well, because a NaN makes both comparisons false
    // and would pass them.
    FinishTime f{GetInt(d, 10), GetFloat(d, 14)};
    // The time becomes a whole count of milliseconds in a 32-bit word.
    if (!IsSlot(f.slot) || !std::isfinite(f.seconds) || f.seconds < 0 || f.seconds > 2.0e6f) return std::nullopt;
    return f;
}

std::optional<std::array<float, kMaxSlots>> ReadGrades(const uint8_t* d, size_t n) {
    if (!Exact(d, n, MV2CLIENT_SEND_GRADES, 138)) return std::nullopt;
    std::array<float, kMaxSlots> g{};
    for (int i = 0; i < kMaxSlots; ++i) {
        g[i] = GetFloat(d, 10 + 4 * i);
        // One NaN or infinity refuses all 32 grades; negative grades pass.
        if (!std::isfinite(g[i])) return std::nullopt;
    }
    return g;
}

std::string AvatarTextureText(const char* bikeTexture, const char* riderTexture) {
    // Null counts as empty, since a std::string must not be built from a null pointer.
    std::string bike = bikeTexture ? bikeTexture : "", rider = riderTexture ? riderTexture : "";
    if (bike.empty() && rider.empty()) return "";
    // The bar stays when one side is empty, so the position still tells the two apart: a rider "r"
    // alone gives "|r" and a bike "b" alone gives "b|".
    return bike + "|" + rider;
}

}  // namespace mv2::mp
