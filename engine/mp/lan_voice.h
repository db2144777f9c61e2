#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace mv2::online {
struct GTI2Socket;
struct GTI2Connection;
struct GVIDevice;
}  // namespace mv2::online

namespace mv2::mp {

// Results of the LAN voice operations.
inline constexpr int32_t kLanVoiceOk = 0;
inline constexpr int32_t kLanVoicePending = 1;      // the join goes on; its outcome is a message
inline constexpr int32_t kLanVoiceNoSocket = -1;    // the voice port cannot be opened
inline constexpr int32_t kLanVoiceBadAddress = -2;  // the host's name does not resolve
inline constexpr int32_t kLanVoiceNoSound = -3;     // no sound output to play the others on
inline constexpr int32_t kLanVoiceFailed = -4;      // the host refused or did not answer

// Messages of the voice client to its owner, by their voice layer's numbers.
enum LanVoiceMessageId {
    kPlayerVoiceStart = 4,  // another player's voice began to play
    kPlayerVoiceStop = 5,
    kRecordStart = 6,  // our own microphone began to send
    kRecordStop = 7,
    kConnectResult = 8,  // the voice client is connected (result 0) or failed
};

// The voice client's settings, as the race session gives them.
struct LanVoiceClientConfig {
    uint32_t size = 32;
    uint32_t flags = 0;
    int32_t recordVolume = 0;
    int32_t playbackVolume = 0;
    uint32_t threshold = 0;
    uint32_t bufferQuality = 0;
    uint32_t bufferAggressiveness = 0;
    uint32_t notifyPeriod = 0;
};
inline constexpr uint32_t kVoiceRecordMuted = 0x01;
inline constexpr uint32_t kVoiceAutoRecordVolume = 0x08;
inline constexpr uint32_t kVoiceAutoActivation = 0x20;
inline constexpr uint32_t kVoiceAutoThreshold = 0xFFFFFFFE;

// What a participant publishes of itself: its race slot, a value of the caller's
// and whether it can talk (1: it has a microphone, 0: it only listens).
struct LanVoicePlayerData {
    int32_t slot = -1;
    int32_t second = 0;
    int32_t soundDevice = 0;
};

// Where the voice layer's news goes. Every call comes from DeliverMessages, on the
// owner's thread; the voice work itself runs on a thread of its own.
class LanVoiceListener {
public:
    virtual ~LanVoiceListener() = default;
    // A voice client message; the player is the source of a voice start or stop,
    // the result that of a connect.
    virtual void OnVoiceMessage(int messageId, uint32_t player, int32_t result) = 0;
    // On the host: a participant with a race slot (0..31) published its data.
    virtual void OnVoiceClientInfo(uint32_t player, const LanVoicePlayerData& data) = 0;
    // The join did not reach the host's voice server.
    virtual void OnVoiceJoinFailed() = 0;
};

// LAN voice chat beside a race, on the game port + 2: the host runs a voice server
// that forwards each participant's voice to every other one; each participant
// joins it with a voice client that captures the microphone into Speex frames
// while the rider talks and plays the others' voices mixed. The connections are the
// online client's peer transport (reliable for the participants' data, plain
// datagrams for voice). The sockets, the microphone and the mix are served by a
// thread of the object's own; what it has to tell the owner waits in a queue for
// DeliverMessages. The voice library is shared by every object of the process and
// is touched only under LibraryMutex.
class MV2LANVoice {
public:
    static constexpr const char* kServerName = "MV2VoiceServer";
    static constexpr const char* kSessionName = "MV2Voice";
    static constexpr int kForwardingSession = 3;
    // "MV2VoiceClient%02d" with the race slot.
    static std::string ClientNameFor(int slot);

    explicit MV2LANVoice(LanVoiceListener& listener, std::string bindAddress = "");
    virtual ~MV2LANVoice();
    MV2LANVoice(const MV2LANVoice&) = delete;
    MV2LANVoice& operator=(const MV2LANVoice&) = delete;

