#pragma once

#include "mainapp/src/online/datagram_queue.h"
#include "mainapp/src/online/online_menus.h"
#include "online/core/sockets.h"
#include "online/voice/voice.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include <netinet/in.h>

struct _GlobalDataStruct;

namespace mv2::online {
struct BrowserSession;
struct HostLookup;
struct GTI2Connection;
struct GTI2Socket;
struct ServerRec;
struct PresenceSession;
struct ProfileMatch;
}  // namespace mv2::online

namespace mv2::mainapp {

struct OnlineGameFields;

// One listed server as the live-racing menus show it. The record belongs to the
// browser; `server` is cleared when the browser stops, so a stale entry names none.
struct ServerEntry {
    std::string name;
    std::string ping;
    std::string players;
    std::string course;
    online::ServerRec* server = nullptr;
    int id = 0;
    bool updated = false;
};

// What the manager works with: the menus, the engine object, the settings record,
// the session's shared online state, the render window (for voice) and the sport
// this program is built for.
struct OnlineContext {
    OnlineMenus* menus = nullptr;
    OnlineEngineLink* engine = nullptr;
    _GlobalDataStruct* settings = nullptr;
    OnlineGameFields* game = nullptr;
    void* window = nullptr;
    int sport = 2;
};

// The main program's one front end of the online service: the server browser and
// the list the live-racing menus show, joining a server, the presence session of
// the signed-in user and usage reports. It turns what the online client reports
// into data updates and message boxes for the menus. Everything runs on the
// user-interface thread inside Update (every 20 ms) and the operations the menus'
// requests call; no call waits for the network: sign-in, profile searches and
// player lists are started here and finished by later updates.
class OnlineSessionManager {
public:
    static constexpr const char* GameName = "re2doduz";
    static constexpr const char* MessageBoxTitle = "Movantris 2 KT";
    static constexpr int LanFirstPort = 27520;
    static constexpr int LanLastPort = 27620;
    static constexpr int DefaultGamePort = 27520;
    static constexpr uint32_t LanRefreshMs = 2000;
    static constexpr int ProductId = 12350;
    static constexpr int NamespaceId = 1;
    static constexpr int PartnerId = 0;
    static constexpr const char* UsageProductText = "Movantris 2 KT for Rowing";
    // A sign-in that has no answer by then ends as failed.
    static constexpr uint32_t LoginLimitMs = 60000;
    // The voice chat: the race host's voice port is its game port + 2; the voice
    // server used outside a race listens on its own port.
    static constexpr int HostVoicePortAboveGame = 2;
    static constexpr uint32_t HostVoiceTimeoutMs = 15000;
    static constexpr int VoiceServerPort = 37521;
    static constexpr uint32_t VoiceServerTimeoutMs = 5000;
    static constexpr int MaxVoiceDevices = 10;
    static constexpr double MinChatThreshold = 0.1;
    static constexpr const char* VoiceConnectFailedText =
        "Unable to establish a connection with the Voice Chat Server.  You can still join or host an Internet "
        "session.";

    // The program's context, set before the first Instance.
    static void SetContext(const OnlineContext& context);
    // The manager, made on first use; null when it cannot be made (no context).
    static OnlineSessionManager* Instance();
    static OnlineSessionManager* Peek();
    // Shutdown and deletion, as the program's exit and the server windows' close do.
    static void Destroy();
    // The last sign-in succeeded and no sign-out followed.
    static bool SignedIn() { return signedIn_; }

    virtual ~OnlineSessionManager();
    OnlineSessionManager(const OnlineSessionManager&) = delete;
    OnlineSessionManager& operator=(const OnlineSessionManager&) = delete;

    // The online step: one pending message box, browsing, NAT negotiation, the
    // pending sign-in steps, the server list to the menus, the automatic LAN refresh.
    void Update();
    // Releases the HTTP client, both voice devices and the presence session.
    void Shutdown();
    bool IsServiceAvailable() const;
    // Any thread: a NAT-negotiation datagram of the game socket, for the next Update.
    void QueueNatNegDatagram(const void* data, size_t length, const sockaddr_in& sender);
    // The same from a thread that does not know whether the manager still exists
    // (the race transport's network thread): dropped when there is none.
    static void QueueGameSocketNatNeg(const void* data, size_t length, const sockaddr_in& sender);
    // An error box at the next Update.
    void ShowError(const std::string& text) { setError(text.c_str()); }

