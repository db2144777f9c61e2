// What the host sends to its players.
#include "engine/mp/mp_manager.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace mv2::mp {

namespace {
// A player's avatar follows its record this long after, so that the client has
// the record when it builds the rider.
constexpr uint64_t kAvatarAfterRecordMs = 250;

// A null pointer ends the loop at once, so missing texture names may be passed in. The cast to
// unsigned char is needed because tolower is undefined for negative values, which a plain char
// above 127 can have.
void LowerInPlace(char* text) {
    for (; text && *text; ++text) *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}
}  // namespace

// Only client peer 0 counts as the host's own client. The unassigned address stands for "nobody"
// and, used as the exclusion of a broadcast, leaves no one out.
net::SystemAddress MV2MPManager::OwnClientAddress() const {
    if (!clientPeers_[0] || !clientPeers_[0]->IsConnected()) return net::UNASSIGNED_SYSTEM_ADDRESS;
    return clientPeers_[0]->GetMyAddress();
}

// Without an own client this is the same as all.
void MV2MPManager::HostSendToAllButOwnClient(const Message& m, const SendMode& mode) {
    // With the broadcast flag set, the address names the one station to leave out; with the flag
    // clear, it names the only receiver. The other senders follow the same convention.
    HostSend(m, mode, OwnClientAddress(), true);
}

void MV2MPManager::HostSendStart() {
    if (!hostPeer_) return;
    HostSend(BuildEmpty(Now(), MV2SERVER_SEND_START), ControlMode(), net::UNASSIGNED_SYSTEM_ADDRESS, true);
    // Only occupied slots without a stamp get one, so a repeated start keeps the time of the first
    // one.
    for (auto& r : records_)
        if (r.address != 0 && r.startStamp == 0) r.startStamp = TimeGetTime();
}

// An unassigned target means every player. The same value then serves as the empty exclusion of
// the broadcast, so target and flag must be derived together.
void MV2MPManager::HostSendSessionData(net::SystemAddress target) {
    if (!hostPeer_) return;
    bool all = target.IsUnassigned();
    Log(all ? "Broadcasting new SERVER DATA ...\n" : "Sending new SERVER DATA to New player...\n");
    HostSend(BuildSessionData(Now(), session_), ControlMode(), target, all);
}

// Takes one of three ways: a broadcast for an unassigned target, the add-player sequence on a
// spectating host that was not launched through GameSpy, or a single message to the newcomer.
void MV2MPManager::HostSendStaticData(const MV2PlayerRecord& record, net::SystemAddress target) {
    if (!hostPeer_) return;
    if (target.IsUnassigned()) {
        Log("Broadcasting new STATIC player data for: %d (%s)  Gender:%d   Bike:%d\n", record.slot, record.name,
            record.gender, record.bikeType);
        HostSend(BuildStaticData(Now(), MV2SERVER_SEND_CLIENT_STATIC_DATA, record), ControlMode(), target, true);
        return;
    }
    // This way goes through HostSendAddNewPlayer, which broadcasts, so all players get the record
    // again and not just the target. The null textures leave the stored avatar entry of the slot
    // as it is.
    if (G().GSSpectator && !G().GSGameSpyLaunched) {
        // The record may be an element of records_, whose name HostSendAddNewPlayer rewrites from
        // its argument. The copy keeps source and destination apart.
        char name[sizeof record.name];
        std::memcpy(name, record.name, sizeof name);
        HostSendAddNewPlayer(record.slot, record.gender, record.bikeType, name, nullptr, nullptr);
        return;
    }
    Log("Sending STATIC player data for: %d (%s)  Gender:%d   Bike:%d  to NEW player\n", record.slot, record.name,
        record.gender, record.bikeType);
    HostSend(BuildStaticData(Now(), MV2SERVER_SEND_CLIENT_STATIC_DATA, record), ControlMode(), target, false);
}

// Sends the newest state of one slot to the players and, where riders exist, feeds the same state
// to the host's own engine, since the broadcast leaves the own client out.
void MV2MPManager::HostSendLiveState(int slot) {
    if (!hostPeer_ || !IsSlot(slot)) return;
    const LiveStore& store = liveStores_[slot];
    // This is a copy, so the changes below do not reach the store. The slot number comes from the
    // record and can be -1, which is why it is checked again before the local delivery.
    MV2LiveState state = store.state;
    state.slot = records_[slot].slot;
    uint64_t age = 0;
    if (store.headerTime == 0) {
        // A local bike of the host, fed through the client-data export.
        const MV2LiveState& local = localBikeStates_[slot];
        // Only these six values are replaced; the other fields keep what the store holds.
        state.speed = local.speed;
        state.lapDistance = local.lapDistance;
        state.courseDistance = local.courseDistance;
        state.rideDistance = local.rideDistance;
        state.heartRate = local.heartRate;
        state.cadence = local.cadence;
    } else if (Now() > store.headerTime) {
        // The age tells receivers how old the state already is: a header time of 5000 read at 5040
        // gives 40 ms. A header time in the future never gets here and keeps age 0, because the
        // unsigned difference would wrap to a huge number.
        age = Now() - store.headerTime;
    }
    uint64_t now = Now();
    HostSendToAllButOwnClient(BuildServerLiveState(now, state, age), LiveState113Mode(slot));
    // The host's own rider is skipped, so a state from the network path never overwrites it. The
    // local copy carries age 0.
    if (engine_.RidersExist() && state.slot != Game().ownMultiplayerSlot && IsSlot(state.slot)) {
        Message local = BuildServerLiveState(now, state, 0);
        engine_.ApplyNetworkState(state.slot, local.data(), local.size());
    }
}

