/*
 * Carries speech between the machines of a race: a server part forwards encoded frames, and a
 * client part captures, sends and plays them. A worker thread runs Tick about every 10 ms under
 * LibraryMutex; its socket polling drives the static callbacks, which find their object through
 * the socket's user data. News for the owner goes through Post into a queue that DeliverMessages
 * empties on its caller's thread. LibraryMutex is not recursive, so the callbacks and helpers that
 * run under it must not take it again; queueMutex_ may be taken inside it.
 */
#include "engine/mp/lan_voice.h"

#include "online/peer/peer_transport.h"
#include "online/voice/voice.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace mv2::mp {

namespace {

using namespace mv2::online;

constexpr int kSampleRate = 16000;
constexpr int kCodecSpeexQuality4 = 3;
// The level a frame's peak must pass to count as talking when the voice layer
// activates itself (about -26 dB of full scale).
constexpr double kAutoActivationLevel = 0.05;
// Sizes the capture buffer and also bounds what ValidFrames accepts, so a sender with a larger
// value would have its packets dropped by the others.
constexpr int kMaxFramesPerPacket = 5;
constexpr auto kWorkPeriod = std::chrono::milliseconds(10);
// Counts the terminating zero, so a name has at most 31 characters.
constexpr size_t kMaxName = 32;
constexpr int kMaxTalkers = 8;

// The voice sessions' application identity, first in every connection request.
constexpr uint8_t kApplicationGuid[16] = {0xE5, 0x95, 0x63, 0x73, 0xAE, 0x77, 0x1F, 0x40,
                                          0xA1, 0x3E, 0x90, 0xE8, 0xFA, 0x0A, 0x9E, 0x02};
// Message kinds on a voice connection.
constexpr uint8_t kInfo = 'I';     // participant -> server: player data, name
constexpr uint8_t kVoice = 'V';    // participant -> server: stamp, frames
constexpr uint8_t kWelcome = 'W';  // server -> participant: its player id, server and session names
constexpr uint8_t kForward = 'F';  // server -> participant: source id, stamp, frames

// Objects that hold the voice library open, guarded by LibraryMutex. The first one starts the
// library and the last one cleans it up.
int libraryUsers = 0;

// Writes the low byte first whatever the machine's byte order, the layout GetU32 reads back:
// 0x01020304 goes out as 04 03 02 01.
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutText(std::vector<uint8_t>& b, const std::string& text) {
    // Cuts the text to 31 characters before the zero is added, so GetText on the other side never
    // refuses it for its length.
    b.insert(b.end(), text.begin(), text.begin() + static_cast<long>(std::min(text.size(), kMaxName - 1)));
    b.push_back(0);
}
// A text that ends inside the bytes and within the name's size; nothing otherwise.
bool GetText(const uint8_t* p, int length, std::string& out) {
    // The search stays inside the received bytes, so a text without a zero is refused instead of
    // being read past the packet's end.
    const auto* end = static_cast<const uint8_t*>(std::memchr(p, 0, static_cast<size_t>(length)));
    if (!end || end - p >= static_cast<long>(kMaxName)) return false;
    out.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));
    return true;
}

// Lays out the kind at byte 0, the three numbers at 1, 5 and 9 and the name from 13.
// OnServerMessage reads these same offsets, so both must change together.
std::vector<uint8_t> InfoMessage(const LanVoicePlayerData& d, const std::string& name) {
    std::vector<uint8_t> m{kInfo};
    PutU32(m, static_cast<uint32_t>(d.slot));
    PutU32(m, static_cast<uint32_t>(d.second));
    PutU32(m, static_cast<uint32_t>(d.soundDevice));
    PutText(m, name);
    return m;
}

// Encoded frames: whole frames of the codec, at least one and not too many.
bool ValidFrames(int bytes) {
    const int frame = VoiceEncodedFrameBytes();
    // The frame size is tested first because a size of 0 would make the remainder a division by
    // zero. With a 20-byte frame, 40 bytes pass as two frames, while 50 (not whole) and 120 (six
    // frames) fail.
    return frame > 0 && bytes > 0 && bytes % frame == 0 && bytes / frame <= kMaxFramesPerPacket;
}

