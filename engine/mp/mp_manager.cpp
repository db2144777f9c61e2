/*
 * Runs the lifetime of a multiplayer session, from Start, which empties the tables and opens the
 * host and client roles, to ShutdownPeers, which closes them. The host role has to come first,
 * because a client on the same machine takes its address and port from the running host. In
 * between, ProcessPackets is the entry for each pass and hands over either to the hub bikes or to
 * the host and client passes; what they find is kept in flags that TakeStateChanges reads and
 * clears. The session block informs connected players and the host info answers LAN searches, so
 * launch state and player count are written to both.
 */
#include "engine/mp/mp_manager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mv2::mp {

namespace {
// Not owned: SetInstance only stores the pointer, and the destructor clears it if it still points
// to the dying object.
MV2MPManager* gInstance = nullptr;

constexpr int kLanPortStep = 20;
constexpr int kLanPortLast = 27820;
constexpr uint32_t kClientTimeoutMs = 30000;

// The game name the online service lists a hosted race under, by sport.
const char* GameNameForSport(int sport) {
    // An unknown sport gives an empty name, which makes Start skip the availability check.
    switch (sport) {
        case 0: return "movantris2";
        case 1: return "ri2deruz";
        case 2: return "re2doduz";
        default: return "";
    }
}
}  // namespace

MV2MPManager::MV2MPManager(MPEngine& engine, Clock& clock, MPEndpoints endpoints)
    : engine_(engine), clock_(clock), endpoints_(std::move(endpoints)) {
    // Each slot starts out mapped to the bike of the same number.
    for (int i = 0; i < kMaxSlots; ++i) slotRemap_[i] = i;
    // Slot 0 is a valid slot, so -1 marks a free entry here and a bike without a slot in the next
    // array.
    reportingOrder_.fill(-1);
    localBikeSlots_.fill(-1);
    // The interval is in milliseconds and the schedule in microseconds: 100 becomes 100000.
    for (Cadence& c : sendCadences_) c.SetPeriod(kLiveStateIntervalMs * 1000);
    relayCadence_.ScheduleAt(NowUs() + relayCadence_.PeriodUs());
}

// The order matters: the reporting may share the game socket, so it ends while the host peer still
// exists, and received packets are thrown away before the peers go.
MV2MPManager::~MV2MPManager() {
    voice_.reset();
    EndOnlineReporting();
    DiscardPackets();
    ShutdownPeers();
    if (gInstance == this) gInstance = nullptr;
}

MV2MPManager* MV2MPManager::Instance() { return gInstance; }
void MV2MPManager::SetInstance(MV2MPManager* manager) { gInstance = manager; }

void MV2MPManager::Log(const char* format, ...) {
    // Longer lines are cut to 1023 characters; vsnprintf ends the text in any case.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    engine_.DebugLog(line);
}

void MV2MPManager::Console(const char* text) { engine_.ConsoleLog(text); }

MV2ClientPeer* MV2MPManager::ClientPeer(int bikeIndex) {
    if (bikeIndex < 0 || bikeIndex >= kMaxLocalBikes) return nullptr;
    return clientPeers_[bikeIndex].get();
}

// ---- starting the roles ------------------------------------------------------------

bool MV2MPManager::Start(bool host, bool client, const char* searchHost, int searchPort, int bikeIndex, bool hubMode) {
    // A new session begins with empty tables. The peers are not touched here, so a client peer
    // made earlier survives and is not started a second time below.
    session_ = {};
    hostInfo_ = {};
    hostList_ = {};
    records_ = {};
    liveStores_ = {};
    std::fill(std::begin(previousPosition_), std::end(previousPosition_), 0.0f);
    // Null and empty differ: without a value the hub bikes send no search pings at all, while an
    // empty text makes them search by broadcast.
    searchHost_ = searchHost ? std::optional<std::string>(searchHost) : std::nullopt;
    searchPort_ = searchPort;
    reportingOrder_.fill(-1);
    versionTimers_.fill(0);
    gameName_ = GameNameForSport(Game().sport);
    if (host && program_ && !gameName_.empty()) CheckAvailabilityBeforeHosting();

    bool ok = true;
    // The call stands before "&& ok" so that it always runs. A host that fails to start does not
    // keep the client role from being tried, yet the result stays false.
    if (host) ok = StartHostRole() && ok;
    if (client && bikeIndex >= 0 && bikeIndex < kMaxLocalBikes && !clientPeers_[bikeIndex])
        ok = StartClientRole(searchHost, bikeIndex, hubMode) && ok;
    // Without a client role the station only watches. With one, StartClientRole takes the value
    // from the settings.
    if (!client) spectator_ = true;
    // The peer is tested and not the parameter, because StartHostRole drops the peer when no port
    // could be opened.
    if (hostPeer_) {
        const MPGlobalSettings& g = G();
        // The main program's voice is its own: it never has the LAN voice, and the
        // session offers voice as the host's setting says (a client whose session
        // has none turns its voice off).
        if (program_)
            session_.voice = g.GSVoice != 0 ? 1 : 0;
        else if (g.GSVoice != 0 && (!g.GSSpectator || g.GSGameSpyLaunched))
            StartLanVoiceHost();
        if (!g.KardosaMode) StartOnlineReporting();
    }
    return ok;
}

