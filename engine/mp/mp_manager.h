#pragma once

#include "engine/mp/cadence.h"
#include "engine/mp/client_peer.h"
#include "engine/mp/game_messages.h"
#include "engine/mp/lan_voice.h"
#include "engine/mp/mp_engine.h"
#include "engine/mp/records.h"
#include "engine/mp/server_peer.h"
#include "online/core/sockets.h"
#include "platform/clock/clock.h"

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <netinet/in.h>

namespace mv2::online {
struct qr2_record;
struct QR2ReplyBuffer;
struct QR2KeyList;
}  // namespace mv2::online

namespace mv2::mp {

// Where the manager's sockets live. Tests bind 127.0.0.1, let clients take any
// free port and point the LAN search at a directed loopback address.
struct MPEndpoints {
    std::string bindAddress;                           // "" every interface
    bool anyClientPort = false;                        // clients bind port 0 instead of the host port + n
    std::string broadcastAddress = "255.255.255.255";  // LAN search without a search host
    int discoveryPort = 27520;
};

// The state changes that MV2EngineMPGetStateChanges reports and clears.
struct MPStateChanges {
    bool ownSlotAccepted = false, playerListChanged = false, newCourseData = false, refused = false, hostLost = false,
         launched = false;
};

// The engine's multiplayer session: a host peer when hosting, a client peer per
// local bike when riding, the player table and the session block. Everything runs
// on the caller's thread; the peers' network threads never touch the manager.
class MV2MPManager {
public:
    MV2MPManager(MPEngine& engine, Clock& clock, MPEndpoints endpoints = {});
    virtual ~MV2MPManager();
    MV2MPManager(const MV2MPManager&) = delete;
    MV2MPManager& operator=(const MV2MPManager&) = delete;

    // The process-wide session, null without one.
    static MV2MPManager* Instance();
    static void SetInstance(MV2MPManager* manager);

    // ---- lifecycle ----
    // Starts the host and client roles. False when a role that was asked for could
    // not start: the host port (and, in the LAN server mode, every port 20, 40, ...
    // above it up to 27820) cannot be opened, and the host peer is dropped; or the
    // client peer cannot open its port or start its attempt (it stays, for
    // ConnectToHost). A client role for a bike outside 0..15, or one that has a
    // peer already, is not started and is no failure.
    bool Start(bool host, bool client, const char* searchHost, int searchPort, int bikeIndex, bool hubMode);
    // Connects that bike's client peer (made when it has none) to host:port. False
    // for a bike outside 0..15; false, with "Client SetGameSpyVOIPConnection
    // FAILED." on the console, for a null or empty host or a peer that cannot start,
    // resolve the host or start the attempt (the peer stays for a later try). The
    // outcome of a started attempt arrives later: connected, or the refused flag.
    bool ConnectToHost(const char* host, int port, int clientPortBase, int bikeIndex);
    // Both do nothing without a host peer.
    void HostLaunch(int startMinutes);
    void HostSetNewCourseData(const MV2SessionData& session);
    void RemoveDepartedLiveBikes();
    void DiscardPackets();
    // The bike's client socket; 0 for a bike outside 0..15, without a peer, or
    // whose peer is not started.
    int GetClientSocket(int bikeIndex) const;
    // Sends what the host's queue still holds, then shuts the peers down (1000 ms to
    // send what is queued); the manager is then empty.
    void ShutdownPeers();

    // One pass: the queries that wait for the online reporting, then the host pass
    // and the client pass.
    void ProcessPackets();
    // The packet loop of one hub bike's client peer, with the LAN search while it
    // is not connected; ProcessPackets runs it for every hub bike in hub mode.
    void ProcessLocalBikePackets(int bike);

    // ---- host senders ----
    // Each does nothing without a host peer, and those that name a slot nothing for
    // one outside 0..31. What the transport refuses (a target that left) is dropped:
    // the host learns of a departure from the transport itself. Reliable messages
    // wait behind the host's queue (see docs/multiplayer.md).
    void HostSendStart();
    void HostSendSessionData(net::SystemAddress target);
    void HostSendStaticData(const MV2PlayerRecord& record, net::SystemAddress target);
    void HostSendLiveState(int slot);
    void HostBroadcastAllPlayerData();
    void HostSendRestart(float distance);
    void HostSendRestartNewCourse(int courseIndex, float distance);
    void HostSendAddNewPlayer(int slot, int gender, int bike, const char* name, char* riderTexture, char* bikeTexture);
    void HostSendChangePlayer(int slot, int gender, int bike, const char* name, const char* riderTexture,
                              const char* bikeTexture, net::SystemAddress target);
    void HostRemovePlayer(int slot);
    void HostBroadcastFinishTime(int slot, float seconds);
    void HostSendPlayerStatus(int slot, int word, int status);
    void HostSendVoicePlayerList(const uint8_t* data, int length);
    void RelayVoiceData(int bikeIndex, const uint8_t* data, int length);
    // Writes the fields into the session block even without a host peer (nothing
    // is sent then).
    void SetHostSessionParams(const char* name, int maxPlayers, int sport, int courseIndex, int lapCount,
                              float raceMiles, float startMiles, int countdown);

