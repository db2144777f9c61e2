/*
 * Fills the menus' server list from the browser and turns a chosen entry into a connection.
 * RefreshServerList starts a LAN search or an Internet request, onBrowserEvent then keeps servers_
 * in step with the browser, and sendServerList copies that map to the menus. ConnectToServer
 * either yields an address straight away or leaves a negotiation running that ends in
 * onServerConnected. Entries hold raw pointers to records the browser owns, so they have to be
 * dropped or cleared whenever the browser's list is emptied or the browser is destroyed.
 */
#include "engine/core/global_data_struct.h"
#include "mainapp/src/online/online_game_fields.h"
#include "mainapp/src/online/online_session_manager.h"
#include "online/availability/availability.h"
#include "online/browser/browser.h"
#include "online/browser/server_sort.h"
#include "online/core/online_clock.h"
#include "online/voice/voice.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mv2::mainapp {

namespace {

using online::ServerRec;

// Keys of an Internet list request: hostname, numplayers, maxplayers, mapname.
constexpr uint8_t listKeyIds[] = {1, 8, 10, 5};
constexpr int browserQueryLimit = 30;
constexpr int browserQueryVersion = 1;

constexpr const char* refreshFailedText =
    "Unable to the refresh the server list.  Please exit the Trelvan Servers dialog box, then click on Live "
    "Racing again.";
constexpr const char* listErrorText =
    "Unable to retrieve a list of online session servers.  Please click the "
    "Refresh button.";
constexpr const char* joinFailedText =
    "Unable to the selected server.  Please click the Refresh button for an updated server list.";
constexpr const char* connectFailedText =
    "Unable to connect to the selected server.  Please click the Refresh button for an updated server list.";

struct SortColumn {
    const char* key;
    int mode;
};
// The position in this table is the column number SortServers receives, so the order must stay
// name, ping, players, course.
constexpr SortColumn sortColumns[] = {{"hostname", online::SortTextNoCase},
                                      {"ping", online::SortInteger},
                                      {"numplayers", online::SortInteger},
                                      {"mapname", online::SortTextNoCase}};

// Gives the word looked for in a server's name; for a sport outside 0 to 2 it is null, and
// runAutomaticJoin then joins nothing by course.
const char* sportWord(int sport) {
    switch (sport) {
        case 0: return "Cycling";
        case 1: return "Running";
        case 2: return "Rowing";
        default: return nullptr;
    }
}

// A peloton host names its course as "CourseID:<n>"; every ':' from there on is
// followed by a number that may be it.
bool namesCourse(const std::string& name, int courseId) {
    // The search starts at the marker, so a colon earlier in the name is not taken for a course
    // number.
    const size_t from = name.find("CourseID:");
    if (from == std::string::npos) return false;
    for (size_t colon = name.find(':', from); colon != std::string::npos; colon = name.find(':', colon + 1)) {
        const char* digits = name.c_str() + colon + 1;
        char* end = nullptr;
        const long value = std::strtol(digits, &end, 10);
        // When no digits follow the colon, strtol returns 0 and leaves end at digits; without that
        // test such a name would match course 0. With "CourseID:12" the value is 12, and a longer
        // number such as 123 does not match 12.
        if (end != digits && value == courseId) return true;
    }
    return false;
}

std::string timeInSession(const char* score) {
    // Text that is not a number gives 0 and a negative score is raised to 0. A score of "125"
    // becomes "02:05"; minutes are not folded into hours, so "3725" becomes "62:05".
    const int seconds = std::max(0, std::atoi(score));
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
    return text;
}

std::string addressText(const sockaddr_in& address) {
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, dotted, sizeof dotted);
    return std::string(dotted) + ":" + std::to_string(ntohs(address.sin_port));
}

// Asks the socket itself which port it is bound to and returns it in host order, or 0 when the
// query fails.
int localPort(online::OnlineSocket socket) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

}  // namespace

