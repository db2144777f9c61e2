// The client pass: joining, the player table, the riders of the others and the
// session block, as the host tells them.
#include "engine/mp/mp_manager.h"

#include <cstring>

namespace mv2::mp {

namespace {
constexpr uint32_t kLostHostEvent = 0xC0000161;
constexpr float kFeetPerMile = 5280.0f;

// Gives null outside 0..2; OwnName relies on that to tell a station from an ordinary player.
const char* StationName(int kardosaBikeIndex) {
    switch (kardosaBikeIndex) {
        case 0: return "Kardosa Red";
        case 1: return "Kardosa Blue";
        case 2: return "Kardosa Yellow";
        default: return nullptr;
    }
}
// When a relayed state left its rider, in our clock: the relay's send time less
// the age the host gave it.
uint64_t StateOrigin(uint64_t headerTime, uint64_t ageMs) {
    // A time of 5000 with an age of 120 gives 4880. An age as large as the time or larger is
    // ignored, since the unsigned subtraction would reach zero or wrap to a huge value.
    return headerTime > ageMs ? headerTime - ageMs : headerTime;
}
int StationOfName(const char* name) {
    // Stays within 0..2, where StationName is not null, because strcmp must not get a null
    // pointer.
    for (int station = 0; station < 3; ++station)
        if (std::strcmp(name, StationName(station)) == 0) return station;
    return -1;
}
}  // namespace

// Takes a bike number, not a slot: callers pass the slot through slotRemap_ first, before they
// reset that entry.
void MV2MPManager::QueueDeparted(int bike) { departed_.push_back(bike); }

bool MV2MPManager::Loading() const {
    int progress = engine_.CourseLoadingProgress();
    // Progress 0 and anything from 95 up count as not loading. While this is true, live states and
    // voice data are dropped.
    return progress >= 1 && progress <= 94;
}

// Gives a late rider a place to start: the lap distance of the first bike that exists, or 0
// without bikes.
float MV2MPManager::FirstBikeLapDistance() {
    for (int i = 0; i < Game().bikeCount; ++i)
        if (auto bike = engine_.GetBike(i)) return bike->lapDistance;
    return 0.0f;
}

void MV2MPManager::SetClockOffset(uint64_t headerTime) {
    uint64_t now = Now();
    // In seconds: a clock of 12500 ms and a header time of 12000 give 0.5. A header time ahead of
    // our clock gives 0 instead of an unsigned wrap.
    clockOffset_ = now >= headerTime ? static_cast<float>(now - headerTime) * 0.001f : 0.0f;
}

// The own rider's name: the exhibit station's, or the player's.
std::string MV2MPManager::OwnName(bool forAccept) const {
    const MPGlobalSettings& g = engine_.Global();
    if (const char* station = StationName(g.KardosaBikeIndex)) return station;
    // An index that is neither -1 nor one of the three stations yields an empty name.
    if (g.KardosaBikeIndex != -1) return "";
    if (forAccept && spectator_) return "Spectator";
    return g.LANRestartIAmClient ? g.MyNameforLAN : g.GSPlayerName;
}

// Empties the packet queue of the first client peer. Searching for hosts and ageing the host list
// happen only in a pass that finds the queue empty at its start.
void MV2MPManager::ClientPass() {
    MV2ClientPeer& peer = *clientPeers_[0];
    // Read once before the packets, because one of them may replace session_; ClientApplyNewCourse
    // compares against this value to see that the course changed during the pass.
    int courseAtPassStart = session_.courseIndex;
    net::PacketPtr p = peer.Receive();
    if (!p) {
        if (lanSearch_ && searchHost_ && !G().ListInternetServers) SearchPing(peer);
        AgeHostList();
        return;
    }
    for (; p; p = peer.Receive()) {
        if (p->data.empty()) continue;
        ClientHandle(*p);
        // After a refusal the remaining packets are still taken and handled, but riders and course
        // are no longer brought in line.
        if (!refused_) ClientAfterPacket(courseAtPassStart);
    }
}

// Sorts by the transport's first byte; game messages all arrive behind the time-stamp marker and
// go on to ClientOnGameMessage.
void MV2MPManager::ClientHandle(const net::Packet& p) {
    MV2ClientPeer& peer = *clientPeers_[0];
    int senderIndex = peer.GetIndexFromSystemAddress(p.systemAddress);
    switch (p.data[0]) {
        case net::ID_PONG: OnPong(p); break;
        case net::ID_CONNECTION_REQUEST_ACCEPTED:
            Console("Received ID_CONNECTION_REQUEST_ACCEPTED\n");
            ClientOnAccepted(senderIndex);
            break;
        case net::ID_CONNECTION_ATTEMPT_FAILED:
            Console("----- Received ID_CONNECTION_ATTEMPT_FAILED\n");
            refused_ = true;
            break;
        case net::ID_INVALID_PASSWORD:
        case net::ID_NO_FREE_INCOMING_CONNECTIONS:
            // The user must learn that the host turned us away.
            Log("Connection refused by the host (%s)\n",
                p.data[0] == net::ID_INVALID_PASSWORD ? "wrong password" : "host full");
            refused_ = true;
            break;
        case net::ID_DISCONNECTION_NOTIFICATION:
        case net::ID_CONNECTION_LOST:
            // On the host machine the loss of the local client's connection must not clear the
            // table, which it shares with the host.
            if (hostPeer_) break;
            hostLost_ = true;
            connected_ = false;
            engine_.ReportStatusEventCode(1, kLostHostEvent);
            // Every other rider leaves with the host, while the own record stays. Each bike is
            // queued before its record is blanked, because the slot is read from that record.
            for (int i = 0; i < kMaxSlots; ++i) {
                int s = records_[i].slot;
                if (!IsSlot(s) || s == Game().ownMultiplayerSlot) continue;
                QueueDeparted(slotRemap_[s]);
                records_[i] = MV2PlayerRecord{};
                records_[i].slot = -1;
                ClearLiveStore(i);
            }
            playerListChanged_ = true;
            break;
        case net::ID_REMOTE_DISCONNECTION_NOTIFICATION:
        case net::ID_REMOTE_CONNECTION_LOST: {
            int i = FindOccupiedSlot(p.systemAddress);
            if (i >= 0 && IsSlot(records_[i].slot)) {
                int s = records_[i].slot;
                QueueDeparted(slotRemap_[s]);
                // The entry returns to its own number only after the departed bike was read from
                // it, so the next player in this slot starts without a station's mapping.
                slotRemap_[s] = s;
                // On the host machine the shared record is left alone here.
                if (!hostPeer_) {
                    ClearRecordKeepSlot(i);
                    ClearLiveStore(i);
                }
            }
            playerListChanged_ = true;
            break;
        }
        case net::ID_TIMESTAMP:
            // Checks the length as well, so ClientOnGameMessage can count on byte 9 being there.
            if (auto h = ReadMessageHeader(p.bytes(), p.length())) ClientOnGameMessage(p, h->sendTime, senderIndex);
            break;
        default: break;
    }
}

// Each message is read by its own reader, and a result without a value means the message is
// ignored. Several cases also require senderIndex to be a slot, which drops messages from a system
// this peer does not list as connected.
void MV2MPManager::ClientOnGameMessage(const net::Packet& p, uint64_t headerTime, int senderIndex) {
    const uint8_t* d = p.bytes();
    size_t n = p.length();
    MPGlobalSettings& g = G();
    switch (d[9]) {
        case MV2SERVER_SEND_LAUNCHED:
            if (ReadEmpty(d, n, MV2SERVER_SEND_LAUNCHED)) launched_ = true;
            break;
        case MV2SERVER_SEND_START:
            if (!ReadEmpty(d, n, MV2SERVER_SEND_START)) break;
            start_ = true;
            // The header time of the start message becomes the reference between the host's clock
            // and ours.
            SetClockOffset(headerTime);
            break;
        case MV2SERVER_SEND_LIVE_STATE: ClientOnServerLiveState(d, n, headerTime); break;
        case MV2SERVER_SEND_RESTART: {
            if (!ReadEmpty(d, n, MV2SERVER_SEND_RESTART)) break;
            int own = Game().ownMultiplayerSlot;
            // A spectator has no own slot and so no record to reset.
            if (IsSlot(own)) {
                records_[own].statusWord = 0;
                records_[own].finishWord = 0;
            }
            // Miles become feet: a race of 2.5 miles is set as 13200.
            Game().raceDistance = session_.raceDistance * kFeetPerMile;
            Game().startDistance = session_.startDistance * kFeetPerMile;
            restart_ = true;
            playerListChanged_ = true;
            break;
        }
        case MV2SERVER_SEND_RESTART_NEW_COURSE:
            if (auto course = ReadRestartNewCourse(d, n)) {
                newCourse_ = true;
                g.RejoinCourseID = *course;
            }
            break;
        case MV2SERVER_SEND_PLAYER_STATUS:
            if (auto s = ReadPlayerStatus(d, n); s && IsSlot(senderIndex)) {
                voiceIds_[s->slot] = s->finishWord;  // the voice id, kept apart from finish times
                records_[s->slot].statusWord = s->statusWord;
                playerListChanged_ = true;
            }
            break;
        case MV2SERVER_SEND_ALL_LIVE_STATES: ClientOnAllLiveStates(d, n, headerTime); break;
        case MV2SERVER_SEND_REFUSED:
            if (ReadEmpty(d, n, MV2SERVER_SEND_REFUSED)) refused_ = true;
            break;
        case MV2SERVER_SEND_SERVER_DATA:
            if (hostPeer_) break;  // the host machine keeps its own block
            if (auto s = ReadSessionData(d, n)) {
                session_ = *s;
                // The host can only switch voice off this way; a nonzero value leaves the player's
                // own setting as it is.
                if (session_.voice == 0) g.GSVoice = 0;
                newCourseData_ = true;
            }
            break;
        case MV2SERVER_SEND_CLIENT_STATIC_DATA:
            if (auto r = ReadStaticData(d, n, MV2SERVER_SEND_CLIENT_STATIC_DATA)) {
                Log("Received MV2SERVER_SEND_CLIENT_STATIC_DATA: Index:%d, Gender:%d, Bike:%d, Name:%s\n", r->slot,
                    r->gender, r->bikeType, r->name);
                if (IsSlot(senderIndex)) ClientOnStaticData(*r);
            } else {
                Log("Refused malformed player record from the host\n");
            }
            break;
        case MV2SERVER_SEND_VOICE_PLAYER_LIST:
            if (auto blob = ReadBlob(d, n, MV2SERVER_SEND_VOICE_PLAYER_LIST))
                engine_.ProcessGameSpyPlayerList(blob->data(), static_cast<int>(blob->size()));
            break;
        case MV2SEND_VOICE_DATA:
            // Voice that arrives during loading is dropped, not kept for later.
            if (Loading() || !IsSlot(senderIndex)) break;
            if (auto blob = ReadBlob(d, n, MV2SEND_VOICE_DATA))
                engine_.ProcessGameSpyVOIP(senderIndex, blob->data(), static_cast<int>(blob->size()));
            break;
        case MV2SERVER_SEND_ADD_NEW_PLAYER:
            if (hostPeer_) break;
            if (auto a = ReadAvatar(d, n, MV2SERVER_SEND_ADD_NEW_PLAYER)) ClientOnAvatar(*a, false);
            break;
        case MV2SERVER_SEND_CHANGE_PLAYER:
            if (hostPeer_) break;
            if (auto a = ReadAvatar(d, n, MV2SERVER_SEND_CHANGE_PLAYER)) ClientOnAvatar(*a, true);
            break;
        case MV2SERVER_SEND_FINISH_TIME:
            if (auto f = ReadFinishTime(d, n, MV2SERVER_SEND_FINISH_TIME); f && engine_.GetBike(f->slot))
                engine_.SetBikeFinishTime(f->slot, f->seconds);
            break;
        default: break;  // the client handles no other message
    }
}

// Introduces this player to the host. The record sits at the sender's index with slot -1 until the
// host sends it back with a real slot, which ClientOnOwnRecord takes up before removing this one.
void MV2MPManager::ClientOnAccepted(int senderIndex) {
    if (!IsSlot(senderIndex)) return;
    MV2PlayerRecord& r = records_[senderIndex];
    std::string name = OwnName(true);
    r = MV2PlayerRecord{};
    CopyText(r.name, name.c_str());
    // The own address goes into the record because it is how ClientOnStaticData later recognises
    // our record among all those the host sends.
    net::SystemAddress mine = clientPeers_[0]->GetMyAddress();
    r.address = mine.binaryAddress;
    r.port = mine.port;
    r.slot = -1;
    MPCharacter c = engine_.Character(0);
    r.gender = c.gender;
    r.bikeType = c.bikeType;
    r.equipmentId = G().GSEquipID;
    SendStaticData(0, senderIndex);
}

// Handles two meanings of one message: a record with address and port both 0 empties the slot, and
// any other one fills or updates it.
void MV2MPManager::ClientOnStaticData(const MV2PlayerRecord& record) {
    int slot = record.slot;
    if (record.address == 0 && record.port == 0) {
        voiceIds_[slot] = 0;
        // Queued before the mapping is reset, or the wrong bike would leave when the slot was
        // mapped to a station.
        QueueDeparted(slotRemap_[slot]);
        slotRemap_[slot] = slot;
        if (!hostPeer_) {
            records_[slot] = MV2PlayerRecord{};
            records_[slot].slot = -1;
            ClearLiveStore(slot);
        }
        playerListChanged_ = true;
        return;
    }
    // A host that rides shares this table with its own client, and its own record is
    // the newer one: a ready or a live state may have come in since it sent this copy.
    if (!hostPeer_) records_[slot] = record;
    if (RecordHasAddress(record, clientPeers_[0]->GetMyAddress())) ClientOnOwnRecord(record);
    int station = StationOfName(record.name);
    // A rider with a station's name rides that station's bike. With plain mappings and "Kardosa
    // Blue" (station 1) in slot 4, slot 4 gets bike 1, and slot 1, if its record has no address,
    // gets bike 4 in exchange.
    if (station >= 0) {
        for (int j = 0; j < kMaxSlots; ++j) {
            if (slotRemap_[j] != station) continue;
            if (records_[j].address == 0) slotRemap_[j] = slotRemap_[slot];
            break;
        }
        slotRemap_[slot] = station;
        if (engine_.RidersExist() && engine_.GetBike(station))
            engine_.SetBikeControlMode(station, kControlNetworkRider);
    }
    playerListChanged_ = true;
}

// Takes up the slot the host assigned and completes the join.
void MV2MPManager::ClientOnOwnRecord(const MV2PlayerRecord& record) {
    int slot = record.slot;
    if (slot < 0) return;
    // The record built before the host gave a slot has served its purpose; left in
    // place it would hold a slot position that belongs to another player.
    net::SystemAddress mine = clientPeers_[0]->GetMyAddress();
    for (int i = 0; i < kMaxSlots; ++i)
        if (i != slot && records_[i].slot == -1 && RecordHasAddress(records_[i], mine)) records_[i] = MV2PlayerRecord{};
    if (!spectator_) {
        mySlot_ = Game().ownMultiplayerSlot;
        // A slot is accepted only when none is held yet or it is the same one, so a repeated
        // record changes nothing and a different number does not move the player. Spectators skip
        // this and keep no slot.
        if (mySlot_ == -1 || mySlot_ == slot) {
            Game().ownMultiplayerSlot = slot;
            mySlot_ = slot;
            localBikeSlots_[0] = slot;
            CopyText(records_[slot].name, OwnName(false).c_str());
        }
    }
    // Follows the slot assignment, since the slot just taken is what gets sent.
    SendVersion(0, mySlot_);
    Log("Sending my equipment data: WhoIAm: %d (%s)...\n", mySlot_,
        IsSlot(mySlot_) ? records_[mySlot_].name : "-spectator-");
    ownSlotAccepted_ = true;
    connected_ = true;
    StartLanVoiceClient();
}

void MV2MPManager::ClientOnServerLiveState(const uint8_t* d, size_t n, uint64_t headerTime) {
    if (Loading()) return;
    auto s = ReadServerLiveState(d, n);
    if (!s) return;
    int slot = s->state.slot;
    // Noted before the own rider is filtered out below, so arrival times are kept for every slot.
    NoteStateTime(slot, StateOrigin(headerTime, s->ageMs));
    int own = Game().ownMultiplayerSlot;
    int bike = slotRemap_[slot];
    // The cadence also carries the talking mark as an added 1000: 1085 means talking at a cadence
    // of 85.
    bool talking = s->state.cadence >= 1000;
    if (engine_.RidersExist()) {
        // The own rider is driven locally, so the host's echo of it, or a state mapped to the same
        // bike, must not overwrite it.
        if (slot == own || (IsSlot(own) && bike == slotRemap_[own])) return;
        records_[slot].talking = talking ? 1 : 0;
        // The engine gets the whole message, so a copy is made and only its cadence replaced. The
        // state begins right behind the ten header bytes, and memcpy copes with the unaligned
        // position.
        Message m(d, d + n);
        int32_t cadence = s->state.cadence % 1000;
        std::memcpy(m.data() + 10 + offsetof(MV2LiveState, cadence), &cadence, sizeof cadence);
        if (bike < Game().bikeCount && engine_.GetBike(bike)) engine_.ApplyNetworkState(bike, m.data(), m.size());
    } else {
        // Without riders there is no bike to move; only the talking mark is kept and the list
        // flagged as changed.
        records_[slot].talking = talking ? 1 : 0;
        playerListChanged_ = true;
    }
}

void MV2MPManager::ClientOnAllLiveStates(const uint8_t* d, size_t n, uint64_t headerTime) {
    if (Loading()) return;
    auto all = ReadAllLiveStates(d, n);
    if (!all) return;
    int own = Game().ownMultiplayerSlot;
    for (size_t k = 0; k < all->states.size(); ++k) {
        MV2LiveState state = all->states[k];
        int slot = state.slot;
        // Entries without a valid slot are skipped, and the rest of the batch is still used.
        if (!IsSlot(slot)) continue;
        NoteStateTime(slot, StateOrigin(headerTime, all->ages[k]));
        int bike = slotRemap_[slot];
        if (engine_.RidersExist()) {
            if (slot == own || (IsSlot(own) && bike == slotRemap_[own])) continue;
            records_[slot].talking = state.cadence >= 1000 ? 1 : 0;
            // The talking mark has to be read first, because this removes it.
            state.cadence %= 1000;
            if (bike < Game().bikeCount && engine_.GetBike(bike)) {
                // Each entry is rebuilt as a single-state message with the same time and age, the
                // form ApplyNetworkState also gets from ClientOnServerLiveState.
                Message m = BuildServerLiveState(headerTime, state, all->ages[k]);
                engine_.ApplyNetworkState(bike, m.data(), m.size());
            } else {
                // A rider known from states but without a bike is added here from its record; this
                // state itself is not applied, so movement begins with the next one.
                const MV2PlayerRecord& r = records_[slot];
                engine_.AddAdditionalLiveBike(r.slot, r.name, r.bikeType, r.gender, "", FirstBikeLapDistance());
                engine_.RemeasureRiderNames();
            }
        } else if (IsSlot(bike)) {
            // Before the riders exist the figures are stored in the record at the mapped number,
            // and liveDataSeen marks them as real.
            MV2PlayerRecord& r = records_[bike];
            r.liveDataSeen = 1;
            r.speed = state.speed;
            r.lapDistance = state.lapDistance;
            r.rideDistance = state.rideDistance;
        }
    }
}

void MV2MPManager::ClientOnAvatar(const MV2AvatarRecord& a, bool change) {
    int own = Game().ownMultiplayerSlot;
    const char* whoName = IsSlot(mySlot_) ? records_[mySlot_].name : "-spectator-";
    Log(change ? "Received MV2SERVER_SEND_CHANGE_PLAYER: {WhoIAm: %d (%s)}  Index:%d, Gender:%d, Bike:%d, "
                 "Name:%s...\nRider Texture:%s\nBikeTexture:%s\n\n"
               : "Received MV2SERVER_SEND_ADD_NEW_PLAYER: {WhoIAm: %d (%s)}  Index:%d, Gender:%d, Bike:%d, "
                 "Name:%s...\nRider Texture:%s\nBikeTexture:%s\n\n",
        mySlot_, whoName, a.slot, a.gender, a.bikeType, a.name, a.riderTexture, a.bikeTexture);
    int slot = a.slot;
    std::string texture = AvatarTextureText(a.bikeTexture, a.riderTexture);
    if (!change) {
        // An addition is ignored before the riders exist and when it maps to the own bike.
        if (!engine_.RidersExist() || (IsSlot(own) && slotRemap_[slot] == slotRemap_[own])) return;
        engine_.AddAdditionalLiveBike(slot, a.name, a.bikeType, a.gender, texture, FirstBikeLapDistance());
        engine_.RemeasureRiderNames();
        return;
    }
    if (engine_.RidersExist()) {
        // Measured before the removal, because the bike being replaced may itself be the first one
        // found.
        float d0 = FirstBikeLapDistance();
        engine_.RemoveLiveBike(slot);
        engine_.AddAdditionalLiveBike(slot, a.name, a.bikeType, a.gender, texture, d0);
        CopyText(records_[slot].name, a.name);
        records_[slot].gender = a.gender;
        records_[slot].bikeType = a.bikeType;
        engine_.RemeasureRiderNames();
    } else {
        // Kept, bike texture first, until ClientSyncRiders builds the rider.
        avatars_[slot] = {a.bikeTexture, a.riderTexture};
    }
}

// ---- after each packet ------------------------------------------------------------------

void MV2MPManager::ClientAfterPacket(int courseAtPassStart) {
    ClientSyncRiders();
    ClientApplyNewCourse(courseAtPassStart);
    ClientFixGenders();
}

// Gives every occupied record a bike. A slot beyond the bike count or without a bike gets a new
// one; an existing bike that neither the own rider nor a network rider controls is taken over.
void MV2MPManager::ClientSyncRiders() {
    if (!playerListChanged_ || !engine_.RidersExist()) return;
    for (int i = 0; i < kMaxSlots; ++i) {
        const MV2PlayerRecord& r = records_[i];
        int s = r.slot;
        if (r.address == 0 || !IsSlot(s)) continue;
        std::string texture;
        if (auto entry = avatars_.find(i); entry != avatars_.end())
            texture = AvatarTextureText(entry->second.first.c_str(), entry->second.second.c_str());
        // A text shorter than four characters is treated as no texture.
        if (texture.size() < 4) texture.clear();
        if (s >= Game().bikeCount) {
            engine_.AddAdditionalLiveBike(s, r.name, r.bikeType, r.gender, texture, FirstBikeLapDistance());
            engine_.RemeasureRiderNames();
            continue;
        }
        auto bike = engine_.GetBike(s);
        if (!bike) {
            engine_.AddAdditionalLiveBike(s, r.name, r.bikeType, r.gender, texture, 0.0f);
            engine_.RemeasureRiderNames();
            continue;
        }
        // Already in the right hands: adding or resetting it again would throw a moving rider
        // back.
        if (bike->controlMode == kControlOwnRider || bike->controlMode == kControlNetworkRider) continue;
        MPCharacter c = engine_.Character(s);
        // Bike type and gender are fixed when a rider is added, so a mismatch means deleting and
        // adding again; the distance is read before the deletion.
        if (c.bikeType != r.bikeType || c.gender != r.gender) {
            auto byIndex = engine_.GetBike(i);
            float d0 = byIndex ? byIndex->lapDistance : 0.0f;
            engine_.DeleteBike(s);
            engine_.AddAdditionalLiveBike(s, r.name, r.bikeType, r.gender, texture, d0);
        }
        engine_.SetBikeControlMode(s, kControlNetworkRider);
        engine_.SetBikeRiderName(s, r.name);
        // Whatever distance a rebuilt bike was given, a takeover starts from 0.
        engine_.ResetBikeToDistance(s, 0.0f);
        engine_.RemeasureRiderNames();
    }
}

void MV2MPManager::ClientApplyNewCourse(int courseAtPassStart) {
    // All of these must hold: a session block has come, its course differs from the one at the
    // start of the pass, we have a slot, and the frame timer is not running.
    if (!newCourseData_ || session_.courseIndex == courseAtPassStart || Game().ownMultiplayerSlot < 0 ||
        engine_.FrameTimerRunning())
        return;
    Game().courseIndex = session_.courseIndex;
    Game().raceDistance = session_.raceDistance * kFeetPerMile;
    Game().startDistance = session_.startDistance * kFeetPerMile;
    engine_.ReadRegistryCourseData();
    engine_.ReadRegistryCharacterData();
    // The character was just read again and may differ, so the own record is refreshed and sent to
    // the host.
    if (IsSlot(mySlot_)) {
        MPCharacter c = engine_.Character(0);
        records_[mySlot_].gender = c.gender;
        records_[mySlot_].bikeType = c.bikeType;
        records_[mySlot_].equipmentId = G().GSEquipID;
        SendStaticData(0, mySlot_);
    }
    playerListChanged_ = true;
}

// Compares genders by parity only, so 0 and 2 agree while 1 and 2 do not. On a mismatch the
// existing bike's character wins: its gender goes into the record and the rider is added again
// with it. The own slot is left out.
void MV2MPManager::ClientFixGenders() {
    if (G().GSGameSpyLaunched) return;
    int own = Game().ownMultiplayerSlot;
    for (int i = 0; i < kMaxSlots; ++i) {
        MV2PlayerRecord& r = records_[i];
        int s = r.slot;
        if (i == own || r.address == 0 || s < 0 || s >= Game().bikeCount || !engine_.GetBike(s)) continue;
        MPCharacter c = engine_.Character(s);
        if ((c.gender % 2) == (r.gender % 2)) continue;
        r.gender = c.gender;
        engine_.AddAdditionalLiveBike(s, r.name, r.bikeType, c.gender, "", 0.0f);
    }
}

}  // namespace mv2::mp
