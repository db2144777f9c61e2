// The host pass: joining players, live states, versions, departures, time-outs
// and the countdown.
#include "engine/mp/mp_manager.h"

#include <cmath>
#include <cstring>

namespace mv2::mp {

namespace {
// Given to the peer for each joined connection; one that stays unresponsive this long comes back
// to the receive loop as a lost connection.
constexpr uint32_t kPlayerTimeoutMs = 30000;
constexpr uint64_t kVersionWaitMs = 30000;
// Measured from the last live state received, so it applies only once a player has sent one.
constexpr uint64_t kSilenceMs = 60000;
constexpr uint64_t kPeriodicMs = 100;
constexpr uint64_t kAvatarAnswerCooldownMs = 5000;
constexpr uint64_t kDropAnnounceAfterMs = 500;

// Keeps each address once, so a client that sends several messages in one pass is still answered
// once.
void Add(std::vector<net::SystemAddress>& list, net::SystemAddress a) {
    for (const auto& x : list)
        if (x == a) return;
    list.push_back(a);
}
}  // namespace

// One pass of the host: the handlers called in the receive loop change the records and note in the
// work lists who must hear of it, and the sends follow once the loop is done. The queue is drained
// first for messages whose spacing has run out, and last for those that fall due during the pass.
void MV2MPManager::HostPass() {
    HostDrainQueue();
    HostPassWork work;
    while (net::PacketPtr p = hostPeer_->Receive()) {
        // The id is read from the first byte, so an empty packet must be skipped before that.
        if (p->data.empty()) continue;
        uint8_t id = p->data[0];
        if (id == net::ID_DISCONNECTION_NOTIFICATION || id == net::ID_CONNECTION_LOST) {
            // The slot must be looked up before HostOnDeparture empties the record, or the address
            // would no longer be found. An orderly disconnect is not marked as dropped.
            if (id == net::ID_CONNECTION_LOST) MarkDropped(FindOccupiedSlot(p->systemAddress));
            HostOnDeparture(*p, work);
        } else if (id == net::ID_TIMESTAMP) {
            if (auto h = ReadMessageHeader(p->bytes(), p->length())) HostOnGameMessage(*p, h->sendTime, work);
        }
    }
    HostRelay();
    HostSendsAfterLoop(work);
    if (Now() - lastPeriodicTime_ > kPeriodicMs) HostPeriodicWork();
    if (session_.launchState == 2) HostCountdown();
    HostSyncLiveRiders();
    HostDrainQueue();
}

// Frees the slot of a player whose connection ended. A connection without a slot, such as a
// spectator display's, changes nothing here.
void MV2MPManager::HostOnDeparture(const net::Packet& p, HostPassWork& work) {
    int index = FindOccupiedSlot(p.systemAddress);
    if (index < 0) return;
    int slot = records_[index].slot;
    if (slot < 0 || slot >= kMaxSlots) return;
    // The send after the loop reads the record as it stands then, so the others receive the
    // emptied record, or the ghost that moved into its place.
    work.changedSlots.insert(slot);
    QueueDeparted(slot);
    ClearRecordKeepSlot(index);
    ClearLiveStore(index);
    // Zero means that no version is awaited. A timer left running would count against a ghost that
    // moves down into this slot and get it dropped.
    versionTimers_[index] = 0;
    MoveGhostsDown(index);
    SetPlayers();
    RemoveFromReportingOrder(slot);
    playerListChanged_ = true;
    engine_.ProcessGameSpyDeletePlayer(slot);
}

void MV2MPManager::HostOnGameMessage(const net::Packet& p, uint64_t headerTime, HostPassWork& work) {
    const uint8_t* d = p.bytes();
    size_t n = p.length();
    switch (d[9]) {
        case MV2CLIENT_SEND_READY: HostOnReady(p); break;
        case MV2CLIENT_SEND_LIVE_STATE: HostOnLiveState(p, headerTime); break;
        case MV2CLIENT_SEND_VERSION_AND_EQUIPID: HostOnVersion(p); break;
        case MV2CLIENT_SEND_STATIC_DATA: HostOnStaticData(p, work); break;
        case MV2CLIENT_SEND_CREATE_VOICE_PLAYER:
            if (auto v = ReadCreateVoicePlayer(d, n)) {
                int slot = FindOccupiedSlot(p.systemAddress);
                // A sender without a slot is passed on as kMaxSlots, one past the last valid slot,
                // rather than as -1.
                engine_.ProcessGameSpyCreatePlayer(slot < 0 ? kMaxSlots : slot, v->first.c_str(), v->second.c_str());
            }
            break;
        case MV2SEND_VOICE_DATA:
            if (auto blob = ReadBlob(d, n, MV2SEND_VOICE_DATA)) {
                int slot = FindOccupiedSlot(p.systemAddress);
                engine_.ProcessGameSpyVOIP(slot < 0 ? kMaxSlots : slot, blob->data(), static_cast<int>(blob->size()));
            }
            break;
        case MV2CLIENT_REQUEST_AVATARS:
            if (ReadEmpty(d, n, MV2CLIENT_REQUEST_AVATARS)) HostOnAvatarRequest(p, work);
            break;
        case MV2CLIENT_SEND_FINISH_TIME: HostOnFinishTime(p); break;
        case MV2CLIENT_SEND_GRADES: HostOnGrades(p); break;
        default: break;  // the host handles no other message
    }
}

// A message that names a slot counts only when it comes from that slot's player.
bool MV2MPManager::SenderOwnsSlot(const net::Packet& p, int slot, const char* what) {
    // The range test comes first because the slot number was sent by the client and is used as an
    // index right after.
    if (slot >= 0 && slot < kMaxSlots && RecordHasAddress(records_[slot], p.systemAddress)) return true;
    Log("Refused %s for slot %d from %s\n", what, slot, p.systemAddress.ToString().c_str());
    return false;
}

void MV2MPManager::HostOnReady(const net::Packet& p) {
    auto slot = ReadReady(p.bytes(), p.length());
    if (!slot) {
        Log("Refused malformed ready message from %s\n", p.systemAddress.ToString().c_str());
        return;
    }
    if (!SenderOwnsSlot(p, *slot, "ready")) return;
    records_[*slot].ready = 1;
    // A player who gets ready after the launch has missed the start, so it is sent again; before
    // the launch only the flag is kept.
    if (session_.launchState == 1) HostSendStart();
}

void MV2MPManager::HostOnLiveState(const net::Packet& p, uint64_t headerTime) {
    auto state = ReadClientLiveState(p.bytes(), p.length());
    if (!state) return;
    // The slot comes from the connection, not from the message, so a client can move no rider but
    // its own. The host's own slot is not driven by network states.
    int slot = FindOccupiedSlot(p.systemAddress);
    if (slot < 0 || slot == Game().ownMultiplayerSlot) return;
    LiveStore& store = liveStores_[slot];
    // The silence check uses this host time, not the header time, so a client's clock cannot make
    // it look silent or alive.
    store.receiveTime = Now();
    store.lastAcceptedStamp = headerTime;
    store.headerTime = headerTime;
    store.state = *state;
    // Only marks the slot: three states that arrive before the next relay leave as one, the
    // newest.
    relayMarks_[slot] = true;
    NoteStateTime(slot, headerTime);
    MV2PlayerRecord& r = records_[slot];
    r.speed = state->speed;
    r.lapDistance = state->lapDistance;
    r.rideDistance = state->rideDistance;
    r.liveDataSeen = 1;
    r.ping = hostPeer_->GetAveragePing(p.systemAddress);
    // Only 0 becomes 1, at the first movement. A finished rider has 2 and keeps it while still
    // rolling.
    if (r.statusWord == 0 && state->speed > 0) r.statusWord = 1;
    if (spectator_) playerListChanged_ = true;
}

void MV2MPManager::HostOnVersion(const net::Packet& p) {
    auto v = ReadVersionAndEquipId(p.bytes(), p.length());
    if (!v || !SenderOwnsSlot(p, v ? v->slot : -1, "version")) return;
    MV2PlayerRecord& r = records_[v->slot];
    if (v->version >= MV2_PROTOCOL_VERSION) {
        // Stops the wait that HostOnJoin started; without this the periodic work would drop the
        // player.
        versionTimers_[v->slot] = 0;
        r.equipmentId = v->equipmentId;
        engine_.ProcessGameSpyCreatePlayer(v->slot, r.name, nullptr);
        Log("Got VERSION_AND_EQUIPID from: %d (%s):\n", v->slot, r.name);
    } else {
        // The version timer keeps running: the player is dropped 30 s after joining.
        HostSend(BuildEmpty(Now(), MV2SERVER_SEND_REFUSED), ControlMode(), RecordAddress(r), false);
        Log("!!!! Got *OLD* VERSION_AND_EQUIPID from: %d (%s):\n", v->slot, r.name);
    }
}

void MV2MPManager::HostOnStaticData(const net::Packet& p, HostPassWork& work) {
    auto copy = ReadStaticData(p.bytes(), p.length(), MV2CLIENT_SEND_STATIC_DATA);
    if (!copy) {
        Log("Refused malformed player record from %s\n", p.systemAddress.ToString().c_str());
        return;
    }
    // A spectator display takes no slot. It gets the session data at once and, being registered,
    // the players' records after the loop.
    if (std::strcmp(copy->name, "Spectator") == 0) {
        HostSendSessionData(p.systemAddress);
        Add(work.registered, p.systemAddress);
        // A spectator display needs the start only when the race runs already; a
        // start sent to all would start the race for everyone on a watcher's word.
        if (session_.launchState == 1)
            HostSend(BuildEmpty(Now(), MV2SERVER_SEND_START), ControlMode(), p.systemAddress, false);
        else
            Log("Spectator join from %s does not start the race\n", p.systemAddress.ToString().c_str());
        return;
    }
    // A record with slot -1 asks for a place; any other number is an update of a slot the sender
    // must already hold.
    if (copy->slot == -1)
        HostOnJoin(p, *copy, work);
    else
        HostOnRecordUpdate(p, *copy, work);
}

// A ghost rider exists only on the host; joining players come before them.
void MV2MPManager::MoveGhostsUp() {
    // A ghost is recognised by its record carrying the host peer's own address.
    net::SystemAddress own = hostPeer_->GetOwnAddress();
    int first = -1;
    for (int i = 0; i < kMaxSlots && first < 0; ++i)
        if (RecordHasAddress(records_[i], own)) first = i;
    if (first < 0) return;
    // Runs from the top down so that each record is copied before it is overwritten. With ghosts
    // in slots 2 and 3, slot 3 goes to 4, slot 2 goes to 3, and slot 2 is then emptied for the
    // joining player.
    for (int i = kMaxSlots - 1; i > first; --i) {
        records_[i] = records_[i - 1];
        if (records_[i].address != 0) records_[i].slot = i;
    }
    records_[first] = MV2PlayerRecord{};
}

// The ghosts stay right behind the players: when the player just before them
// leaves, they move down into its slot and everyone hears of the new places.
void MV2MPManager::MoveGhostsDown(int freedSlot) {
    if (HasOwnClient() || !IsSlot(freedSlot + 1)) return;
    const net::SystemAddress own = hostPeer_->GetOwnAddress();
    // When another player or an empty slot follows, nothing moves: players keep their slot numbers
    // for as long as they stay.
    if (!RecordHasAddress(records_[freedSlot + 1], own)) return;
    // The highest slot whose content changes. With slot 1 freed and ghosts in 2 and 3, they land
    // in 1 and 2 and last ends at 3, so slots 1 to 3 are announced, slot 3 as empty.
    int last = freedSlot;
    for (int i = freedSlot; i + 1 < kMaxSlots; ++i) {
        records_[i] = records_[i + 1];
        records_[i].slot = i;
        if (records_[i].address != 0) last = i + 1;
    }
    // The loop has no record to copy into the last slot, which would otherwise still hold what was
    // just moved down.
    ClearRecordKeepSlot(kMaxSlots - 1);
    ClearLiveStore(last);
    for (int i = freedSlot; i <= last; ++i) HostSendStaticData(records_[i], net::UNASSIGNED_SYSTEM_ADDRESS);
}

// Gives a joining player a slot and a fresh record. The answers are only noted in the work lists
// and leave after the receive loop.
void MV2MPManager::HostOnJoin(const net::Packet& p, const MV2PlayerRecord& copy, HostPassWork& work) {
    net::SystemAddress own = hostPeer_->GetOwnAddress();
    if (!HasOwnClient()) {
        for (int i = 0; i < kMaxSlots; ++i) {
            // An empty slot ahead of the ghosts can be used as it is, so they move only when the
            // occupied run leads straight to them. With players in 0 and 1 and ghosts from 2 on,
            // the ghosts shift by one and the player gets slot 2.
            if (records_[i].address == 0) break;
            if (RecordHasAddress(records_[i], own)) {
                MoveGhostsUp();
                break;
            }
        }
    }
    int slot = -1;
    bool fromOwnClient = HasOwnClient() && p.systemAddress == OwnClientAddress();
    // Slot 0 goes to the connection that already holds it, or to the host's own client while it is
    // empty. A repeated join of the own rider therefore reuses its slot.
    if (HasOwnClient() &&
        (RecordHasAddress(records_[0], p.systemAddress) || (fromOwnClient && records_[0].address == 0))) {
        slot = 0;
    } else {
        // Slot 0 belongs to the host's own rider when it rides.
        for (int i = HasOwnClient() ? 1 : 0; i < kMaxSlots && slot < 0; ++i)
            if (records_[i].address == 0) slot = i;
    }
    // With every slot taken, the joiner is noted in no work list and gets no session data or
    // records from this join.
    if (slot < 0) {
        Log("No free slot for %s\n", p.systemAddress.ToString().c_str());
        return;
    }
    MV2PlayerRecord& r = records_[slot];
    // Starts from an empty record so that nothing of the slot's earlier player remains. Only the
    // fields copied below come from the client; address and port are those of the connection.
    r = MV2PlayerRecord{};
    voiceIds_[slot] = 0;
    std::memcpy(r.name, copy.name, sizeof r.name);
    r.address = p.systemAddress.binaryAddress;
    r.port = p.systemAddress.port;
    r.bikeType = copy.bikeType;
    r.equipmentId = copy.equipmentId;
    r.gender = copy.gender;
    r.slot = slot;
    hostPeer_->SetTimeoutTime(kPlayerTimeoutMs, p.systemAddress);
    ClearLiveStore(slot);
    // Starts the wait for the version message. Zero stands for no timer, so a clock reading of 0
    // is stored as 1.
    versionTimers_[slot] = std::max<uint64_t>(Now(), 1);
    Add(work.newPlayers, p.systemAddress);
    work.changedSlots.insert(slot);
    // The own rider's record is among those the new player gets after the loop, so its values are
    // brought up to date first.
    if (HasOwnClient() && engine_.GetBike(0)) RefreshOwnRiderRecord(false);
    Add(work.registered, p.systemAddress);
    if (spectator_) playerListChanged_ = true;
    SetPlayers();
    AddToReportingOrder(slot);
    r.startStamp = 0;
}

void MV2MPManager::HostOnRecordUpdate(const net::Packet& p, const MV2PlayerRecord& copy, HostPassWork& work) {
    if (copy.port == 65535) return;
    int slot = copy.slot;
    if (!SenderOwnsSlot(p, slot, "player record")) return;
    // Takes over the client's whole record, including an address and port that the client filled
    // in, which is why both are set again below.
    CopyPlayerRecord(records_[slot], copy);
    // The record stays bound to the connection it came over.
    records_[slot].address = p.systemAddress.binaryAddress;
    records_[slot].port = p.systemAddress.port;
    ClearLiveStore(slot);
    work.changedSlots.insert(slot);
    if (HasOwnClient() && engine_.GetBike(0)) RefreshOwnRiderRecord(true);
    Add(work.registered, p.systemAddress);
    if (spectator_) playerListChanged_ = true;
}

// Copies the live values of the host's own bike into slot 0. A join asks for the ride distance, or
// the saved one during an automatic ride; a record update asks for the session distance.
void MV2MPManager::RefreshOwnRiderRecord(bool sessionDistance) {
    auto bike = engine_.GetBike(0);
    if (!bike) return;
    MV2PlayerRecord& r = records_[0];
    r.speed = bike->speed;
    r.lapDistance = bike->lapDistance;
    r.rideDistance =
        sessionDistance ? bike->sessionDistance : (bike->autoRide ? bike->savedRideDistance : bike->rideDistance);
    r.liveDataSeen = 1;
}

void MV2MPManager::HostOnFinishTime(const net::Packet& p) {
    auto f = ReadFinishTime(p.bytes(), p.length(), MV2CLIENT_SEND_FINISH_TIME);
    if (!f) {
        Log("Refused malformed finish time from %s\n", p.systemAddress.ToString().c_str());
        return;
    }
    // The host's own client also reports the riders that exist only on the host.
    bool ghostOfOwnClient = HasOwnClient() && p.systemAddress == OwnClientAddress() &&
                            RecordHasAddress(records_[f->slot], hostPeer_->GetOwnAddress());
    if (!ghostOfOwnClient && !SenderOwnsSlot(p, f->slot, "finish time")) return;
    MV2PlayerRecord& r = records_[f->slot];
    // Status 2 marks the rider as finished; later live states do not change it back.
    r.statusWord = 2;
    // Kept in whole milliseconds with the rest cut off: 83.25 seconds become 83250.
    r.finishWord = static_cast<int32_t>(f->seconds * 1000.0f);
    Log("Got MV2CLIENT_SEND_FINISH_TIME from: %d (%s)  Finish Time: %5.3f\n", f->slot, r.name, f->seconds);
    HostBroadcastFinishTime(f->slot, f->seconds);
}

void MV2MPManager::HostOnGrades(const net::Packet& p) {
    auto grades = ReadGrades(p.bytes(), p.length());
    if (!grades) {
        Log("Refused malformed grades from %s\n", p.systemAddress.ToString().c_str());
        return;
    }
    // A grade sets the load of that slot's machine: each slot's grade counts only
    // from the connection that holds the slot. The host's own client also speaks
    // for the riders that exist only on the host.
    bool ownClient = HasOwnClient() && p.systemAddress == OwnClientAddress();
    net::SystemAddress own = hostPeer_->GetOwnAddress();
    bool any = false;
    // The message carries a grade for every slot, but only those the sender may speak for are
    // taken over; the others keep their earlier value.
    for (int slot = 0; slot < kMaxSlots; ++slot) {
        const MV2PlayerRecord& r = records_[slot];
        if (!RecordHasAddress(r, p.systemAddress) && !(ownClient && RecordHasAddress(r, own))) continue;
        slotGrades_[slot] = (*grades)[slot];
        any = true;
    }
    if (!any) Log("Refused grades from %s: it holds no slot\n", p.systemAddress.ToString().c_str());
}

void MV2MPManager::HostOnAvatarRequest(const net::Packet& p, HostPassWork& work) {
    // An answer spaces its avatars 250 ms apart in the host's queue, and every
    // reliable host message behind it waits its turn: a client that keeps asking
    // would hold them all up, so a requester is answered at most once in a while.
    auto key = std::make_pair(p.systemAddress.binaryAddress, p.systemAddress.port);
    auto last = lastAvatarAnswer_.find(key);
    if (last != lastAvatarAnswer_.end() && Now() - last->second < kAvatarAnswerCooldownMs) {
        Log("Refused repeated avatar request from %s\n", p.systemAddress.ToString().c_str());
        return;
    }
    // Noted only for a request that is answered: refused ones do not prolong the wait, and a
    // client that keeps asking is answered again after 5 seconds.
    lastAvatarAnswer_[key] = Now();
    Add(work.avatarRequesters, p.systemAddress);
}

// ---- after the receive loop ------------------------------------------------------------

// A slot keeps its mark until the next relay, which sends its newest state: a
// state that arrived between two relays is not lost, and none is queued. The
// relays keep the same schedule as the riders' sends.
void MV2MPManager::HostRelay() {
    // Above 8 players the interval doubles, which halves the rate of relayed states per rider as
    // their number grows.
    uint64_t intervalMs = session_.players <= 8 ? kLiveStateIntervalMs : 2 * kLiveStateIntervalMs;
    relayCadence_.SetPeriod(intervalMs * 1000);
    // When no relay is due the marks stay set for a later pass.
    if (!relayCadence_.Take(NowUs())) return;
    for (int slot = 0; slot < kMaxSlots; ++slot) {
        if (!relayMarks_[slot]) continue;
        relayMarks_[slot] = false;
        HostSendLiveState(slot);
    }
}

// Sends what the receive loop gathered, in a fixed order: session data to new players, changed
// records to everyone, then the full set of records to the registered clients, and last the
// avatars.
void MV2MPManager::HostSendsAfterLoop(const HostPassWork& work) {
    for (const auto& a : work.newPlayers) HostSendSessionData(a);
    for (int slot : work.changedSlots) HostSendStaticData(records_[slot], net::UNASSIGNED_SYSTEM_ADDRESS);
    // A spectating host without online reporting also passes on riders that have a name but no
    // address.
    bool everyNamed = spectator_ && !G().GSGameSpyLaunched;
    for (int i = 0; i < kMaxSlots && !work.registered.empty(); ++i) {
        const MV2PlayerRecord& r = records_[i];
        if (everyNamed ? r.name[0] == '\0' : r.address == 0) continue;
        for (const auto& a : work.registered)
            if (!RecordHasAddress(r, a)) HostSendStaticData(records_[i], a);
    }
    for (const auto& requester : work.avatarRequesters) {
        for (const auto& [slot, textures] : avatars_) {
            const MV2PlayerRecord& r = records_[slot];
            if (RecordHasAddress(r, requester)) continue;
            // The stored pair holds the bike texture first and the rider texture second, while the
            // send takes them the other way round. The copies are needed because it takes writable
            // text.
            std::string bike = textures.first, rider = textures.second;
            char name[sizeof r.name];
            std::memcpy(name, r.name, sizeof name);
            HostSendAddNewPlayer(slot, r.gender, r.bikeType, name, rider.data(), bike.data());
        }
    }
}

void MV2MPManager::HostPeriodicWork() {
    // The main program reports every public host, and its NAT negotiation runs in the think.
    if ((G().GSGameSpyLaunched || program_) && !G().KardosaMode) ThinkOnlineReporting();
    uint64_t now = Now();
    for (int i = 0; i < kMaxSlots; ++i) {
        // Empty slots have nobody to drop, and the host's own rider sends no live states that
        // could be missed.
        if (records_[i].address == 0 || i == Game().ownMultiplayerSlot) continue;
        bool noVersion = versionTimers_[i] != 0 && now - versionTimers_[i] > kVersionWaitMs;
        uint64_t heard = liveStores_[i].receiveTime;
        // A player who has sent no live state yet has 0 here and is not silent. The order of the
        // two times is tested because the subtraction is unsigned and would wrap to a huge value.
        bool silent = heard != 0 && now > heard && now - heard > kSilenceMs;
        if (noVersion) Log("Client: %d (%s) didn't send version within 30 seconds\n", i, records_[i].name);
        if (noVersion || silent) DropPlayer(i);
    }
    lastPeriodicTime_ = Now();
}

void MV2MPManager::MarkDropped(int index) {
    // Adds the slot's bit, so slot 3 sets the value 8; marks gather until they are taken.
    if (IsSlot(index)) droppedSlots_ |= 1u << index;
}

// Removes a player whose connection is still open. The address and slot are read from the record
// before it is cleared, since the close and the departure need them.
void MV2MPManager::DropPlayer(int index) {
    MarkDropped(index);
    // The close goes through the queue, so reliable messages already waiting for this player still
    // leave before it.
    HostClose(RecordAddress(records_[index]));
    int slot = records_[index].slot;
    if (slot >= 0) QueueDeparted(slot);
    // The other riders learn of it as of any departure: the emptied record.
    ClearRecordKeepSlot(index);
    ClearLiveStore(index);
    versionTimers_[index] = 0;
    MoveGhostsDown(index);
    SetPlayers();
    RemoveFromReportingOrder(slot);
    playerListChanged_ = true;
    ReportStateChanged();
    // The others hear of it half a second after the connection was closed.
    const MV2PlayerRecord& r = records_[index];
    Log("Broadcasting new STATIC player data for: %d (%s)  Gender:%d   Bike:%d\n", r.slot, r.name, r.gender,
        r.bikeType);
    // The delay counts from the message ahead of it in the queue, or from now when the queue is
    // empty.
    HostSendAfter(kDropAnnounceAfterMs, BuildStaticData(Now(), MV2SERVER_SEND_CLIENT_STATIC_DATA, r), ControlMode(),
                  net::UNASSIGNED_SYSTEM_ADDRESS, true);
}

void MV2MPManager::HostCountdown() {
    int remaining = launchTimeOfDay_ - engine_.TimeOfDaySeconds();
    // The launch comes with less than 4 seconds left, and also when the launch time has already
    // passed, as the difference is then negative.
    if (remaining < 4) {
        session_.countdown = 0;
        // State 1 also ends the countdown, since HostPass calls it only in state 2; the start is
        // therefore sent once from here.
        session_.launchState = 1;
        hostInfo_.launchState = 1;
        // The peer answers searching clients from its own copy of this data, so the new launch
        // state must be handed over again.
        hostPeer_->SetOfflinePingResponse(reinterpret_cast<const uint8_t*>(&hostInfo_), sizeof hostInfo_);
        HostSendSessionData(net::UNASSIGNED_SYSTEM_ADDRESS);
        HostSendStart();
        newCourseData_ = true;
        return;
    }
    // Above 120 seconds clients get an update every 10 seconds, after that every second. From 121
    // the next update comes at 111, then at 110.
    int step = session_.countdown > 120 ? 10 : 1;
    if (session_.countdown - remaining >= step) {
        session_.countdown = remaining;
        HostSendSessionData(net::UNASSIGNED_SYSTEM_ADDRESS);
        newCourseData_ = true;
    }
}

// Brings the host's bikes in line with the player records when the host has no client of its own
// to do it. The change flag is not lowered here, so a repeated run must leave finished bikes
// alone.
void MV2MPManager::HostSyncLiveRiders() {
    if (HasOwnClient() || !playerListChanged_ || !engine_.RidersExist()) return;
    for (int i = 0; i < kMaxSlots; ++i) {
        const MV2PlayerRecord& r = records_[i];
        int s = r.slot;
        if (r.address == 0 || s < 0) continue;
        // No bike exists yet for this slot, so one is added at the first bike's lap distance.
        if (s >= Game().bikeCount) {
            engine_.AddAdditionalLiveBike(s, r.name, r.bikeType, r.gender, "", FirstBikeLapDistance());
            engine_.RemeasureRiderNames();
            continue;
        }
        auto bike = engine_.GetBike(s);
        // The own rider is never taken over, and a bike already under network control was set up
        // by an earlier run.
        if (!bike || bike->controlMode == kControlOwnRider || bike->controlMode == kControlNetworkRider) continue;
        MPCharacter c = engine_.Character(s);
        // In sport 2 a different bike type is no reason to rebuild the rider; a different gender
        // is one in every sport.
        if ((Game().sport != 2 && c.bikeType != r.bikeType) || c.gender != r.gender) {
            auto byIndex = engine_.GetBike(i);
            // Read before the bike is deleted so that its replacement continues at this lap
            // distance; without a bike it starts at 0.
            float d0 = byIndex ? byIndex->lapDistance : 0.0f;
            engine_.DeleteBike(s);
            engine_.AddAdditionalLiveBike(s, r.name, r.bikeType, r.gender, "", d0);
        }
        // Hands the bike to the network states and makes the next run skip it.
        engine_.SetBikeControlMode(s, kControlNetworkRider);
        engine_.SetBikeRiderName(s, r.name);
        engine_.RemeasureRiderNames();
    }
}

}  // namespace mv2::mp