bool OnlineSessionManager::CreateServerBrowser(bool lan) {
    // An existing browser is kept whatever `lan` asks for, and this method then leaves lanBrowse_
    // and the engine's negotiation flag as they were.
    if (browser_) return true;
    engine_.SetIsConnectionFromNatNeg(false);
    lanBrowse_ = lan;
    // A port of 0 means the range was not set. Only LAN browsing searches a port range, so an
    // Internet browser is created without this check.
    if (lan && lanFirstPort_ == 0) {
        menus_.ShowMessageBox("Invalid start port!", MessageBoxTitle, OnlineMenus::IconError);
        return false;
    }
    if (lan && lanLastPort_ == 0) {
        menus_.ShowMessageBox("Invalid end port!", MessageBoxTitle, OnlineMenus::IconError);
        return false;
    }
    browser_ = online::BrowserCreate(gameName_.c_str(), gameName_.c_str(), secretKey_.c_str(), 0, browserQueryLimit,
                                     browserQueryVersion, lan ? 1 : 0, &onBrowserEvent, this);
    return browser_ != nullptr;
}

void OnlineSessionManager::RefreshServerList(bool lan) {
    lanBrowse_ = lan;
    // Without the service the Internet list cannot come: the LAN is browsed instead.
    if (online::AvailabilityCheckResult() != online::AvailabilityAvailable) lan = true;
    if (!CreateServerBrowser(lan)) return;
    // A refresh during a running update acts as a cancel: the entries listed so far and their ids
    // remain, and no new search is started.
    const int state = online::BrowserGetState(browser_);
    if (state == online::BrowserListing || state == online::BrowserQuerying) {
        // The running update is cancelled; the next refresh starts a new list.
        online::BrowserStop(browser_);
        return;
    }
    listFinished_ = 0;
    listDirty_ = true;
    // From here the old list is discarded as a whole: the browser's records, the entries pointing
    // at them, the awaited player list and the join-once flag. Leaving one behind could keep a
    // pointer to a record of the old list, or stop an unattended station from joining again.
    online::BrowserClearList(browser_);
    servers_.clear();
    nextServerId_ = 0;
    playersAwaited_ = nullptr;
    automaticJoinSent_ = false;
    menus_.SendArray("playerList", {});
    int failed = 0;
    if (lan) {
        failed = online::BrowserSearchLan(browser_, 1, static_cast<uint16_t>(lanFirstPort_),
                                          static_cast<uint16_t>(lanLastPort_));
        // The clock counts microseconds; the stored time is in milliseconds, the unit of
        // LanRefreshMs.
        lastLanRefresh_ = online::OnlineClock().microseconds() / 1000;
    } else if (secretKey_.empty()) {
        // Without the game's key the master's reply cannot be read: the request would
        // wait for ever on a list that never parses.
        setError(listErrorText);
        listFinished_ = 1;
        return;
    } else {
        failed = online::BrowserRequestList(browser_, 1, 0, listKeyIds, 4, listFilter_.c_str());
    }
    if (failed) setError(refreshFailedText);
}

void OnlineSessionManager::StopServerBrowsing() {
    if (!browser_) return;
    online::BrowserDestroy(browser_);
    browser_ = nullptr;
    // Both pointers name records of the browser just destroyed, so they are cleared along with it.
    game_.serverBeingJoined = nullptr;
    playersAwaited_ = nullptr;
    // The entries stay listed until the next refresh, but their records died with
    // the browser.
    for (auto& [id, entry] : servers_) entry.server = nullptr;
    if (menus_.MenusStarted()) menus_.SendArray("lobbyList", {});
}