// Works for server and client connections alike, since HostSession and JoinSession both store the
// object as their socket's user data.
MV2LANVoice* Owner(GTI2Connection* c) {
    return static_cast<MV2LANVoice*>(PeerGetSocketUserData(PeerConnectionSocket(c)));
}

}  // namespace

// A function-local static is built on first use, so the lock exists however early the first voice
// object is made.
std::mutex& MV2LANVoice::LibraryMutex() {
    static std::mutex m;
    return m;
}

// Pads the slot to two digits: slot 7 gives "MV2VoiceClient07".
std::string MV2LANVoice::ClientNameFor(int slot) {
    char name[kMaxName];
    std::snprintf(name, sizeof name, "MV2VoiceClient%02d", slot);
    return name;
}

MV2LANVoice::MV2LANVoice(LanVoiceListener& listener, std::string bindAddress)
    : listener_(listener), bindAddress_(std::move(bindAddress)) {
    std::lock_guard lock(LibraryMutex());
    if (libraryUsers == 0) {
        // On failure the count stays 0 and libraryStarted_ stays false, so TestAudioSetup reports
        // no sound for this object and the next object tries the start again.
        if (!VoiceStartup(nullptr)) return;
        VoiceSetSampleRate(kSampleRate);
        VoiceSetCodec(kCodecSpeexQuality4);
    }
    ++libraryUsers;
    libraryStarted_ = true;
}

MV2LANVoice::~MV2LANVoice() {
    {
        std::lock_guard lock(wakeMutex_);
        // Set under wakeMutex_ so that the worker cannot test stop_, miss the notification and
        // then sleep out its whole period.
        stop_ = true;
    }
    wake_.notify_all();
    // The worker must end before the sockets and devices go, as Tick uses them; destroying a
    // std::thread that is still joinable would also terminate the process.
    if (worker_.joinable()) worker_.join();
    DisconnectClient();
    StopHost();
    // Taken only now because DisconnectClient and StopHost each lock the same mutex themselves. An
    // object whose library start failed was never counted and must not lower the count.
    std::lock_guard lock(LibraryMutex());
    if (libraryStarted_ && --libraryUsers == 0) VoiceCleanup();
}

// ---- starting ----------------------------------------------------------------------

int32_t MV2LANVoice::Init(bool host, bool join, int sessionType, const LanVoiceClientConfig& config,
                          const LanVoicePlayerData* playerData, const char* hostName, int port) {
    // The server comes up before the sound test, so a host without a sound output still serves the
    // other participants although Init returns kLanVoiceNoSound.
    if (host) {
        int32_t result = HostSession(sessionType, port);
        if (result != kLanVoiceOk) return result;
    }
    if (!join || !playerData) return kLanVoiceOk;
    int32_t audio = TestAudioSetup();
    if (audio != kLanVoiceOk) return audio;
    return JoinSession(config, *playerData, hostName, port);
}

int32_t MV2LANVoice::TestAudioSetup() {
    std::lock_guard lock(LibraryMutex());
    if (!libraryStarted_) return kLanVoiceNoSound;
    // The device is only created here and is kept for ConnectVoiceClient, which starts it.
    if (!playback_) playback_ = VoiceNewDevice(GVIDefaultDevice, GVIPlaybackDevice);
    return playback_ ? kLanVoiceOk : kLanVoiceNoSound;
}

int32_t MV2LANVoice::HostSession(int, int port) {
    {
        std::lock_guard lock(LibraryMutex());
        if (serverSocket_) return kLanVoiceOk;
        if (port < 0 || port > 65535) return kLanVoiceNoSocket;
        // Port 0 leaves the choice to the system; HostPort then tells which port was taken.
        const std::string local = bindAddress_ + ":" + std::to_string(port);
        if (PeerSocketCreate(&serverSocket_, local.c_str(), 0, 0, nullptr) != PeerSuccess) {
            serverSocket_ = nullptr;
            return kLanVoiceNoSocket;
        }
        // Must precede listening, because OnConnectAttempt gets the object from the socket's user
        // data.
        PeerSetSocketUserData(serverSocket_, this);
        PeerSocketListen(serverSocket_, &OnConnectAttempt);
    }
    // StartWorker reads and sets worker_ without a lock, so HostSession and JoinSession must be
    // called from one thread.
    StartWorker();
    return kLanVoiceOk;
}