// An empty name marks a free slot here. HostRemovePlayer clears the first character, which takes a
// removed rider out of this loop.
void MV2MPManager::HostBroadcastAllPlayerData() {
    for (int slot = 0; slot < kMaxSlots; ++slot)
        if (records_[slot].name[0] != '\0') HostSendLiveState(slot);
}

void MV2MPManager::HostSendRestart(float distance) {
    if (!hostPeer_) return;
    HostSend(BuildEmpty(Now(), MV2SERVER_SEND_RESTART), ControlMode(), net::UNASSIGNED_SYSTEM_ADDRESS, true);
    // A negative distance means that the local bikes keep their positions. Zero is a real value
    // and puts them back at the start.
    if (distance >= 0) {
        for (auto& s : localBikeStates_) s.lapDistance = s.courseDistance = s.rideDistance = distance;
    }
    for (auto& r : records_) {
        r.statusWord = 0;
        // The status word is cleared for every record, the finish word only where the record has a
        // port.
        if (r.port != 0) r.finishWord = 0;
    }
}

// Differs from HostSendRestart in that it takes over the course index and leaves the status and
// finish words of the records alone.
void MV2MPManager::HostSendRestartNewCourse(int courseIndex, float distance) {
    if (!hostPeer_) return;
    HostSend(BuildRestartNewCourse(Now(), courseIndex), ControlMode(), net::UNASSIGNED_SYSTEM_ADDRESS, true);
    Game().courseIndex = courseIndex;
    if (distance >= 0) {
        for (auto& s : localBikeStates_) s.lapDistance = s.courseDistance = s.rideDistance = distance;
    }
}

// Registers a rider if the host owns it, stores its textures, then announces the record and, after
// a delay, the avatar. The texture buffers belong to the caller and may be changed here, so they
// must be writable.
void MV2MPManager::HostSendAddNewPlayer(int slot, int gender, int bike, const char* name, char* riderTexture,
                                        char* bikeTexture) {
    if (!hostPeer_ || !IsSlot(slot)) return;
    MV2PlayerRecord& r = records_[slot];
    // Riders of the host carry the host's own address in their record. HostBroadcastFinishTime
    // later recognizes them by it.
    net::SystemAddress own = hostPeer_->GetOwnAddress();
    // A rider of a dedicated server exists only there. A slot that a player holds
    // over the network keeps its address, or its states and its departure would
    // no longer be matched to it.
    bool networkPlayer = r.address != 0 && !RecordHasAddress(r, own);
    if (G().GSSpectator && (!G().GSGameSpyLaunched || G().LANServerMode) && !networkPlayer) {
        r.address = own.binaryAddress;
        r.port = own.port;
        r.gender = gender;
        r.bikeType = bike;
        r.slot = slot;
        r.ready = 1;
        CopyText(r.name, name);
        r.equipmentId = 0;
    }
    if (riderTexture || bikeTexture) {
        // Lowering works in the caller's buffers, so the avatar message built further down carries
        // the lowered names too. It happens only while the slot has no stored entry.
        auto entry = avatars_.find(slot);
        if (entry == avatars_.end()) {
            LowerInPlace(bikeTexture);
            LowerInPlace(riderTexture);
        }
        // The pair holds the bike texture first and the rider texture second, the reverse of the
        // parameter order. A null name is stored as an empty string.
        avatars_[slot] = {bikeTexture ? bikeTexture : "", riderTexture ? riderTexture : ""};
    }
    HostSend(BuildStaticData(Now(), MV2SERVER_SEND_CLIENT_STATIC_DATA, r), ControlMode(),
             net::UNASSIGNED_SYSTEM_ADDRESS, true);
    MV2AvatarRecord a{};
    a.slot = slot;
    a.gender = gender;
    a.bikeType = bike;
    CopyText(a.name, name);
    CopyText(a.riderTexture, riderTexture);
    CopyText(a.bikeTexture, bikeTexture);
    HostSendAfter(kAvatarAfterRecordMs, BuildAvatar(Now(), MV2SERVER_SEND_ADD_NEW_PLAYER, a), ControlMode(),
                  net::UNASSIGNED_SYSTEM_ADDRESS, true);
    // A rider of the host sends no version. A network player announced to a newcomer
    // still owes its own, or one that never sends it would stay for good.
    if (!networkPlayer) versionTimers_[slot] = 0;
}