// Opens the port first and fills in the session block and the search answer only after that
// worked, so a failed start leaves both empty.
bool MV2MPManager::StartHostRole() {
    MPGlobalSettings& g = G();
    // The player table has 32 slots; a larger setting would let a 33rd player in
    // without a slot.
    g.GSMaxPlayers = std::clamp(g.GSMaxPlayers, 1, kMaxSlots);
    hostPeer_ = std::make_unique<MV2ServerPeer>(clock_, endpoints_.bindAddress);
    hostPeer_->SetPassword(g.GSPassword.empty() ? nullptr : g.GSPassword.c_str());
    bool started = hostPeer_->Start(g.GSMaxPlayers, 20, g.GSHostPort);
    // Only the LAN server mode looks for another port. From 27780 it would try 27800 and 27820 and
    // then give up, as 27840 lies past the last one. The setting itself is moved, so clients on
    // this machine and the session see the port in use.
    while (!started && g.LANServerMode && g.GSHostPort + kLanPortStep <= kLanPortLast) {
        g.GSHostPort += kLanPortStep;
        started = hostPeer_->Start(g.GSMaxPlayers, 20, g.GSHostPort);
    }
    if (!started) {
        // Nobody can join a host that is not listening; say so instead of
        // pretending (the object would make the start look successful).
        Log("Hosting failed: port %d cannot be opened\n", g.GSHostPort);
        hostPeer_.reset();
        return false;
    }
    // Port 0 asks for any free port: the clients of this machine need the real one.
    if (g.GSHostPort == 0) g.GSHostPort = hostPeer_->GetBoundPort();
    engine_.SetGameSocket(hostPeer_->GetSocket());
    hostPeer_->SetOccasionalPing(true);
    // The host has no slot until its own client is accepted, and a pure server never gets one.
    Game().ownMultiplayerSlot = -1;
    mySlot_ = -1;

    // The suffix has to be added before the name is copied into the host info and the session
    // block, so that both show it. Course 12 gives " - CourseID:12".
    if (g.GSVoice != 1 && g.GSSpectator && g.LANServerMode) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, " - CourseID:%d", g.LANServerCourseID);
        g.GSGameName += suffix;
    }
    hostInfo_.players = 0;
    hostInfo_.maxPlayers = g.GSMaxPlayers;
    hostInfo_.launchState = 0;
    std::string address =
        g.GSGameSpyLaunched && !g.GSOverrideHostIP.empty() ? g.GSOverrideHostIP : hostPeer_->GetLocalIP(0);
    CopyText(hostInfo_.address, address.c_str());    // cut to 30 characters
    CopyText(hostInfo_.name, g.GSGameName.c_str());  // cut to 50 characters
    // The answer to searches is the plain memory of hostInfo_. HostLaunch and SetPlayers hand it
    // over again after changing a field, and any new code that changes one should do the same.
    hostPeer_->SetOfflinePingResponse(reinterpret_cast<const uint8_t*>(&hostInfo_), sizeof hostInfo_);

    session_.maxPlayers = g.GSMaxPlayers;
    CopyText(session_.name, g.GSGameName.c_str());  // cut to 200 characters
    session_.players = 0;
    session_.launchState = 0;
    session_.sport = Game().sport;
    session_.courseIndex = Game().courseIndex;
    // A spectating LAN server announces -1 laps instead of the count of the loaded course.
    session_.lapCount = g.GSSpectator && g.LANServerMode ? -1 : engine_.Course().laps;
    session_.raceDistance = engine_.Course().raceDistance;
    session_.startDistance = engine_.Course().startDistance;
    session_.countdown = 0;
    return true;
}