int32_t MV2LANVoice::JoinSession(const LanVoiceClientConfig& config, const LanVoicePlayerData& playerData,
                                 const char* hostName, int port) {
    {
        std::lock_guard lock(LibraryMutex());
        // Stored before the joining_ test, so a repeated call still updates the settings, the
        // player data and the mute state without opening a second connection.
        config_ = config;
        playerData_ = playerData;
        recordMuted_ = (config.flags & kVoiceRecordMuted) != 0;
        if (joining_) return kLanVoiceOk;
        joining_ = true;
        const std::string local = bindAddress_ + ":0";
        if (PeerSocketCreate(&clientSocket_, local.c_str(), 0, 0, nullptr) != PeerSuccess) {
            clientSocket_ = nullptr;
            return kLanVoiceNoSocket;
        }
        PeerSetSocketUserData(clientSocket_, this);
        // The greeting is the 16 identity bytes followed by the zero-ended client name, which is
        // what OnConnectAttempt checks.
        std::vector<uint8_t> hello(std::begin(kApplicationGuid), std::end(kApplicationGuid));
        PutText(hello, ClientNameFor(playerData.slot));
        const std::string remote = std::string(hostName ? hostName : "") + ":" + std::to_string(port);
        // Static, so the table outlives this call and is still there when the outcome arrives
        // later.
        static const PeerConnectionCallbacks callbacks{&OnClientConnected, &OnClientReceived, &OnClientClosed, nullptr};
        int result = PeerConnect(clientSocket_, &clientConnection_, remote.c_str(), hello.data(),
                                 static_cast<int>(hello.size()), joinTimeoutMs_, &callbacks, 0);
        if (result != PeerSuccess) {
            clientConnection_ = nullptr;
            return result == PeerAddressError ? kLanVoiceBadAddress : kLanVoiceFailed;
        }
    }
    // The attempt advances only while the worker polls the socket; the result then reaches
    // OnClientConnected.
    StartWorker();
    return kLanVoicePending;
}

// The join reached the server: the microphone and the mix start, and the player
// data goes out with the microphone's state.
void MV2LANVoice::ConnectVoiceClient() {
    // Runs once per object, with LibraryMutex already held by whoever polls the socket. From here
    // on Tick also handles capture and playback.
    if (connecting_) return;
    connecting_ = true;
    int32_t result = kLanVoiceOk;
    if (!playback_) playback_ = VoiceNewDevice(GVIDefaultDevice, GVIPlaybackDevice);
    if (!playback_ || !VoiceStartDevice(playback_, GVIPlaybackDevice)) result = kLanVoiceNoSound;
    if (!capture_) capture_ = VoiceNewDevice(GVIDefaultDevice, GVICaptureDevice);
    // A microphone that cannot be started counts as none: the join still succeeds and the
    // participant only listens.
    if (capture_ && !VoiceStartDevice(capture_, GVICaptureDevice)) {
        VoiceFreeDevice(capture_);
        capture_ = nullptr;
    }
    if (capture_) {
        // A threshold is a percentage capped at 99: 30 becomes 0.30 and 250 becomes 0.99. The
        // automatic flag or the automatic value gives 0.05 instead.
        const bool automatic = (config_.flags & kVoiceAutoActivation) || config_.threshold == kVoiceAutoThreshold;
        VoiceSetCaptureThreshold(capture_, automatic ? kAutoActivationLevel : std::min(config_.threshold, 99u) / 100.0);
    }
    deviceBit_ = capture_ == nullptr;
    // Must follow the choice of deviceBit_, from which the published microphone state is derived.
    PublishPlayerData();
    Post({Event::Message, kConnectResult, 0, result, {}});
}

// The microphone state is brought up to date even without a connection; only the sending is
// skipped. It goes out reliably, unlike voice, because nothing repeats it. The caller must hold
// LibraryMutex.
void MV2LANVoice::PublishPlayerData() {
    playerData_.soundDevice = deviceBit_ ? 0 : 1;
    if (!clientConnection_ || PeerConnectionState(clientConnection_) != PeerConnected) return;
    auto m = InfoMessage(playerData_, ClientNameFor(playerData_.slot));
    PeerSend(clientConnection_, m.data(), static_cast<int>(m.size()), 1);
}