void OnlineSessionManager::SortServers(int column, bool ascending) {
    if (!browser_) return;
    // An unknown column sorts nothing, but a list already marked dirty is still rebuilt below in
    // the browser's present order.
    if (column >= 0 && column < static_cast<int>(std::size(sortColumns))) {
        online::BrowserSortList(browser_, ascending ? 1 : 0, sortColumns[column].key, sortColumns[column].mode);
        listDirty_ = true;
    }
    if (!listDirty_) return;
    // The map is ordered by id, so the sorted order can only be shown by numbering the entries
    // afresh from 0. An id obtained before the sort may therefore name another server afterwards.
    servers_.clear();
    nextServerId_ = 0;
    for (int i = 0; i < online::BrowserServerCount(browser_); ++i) {
        ServerRec* server = online::BrowserServerAt(browser_, i);
        // Records that have not yet delivered the list keys are left out; a later added or updated
        // event enters them at the end.
        if (online::ServerRecHasListKeys(server)) AddOrUpdateServer(server);
    }
}

// Receives the browser's events, with the manager passed as the user pointer. Added and updated
// servers are treated alike, because AddOrUpdateServer decides by looking the record up.
void OnlineSessionManager::onBrowserEvent(online::BrowserSession*, int event, ServerRec* server, void* user) {
    auto* self = static_cast<OnlineSessionManager*>(user);
    switch (event) {
        case online::BrowserServerAdded:
        case online::BrowserServerUpdated:
            self->AddOrUpdateServer(server);
            if (server && server == self->playersAwaited_) self->sendPlayers(server);
            break;
        case online::BrowserUpdateFailed:
            self->listFinished_ = 1;
            // When the awaited server's query fails, the player list is still sent, built from
            // whatever the record holds with defaults for the rest, so the menus are not left
            // waiting.
            if (server && server == self->playersAwaited_) self->sendPlayers(server);
            break;
        case online::BrowserServerRemoved:
            // The awaited pointer is dropped before the entry goes, so that no later event is
            // compared with a removed record.
            if (server == self->playersAwaited_) self->playersAwaited_ = nullptr;
            self->RemoveServer(server);
            break;
        case online::BrowserUpdateComplete:
            self->updateProgress_ = 100;
            self->listFinished_ = 1;
            break;
        case online::BrowserError:
            self->setError(listErrorText);
            self->listFinished_ = 1;
            break;
        default: break;
    }
}

void OnlineSessionManager::AddOrUpdateServer(ServerRec* server) {
    if (!server || !browser_) return;
    const int count = online::BrowserServerCount(browser_);
    // Progress is the share of servers with no query pending: 8 servers with 2 pending give (8 -
    // 2) * 100 / 8 = 75. The test on count avoids dividing by zero.
    if (count > 0) updateProgress_ = (count - online::BrowserPendingQueries(browser_)) * 100 / count;
    int id = FindServerIndex(server);
    const char* name = online::ServerRecString(server, "hostname", "");
    ServerEntry* entry = nullptr;
    // A known record keeps its id and only has its texts renewed; a new one takes the next id,
    // which places it last in the map.
    if (id >= 0) {
        entry = &servers_[id];
    } else {
        id = nextServerId_++;
        entry = &servers_[id];
        entry->server = server;
        entry->id = id;
    }
    entry->name = *name ? name : "(NO NAME)";
    entry->updated = true;
    entry->ping = online::ServerRecHasPing(server) ? std::to_string(online::ServerRecPing(server)) : "Unknown";
    entry->players = std::to_string(online::ServerRecInt(server, "numplayers", 0)) + "/" +
                     std::to_string(online::ServerRecInt(server, "maxplayers", 0));
    const char* course = online::ServerRecString(server, "mapname", "");
    entry->course = *course ? course : "(NO MAP)";
}

void OnlineSessionManager::RemoveServer(ServerRec* server) {
    const int id = FindServerIndex(server);
    if (id >= 0) servers_.erase(id);
}

int OnlineSessionManager::FindServerIndex(const ServerRec* server) const {
    // Entries whose browser has stopped hold a null server, so a null argument must be refused
    // here or it would match one of them.
    if (!server) return -1;
    for (const auto& [id, entry] : servers_) {
        if (entry.server == server) return id;
    }
    return -1;
}

