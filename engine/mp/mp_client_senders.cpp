// What a client sends to its host.
#include "engine/mp/mp_manager.h"

#include <cmath>
#include <cstring>

namespace mv2::mp {

namespace {
// Spreads a SendMode over the peer's separate priority, reliability and channel arguments, so the
// senders below only choose a mode.
void ClientSend(MV2ClientPeer& peer, const Message& m, const SendMode& mode) {
    peer.Send(m.data(), m.size(), mode.priority, mode.reliability, mode.channel);
}
}  // namespace

// Builds the state of the user's own rider and hands it on in one of two ways: the host machine
// writes it into its own store and relays it, while a client sends it to the host through peer 0.
// Even the host machine needs peer 0 to exist, or nothing happens. An Immediate style of timing
// skips the cadence check and leaves the cadence untouched.
void MV2MPManager::SendOwnLiveState(LiveStateTiming timing) {
    int own = Game().ownMultiplayerSlot;
    if (!clientPeers_[0] || !IsSlot(own)) return;
    bool hostMachine = hostPeer_ != nullptr;
    // One rate for every station, the host machine's own rider included: its state
    // is relayed to every client, and each extra one costs them all a message.
    if (timing == LiveStateTiming::Scheduled && !sendCadences_[0].Take(NowUs())) return;
    uint64_t now = Now();
    // SendClientData sends for a connected bike only once its entry here is nonzero, so this also
    // opens that path for bike 0.
    lastSendTimes_[0] = now;

    MV2LiveState s{};
    // The message carries the remapped index, while records_ and liveStores_ are indexed by the
    // unmapped own slot.
    s.slot = slotRemap_[own];
    MV2PlayerRecord& r = records_[own];
    // Until the rider is ready and the engine has the bike, position, speed and distances stay
    // zero, but steering, heart rate, power and cadence still go out.
    if (r.ready) {
        if (auto bike = engine_.GetBike(slotRemap_[own])) {
            std::memcpy(s.position, bike->position, sizeof s.position);
            std::memcpy(s.heading, bike->cameraForward, sizeof s.heading);
            s.speed = bike->autoRideSpeed > 0 ? bike->autoRideSpeed : bike->speed;
            s.lapDistance = bike->lapDistance;
            s.courseDistance = bike->courseDistance;
            s.rideDistance = bike->autoRide ? bike->savedRideDistance : bike->rideDistance;
            s.freeSteering = bike->freeSteering;
        }
    }
    s.steering = Game().steering;
    s.heartRate = Game().heartRate;
    s.power = Game().power;
    // The talking flag travels inside the cadence: 85 goes out as 1085 while the rider talks. The
    // two can be told apart only while real cadences stay below 1000.
    s.cadence = Game().cadence + (r.talking ? 1000 : 0);
    // The old position must be copied out before the new one replaces it; swapped, both fields
    // would hold the current position.
    std::memcpy(s.previousPosition, previousPosition_, sizeof previousPosition_);
    std::memcpy(previousPosition_, s.position, sizeof previousPosition_);
    // The first movement takes the status from 0 to 1. Testing for 0 keeps the 2 that
    // SendFinishTime sets from being overwritten.
    if (s.speed > 0 && r.statusWord == 0) r.statusWord = 1;

    if (hostMachine) {
        LiveStore& store = liveStores_[own];
        store.receiveTime = store.lastAcceptedStamp = store.headerTime = now;
        store.state = s;
        HostSendLiveState(s.slot);
    } else {
        ClientSend(*clientPeers_[0], BuildClientLiveState(now, s), LiveState107Mode(0));
    }
}

void MV2MPManager::SendFinishTime(int slot, float seconds) {
    // The upper bound keeps the conversion to milliseconds within int32_t: 2.0e6 s gives 2.0e9,
    // below 2,147,483,647. NaN and infinity have to be stopped here too, as converting them to an
    // integer is undefined.
    if (!clientPeers_[0] || !IsSlot(slot) || !std::isfinite(seconds) || seconds < 0 || seconds > 2.0e6f) return;
    MV2PlayerRecord& r = records_[slot];
    // Both words are tested because a time below 1 ms truncates to a finishWord of 0, and then
    // only the status shows that the time was sent.
    if (r.statusWord == 2 || r.finishWord != 0) return;  // once per slot
    r.statusWord = 2;
    r.finishWord = static_cast<int32_t>(seconds * 1000.0f);
    ClientSend(*clientPeers_[0], BuildFinishTime(Now(), MV2CLIENT_SEND_FINISH_TIME, slot, seconds), ControlMode());
}

void MV2MPManager::SendBikeGrades() {
    if (!G().PelotonMode || !clientPeers_[0]) return;
    std::array<float, kMaxSlots> grades{};
    // Slots beyond the bike count, or without a bike, keep grade 0; the message always carries the
    // full array.
    for (int i = 0; i < kMaxSlots && i < Game().bikeCount; ++i)
        if (auto bike = engine_.GetBike(i)) grades[i] = bike->grade;
    ClientSend(*clientPeers_[0], BuildGrades(Now(), grades), ControlMode());
}

void MV2MPManager::RequestAvatarData(int bikeIndex) {
    if (MV2ClientPeer* peer = ClientPeer(bikeIndex))
        ClientSend(*peer, BuildEmpty(Now(), MV2CLIENT_REQUEST_AVATARS), ControlMode());
}

void MV2MPManager::SendStaticData(int peerIndex, int recordIndex) {
    MV2ClientPeer* peer = ClientPeer(peerIndex);
    if (!peer || !peer->IsConnected() || !IsSlot(recordIndex)) return;
    // Works on a copy, so the slot of -1 that a spectator sends never reaches the stored record.
    MV2PlayerRecord r = records_[recordIndex];
    if (spectator_) r.slot = -1;
    Log("Sending my STATIC data: WhoIAm: %d (%s)...\n", recordIndex,
        IsSlot(mySlot_) ? records_[mySlot_].name : "-spectator-");
    ClientSend(*peer, BuildStaticData(Now(), MV2CLIENT_SEND_STATIC_DATA, r), ControlMode());
}

void MV2MPManager::SendReady(int bikeIndex) {
    MV2ClientPeer* peer = ClientPeer(bikeIndex);
    if (!peer) return;
    int slot;
    if (bikeIndex == 0) {
        int own = Game().ownMultiplayerSlot;
        if (!IsSlot(own)) return;
        // The host knows the player by its slot. The remap only says which of our
        // bikes shows it (an exhibit station's slot is drawn on the station's bike),
        // and the host takes a ready for a slot only from that slot's player.
        slot = own;
        // From here on SendOwnLiveState fills in the bike's position, speed and distances.
        records_[own].ready = 1;
    } else {
        // A hub bike is ready for the slot the host gave it.
        slot = localBikeSlots_[bikeIndex];
        if (!IsSlot(slot)) return;
    }
    ClientSend(*peer, BuildReady(Now(), slot), ControlMode());
}

void MV2MPManager::SendVersion(int bike, int slot) {
    if (MV2ClientPeer* peer = ClientPeer(bike))
        ClientSend(*peer, BuildVersionAndEquipId(Now(), slot, MV2_PROTOCOL_VERSION, G().GSEquipID), ControlMode());
}

// With no peer for the bike, the values are only kept in localBikeStates_. With a connected peer
// they are sent when the cadence allows, and packets are processed on every such call, sent or
// not. pingOut is written only when a message goes out, so the caller should initialise it.
void MV2MPManager::SendClientData(int b, float speed, float lapDistance, float courseDistance, float rideDistance,
                                  int* pingOut, int heartRate, int cadence) {
    if (b < 0 || b >= kMaxLocalBikes) return;
    MV2ClientPeer* peer = ClientPeer(b);
    uint64_t now = Now();
    if (!peer) {
        MV2LiveState& s = localBikeStates_[b];
        s.slot = b;
        s.speed = speed;
        s.lapDistance = lapDistance;
        s.courseDistance = courseDistance;
        s.rideDistance = rideDistance;
        s.steering = 127;
        s.heartRate = heartRate;
        s.cadence = cadence;
        lastSendTimes_[b] = now;
        return;
    }
    if (!peer->IsConnected()) return;
    // The zero test comes first, so a bike whose sending has not begun does not use up a cadence
    // turn.
    if (lastSendTimes_[b] != 0 && sendCadences_[b].Take(NowUs())) {
        lastSendTimes_[b] = now;
        MV2LiveState s{};
        s.slot = b;
        s.speed = speed;
        s.lapDistance = lapDistance;
        s.courseDistance = courseDistance;
        s.rideDistance = rideDistance;
        s.steering = 127;
        ClientSend(*peer, BuildClientLiveState(now, s), LiveState107Mode(b));
        std::fill(std::begin(previousPosition_), std::end(previousPosition_), 0.0f);
        if (pingOut) *pingOut = peer->GetLastPingToHost();
    }
    ProcessPackets();
}

void MV2MPManager::SendVoiceData(const uint8_t* data, int length, int bikeIndex) {
    if (MV2ClientPeer* peer = ClientPeer(bikeIndex))
        ClientSend(*peer, BuildBlob(Now(), MV2SEND_VOICE_DATA, data, length), VoiceMode());
}

}  // namespace mv2::mp