void MV2LANVoice::RefreshVoiceClientInfo() {
    std::lock_guard lock(LibraryMutex());
    // Before the voice client is made there is nothing to repeat, as ConnectVoiceClient publishes
    // the data itself.
    if (connecting_) PublishPlayerData();
}

// ---- stopping ----------------------------------------------------------------------

void MV2LANVoice::DisconnectClient() {
    std::lock_guard lock(LibraryMutex());
    // The exchange empties each field before the call runs, so a second DisconnectClient, such as
    // the destructor's, does not free anything twice. The connection is closed before the socket
    // that carries it.
    if (capture_) VoiceFreeDevice(std::exchange(capture_, nullptr));
    if (playback_) VoiceFreeDevice(std::exchange(playback_, nullptr));
    if (clientConnection_) PeerCloseNow(std::exchange(clientConnection_, nullptr));
    if (clientSocket_) PeerSocketClose(std::exchange(clientSocket_, nullptr));
    talkers_.clear();
    recording_ = false;
}

void MV2LANVoice::StopHost() {
    std::lock_guard lock(LibraryMutex());
    if (serverSocket_) PeerSocketClose(std::exchange(serverSocket_, nullptr));
    // Emptied together, since each connection's id is the key of its participant. nextPlayerId_ is
    // not reset, so a later server on this object goes on counting.
    serverConnections_.clear();
    participants_.clear();
}

// ---- state for the owner ----------------------------------------------------------

bool MV2LANVoice::IsMicrophoneMuted() const {
    std::lock_guard lock(LibraryMutex());
    // Combines the user's choice with the missing microphone, so SetMicrophoneMuted(false) still
    // leaves a listener-only participant muted.
    return recordMuted_ || deviceBit_;
}

void MV2LANVoice::SetMicrophoneMuted(bool muted) {
    std::lock_guard lock(LibraryMutex());
    recordMuted_ = muted;
}

uint16_t MV2LANVoice::HostPort() const {
    std::lock_guard lock(LibraryMutex());
    return serverSocket_ ? PeerSocketLocalPort(serverSocket_) : 0;
}

std::string MV2LANVoice::PlayerName(uint32_t player) const {
    std::lock_guard lock(LibraryMutex());
    auto it = participants_.find(player);
    // Looks up with find because operator[] would add an empty participant for an unknown id.
    return it == participants_.end() ? std::string() : it->second.name;
}

// Callable with LibraryMutex held, since it takes only the queue's own lock.
void MV2LANVoice::Post(Event e) {
    std::lock_guard lock(queueMutex_);
    events_.push_back(e);
}

void MV2LANVoice::DeliverMessages() {
    std::deque<Event> events;
    {
        std::lock_guard lock(queueMutex_);
        // Takes the whole queue at once and gives up the lock before calling the listener. The
        // listener may therefore call back into this object, and events posted meanwhile wait for
        // the next call.
        events.swap(events_);
    }
    for (const Event& e : events) {
        switch (e.kind) {
            case Event::Message: listener_.OnVoiceMessage(e.messageId, e.player, e.result); break;
            case Event::ClientInfo: listener_.OnVoiceClientInfo(e.player, e.data); break;
            case Event::JoinFailed: listener_.OnVoiceJoinFailed(); break;
        }
    }
}

// ---- the voice thread ---------------------------------------------------------------

void MV2LANVoice::StartWorker() {
    // One thread serves both sockets, so an object that hosts and joins starts it once.
    if (worker_.joinable()) return;
    worker_ = std::thread([this] { Work(); });
}

void MV2LANVoice::Work() {
    std::unique_lock wait(wakeMutex_);
    while (!stop_) {
        // The wake lock is released during the tick, so the destructor can set stop_ while work is
        // going on.
        wait.unlock();
        {
            std::lock_guard lock(LibraryMutex());
            Tick();
        }
        wait.lock();
        // The predicate is tested before sleeping, so a stop set during the tick ends the loop at
        // once.
        wake_.wait_for(wait, kWorkPeriod, [this] { return stop_; });
    }
}