void OnlineSessionManager::sendServerList() {
    std::vector<MenuItem> items;
    items.reserve(servers_.size());
    for (const auto& [id, entry] : servers_) {
        // The id goes out as text and is the key by which a join request or player-list request
        // finds the entry again.
        items.push_back({"server",
                         {{"gameSpyID", std::to_string(id)},
                          {"name", entry.name},
                          {"ping", entry.ping},
                          {"players", entry.players},
                          {"course", entry.course}}});
    }
    menus_.SendArray("serverList", items);
}

// Unattended stations (a spectator, a peloton rider) join the race they find.
void OnlineSessionManager::runAutomaticJoin() {
    // With no course set, or in PelotonMode, nothing identifies the right race, so a station joins
    // only when exactly one server is listed.
    if (settings_.PelotonCourseID == -1 || settings_.PelotonMode) {
        if ((settings_.GSSpectator || settings_.PelotonLAN) && servers_.size() == 1) joinEntry(servers_.begin()->first);
        return;
    }
    if (!settings_.PelotonLAN) return;
    const char* word = sportWord(context_.sport);
    if (!word) return;
    for (const auto& [id, entry] : servers_) {
        // Both the sport word and the course must match. For sport 2 and course 12, "Rowing
        // CourseID:12" is joined and "Cycling CourseID:12" is passed over; among several matches
        // the lowest id wins.
        if (entry.name.find(word) != std::string::npos && namesCourse(entry.name, settings_.PelotonCourseID)) {
            joinEntry(id);
            return;
        }
    }
}

void OnlineSessionManager::joinEntry(int id) {
    // The list is sent again as its servers answer; the join already asked stands.
    if (automaticJoinSent_) return;
    // Set before the request is dispatched and reset only by a refresh that starts a new list, so
    // a failed join is not repeated until then.
    automaticJoinSent_ = true;
    const std::string request =
        "<requestAction id=\"joinServer\">"
        "<param name=\"currentGameSpyID\" value=\"" +
        std::to_string(id) +
        "\"/>"
        "<param name=\"currentMicDeviceIndex\" value=\"0\"/>"
        "<param name=\"useVoiceChat\" value=\"false\"/>"
        "<param name=\"currentPlaybackDeviceIndex\" value=\"0\"/>"
        "<param name=\"spectatorHost\" value=\"false\"/>"
        "<param name=\"micSensitivity\" value=\"0\"/>"
        "<param name=\"hostUseStaticCams\" value=\"false\"/>"
        "</requestAction>";
    menus_.DispatchRequest(request);
}

void OnlineSessionManager::SendPlayerList(int id) {
    const auto found = servers_.find(id);
    if (found == servers_.end() || !found->second.server || !browser_) return;
    ServerRec* server = found->second.server;
    if (online::ServerRecHasAllKeys(server)) {
        sendPlayers(server);
        return;
    }
    // The list sends once the server has answered the full query (or failed to).
    if (online::BrowserRefreshServer(browser_, server, 1, 1) == 0) {
        // Only one server is awaited at a time: asking for another replaces it, and onBrowserEvent
        // sends the players when this record is updated or its query fails.
        playersAwaited_ = server;
    } else {
        sendPlayers(server);
    }
}

void OnlineSessionManager::sendPlayers(ServerRec* server) {
    // Cleared whichever server is being sent, so a late answer from one asked for earlier cannot
    // replace the list now shown, and further updates do not send it again.
    playersAwaited_ = nullptr;
    // The count comes from the server's own answer; a negative one is treated as no players.
    const int count = std::max(0, online::ServerRecInt(server, "numplayers", 0));
    std::vector<MenuItem> items;
    for (int i = 0; i < count; ++i) {
        items.push_back({"player",
                         {{"name", online::ServerRecPlayerString(server, i, "player", "(NO NAME)")},
                          {"ping", online::ServerRecPlayerString(server, i, "ping", "0")},
                          {"timeInSession", timeInSession(online::ServerRecPlayerString(server, i, "score", "0"))}}});
    }
    menus_.SendArray("playerList", items);
}

