// The host's reporting to the online service: the keys it answers queries and the
// master's heartbeats with, the queries that arrive on the game socket, and the
// moments at which the race's state changes.
#include "engine/mp/mp_manager.h"

#include "online/core/key_names.h"
#include "online/qr2/qr2.h"

#include <algorithm>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv2::mp {

namespace {
constexpr int kDefaultGamePort = 27520;
constexpr int kReportingPortBelowGame = 1000;
constexpr int kReportingPortTries = 100;
// Queries waiting for the next pass; a flood beyond this is dropped.
constexpr size_t kMaxQueuedQueries = 256;
// A query datagram is small; nothing larger is kept.
constexpr size_t kMaxQueryLength = 1400;
// Datagrams read from the reporting's own socket per think, so a flood cannot hold a pass.
constexpr int kMaxReadsPerThink = 64;

enum ReportingKey {
    kHostName = 1,
    kGameVer = 3,
    kHostPort = 4,
    kMapName = 5,
    kGameTypeKey = 6,
    kNumPlayers = 8,
    kMaxPlayers = 10,
    kGameModeKey = 11,
    kPlayerName = 21,
    kScore = 22,
    kPing = 24,
    kTime = 102,
    kEquip = 103,
};
constexpr int kServerKeys[] = {kHostName,    kGameVer,    kHostPort,   kMapName,
                               kGameTypeKey, kNumPlayers, kMaxPlayers, kGameModeKey};
constexpr int kPlayerKeys[] = {kPlayerName, kScore, kPing, kTime, kEquip};

const char* GameTypeForSport(int sport) {
    switch (sport) {
        case 0: return "bike";
        case 1: return "run/ski";
        case 2: return "row";
        default: return "unknown";
    }
}

// Errors of the reporting are not acted on: the race goes on unreported.
void IgnoreReportingError(int, const char*, void*) {}

bool IsQuery(const uint8_t* data, size_t length) { return data && length >= 2 && data[0] == 0xFE && data[1] == 0xFD; }

sockaddr_in SenderAddress(uint32_t address, uint16_t port) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = address;
    from.sin_port = htons(port);
    return from;
}
}  // namespace

// ---- start and end ----------------------------------------------------------------

void MV2MPManager::StartOnlineReporting() {
    if (reporting_ || !hostPeer_) return;
    MPGlobalSettings& g = G();
    if (gameName_.empty()) {
        Log("No online game name for sport %d: the race is not reported\n", Game().sport);
        return;
    }
    // The main program reports on the host's own socket, public and with NAT
    // negotiation as its settings say; the engine library alone on a socket of the
    // reporting's own unless it is a LAN dedicated server.
    const bool onGameSocket = program_ || (g.GSSpectator && !g.GSGameSpyLaunched);
    int isPublic = onGameSocket ? 0 : 1;
    int natNegotiation = 0;
    if (program_) {
        isPublic = g.GSGameSpyLaunched && !g.LANServerMode ? 1 : 0;
        natNegotiation = isPublic && !g.IHaveAStaticIP ? 1 : 0;
        if (!isPublic && g.ListInternetServers) isPublic = natNegotiation = 1;
    }
    online::qr2_register_keyA(kTime, "time_");
    online::qr2_register_keyA(kEquip, "equip_");
    if (g.GSHostPort == 0) g.GSHostPort = kDefaultGamePort;
    const std::string secretKey = engine_.ReportingSecretKey(gameName_);

    int socket = -1;
    if (onGameSocket) {
        Log("----- GAMESPY:   Initializing GameSpy with host port: %d\n", g.GSHostPort);
        socket = hostPeer_->GetSocket();
    } else if (OpenReportingSocket(g.GSHostPort - kReportingPortBelowGame)) {
        socket = reportingSocket_;
    }
    if (socket < 0) {
        Log("Online reporting not started: no socket\n");
        return;
    }
    online::qr2_record* record = nullptr;
    int result = online::qr2_init_socket(&record, socket, g.GSHostPort, gameName_.c_str(), secretKey.c_str(), isPublic,
                                         natNegotiation, &QR2ServerKeyCallback, &QR2PlayerKeyCallback, nullptr,
                                         &QR2KeyListCallback, &QR2CountCallback,
                                         program_ ? &OnReportingError : &IgnoreReportingError, this);
    if (result != online::QR2Started) {
        Log("Online reporting not started: error %d\n", result);
        if (reportingSocket_ >= 0) ::close(std::exchange(reportingSocket_, -1));
        return;
    }
    reporting_ = record;
    gameType_ = GameTypeForSport(Game().sport);
    gameMode_ = "openplaying";
    takingQueries_ = true;
    if (!program_) {
        if (onGameSocket) hostPeer_->SetRawDatagramHook(&OnGameSocketDatagram, this);
        return;
    }
    hostPeer_->SetRawDatagramHook(&FilterHostServiceDatagram, this);
    program_->StartOpenDevices();
    // A negotiation the master asks for runs on the host's socket.
    online::qr2_register_clientconnected_callback(record, &OnReportingClientConnected);
}