// Creates the peer of one bike and either starts a connection or goes into LAN search. Which of
// the two depends on whether a host address is known.
bool MV2MPManager::StartClientRole(const char* searchHost, int bikeIndex, bool hubMode) {
    MPGlobalSettings& g = G();
    hubClientMode_ = hubMode;
    spectator_ = g.GSSpectator;
    auto peer = std::make_unique<MV2ClientPeer>(clock_, endpoints_.bindAddress);
    peer->SetPassword(g.GSPassword.c_str());
    // A NAT negotiation may run on this socket before the connection.
    if (program_ && !hostPeer_) peer->SetRawDatagramHook(&FilterClientNatDatagram, this);

    // A host on this machine wins over everything else. The configured address is used only when
    // the search host is given but empty; a null or a named search host leads to the LAN search.
    std::string host;
    if (hostPeer_) {
        host = hostPeer_->GetLocalIP(0);
    } else if (!g.GSHostIP.empty() && searchHost && !*searchHost) {
        host = g.GSHostIP;
    } else {
        lanSearch_ = true;
    }
    // A host port of 0 stands for any free port: so does the client's (port 1 + bike
    // would be a privileged port).
    int clientPort = endpoints_.anyClientPort || g.GSHostPort == 0 ? 0 : g.GSHostPort + bikeIndex + 1;
    // Each bike needs a port of its own: with host port 27520, bike 0 gets 27521 and bike 3 gets
    // 27524. In a LAN search there is no address yet and null is passed.
    bool ok = peer->Connect(host.empty() ? nullptr : host.c_str(), g.GSHostPort, clientPort, 10);
    if (!host.empty()) {
        peer->SetOccasionalPing(true);
        peer->SetTimeoutTime(kClientTimeoutMs);
        if (bikeIndex == 0) {
            Game().ownMultiplayerSlot = -1;
            mySlot_ = -1;
        }
    }
    // The peer is stored even when the attempt failed, so that ConnectToHost can use it again.
    clientPeers_[bikeIndex] = std::move(peer);
    return ok;
}

// Serves both a bike that was searching, whose peer is reused, and one without a peer. The address
// and port are written to the settings before the attempt and stay there if it fails.
bool MV2MPManager::ConnectToHost(const char* host, int port, int clientPortBase, int bikeIndex) {
    if (bikeIndex < 0 || bikeIndex >= kMaxLocalBikes) return false;
    MPGlobalSettings& g = G();
    spectator_ = g.GSSpectator;
    if (!clientPeers_[bikeIndex]) {
        clientPeers_[bikeIndex] = std::make_unique<MV2ClientPeer>(clock_, endpoints_.bindAddress);
        if (program_ && !hostPeer_) clientPeers_[bikeIndex]->SetRawDatagramHook(&FilterClientNatDatagram, this);
    }
    // The peer of a LAN search was made before the user chose this host and gave
    // its password: the connection takes the password as it stands now.
    clientPeers_[bikeIndex]->SetPassword(g.GSPassword.c_str());
    // From here on the hub loop sends no more search pings.
    lanSearch_ = false;
    g.GSHostIP = host ? host : "";
    g.GSHostPort = port;
    MV2ClientPeer& peer = *clientPeers_[bikeIndex];
    // No 1 is added here, unlike in StartClientRole, so the base must already be clear of the
    // host's port. Base 27521 and bike 2 give 27523.
    int clientPort = endpoints_.anyClientPort ? 0 : clientPortBase + bikeIndex;
    // An empty address fails before Connect is reached.
    if (g.GSHostIP.empty() || !peer.Connect(g.GSHostIP.c_str(), g.GSHostPort, clientPort, 30)) {
        Console("Client SetGameSpyVOIPConnection FAILED.\n");
        return false;
    }
    peer.SetOccasionalPing(true);
    peer.SetTimeoutTime(kClientTimeoutMs);
    // Any earlier slot is void with a new connection; the host assigns the next one. A true result
    // only says that the attempt has begun.
    Game().ownMultiplayerSlot = -1;
    mySlot_ = -1;
    Console("Client connected.\n");
    return true;
}

// ---- host session control ------------------------------------------------------------