    // ---- client senders ----
    // None of them reports a failure: what the transport refuses (no connection
    // yet, or any more) is dropped, and the flags of the pass tell the rest.
    // Nothing without client peer 0 or an own slot. From the frame nothing goes out
    // before the next turn of the send schedule (kLiveStateIntervalMs); the voice
    // step sends at once, so a change of the talking state is never held back.
    enum class LiveStateTiming { Scheduled, AtOnce };
    void SendOwnLiveState(LiveStateTiming timing = LiveStateTiming::Scheduled);
    // Once per slot: nothing without client peer 0, for a slot outside 0..31, a time
    // that is not a finite number of seconds from 0 to 2,000,000, or a slot whose
    // finish is already known.
    void SendFinishTime(int slot, float seconds);
    // Nothing outside the peloton mode or without client peer 0.
    void SendBikeGrades();
    // Nothing without that bike's peer.
    void RequestAvatarData(int bikeIndex);
    // Nothing unless that peer is connected and recordIndex lies in 0..31.
    void SendStaticData(int peerIndex, int recordIndex);
    // Nothing without that bike's peer or before it has a slot.
    void SendReady(int bikeIndex);
    // A hub bike's live data. A bike outside 0..15 is ignored; a bike without a peer
    // keeps the values for the host's relays; an unconnected one does nothing; a
    // connected one sends on its schedule once its slot is accepted, writes the
    // ping to the host into pingOut (when given and a state went out) and runs
    // ProcessPackets.
    void SendClientData(int bikeIndex, float speed, float lapDistance, float courseDistance, float rideDistance,
                        int* pingOut, int heartRate, int cadence);
    // Nothing without that bike's peer; data past 64 KiB is cut, null data sends none.
    void SendVoiceData(const uint8_t* data, int length, int bikeIndex);

    // ---- what the exports and the engine read ----
    MPStateChanges TakeStateChanges();
    bool IsConnected() const { return connected_; }
    bool TakeHostListChanged();
    const std::array<MV2HostListEntry, kHostListSize>& HostList() const { return hostList_; }
    const std::array<MV2PlayerRecord, kMaxSlots>& Records() const { return records_; }
    const MV2SessionData& Session() const { return session_; }
    const MV2HostInfo& HostInfo() const { return hostInfo_; }
    void SetPlayerListChanged() { playerListChanged_ = true; }
    // The slots (bit n for slot n) whose player the host dropped, for silence or a
    // missing version, or whose connection was lost, since the last call; a player
    // who said goodbye is not among them.
    uint32_t TakeDroppedSlots() { return std::exchange(droppedSlots_, 0u); }
    int MySlot() const { return mySlot_; }
    bool IsSpectator() const { return spectator_; }
    bool HostLost() const { return hostLost_; }
    bool TakeStart() { return std::exchange(start_, false); }
    bool TakeRestart() { return std::exchange(restart_, false); }
    bool TakeNewCourse() { return std::exchange(newCourse_, false); }
    float ClockOffset() const { return clockOffset_; }
    // The grade of each slot (percent) as its player sent it last in a grades
    // message; what MV2KT_GetAllBikeGrades hands the host program.
    const std::array<float, kMaxSlots>& SlotGrades() const { return slotGrades_; }
    // The slot's player is in the race but its newest live state is more than
    // kLateAfterMs old (the rider list blinks such a row). False for empty slots,
    // for the user's own and for players that have sent no state yet.
    bool IsSlotLate(int slot) const;
    static constexpr uint64_t kLateAfterMs = 1000;
    // Every station sends its own live state once per this interval on a schedule
    // (never two closer than the interval less a frame), the host relays likewise.
    static constexpr uint64_t kLiveStateIntervalMs = 100;
    MV2ServerPeer* HostPeer() { return hostPeer_.get(); }  // null when not hosting
    MV2ClientPeer* ClientPeer(int bikeIndex);              // null outside 0..15 or without one
    bool IsMyMultiplayerSlot(int slot) const;
    // The local bike that shows each slot: the identity but for exhibit stations.
    const std::array<int, kMaxSlots>& SlotRemap() const { return slotRemap_; }
    // ---- online reporting ----
    // True from a successful start of the reporting until EndOnlineReporting.
    bool OnlineReportingActive() const { return reporting_ != nullptr; }
    const std::string& GameType() const { return gameType_; }
    const std::string& GameMode() const { return gameMode_; }
    const std::array<int, kMaxSlots>& ReportingOrder() const { return reportingOrder_; }
    // Takes a datagram of the game socket that belongs to the reporting (at least
    // two bytes, 0xFE 0xFD first) while the reporting runs: it waits for the next
    // pass, which answers it on this thread. False for any other datagram, which
    // the caller keeps. Safe on any thread (the transport calls it on its own).
    bool QueueQueryDatagram(uint32_t address, uint16_t port, const uint8_t* data, size_t length);
    // Game mode "exiting", a last state change and the end of the reporting; the
    // flag is lowered, so a later session starts afresh. Nothing when not active.
    void EndOnlineReporting();