// A socket of the reporting's own at the port or one of the 99 above it.
bool MV2MPManager::OpenReportingSocket(int basePort) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!endpoints_.bindAddress.empty()) inet_pton(AF_INET, endpoints_.bindAddress.c_str(), &local.sin_addr);
    for (int port = basePort; port < basePort + kReportingPortTries; ++port) {
        if (port < 1 || port > 65535) continue;
        local.sin_port = htons(static_cast<uint16_t>(port));
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) {
            reportingSocket_ = fd;
            return true;
        }
    }
    ::close(fd);
    Log("Online reporting: no free port from %d\n", basePort);
    return false;
}

void MV2MPManager::EndOnlineReporting() {
    if (!reporting_) return;
    takingQueries_ = false;
    if (hostPeer_ && reportingSocket_ < 0) hostPeer_->SetRawDatagramHook(nullptr, nullptr);
    gameMode_ = "exiting";
    online::qr2_send_statechanged(reporting_);
    online::qr2_shutdown(reporting_);
    reporting_ = nullptr;
    if (reportingSocket_ >= 0) ::close(std::exchange(reportingSocket_, -1));
    std::lock_guard lock(queryMutex_);
    queuedQueries_.clear();
}

// ---- during the session -----------------------------------------------------------

void MV2MPManager::ReportStateChanged() {
    if (reporting_) online::qr2_send_statechanged(reporting_);
}

// The heartbeats, and the queries waiting on the reporting's own socket.
void MV2MPManager::ThinkOnlineReporting() {
    if (!reporting_) return;
    if (reportingSocket_ >= 0) {
        uint8_t buffer[kMaxQueryLength];
        for (int i = 0; i < kMaxReadsPerThink; ++i) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            ssize_t n =
                ::recvfrom(reportingSocket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0) break;
            online::qr2_parse_queryA(reporting_, buffer, static_cast<int>(n), &from);
        }
    }
    online::qr2_poll(reporting_);
}

bool MV2MPManager::OnGameSocketDatagram(uint32_t address, uint16_t port, const uint8_t* data, size_t length,
                                        void* user) {
    return static_cast<MV2MPManager*>(user)->QueueQueryDatagram(address, port, data, length);
}

bool MV2MPManager::QueueQueryDatagram(uint32_t address, uint16_t port, const uint8_t* data, size_t length) {
    return IsQuery(data, length) && QueueServiceDatagram(address, port, data, length);
}

// The reporting reads queries and, for the main program, NAT negotiation alike.
bool MV2MPManager::QueueServiceDatagram(uint32_t address, uint16_t port, const uint8_t* data, size_t length) {
    if (!takingQueries_) return false;
    std::lock_guard lock(queryMutex_);
    // Taken either way: such a datagram is never the transport's.
    if (length <= kMaxQueryLength && queuedQueries_.size() < kMaxQueuedQueries)
        queuedQueries_.push_back({address, port, std::vector<uint8_t>(data, data + length)});
    return true;
}