void MV2MPManager::HostLaunch(int startMinutes) {
    if (!hostPeer_) return;
    if (!G().KardosaMode && OnlineReportingActive()) {
        gameMode_ = "openplaying";
        ReportStateChanged();
    }
    // State 1 is an immediate launch, 2 a launch at a set time of day. The search answer is
    // renewed right after, so that searching stations see it as well.
    session_.launchState = startMinutes != 0 ? 2 : 1;
    hostInfo_.launchState = session_.launchState;
    hostPeer_->SetOfflinePingResponse(reinterpret_cast<const uint8_t*>(&hostInfo_), sizeof hostInfo_);
    if (startMinutes != 0) {
        // The start is given in minutes since midnight. 615 stands for 10:15 and becomes 36900
        // seconds; at 10:05, which is 36300, the countdown is 600.
        launchTimeOfDay_ = startMinutes * 60;
        session_.countdown = std::abs(launchTimeOfDay_ - engine_.TimeOfDaySeconds());
    }
    HostSendToAllButOwnClient(BuildEmpty(Now(), MV2SERVER_SEND_LAUNCHED), ControlMode());
}

void MV2MPManager::HostSetNewCourseData(const MV2SessionData& session) {
    if (!hostPeer_) return;
    session_ = session;
    // The block comes from outside and its name may fill the whole array, so the last character is
    // forced to end the text.
    session_.name[sizeof session_.name - 1] = '\0';
    HostSend(BuildSessionData(Now(), session_), ControlMode(), net::UNASSIGNED_SYSTEM_ADDRESS, true);
    engine_.ReadCourseDisplayName(session_.sport, session_.courseIndex);
    if (!G().KardosaMode) ReportStateChanged();
}

void MV2MPManager::SetHostSessionParams(const char* name, int maxPlayers, int sport, int courseIndex, int lapCount,
                                        float raceMiles, float startMiles, int countdown) {
    CopyText(session_.name, name);
    session_.maxPlayers = maxPlayers;
    session_.sport = sport;
    session_.courseIndex = courseIndex;
    session_.lapCount = lapCount;
    session_.raceDistance = raceMiles;
    session_.startDistance = startMiles;
    session_.countdown = countdown;
    HostSend(BuildSessionData(Now(), session_), ControlMode(), net::UNASSIGNED_SYSTEM_ADDRESS, true);
}

// ---- ending --------------------------------------------------------------------------

void MV2MPManager::RemoveDepartedLiveBikes() {
    // The removals are collected first and carried out together here, and the list is emptied at
    // the end, so a second call does nothing.
    for (int bike : departed_) {
        engine_.RemoveLiveBike(bike);
        engine_.ClearPerBikeEntry(bike);
        // The followed bike is counted from 1 and 0 means none: bike 2 is followed as 3. If the
        // followed bike leaves, the first one still present takes its place.
        if (Game().followedBike == bike + 1) {
            Game().followedBike = 0;
            for (int i = 0; i < Game().bikeCount; ++i) {
                if (engine_.GetBike(i)) {
                    Game().followedBike = i + 1;
                    break;
                }
            }
        }
    }
    departed_.clear();
}

void MV2MPManager::DiscardPackets() {
    if (hostPeer_)
        while (hostPeer_->Receive()) {}
    for (auto& peer : clientPeers_)
        if (peer)
            while (peer->Receive()) {}
}

void MV2MPManager::ShutdownPeers() {
    // What waits in the host's queue still goes out, within the shutdown's block time.
    HostDrainQueue(true);
    for (auto& peer : clientPeers_) {
        // The client peers close before the host peer, so a client on this machine takes its leave
        // while its host is still there.
        if (peer) peer->Shutdown(1000, 0, net::HIGH_PRIORITY);
        peer.reset();
    }
    if (hostPeer_) hostPeer_->Shutdown(1000, 0, net::HIGH_PRIORITY);
    hostPeer_.reset();
}

int MV2MPManager::GetClientSocket(int bikeIndex) const {
    if (bikeIndex < 0 || bikeIndex >= kMaxLocalBikes || !clientPeers_[bikeIndex]) return 0;
    int s = clientPeers_[bikeIndex]->GetSocket();
    // Callers see 0 as "no socket", so a negative value from a peer that is not started is turned
    // into 0.
    return s < 0 ? 0 : s;
}

// ---- the pass ------------------------------------------------------------------------

void MV2MPManager::ProcessPackets() {
    // In hub mode the pass ends here: voice, queries and the host and client passes are left out.
    if (hubClientMode_) {
        for (int b = 0; b < kMaxLocalBikes; ++b)
            if (clientPeers_[b]) ProcessLocalBikePackets(b);
        return;
    }
    if (program_) ProgramVoiceStep();
    if (voice_) voice_->DeliverMessages();
    // Waiting queries are answered on this thread before the host pass changes the tables they
    // report on.
    AnswerQueuedQueries();
    // The host goes first, so what it sends in this pass can be waiting when the own client reads.
    if (hostPeer_) HostPass();
    if (clientPeers_[0]) ClientPass();
}