void MV2LANVoice::Tick() {
    // Both sockets are polled even before the join completes, because accepting and connecting
    // progress only through these calls.
    if (serverSocket_) PeerSocketThink(serverSocket_);
    if (clientSocket_) PeerSocketThink(clientSocket_);
    if (connecting_) {
        CaptureAndSend();
        PlayAndWatchTalkers();
    }
}

void MV2LANVoice::CaptureAndSend() {
    if (!capture_) return;
    const int frameBytes = VoiceEncodedFrameBytes();
    std::vector<uint8_t> frames(static_cast<size_t>(frameBytes * kMaxFramesPerPacket));
    // Empties everything captured since the last tick, also while muted, so old speech is not sent
    // once the mute ends. A length of 0 ends the loop.
    for (;;) {
        // The length goes in as the buffer's capacity and comes back as the bytes captured, so it
        // must be set again on each round.
        int length = static_cast<int>(frames.size());
        uint16_t stamp = 0;
        const bool talking = VoiceCapturePacket(capture_, frames.data(), &length, &stamp, nullptr) == 1;
        if (length <= 0) break;
        const bool sending = talking && !recordMuted_;
        // Only a change is reported, so talking through many packets gives one kRecordStart and
        // later one kRecordStop. Muting in mid-speech also gives a stop.
        if (sending != recording_) {
            recording_ = sending;
            Post({Event::Message, sending ? kRecordStart : kRecordStop, 0, 0, {}});
        }
        if (sending && clientConnection_ && PeerConnectionState(clientConnection_) == PeerConnected) {
            std::vector<uint8_t> m{kVoice};
            PutU16(m, stamp);
            m.insert(m.end(), frames.begin(), frames.begin() + length);
            // Sent unreliably: a voice packet that arrives late is worth less than the next one.
            PeerSend(clientConnection_, m.data(), static_cast<int>(m.size()), 0);
        }
    }
}

void MV2LANVoice::PlayAndWatchTalkers() {
    // Called before the playback test, so the voice library is updated even without an output
    // device.
    VoiceUpdate();
    if (!playback_) return;
    int ids[kMaxTalkers];
    const int n = VoiceListTalkingSources(playback_, ids, kMaxTalkers);
    // A negative count is taken as nobody talking.
    std::set<int> now(ids, ids + std::max(n, 0));
    // Compares this tick's talkers with the last one's: going from {1, 2} to {2, 3} posts a start
    // for 3 and a stop for 1.
    for (int id : now)
        if (!talkers_.count(id)) Post({Event::Message, kPlayerVoiceStart, static_cast<uint32_t>(id), 0, {}});
    for (int id : talkers_)
        if (!now.count(id)) Post({Event::Message, kPlayerVoiceStop, static_cast<uint32_t>(id), 0, {}});
    talkers_ = std::move(now);
}

// ---- the server's side ---------------------------------------------------------------

void MV2LANVoice::OnConnectAttempt(GTI2Socket* s, GTI2Connection* c, uint32_t, uint16_t, int, const unsigned char* m,
                                   int length) {
    auto* self = static_cast<MV2LANVoice*>(PeerGetSocketUserData(s));
    std::string name;
    const int guid = sizeof kApplicationGuid;
    // Something must follow the 16 identity bytes, and GetText must find a properly ended name
    // there; otherwise the caller is turned away.
    if (!m || length <= guid || std::memcmp(m, kApplicationGuid, guid) != 0 ||
        !GetText(m + guid, length - guid, name)) {
        const char refusal[] = "not a voice session";
        PeerReject(c, reinterpret_cast<const unsigned char*>(refusal), sizeof refusal);
        return;
    }
    static const PeerConnectionCallbacks callbacks{nullptr, &OnServerReceived, &OnServerClosed, nullptr};
    // The participant is entered only after the accept succeeded, so a failed one leaves no entry
    // and uses up no id.
    if (!PeerAccept(c, &callbacks)) return;
    const uint32_t id = self->nextPlayerId_++;
    self->serverConnections_[c] = id;
    self->participants_[id].name = name;
    std::vector<uint8_t> welcome{kWelcome};
    PutU32(welcome, id);
    PutText(welcome, kServerName);
    PutText(welcome, kSessionName);
    PeerSend(c, welcome.data(), static_cast<int>(welcome.size()), 1);
}