void MV2MPManager::AnswerQueuedQueries() {
    std::deque<QueuedQuery> queries;
    {
        std::lock_guard lock(queryMutex_);
        queries.swap(queuedQueries_);
    }
    if (!reporting_) return;
    for (const QueuedQuery& q : queries) {
        sockaddr_in from = SenderAddress(q.address, q.port);
        online::qr2_parse_queryA(reporting_, q.data.data(), static_cast<int>(q.data.size()), &from);
    }
}

// ---- the answers ------------------------------------------------------------------

void MV2MPManager::QR2ServerKeyCallback(int key, online::QR2ReplyBuffer* buffer, void* user) {
    MV2MPManager& m = *static_cast<MV2MPManager*>(user);
    const MPGlobalSettings& g = m.engine_.Global();
    switch (key) {
        case kHostName: online::qr2_reply_add_string(buffer, g.GSGameName.c_str()); break;
        case kGameVer: online::qr2_reply_add_string(buffer, "2.00"); break;
        case kHostPort: online::qr2_reply_add_int(buffer, g.GSHostPort); break;
        case kMapName:
            online::qr2_reply_add_string(
                buffer, g.LANServerMode ? g.LANServerCourseName.c_str() : m.engine_.Course().displayName.c_str());
            break;
        case kGameTypeKey: online::qr2_reply_add_string(buffer, m.gameType_.c_str()); break;
        case kNumPlayers: online::qr2_reply_add_int(buffer, m.session_.players); break;
        case kMaxPlayers: online::qr2_reply_add_int(buffer, g.GSMaxPlayers); break;
        case kGameModeKey: online::qr2_reply_add_string(buffer, m.gameMode_.c_str()); break;
        default: online::qr2_reply_add_string(buffer, ""); break;
    }
}

void MV2MPManager::QR2PlayerKeyCallback(int key, int index, online::QR2ReplyBuffer* buffer, void* user) {
    MV2MPManager& m = *static_cast<MV2MPManager*>(user);
    // The connection count can pass the slots (watchers hold connections too), so
    // the index is bounded by the reporting order as well.
    const int slot = index >= 0 && index < m.session_.players && index < kMaxSlots ? m.reportingOrder_[index] : -1;
    if (!IsSlot(slot)) {
        online::qr2_reply_add_string(buffer, "");
        return;
    }
    const MV2PlayerRecord& r = m.records_[slot];
    const uint32_t stamp = r.startStamp;
    const uint32_t sinceStartMs = stamp != 0 ? m.TimeGetTime() - stamp : 0;
    switch (key) {
        case kPlayerName: online::qr2_reply_add_string(buffer, r.name); break;
        case kScore: online::qr2_reply_add_int(buffer, static_cast<int>(sinceStartMs / 60000)); break;
        case kPing:
            online::qr2_reply_add_int(buffer, m.hostPeer_ ? m.hostPeer_->GetAveragePing(RecordAddress(r)) : 0);
            break;
        case kTime: online::qr2_reply_add_int(buffer, static_cast<int>(sinceStartMs / 1000)); break;
        case kEquip: online::qr2_reply_add_int(buffer, r.equipmentId); break;
        default: online::qr2_reply_add_string(buffer, ""); break;
    }
}

void MV2MPManager::QR2KeyListCallback(int keyType, online::QR2KeyList* keys, void*) {
    if (keyType == online::QR2ServerSection)
        for (int k : kServerKeys) online::qr2_keylist_append(keys, k);
    if (keyType == online::QR2PlayerSection)
        for (int k : kPlayerKeys) online::qr2_keylist_append(keys, k);
}

int MV2MPManager::QR2CountCallback(int keyType, void* user) {
    return keyType == online::QR2PlayerSection ? static_cast<MV2MPManager*>(user)->session_.players : 0;
}

}  // namespace mv2::mp