MPStateChanges MV2MPManager::TakeStateChanges() {
    // The values are assigned by position, so their order has to match the members of
    // MPStateChanges. A mix-up would compile, as all of them are bool.
    MPStateChanges c{std::exchange(ownSlotAccepted_, false), std::exchange(playerListChanged_, false),
                     std::exchange(newCourseData_, false),   std::exchange(refused_, false),
                     std::exchange(hostLost_, false),        std::exchange(launched_, false)};
    return c;
}

bool MV2MPManager::TakeHostListChanged() { return std::exchange(hostListChanged_, false); }

// ---- records -------------------------------------------------------------------------

net::SystemAddress MV2MPManager::RecordAddress(const MV2PlayerRecord& r) { return {r.address, r.port}; }

bool MV2MPManager::RecordHasAddress(const MV2PlayerRecord& r, net::SystemAddress a) {
    // Address 0 marks an empty record. Testing it first keeps an unassigned address from matching
    // a free slot.
    return r.address != 0 && r.address == a.binaryAddress && r.port == a.port;
}

int MV2MPManager::FindOccupiedSlot(net::SystemAddress address) const {
    for (int i = 0; i < kMaxSlots; ++i)
        if (RecordHasAddress(records_[i], address)) return i;
    return -1;
}

// The number survives because messages about an emptied record still have to name its slot. The
// voice id lives outside the record and must be cleared separately.
void MV2MPManager::ClearRecordKeepSlot(int index) {
    voiceIds_[index] = 0;
    int slot = records_[index].slot;
    records_[index] = MV2PlayerRecord{};
    records_[index].slot = slot;
}

void MV2MPManager::NoteStateTime(int slot, uint64_t originMs) {
    // 0 is reserved for "no state yet", so a time of 0 is raised to 1.
    if (IsSlot(slot)) newestStateTimes_[slot] = std::max<uint64_t>(originMs, 1);
}

bool MV2MPManager::IsSlotLate(int slot) const {
    if (!IsSlot(slot) || records_[slot].address == 0 || slot == engine_.Game().ownMultiplayerSlot) return false;
    uint64_t newest = newestStateTimes_[slot];
    // Now must be past the stored time before subtracting, or the unsigned difference would wrap
    // and a fresh state would look late. A state from 10000 is on time at 11000 and late from
    // 11001.
    return newest != 0 && Now() > newest && Now() - newest > kLateAfterMs;
}

bool MV2MPManager::IsMyMultiplayerSlot(int slot) const {
    if (slot < 0 || slot >= kMaxSlots) return false;
    // The address of client 0 takes precedence; the host's own address is used only when there is
    // no such client. While that client has no address, the answer is false for all slots.
    net::SystemAddress mine = clientPeers_[0] ? clientPeers_[0]->GetMyAddress()
                              : hostPeer_     ? hostPeer_->GetOwnAddress()
                                              : net::UNASSIGNED_SYSTEM_ADDRESS;
    return !mine.IsUnassigned() && RecordHasAddress(records_[slot], mine);
}

void MV2MPManager::SetPlayers() {
    int players = hostPeer_ ? hostPeer_->NumberOfConnections() : 0;
    session_.players = players;
    hostInfo_.players = players;
    if (hostPeer_) hostPeer_->SetOfflinePingResponse(reinterpret_cast<const uint8_t*>(&hostInfo_), sizeof hostInfo_);
}

// Takes the first free entry, so slots stand in the order they were added. With a full table the
// slot is silently not entered.
void MV2MPManager::AddToReportingOrder(int slot) {
    for (int& entry : reportingOrder_) {
        if (entry == -1) {
            entry = slot;
            return;
        }
    }
}

void MV2MPManager::RemoveFromReportingOrder(int slot) {
    auto it = std::find(reportingOrder_.begin(), reportingOrder_.end(), slot);
    if (it == reportingOrder_.end()) return;
    // Closing the gap keeps the used entries together at the front and in order: 4, 7, 2, -1
    // without 7 becomes 4, 2, -1, -1. The last entry has to be set to -1 afterwards, as the move
    // leaves its old value there.
    std::move(it + 1, reportingOrder_.end(), it);
    reportingOrder_.back() = -1;
}

}  // namespace mv2::mp