// Builds a single avatar message without the spacing that a new player needs. An unassigned target
// makes it a broadcast.
void MV2MPManager::HostSendChangePlayer(int slot, int gender, int bike, const char* name, const char* riderTexture,
                                        const char* bikeTexture, net::SystemAddress target) {
    if (!hostPeer_ || !IsSlot(slot)) return;
    MV2AvatarRecord a{};
    a.slot = slot;
    a.gender = gender;
    a.bikeType = bike;
    CopyText(a.name, name);
    CopyText(a.riderTexture, riderTexture);
    CopyText(a.bikeTexture, bikeTexture);
    HostSend(BuildAvatar(Now(), MV2SERVER_SEND_CHANGE_PLAYER, a), ControlMode(), target, target.IsUnassigned());
    // The host's record changes even when only one station was told. The stored textures in
    // avatars_ are not touched.
    CopyText(records_[slot].name, name);
    records_[slot].gender = gender;
    records_[slot].bikeType = bike;
}

// Frees the slot and announces the emptied record. The slot number is left in place on purpose:
// receivers use it as the index of the record to overwrite.
void MV2MPManager::HostRemovePlayer(int slot) {
    if (!hostPeer_ || !IsSlot(slot)) return;
    MV2PlayerRecord& r = records_[slot];
    r.address = 0;
    r.port = 0;
    r.gender = 0;
    r.bikeType = 0;
    r.ready = 0;
    r.name[0] = '\0';
    r.equipmentId = 0;
    avatars_.erase(slot);
    HostSend(BuildStaticData(Now(), MV2SERVER_SEND_CLIENT_STATIC_DATA, r), ControlMode(),
             net::UNASSIGNED_SYSTEM_ADDRESS, true);
}

void MV2MPManager::HostBroadcastFinishTime(int slot, float seconds) {
    if (!hostPeer_ || !IsSlot(slot)) return;
    MV2PlayerRecord& r = records_[slot];
    // The finisher is left out of the broadcast. A record with port 0 has no station behind it, so
    // then nobody is left out.
    net::SystemAddress finisher = r.port != 0 ? RecordAddress(r) : net::UNASSIGNED_SYSTEM_ADDRESS;
    HostSend(BuildFinishTime(Now(), MV2SERVER_SEND_FINISH_TIME, slot, seconds), ControlMode(), finisher, true);
    // For a rider with the host's own address the host enters the result itself, in milliseconds:
    // 83.25 seconds become 83250.
    if (RecordHasAddress(r, hostPeer_->GetOwnAddress())) {
        r.statusWord = 2;
        r.finishWord = static_cast<int32_t>(seconds * 1000.0f);
    }
    Log("Broadcasting finish time for: %d (%s)\n", slot, r.name);
}

// Works in two directions: all players learn the new status of this slot, then the player of this
// slot is told about each other slot with a voice id. Without the second step a late joiner would
// not know who was there before.
void MV2MPManager::HostSendPlayerStatus(int slot, int word, int status) {
    if (!hostPeer_ || !IsSlot(slot)) return;
    // The voice id has a word of its own: a finish time must not take its place.
    voiceIds_[slot] = word;
    HostSend(BuildPlayerStatus(Now(), slot, word, status), ControlMode(), net::UNASSIGNED_SYSTEM_ADDRESS, true);
    net::SystemAddress player = RecordAddress(records_[slot]);
    for (int i = 0; i < kMaxSlots; ++i) {
        const MV2PlayerRecord& r = records_[i];
        // An id of 0 means that the slot has no voice, so there is nothing to report for it.
        if (i == slot || r.address == 0 || voiceIds_[i] == 0) continue;
        HostSend(BuildPlayerStatus(Now(), i, voiceIds_[i], r.statusWord), ControlMode(), player, false);
    }
}

void MV2MPManager::HostSendVoicePlayerList(const uint8_t* data, int length) {
    if (!hostPeer_) return;
    HostSend(BuildBlob(Now(), MV2SERVER_SEND_VOICE_PLAYER_LIST, data, length), ControlMode(),
             net::UNASSIGNED_SYSTEM_ADDRESS, true);
}

void MV2MPManager::RelayVoiceData(int bikeIndex, const uint8_t* data, int length) {
    if (!hostPeer_) return;
    net::SystemAddress except = net::UNASSIGNED_SYSTEM_ADDRESS;
    // The speaking bike's own client is left out so that it does not get its voice back.
    // ClientPeer gives null for an index out of range, and then the data goes to everyone.
    if (MV2ClientPeer* own = ClientPeer(bikeIndex); own && own->IsConnected()) except = own->GetMyAddress();
    HostSend(BuildBlob(Now(), MV2SEND_VOICE_DATA, data, length), VoiceMode(), except, true);
}

}  // namespace mv2::mp