    // ---- LAN voice ----
    // The own voice state in the own record's status word (see docs/multiplayer.md):
    // failed -1, connecting 99, muted 0 or talking possible 1. Nothing without an own slot.
    static constexpr int32_t kVoiceStatusFailed = -1;
    static constexpr int32_t kVoiceStatusConnecting = 99;
    void SetVoiceFailed();
    void SetVoiceConnected();
    void SetVoiceMuteState();
    // The voice client's messages (on this thread, from the pass).
    void LANVoiceMessageCallback(int messageId, uint32_t player, int32_t result);
    // On the host: a participant of the voice server published its race slot.
    void LANVoiceServerCallback(uint32_t player, const LanVoicePlayerData& data);
    // The first occupied slot whose player has that voice id; -1 when none (0 is none).
    int FindSlotByVoiceId(int id) const;
    int32_t VoiceIdOf(int slot) const { return IsSlot(slot) ? voiceIds_[slot] : 0; }
    MV2LANVoice* LanVoice() { return voice_.get(); }

    // ---- the main program's build ----
    // The host program's online voice and NAT negotiation (see MPProgramOnline);
    // set before Start. Null: the engine library's own build.
    void SetProgramOnline(MPProgramOnline* program) { program_ = program; }
    // The host peer's hook for datagrams that are not the transport's: NAT
    // negotiation and query-and-reporting datagrams are taken (for the reporting's
    // next pass) while the reporting runs; everything else is the transport's.
    static bool FilterHostServiceDatagram(uint32_t address, uint16_t port, const uint8_t* data, size_t length,
                                          void* user);
    // A client peer's hook: NAT-negotiation datagrams go to the program's
    // negotiation; everything else is the transport's.
    static bool FilterClientNatDatagram(uint32_t address, uint16_t port, const uint8_t* data, size_t length,
                                        void* user);

    // Set by the engine when a ride starts and cleared when it is reset.
    void SetInRace(bool inRace) { inRace_ = inRace; }
    bool InRace() const { return inRace_; }

private:
    struct LiveStore {
        uint64_t lastAcceptedStamp = 0, receiveTime = 0, headerTime = 0;
        MV2LiveState state{};
    };
    // A reliable host message (or a connection to close) that waits its turn: some
    // host messages keep a spacing after the one before them, and every reliable
    // message behind them keeps its place, so the passes send them as their time
    // comes instead of sleeping.
    struct QueuedHostSend {
        uint64_t afterPreviousMs = 0;  // spacing after the entry before it
        bool closeConnection = false;  // else a message
        Message message;
        SendMode mode{};
        net::SystemAddress target;
        bool broadcast = false;
    };
    // Collections of one host pass.
    struct HostPassWork {
        std::vector<net::SystemAddress> newPlayers;
        std::set<int> changedSlots;
        std::vector<net::SystemAddress> registered;
        std::vector<net::SystemAddress> avatarRequesters;
    };

    uint64_t Now() const { return clock_.microseconds() / 1000; }
    uint64_t NowUs() const { return clock_.microseconds(); }
    uint32_t TimeGetTime() const { return clock_.milliseconds(); }
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Console(const char* text);
    MPGlobalSettings& G() { return engine_.Global(); }
    MPGameSettings& Game() { return engine_.Game(); }

