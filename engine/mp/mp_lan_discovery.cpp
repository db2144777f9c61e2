// LAN discovery and the client peers of hub bikes.
#include "engine/mp/lan_pong.h"
#include "engine/mp/mp_manager.h"

#include <cstring>

namespace mv2::mp {

namespace {
// A host in the list must answer at least this often to stay in it.
constexpr uint64_t kHostListAgeMs = 5000;
}  // namespace

// A non-empty search host is pinged directly on the search port. An empty one means a broadcast on
// the discovery port, so the caller's check that searchHost_ is set must not be tightened to a
// check for non-empty text.
void MV2MPManager::SearchPing(MV2ClientPeer& peer) {
    bool directed = searchHost_ && !searchHost_->empty();
    const std::string& host = directed ? *searchHost_ : endpoints_.broadcastAddress;
    peer.PingHost(host.c_str(), directed ? searchPort_ : endpoints_.discoveryPort, true);
}

// Merges one answer into the host list. The changed flag goes up only for a new host or a new
// player count, so the steady stream of answers does not make the list look changed.
void MV2MPManager::OnPong(const net::Packet& p) {
    std::optional<MV2HostListEntry> read = ReadLanPong(p.bytes(), p.length());
    if (!read) return;
    MV2HostListEntry& entry = *read;
    // The time is taken from the local clock, the same one AgeHostList compares with.
    entry.arrivalTime = Now();
    MV2HostListEntry* free = nullptr;
    for (auto& e : hostList_) {
        if (e.address[0] == '\0') {
            // The search goes on after a gap, because the same host may sit further back. If entry
            // 0 has aged out and the host is in entry 2, taking the gap at once would list it
            // twice.
            if (!free) free = &e;
            continue;
        }
        // Address and name together identify a host, so two races of different names on one
        // machine get an entry each.
        if (std::strcmp(e.address, entry.address) == 0 && std::strcmp(e.name, entry.name) == 0) {
            if (e.players != entry.players) {
                e.players = entry.players;
                hostListChanged_ = true;
            }
            e.arrivalTime = entry.arrivalTime;
            return;
        }
    }
    if (!free) return;  // full until an entry ages out
    *free = entry;
    hostListChanged_ = true;
}

void MV2MPManager::AgeHostList() {
    uint64_t now = Now();
    for (auto& e : hostList_) {
        // Exactly 5000 ms still counts as fresh; 5001 ms removes the entry. The gap this leaves is
        // what OnPong fills next.
        if (e.address[0] != '\0' && now - e.arrivalTime > kHostListAgeMs) {
            e = MV2HostListEntry{};
            hostListChanged_ = true;
        }
    }
}

// Empties the receive queue of one bike's peer and turns the messages into flags and records.
// Searching and ageing take place only on a pass that finds the queue empty from the start.
void MV2MPManager::ProcessLocalBikePackets(int b) {
    if (b < 0 || b >= kMaxLocalBikes || !clientPeers_[b]) return;
    MV2ClientPeer& peer = *clientPeers_[b];
    net::PacketPtr p = peer.Receive();
    if (!p) {
        if (lanSearch_ && searchHost_) SearchPing(peer);
        AgeHostList();
        return;
    }
    for (; p; p = peer.Receive()) {
        if (p->data.empty()) continue;
        switch (p->data[0]) {
            case net::ID_CONNECTION_REQUEST_ACCEPTED: {
                connected_ = true;
                // Until the host assigns a slot, the bike's own record is kept under the bike
                // index with slot -1. The host's answer with the real slot arrives later as a
                // static data message.
                MV2PlayerRecord& r = records_[b];
                r = MV2PlayerRecord{};
                CopyText(r.name, engine_.Character(b).name.c_str());
                net::SystemAddress mine = peer.GetMyAddress();
                r.address = mine.binaryAddress;
                r.port = mine.port;
                r.slot = -1;
                MPCharacter c = engine_.Character(0);
                r.gender = c.gender;
                r.bikeType = c.bikeType;
                r.equipmentId = G().GSEquipID;
                SendStaticData(b, b);
                break;
            }
            case net::ID_CONNECTION_ATTEMPT_FAILED:
            case net::ID_INVALID_PASSWORD:
            case net::ID_NO_FREE_INCOMING_CONNECTIONS: refused_ = true; break;
            case net::ID_DISCONNECTION_NOTIFICATION:
            case net::ID_CONNECTION_LOST:
                // A station that hosts itself has not lost its host when its own client drops.
                if (!hostPeer_) hostLost_ = true;
                break;
            case net::ID_PONG:
                // All hub bikes may search, but the list is fed by the first one alone.
                if (b == 0) OnPong(*p);
                break;
            case net::ID_REMOTE_DISCONNECTION_NOTIFICATION:
            case net::ID_REMOTE_CONNECTION_LOST: {
                int i = FindOccupiedSlot(p->systemAddress);
                // A record with slot -1 is still waiting for its slot from the host and is kept.
                if (i >= 0 && records_[i].slot >= 0) {
                    records_[i] = MV2PlayerRecord{};
                    records_[i].slot = -1;
                    ClearLiveStore(i);
                }
                playerListChanged_ = true;
                break;
            }
            case net::ID_TIMESTAMP:
                // The header is tested here because LocalBikeOnGameMessage reads its time without
                // checking again.
                if (ReadMessageHeader(p->bytes(), p->length()))
                    LocalBikeOnGameMessage(b, *p, peer.GetIndexFromSystemAddress(p->systemAddress));
                break;
            default: break;
        }
    }
}

// The caller must have made sure that the header can be read. Each message is then parsed in full,
// and one that does not parse changes nothing.
void MV2MPManager::LocalBikeOnGameMessage(int b, const net::Packet& p, int senderIndex) {
    const uint8_t* d = p.bytes();
    size_t n = p.length();
    uint64_t headerTime = ReadMessageHeader(d, n)->sendTime;
    MPGlobalSettings& g = G();
    switch (d[9]) {
        case MV2SERVER_SEND_LAUNCHED:
            if (ReadEmpty(d, n, MV2SERVER_SEND_LAUNCHED)) launched_ = true;
            break;
        case MV2SERVER_SEND_START:
            if (!ReadEmpty(d, n, MV2SERVER_SEND_START)) break;
            start_ = true;
            SetClockOffset(headerTime);
            break;
        case MV2SERVER_SEND_RESTART:
            if (ReadEmpty(d, n, MV2SERVER_SEND_RESTART)) restart_ = true;
            break;
        case MV2SERVER_SEND_RESTART_NEW_COURSE:
            if (auto course = ReadRestartNewCourse(d, n)) {
                newCourse_ = true;
                g.RejoinCourseID = *course;
            }
            break;
        case MV2SERVER_SEND_REFUSED:
            if (ReadEmpty(d, n, MV2SERVER_SEND_REFUSED)) refused_ = true;
            break;
        case MV2SERVER_SEND_SERVER_DATA:
            if (auto s = ReadSessionData(d, n)) {
                // On a host the own session block is the original, so the received copy is
                // ignored. Switching voice off applies either way.
                if (!hostPeer_) session_ = *s;
                if (s->voice == 0) g.GSVoice = 0;
                newCourseData_ = true;
            }
            break;
        case MV2SERVER_SEND_CLIENT_STATIC_DATA: {
            auto r = ReadStaticData(d, n, MV2SERVER_SEND_CLIENT_STATIC_DATA);
            if (!r || !IsSlot(senderIndex)) break;
            // As for the first bike: a host's own record is the newer one.
            if (!hostPeer_) records_[r->slot] = *r;
            // A record with this peer's own address is the host's acceptance. The slot has to be
            // known first, since the version and ready messages depend on it.
            if (RecordHasAddress(*r, clientPeers_[b]->GetMyAddress())) {
                if (b == 0) {
                    Game().ownMultiplayerSlot = r->slot;
                    mySlot_ = r->slot;
                }
                localBikeSlots_[b] = r->slot;
                SendVersion(b, r->slot);
                SendReady(b);
                // This enables its live data, the first state one interval from now.
                lastSendTimes_[b] = std::max<uint64_t>(Now(), 1);
                // The line above never stores 0, as that would mean that the bike does not send
                // yet. The schedule counts in microseconds, unlike the stamp, which is in
                // milliseconds.
                sendCadences_[b].ScheduleAt(NowUs() + sendCadences_[b].PeriodUs());
                ownSlotAccepted_ = true;
            }
            break;
        }
        default: break;
    }
}

}  // namespace mv2::mp