    // ---- the server list and joining ----
    bool CreateServerBrowser(bool lan);
    void RefreshServerList(bool lan);
    void StopServerBrowsing();
    // Columns 0 name, 1 ping, 2 players, 3 course; others sort nothing.
    void SortServers(int column, bool ascending);
    // The direction of the next header click; the caller flips it after each.
    bool SortAscending() const { return sortAscending_; }
    void SetSortAscending(bool ascending) { sortAscending_ = ascending; }
    // The players of a listed server, once the server has answered with all its keys.
    void SendPlayerList(int id);
    // Joins a listed server: 0 with `address` filled in for a direct join, 0 with it
    // empty while a NAT negotiation runs (connectAddress() fills in when it ends),
    // else an error (also shown as a message box).
    int ConnectToServer(int id, std::string& address);
    void AddOrUpdateServer(online::ServerRec* server);
    void RemoveServer(online::ServerRec* server);
    int FindServerIndex(const online::ServerRec* server) const;

    const std::map<int, ServerEntry>& servers() const { return servers_; }
    bool lanBrowse() const { return lanBrowse_; }
    int listFinished() const { return listFinished_; }
    int updateProgress() const { return updateProgress_; }
    int connectState() const { return connectState_; }
    const std::string& connectAddress() const { return connectAddress_; }
    int localGamePort() const { return localGamePort_; }
    const uint8_t* connectReply() const { return connectReply_; }
    online::BrowserSession* browser() const { return browser_; }

    // ---- sign-in, profiles and usage ----
    // Starts presence after the availability check when needed and sends the
    // profiles registered for the address.
    void RefreshProfiles(const std::string& emailAddress);
    // 0 when the sign-in started (its outcome reaches the menus), 5 without a
    // presence session, else the presence error.
    int SignIn(const std::string& nick, const std::string& password);
    void SignOut();
    // Reports one use of the product for the signed-in profile.
    void TrackUsage();

    // ---- voice chat and the lobby list ----
    // List the sound devices into the capture / playback maps (index into the
    // device list -> name); indices already listed keep their first name.
    void EnumerateCaptureDevices();
    void EnumeratePlaybackDevices();
    // Closes the open device of that kind and, unless index is -1, opens, starts
    // and sets the volume of the listed device of that index.
    void SelectCaptureDevice(int index);
    void SelectPlaybackDevice(int index);
    void ApplyCaptureLevel();
    void ApplyPlaybackLevel();
    // The open microphone's activation threshold, 0..1.
    void SetMicSensitivity(double threshold);
    // Voice with the race host (toHost) or the voice server. False only when the
    // voice socket cannot be made; a connection that fails is an error box.
    bool StartVoiceChat(bool toHost);
    // The dedicated server's voice on its game connection.
    bool StartVoiceServer(bool isServer);
    void EndVoiceSession();
    // The host's lobby list as a player-list message to every station.
    void SendHostPlayerList();
    // Starts the open microphone and speakers at their levels.
    void StartOpenDevices() { startOpenDevices(); }
    bool voiceActive() const { return voiceActive_; }
    const std::map<int, std::string>& captureDevices() const { return captureDevices_; }
    const std::map<int, std::string>& playbackDevices() const { return playbackDevices_; }
    // The last enumeration's devices (the maps' indices point into it).
    const std::vector<online::VoiceDeviceInfo>& voiceDevices() const { return voiceDevices_; }
    // The text the voice server is greeted with: the name, and the e-mail address as
    // its digest (the address itself never leaves for the voice server).
    static std::string VoiceHelloText(const std::string& playerName, const std::string& emailAddress);

    // The text of the next information box (the presence callbacks fill it).
    std::string& infoText() { return infoText_; }
    int lastPresenceError() const { return lastPresenceError_; }
    bool profileSearchDone() const { return profileSearchDone_; }
    bool SignInPending() const { return login_.pending; }
    online::PresenceSession* presence() const { return presence_; }

private:
    explicit OnlineSessionManager(const OnlineContext& context);

    // Update's steps.
    void showPendingMessageBox();
    void runOnlineClient();
    void runVoiceAndNatNeg();
    void captureAndSend();
    void sendServerList();
    void runAutomaticJoin();
    void joinEntry(int id);
    void refreshLanWhenIdle();

    // Browser callbacks.
    static void onBrowserEvent(online::BrowserSession* browser, int event, online::ServerRec* server, void* user);
    static void onServerConnected(online::BrowserSession* browser, int failed, online::OnlineSocket socket,
                                  const sockaddr_in* remote, void* user);
    void sendPlayers(online::ServerRec* server);
    void setError(const char* text);

    // Sign-in steps.
    void pollAvailabilityForProfiles();
    void startPresence();
    void startProfileSearch(const std::string& emailAddress);
    void finishProfileSearch();
    void finishLogin(bool succeeded);
    void forgetLoginPassword();
    void finishUsageLookup(bool succeeded);
    void installPresenceHandlers();
    void requestProfileForNotice(int profile, int kind, std::string detail);