    // session
    bool StartHostRole();
    bool StartClientRole(const char* searchHost, int bikeIndex, bool hubMode);
    void SetPlayers();
    void RemoveFromReportingOrder(int slot);
    void AddToReportingOrder(int slot);
    bool HasOwnClient() const { return clientPeers_[0] != nullptr; }
    net::SystemAddress OwnClientAddress() const;
    int FindOccupiedSlot(net::SystemAddress address) const;
    static bool RecordHasAddress(const MV2PlayerRecord& r, net::SystemAddress a);
    static net::SystemAddress RecordAddress(const MV2PlayerRecord& r);
    void ClearRecordKeepSlot(int slot);
    void ClearLiveStore(int slot) {
        liveStores_[slot] = LiveStore{};
        relayMarks_[slot] = false;
        newestStateTimes_[slot] = 0;
    }

    // LAN voice
    void StartLanVoiceHost();
    void StartLanVoiceClient();
    LanVoiceClientConfig VoiceClientConfig() const;
    void EnsureVoiceObject();
    MV2PlayerRecord* OwnVoiceRecord();

    // the main program's build
    void CheckAvailabilityBeforeHosting();
    void ProgramVoiceStep();
    void SendOwnVoiceFrame(const MPVoiceRoad& road, const uint8_t* packet, int length, uint16_t frameStamp);
    static void OnReportingError(int code, const char* message, void* user);
    static void OnReportingClientConnected(online::OnlineSocket socket, const sockaddr_in* partner, void* user);

    // online reporting
    void StartOnlineReporting();
    bool QueueServiceDatagram(uint32_t address, uint16_t port, const uint8_t* data, size_t length);
    bool OpenReportingSocket(int basePort);
    void ReportStateChanged();
    void ThinkOnlineReporting();
    void AnswerQueuedQueries();
    static void QR2ServerKeyCallback(int key, online::QR2ReplyBuffer* buffer, void* user);
    static void QR2PlayerKeyCallback(int key, int index, online::QR2ReplyBuffer* buffer, void* user);
    static void QR2KeyListCallback(int keyType, online::QR2KeyList* keys, void* user);
    static int QR2CountCallback(int keyType, void* user);
    static bool OnGameSocketDatagram(uint32_t address, uint16_t port, const uint8_t* data, size_t length, void* user);

    // host pass
    void HostPass();
    void HostOnDeparture(const net::Packet& p, HostPassWork& work);
    void HostOnGameMessage(const net::Packet& p, uint64_t headerTime, HostPassWork& work);
    void HostOnReady(const net::Packet& p);
    void HostOnLiveState(const net::Packet& p, uint64_t headerTime);
    void HostOnVersion(const net::Packet& p);
    void HostOnStaticData(const net::Packet& p, HostPassWork& work);
    void HostOnJoin(const net::Packet& p, const MV2PlayerRecord& copy, HostPassWork& work);
    void HostOnRecordUpdate(const net::Packet& p, const MV2PlayerRecord& copy, HostPassWork& work);
    void HostOnFinishTime(const net::Packet& p);
    void HostOnGrades(const net::Packet& p);
    void NoteStateTime(int slot, uint64_t originMs);
    void HostOnAvatarRequest(const net::Packet& p, HostPassWork& work);
    bool SenderOwnsSlot(const net::Packet& p, int slot, const char* what);
    void MoveGhostsUp();
    void MoveGhostsDown(int freedSlot);
    void RefreshOwnRiderRecord(bool sessionDistance);
    void HostRelay();
    void HostSendsAfterLoop(const HostPassWork& work);
    void HostPeriodicWork();
    void DropPlayer(int slot);
    void MarkDropped(int index);
    void HostCountdown();
    void HostSyncLiveRiders();
    // Reliable messages wait behind queued ones; others leave at once.
    void HostSend(const Message& m, const SendMode& mode, net::SystemAddress target, bool broadcast);
    // Queues a reliable message to leave afterMs after the one before it.
    void HostSendAfter(uint64_t afterMs, const Message& m, const SendMode& mode, net::SystemAddress target,
                       bool broadcast);
    void HostClose(net::SystemAddress target);
    void HostEnqueue(QueuedHostSend entry);
    void HostSendNow(const QueuedHostSend& entry);
    // Sends what is due (all of it when ignoring the spacing, at the end of a session).
    void HostDrainQueue(bool ignoreSpacing = false);
    void HostSendToAllButOwnClient(const Message& m, const SendMode& mode);
    bool HostLocalTarget(net::SystemAddress address) const;