void MV2LANVoice::OnServerReceived(GTI2Connection* c, const unsigned char* m, int length, int) {
    if (m && length > 0) Owner(c)->OnServerMessage(c, m, length);
}

void MV2LANVoice::OnServerClosed(GTI2Connection* c, int) {
    MV2LANVoice* self = Owner(c);
    auto it = self->serverConnections_.find(c);
    // The connection may already be gone from the table, for example after StopHost.
    if (it == self->serverConnections_.end()) return;
    self->participants_.erase(it->second);
    self->serverConnections_.erase(it);
}

void MV2LANVoice::OnServerMessage(GTI2Connection* c, const uint8_t* m, int length) {
    auto it = serverConnections_.find(c);
    if (it == serverConnections_.end()) return;
    const uint32_t id = it->second;
    // More than 13 bytes means at least one byte of name field behind the numbers, which may be
    // just the zero of an empty name.
    if (m[0] == kInfo && length > 13) {
        Participant& p = participants_[id];
        std::string name;
        // The name is checked before anything is stored, so a malformed message leaves the
        // participant's earlier data as it was.
        if (!GetText(m + 13, length - 13, name)) return;
        p.name = name;
        p.data = {static_cast<int32_t>(GetU32(m + 1)), static_cast<int32_t>(GetU32(m + 5)),
                  static_cast<int32_t>(GetU32(m + 9))};
        p.published = true;
        // Only a participant with a race slot can be tied to one.
        if (p.data.slot >= 0 && p.data.slot < 32) Post({Event::ClientInfo, 0, id, 0, p.data});
    } else if (m[0] == kVoice && length > 3 && ValidFrames(length - 3)) {
        // Three bytes, the kind and the stamp, precede the frames.
        Forward(c, m, length);
    }
}

// A participant's voice goes to every other one, with its source.
void MV2LANVoice::Forward(GTI2Connection* from, const uint8_t* m, int length) {
    std::vector<uint8_t> f{kForward};
    PutU32(f, serverConnections_[from]);
    // Skips the old kind byte and keeps stamp and frames: an incoming [V][stamp][frames] leaves as
    // [F][source id][stamp][frames], with seven bytes before the frames. The id is the server's
    // own, so a participant cannot choose it.
    f.insert(f.end(), m + 1, m + length);
    for (const auto& [c, id] : serverConnections_)
        if (c != from && PeerConnectionState(c) == PeerConnected) PeerSend(c, f.data(), static_cast<int>(f.size()), 0);
}

// ---- the participant's side ------------------------------------------------------------

void MV2LANVoice::OnClientConnected(GTI2Connection* c, int result, const unsigned char*, int) {
    MV2LANVoice* self = Owner(c);
    if (result != PeerSuccess) {
        // Forgets the failed connection, so that neither sending nor DisconnectClient uses it
        // afterwards.
        self->clientConnection_ = nullptr;
        self->Post({Event::JoinFailed, 0, 0, kLanVoiceFailed, {}});
        return;
    }
    self->ConnectVoiceClient();
}

void MV2LANVoice::OnClientReceived(GTI2Connection* c, const unsigned char* m, int length, int) {
    if (m && length > 0) Owner(c)->OnClientMessage(m, length);
}

void MV2LANVoice::OnClientClosed(GTI2Connection* c, int) {
    MV2LANVoice* self = Owner(c);
    // The comparison keeps a late close of another connection from clearing the current one.
    if (self->clientConnection_ == c) self->clientConnection_ = nullptr;
}

void MV2LANVoice::OnClientMessage(const uint8_t* m, int length) {
    // Kinds other than kForward are dropped, as are packets without whole frames behind the seven
    // leading bytes.
    if (m[0] != kForward || length <= 7 || !ValidFrames(length - 7) || !playback_) return;
    // Clears the top bit so that the source is never a negative int.
    const auto source = static_cast<int>(GetU32(m + 1) & 0x7FFFFFFF);
    VoicePlayPacket(playback_, m + 7, length - 7, source, GetU16(m + 5), 0);
}

}  // namespace mv2::mp