    // Voice.
    void enumerateDevices(int type, std::map<int, std::string>& into);
    void selectDevice(int index, int type);
    void applyLevel(int type);
    void startOpenDevices();
    void connectToVoiceServer(uint32_t address);
    void finishVoiceServerLookup();
    void connectVoice(const std::string& address, uint32_t timeoutMs);
    void publishVoice();
    void receivePlayerList(const std::vector<std::string>& names);
    void playRemoteVoice(const uint8_t* message, size_t length, int source);
    static void onVoiceConnected(online::GTI2Connection* connection, int result, const unsigned char* message,
                                 int length);
    static void onVoiceReceived(online::GTI2Connection* connection, const unsigned char* message, int length,
                                int reliable);
    static void onVoiceClosed(online::GTI2Connection* connection, int reason);
    static void onVoiceSocketError(online::GTI2Socket* socket);
    static int onVoiceUnrecognizedDatagram(online::GTI2Socket* socket, uint32_t address, uint16_t port,
                                           const unsigned char* data, int length);
    static void onEngineVoicePacket(int slot, unsigned char* message, unsigned int length);
    static void onEnginePlayerAdded(unsigned int slot, char* name, char* extra);
    static void onEnginePlayerDeleted(unsigned int slot);
    static void onEnginePlayerListText(unsigned char* message, unsigned int length);

    // Presence callbacks.
    static void onPresenceError(online::PresenceSession** handle, void* data, void* user);
    static void onPresenceConnected(online::PresenceSession** handle, void* data, void* user);
    static void onProfileSearchResult(online::PresenceSession** handle, void* data, void* user);
    static void onUserIdLookup(online::PresenceSession** handle, void* data, void* user);
    static void onBuddyRequest(online::PresenceSession** handle, void* data, void* user);
    static void onBuddyStatus(online::PresenceSession** handle, void* data, void* user);
    static void onBuddyMessage(online::PresenceSession** handle, void* data, void* user);
    static void onGameInvite(online::PresenceSession** handle, void* data, void* user);
    static void onFileTransfer(online::PresenceSession** handle, void* data, void* user);
    static void onBuddyAuthorized(online::PresenceSession** handle, void* data, void* user);
    static void onBuddyRevoked(online::PresenceSession** handle, void* data, void* user);
    static void onProfileInfo(online::PresenceSession** handle, void* data, void* user);

    OnlineContext context_;
    OnlineMenus& menus_;
    OnlineEngineLink& engine_;
    _GlobalDataStruct& settings_;
    OnlineGameFields& game_;

    bool lanBrowse_ = false;
    std::string infoText_;
    int lastPresenceError_ = 0;
    bool profileSearchDone_ = true;
    online::BrowserSession* browser_ = nullptr;
    std::string gameName_;
    std::string secretKey_;
    int lanFirstPort_ = 0;
    int lanLastPort_ = 0;
    std::string listFilter_;
    int listFinished_ = 0;
    int sentListFinished_ = 0;
    int updateProgress_ = 0;
    int connectState_ = 0;
    std::string connectAddress_;
    int localGamePort_ = 0;
    uint8_t connectReply_[16] = {};
    bool sortAscending_ = true;
    std::map<int, ServerEntry> servers_;
    int nextServerId_ = 0;  // ids are never reused until the list is rebuilt
    bool voiceActive_ = false;
    std::vector<online::VoiceDeviceInfo> voiceDevices_;
    std::map<int, std::string> captureDevices_;
    std::map<int, std::string> playbackDevices_;
    online::HostLookup* voiceServerLookup_ = nullptr;  // the voice server's name is being looked up
    online::PresenceSession* presence_ = nullptr;
    bool listDirty_ = false;
    uint64_t lastLanRefresh_ = 0;
    DatagramQueue natNegDatagrams_;

    // An unattended station joins once per refresh.
    bool automaticJoinSent_ = false;
    // A player list waits for its server's full answer.
    online::ServerRec* playersAwaited_ = nullptr;

    // The sign-in's polled steps.
    bool profileCheckRunning_ = false;  // the availability check before presence starts
    std::string profileEmail_;
    std::vector<std::string> profileNicks_;
    struct PendingLogin {
        bool pending = false;
        std::string nick;
        std::string password;
        uint64_t deadline = 0;
    } login_;
    bool usageLookupPending_ = false;
    std::vector<int> usageProfiles_;
    // Buddy events wait for the other profile's information.
    struct BuddyNotice {
        OnlineSessionManager* manager;
        int kind;
        std::string detail;
    };
    std::list<BuddyNotice> notices_;

    static bool messageBoxOpen_;
    static bool signedIn_;
};

}  // namespace mv2::mainapp