    // client pass
    void ClientPass();
    void ClientHandle(const net::Packet& p);
    void ClientOnGameMessage(const net::Packet& p, uint64_t headerTime, int senderIndex);
    void ClientOnAccepted(int senderIndex);
    void ClientOnOwnRecord(const MV2PlayerRecord& record);
    void ClientOnStaticData(const MV2PlayerRecord& record);
    void ClientOnServerLiveState(const uint8_t* d, size_t n, uint64_t headerTime);
    void ClientOnAllLiveStates(const uint8_t* d, size_t n, uint64_t headerTime);
    void ClientOnAvatar(const MV2AvatarRecord& a, bool change);
    void ClientAfterPacket(int courseAtPassStart);
    void ClientSyncRiders();
    void ClientApplyNewCourse(int courseAtPassStart);
    void ClientFixGenders();
    void QueueDeparted(int bike);
    bool Loading() const;
    float FirstBikeLapDistance();
    std::string OwnName(bool forAccept) const;
    void SetClockOffset(uint64_t headerTime);

    // discovery and hub bikes
    void SearchPing(MV2ClientPeer& peer);
    void OnPong(const net::Packet& p);
    void AgeHostList();
    void LocalBikeOnGameMessage(int bike, const net::Packet& p, int senderIndex);
    void SendVersion(int bike, int slot);

    MPEngine& engine_;
    Clock& clock_;
    MPProgramOnline* program_ = nullptr;
    MPEndpoints endpoints_;

    std::unique_ptr<MV2ServerPeer> hostPeer_;
    std::array<std::unique_ptr<MV2ClientPeer>, kMaxLocalBikes> clientPeers_;
    bool hubClientMode_ = false;
    bool spectator_ = false;
    std::array<MV2PlayerRecord, kMaxSlots> records_{};
    std::array<LiveStore, kMaxSlots> liveStores_{};
    std::array<MV2LiveState, kMaxSlots> localBikeStates_{};
    std::array<float, kMaxSlots> slotGrades_{};
    std::array<uint64_t, kMaxSlots> newestStateTimes_{};  // when each slot's newest state left its rider; 0 none
    std::array<uint64_t, kMaxSlots> versionTimers_{};
    std::array<uint64_t, kMaxLocalBikes> lastSendTimes_{};  // 0: the bike does not send yet
    std::array<Cadence, kMaxLocalBikes> sendCadences_;
    std::array<int, kMaxLocalBikes> localBikeSlots_{};
    float previousPosition_[3] = {};
    Cadence relayCadence_{kLiveStateIntervalMs * 1000};
    uint64_t lastPeriodicTime_ = 0;
    std::deque<QueuedHostSend> hostQueue_;
    uint64_t hostQueueHeadDue_ = 0;  // ms
    MV2SessionData session_{};
    MV2HostInfo hostInfo_{};
    std::array<MV2HostListEntry, kHostListSize> hostList_{};
    int mySlot_ = -1;
    uint32_t droppedSlots_ = 0;
    bool connected_ = false, hostListChanged_ = false, playerListChanged_ = false, newCourseData_ = false,
         refused_ = false, ownSlotAccepted_ = false, hostLost_ = false, lanSearch_ = false, restart_ = false,
         newCourse_ = false, launched_ = false, start_ = false;
    bool inRace_ = false;
    float clockOffset_ = 0;
    int launchTimeOfDay_ = 0;
    std::optional<std::string> searchHost_;
    int searchPort_ = 0;
    std::string gameName_, gameType_, gameMode_;
    std::unique_ptr<LanVoiceListener> voiceListener_;
    std::unique_ptr<MV2LANVoice> voice_;
    bool voiceJoined_ = false, voiceTried_ = false;
    // Voice ids by slot, apart from the records' finish words (0: none).
    std::array<int32_t, kMaxSlots> voiceIds_{};
    online::qr2_record* reporting_ = nullptr;  // null: not reporting
    int reportingSocket_ = -1;                 // the reporting's own socket; -1 when it shares the game socket
    struct QueuedQuery {
        uint32_t address;  // network order
        uint16_t port;     // host order
        std::vector<uint8_t> data;
    };
    std::mutex queryMutex_;
    std::deque<QueuedQuery> queuedQueries_;
    std::atomic<bool> takingQueries_{false};
    std::array<int, kMaxSlots> reportingOrder_{};
    std::array<int, kMaxSlots> slotRemap_{};
    std::map<int, std::pair<std::string, std::string>> avatars_;  // slot -> (bike texture, rider texture)
    std::vector<int> departed_;
    std::array<bool, kMaxSlots> relayMarks_{};                            // slots with a state not yet relayed
    std::map<std::pair<uint32_t, uint16_t>, uint64_t> lastAvatarAnswer_;  // requester -> last answer
};

}  // namespace mv2::mp