int OnlineSessionManager::ConnectToServer(int id, std::string& address) {
    connectAddress_.clear();
    std::memset(connectReply_, 0, sizeof connectReply_);
    address.clear();
    const auto found = servers_.find(id);
    if (found == servers_.end() || !found->second.server || !browser_) {
        // Unknown, or listed by a browser that has stopped since.
        setError(joinFailedText);
        return online::BrowserArgumentError;
    }
    ServerRec* server = found->second.server;
    // Negotiation is chosen only for a server with a private endpoint, at a public address other
    // than ours, that does not accept direct connections. Only then is the engine's game socket
    // started, as the negotiation has to run on the socket the race will use.
    const bool negotiate = online::ServerRecHasPrivateEndpoint(server) &&
                           server->publicAddress != online::BrowserMyPublicAddress(browser_) &&
                           !online::ServerRecAcceptsDirect(server);
    const online::OnlineSocket gameSocket = negotiate ? engine_.StartClientGameSocket() : online::InvalidOnlineSocket;
    char reached[32] = {};
    const int result =
        online::BrowserReachServer(browser_, server, &onServerConnected, reached, sizeof reached, gameSocket);
    connectAddress_ = reached;
    // Success with no address means a negotiation is under way; the record is remembered until
    // onServerConnected or StopServerBrowsing clears it.
    game_.serverBeingJoined = (result == 0 && connectAddress_.empty()) ? server : nullptr;
    if (result != 0) {
        setError(joinFailedText);
        return result;
    }
    address = connectAddress_;
    // A direct join is finished with the browser and destroys it, which also invalidates `server`.
    // During a negotiation the browser must stay alive, because it delivers the result to
    // onServerConnected.
    if (!connectAddress_.empty()) {
        localGamePort_ = DefaultGamePort;
        settings_.GSClientPort = DefaultGamePort;
        StopServerBrowsing();
    }
    return 0;
}

void OnlineSessionManager::onServerConnected(online::BrowserSession*, int failed, online::OnlineSocket socket,
                                             const sockaddr_in* remote, void* user) {
    auto* self = static_cast<OnlineSessionManager*>(user);
    self->game_.serverBeingJoined = nullptr;
    // A missing remote address counts as failure too, since there would be nothing to connect to.
    if (failed || !remote) {
        self->connectState_ = -1;
        self->setError(connectFailedText);
        return;
    }
    self->connectAddress_ = addressText(*remote);
    if (socket != online::InvalidOnlineSocket) {
        // The game has to go on using the negotiated socket's local port, so it is read back and
        // stored in the settings as well.
        self->localGamePort_ = localPort(socket);
        self->settings_.GSClientPort = self->localGamePort_;
    }
    self->connectState_ = 1;
    // Voice will ride on the game connection.
    self->engine_.SetIsConnectionFromNatNeg(true);
    // Devices are optional: only those already open are started. The stored levels are
    // percentages, so 80 becomes a volume of 0.8.
    if (online::GVIDevice* capture = self->game_.captureDevice) {
        online::VoiceStartDevice(capture, online::GVICaptureDevice);
        online::VoiceSetDeviceVolume(capture, online::GVICaptureDevice, self->settings_.GSVOIPCaptureLevel * 0.01);
    }
    if (online::GVIDevice* playback = self->game_.playbackDevice) {
        online::VoiceStartDevice(playback, online::GVIPlaybackDevice);
        online::VoiceSetDeviceVolume(playback, online::GVIPlaybackDevice, self->settings_.GSVOIPPlaybackLevel * 0.01);
    }
}

}  // namespace mv2::mainapp