    // Hosts (when asked) and joins (when asked and given player data). The host's
    // failure ends it with its code; a join without player data is no join (0).
    // The join is asynchronous: kLanVoicePending while it runs, then its outcome
    // arrives as kConnectResult (or OnVoiceJoinFailed).
    int32_t Init(bool host, bool join, int sessionType, const LanVoiceClientConfig& config,
                 const LanVoicePlayerData* playerData, const char* hostName, int port);
    // 0 when a sound output opens; kLanVoiceNoSound when none does.
    int32_t TestAudioSetup();
    // Once: a voice server listening on the port (0: any free one).
    int32_t HostSession(int sessionType, int port);
    // Once: connects to the host's voice server.
    int32_t JoinSession(const LanVoiceClientConfig& config, const LanVoicePlayerData& playerData, const char* hostName,
                        int port);
    // Publishes the player data again (after a change of the sound devices).
    void RefreshVoiceClientInfo();
    void DisconnectClient();
    void StopHost();

    // Muted when the user said so or there is no microphone.
    bool IsMicrophoneMuted() const;
    void SetMicrophoneMuted(bool muted);
    // Hands the queued messages to the listener, on the caller's thread.
    void DeliverMessages();

    uint16_t HostPort() const;                      // the voice server's port, 0 without one
    std::string PlayerName(uint32_t player) const;  // on the host: the name a participant gave
    // How long a join waits for the host's voice server.
    void SetJoinTimeoutMs(uint32_t ms) { joinTimeoutMs_ = ms; }

    // The lock of the process's voice library and of every object's voice state.
    static std::mutex& LibraryMutex();

private:
    struct Event {
        enum Kind { Message, ClientInfo, JoinFailed } kind;
        int messageId = 0;
        uint32_t player = 0;
        int32_t result = 0;
        LanVoicePlayerData data;
    };
    struct Participant {
        std::string name;
        LanVoicePlayerData data;
        bool published = false;
    };

    void Post(Event e);
    void StartWorker();
    void Work();
    void Tick();
    void CaptureAndSend();
    void PlayAndWatchTalkers();
    void ConnectVoiceClient();
    void PublishPlayerData();
    void OnServerMessage(online::GTI2Connection* c, const uint8_t* m, int length);
    void OnClientMessage(const uint8_t* m, int length);
    void Forward(online::GTI2Connection* from, const uint8_t* m, int length);

    static void OnConnectAttempt(online::GTI2Socket* s, online::GTI2Connection* c, uint32_t address, uint16_t port,
                                 int latency, const unsigned char* message, int length);
    static void OnServerReceived(online::GTI2Connection* c, const unsigned char* m, int length, int reliable);
    static void OnServerClosed(online::GTI2Connection* c, int reason);
    static void OnClientConnected(online::GTI2Connection* c, int result, const unsigned char* m, int length);
    static void OnClientReceived(online::GTI2Connection* c, const unsigned char* m, int length, int reliable);
    static void OnClientClosed(online::GTI2Connection* c, int reason);

    LanVoiceListener& listener_;
    std::string bindAddress_;
    uint32_t joinTimeoutMs_ = 5000;
    bool libraryStarted_ = false;

    // server
    online::GTI2Socket* serverSocket_ = nullptr;
    std::map<online::GTI2Connection*, uint32_t> serverConnections_;  // -> player id
    std::map<uint32_t, Participant> participants_;
    uint32_t nextPlayerId_ = 1;

    // client
    online::GTI2Socket* clientSocket_ = nullptr;
    online::GTI2Connection* clientConnection_ = nullptr;
    LanVoiceClientConfig config_{};
    LanVoicePlayerData playerData_{};
    bool joining_ = false;     // the join was started (once per object)
    bool connecting_ = false;  // the voice client was made (once)
    bool recordMuted_ = false;
    bool deviceBit_ = false;  // no microphone: listening only
    online::GVIDevice* capture_ = nullptr;
    online::GVIDevice* playback_ = nullptr;
    bool recording_ = false;
    std::set<int> talkers_;

    mutable std::mutex queueMutex_;
    std::deque<Event> events_;

    std::thread worker_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool stop_ = false;
};

}  // namespace mv2::mp
