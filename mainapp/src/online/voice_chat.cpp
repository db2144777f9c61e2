// The menus' voice chat: the sound devices and their levels, the voice connection
// to the race host or the voice server, the voice of the game connection, and the
// lobby list that travels with the voice.
#include "engine/core/global_data_struct.h"
#include "mainapp/src/online/online_game_fields.h"
#include "mainapp/src/online/online_session_manager.h"
#include "online/core/crypto/md5.h"
#include "online/core/host_lookup.h"
#include "online/natneg/natneg.h"
#include "online/peer/peer_transport.h"
#include "online/voice/voice.h"
#include "online/voice/voice_messages.h"

#include <algorithm>
#include <cctype>

#include <arpa/inet.h>

namespace mv2::mainapp {

namespace {

// One captured packet: what VoiceCapturePacket may fill.
constexpr int kCapturedVoiceBytes = 1024;
// A stored level of 75 becomes a device volume of 0.75.
constexpr double kLevelToVolume = 0.01;

// The address is expected in network byte order, the order in which inet_ntop reads s_addr, so it
// must not be swapped before the call.
std::string dottedAddress(uint32_t address) {
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// The voice server setting as an address, when it is written as one (0 for a name
// or nothing).
uint32_t dottedVoiceServer(const std::string& setting) {
    // inet_addr also reports the broadcast address as INADDR_NONE, so that setting gives 0 like a
    // name does.
    const uint32_t address = inet_addr(setting.c_str());
    return address == INADDR_NONE ? 0 : address;
}

}  // namespace

// ---- devices --------------------------------------------------------------------

void OnlineSessionManager::enumerateDevices(int type, std::map<int, std::string>& into) {
    // VoiceListDevices writes into this array, so it has full size before the call and is cut to
    // the reported count afterwards. The clamp turns a negative count into an empty list. The list
    // is refilled for both kinds of device at each call, so an index is good only for the latest
    // listing.
    voiceDevices_.assign(MaxVoiceDevices, online::VoiceDeviceInfo{});
    const int count =
        std::clamp(online::VoiceListDevices(voiceDevices_.data(), MaxVoiceDevices, online::GVICaptureAndPlayback), 0,
                   MaxVoiceDevices);
    voiceDevices_.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The key is the position in voiceDevices_, which selectDevice uses to find the id. With a
        // speaker at 0, a microphone at 1 and a headset at 2, the capture map receives 1 and 2,
        // not 0 and 1.
        if (voiceDevices_[i].types & type) into.emplace(i, voiceDevices_[i].name);
    }
}

void OnlineSessionManager::EnumerateCaptureDevices() { enumerateDevices(online::GVICaptureDevice, captureDevices_); }

void OnlineSessionManager::EnumeratePlaybackDevices() { enumerateDevices(online::GVIPlaybackDevice, playbackDevices_); }

void OnlineSessionManager::selectDevice(int index, int type) {
    // A reference to the handle itself, so that the steps below replace the right member; a type
    // other than GVICaptureDevice means playback.
    online::GVIDevice*& device = type == online::GVICaptureDevice ? game_.captureDevice : game_.playbackDevice;
    // The old device goes first, whatever the new index is. The handle is set to null because the
    // early returns below would otherwise leave a freed device in game_.
    if (device) {
        online::VoiceStopDevice(device, type);
        online::VoiceFreeDevice(device);
        device = nullptr;
    }
    // An index of -1 selects no device: the old one is closed and none takes its place.
    if (index == -1) return;
    if (index < 0 || static_cast<size_t>(index) >= voiceDevices_.size()) return;  // not listed
    device = online::VoiceNewDevice(voiceDevices_[static_cast<size_t>(index)].id, type);
    if (!device) return;
    online::VoiceStartDevice(device, type);
    // The saved level has to be set again for each newly opened handle.
    applyLevel(type);
}

void OnlineSessionManager::SelectCaptureDevice(int index) { selectDevice(index, online::GVICaptureDevice); }
void OnlineSessionManager::SelectPlaybackDevice(int index) { selectDevice(index, online::GVIPlaybackDevice); }

// Without an open device this does nothing. The level stays in the settings and is applied when
// selectDevice or startOpenDevices next starts a device.
void OnlineSessionManager::applyLevel(int type) {
    const bool capture = type == online::GVICaptureDevice;
    online::GVIDevice* device = capture ? game_.captureDevice : game_.playbackDevice;
    const int level = capture ? settings_.GSVOIPCaptureLevel : settings_.GSVOIPPlaybackLevel;
    if (device) online::VoiceSetDeviceVolume(device, type, level * kLevelToVolume);
}

void OnlineSessionManager::ApplyCaptureLevel() { applyLevel(online::GVICaptureDevice); }
void OnlineSessionManager::ApplyPlaybackLevel() { applyLevel(online::GVIPlaybackDevice); }

// The threshold is set on the open device only and is not kept here, so a call without a capture
// device has no effect.
void OnlineSessionManager::SetMicSensitivity(double threshold) {
    if (game_.captureDevice) online::VoiceSetCaptureThreshold(game_.captureDevice, threshold);
}

// Starts the devices that are already selected and sets their levels; it opens none. A missing
// microphone does not keep the playback device from starting.
void OnlineSessionManager::startOpenDevices() {
    if (game_.captureDevice) {
        online::VoiceStartDevice(game_.captureDevice, online::GVICaptureDevice);
        applyLevel(online::GVICaptureDevice);
    }
    if (game_.playbackDevice) {
        online::VoiceStartDevice(game_.playbackDevice, online::GVIPlaybackDevice);
        applyLevel(online::GVIPlaybackDevice);
    }
}

// The engine gets the handles as they stand at this moment, null ones included. Call it again
// after a handle changes, as onVoiceClosed does.
void OnlineSessionManager::publishVoice() {
    engine_.PublishVoice(game_.voiceSocket, game_.voiceConnection, game_.captureDevice, game_.playbackDevice);
}

// ---- sessions -------------------------------------------------------------------

std::string OnlineSessionManager::VoiceHelloText(const std::string& playerName, const std::string& emailAddress) {
    // The voice server tells its talkers apart by the text in brackets; a digest of
    // the address keeps that apart without handing the address out.
    std::string identity;
    // Without an address the brackets stay empty: the player Ann is announced as "Ann ()".
    if (!emailAddress.empty()) {
        std::string folded = emailAddress;
        // Folding the case first gives the same digest however the address was typed. The unsigned
        // char parameter matters, since std::tolower is undefined for negative values.
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        char hex[online::Md5HexBytes] = {};
        online::Md5HexOfBuffer(reinterpret_cast<const uint8_t*>(folded.data()), static_cast<uint32_t>(folded.size()),
                               hex);
        identity = hex;
    }
    return playerName + " (" + identity + ")";
}

// Takes one of three routes: the engine's game connection, the race host, or the voice server.
// False is returned only when the socket could not be created; a connection that fails to start is
// reported through setError and voiceActive_, and the result is still true.
bool OnlineSessionManager::StartVoiceChat(bool toHost) {
    if (lanBrowse_ || voiceActive_) return true;
    // Raises a threshold that is too low and leaves a higher one as the user set it.
    if (game_.captureDevice && online::VoiceGetCaptureThreshold(game_.captureDevice) < MinChatThreshold)
        online::VoiceSetCaptureThreshold(game_.captureDevice, MinChatThreshold);
    // With both flags false, onEngineVoicePacket plays incoming voice instead of passing it on as
    // a server.
    game_.voiceEnabled = false;
    game_.isVoiceServer = false;
    game_.voiceSocket = nullptr;
    game_.voiceConnection = nullptr;
    game_.pendingErrorText.clear();
    game_.voiceServerAddress = 0;

    if (engine_.GetIsConnectionFromNatNeg()) {
        // Voice rides on the game connection.
        EngineVoiceCallbacks callbacks;
        // This route opens no socket, so publishVoice hands over a null socket and connection
        // along with the devices. Player lists and voice then arrive through these two callbacks.
        callbacks.playerListText = &onEnginePlayerListText;
        callbacks.voicePacket = &onEngineVoicePacket;
        engine_.RegisterVoiceCallbacks(callbacks);
        startOpenDevices();
        publishVoice();
        voiceActive_ = true;
        return true;
    }

    if (online::PeerSocketCreate(&game_.voiceSocket, nullptr, 0, 0, &onVoiceSocketError) != online::PeerSuccess) {
        // A null handle keeps EndVoiceSession from closing a socket that was never created.
        game_.voiceSocket = nullptr;
        return false;
    }
    online::PeerSetSocketUserData(game_.voiceSocket, &game_);
    // Negotiation packets can arrive on the voice socket too; this handler picks them out of the
    // datagrams the transport does not know.
    online::PeerSetUnknownDatagramHandler(game_.voiceSocket, &onVoiceUnrecognizedDatagram);

    // A host name leaves 0 here; the address found by the lookup goes straight to
    // connectToVoiceServer.
    game_.voiceServerAddress = dottedVoiceServer(settings_.GSVOIPServerIP);
    if (toHost) {
        // The host's voice port is derived from its game port, so it moves along when the game
        // port setting changes.
        connectVoice(settings_.GSHostIP + ":" + std::to_string(settings_.GSHostPort + HostVoicePortAboveGame),
                     HostVoiceTimeoutMs);
        return true;
    }
    // The voice server is found by name without holding up the menus: the
    // connection starts in the update that has the answer.
    in_addr dotted{};
    // A dotted address needs no lookup and connects in this call.
    if (inet_pton(AF_INET, settings_.GSVOIPServerIP.c_str(), &dotted) == 1) {
        connectToVoiceServer(dotted.s_addr);
    } else if (settings_.GSVOIPServerIP.empty() ||
               online::StartHostLookup(settings_.GSVOIPServerIP.c_str(), &voiceServerLookup_) != 0) {
        voiceServerLookup_ = nullptr;
        // An empty setting, or a lookup that could not start, takes the same path as a name that
        // did not resolve, so the user gets the usual connection error.
        connectToVoiceServer(INADDR_NONE);
    } else {
        // The session counts as active while the name is still being looked up, although no
        // connection exists. A second StartVoiceChat therefore returns at once instead of starting
        // another lookup.
        voiceActive_ = true;
    }
    return true;
}

// A name that did not resolve leaves the address without a host part, and the
// connection fails at once.
void OnlineSessionManager::connectToVoiceServer(uint32_t address) {
    // Both 0 and INADDR_NONE stand for no address; the text is then just a colon and the port.
    const bool known = address != INADDR_NONE && address != 0;
    connectVoice((known ? dottedAddress(address) : std::string()) + ":" + std::to_string(VoiceServerPort),
                 VoiceServerTimeoutMs);
}

void OnlineSessionManager::finishVoiceServerLookup() {
    // Meant to be called repeatedly: an answer of 0 keeps the handle for the next call, any other
    // value ends the lookup.
    const uint32_t address = online::FinishHostLookup(voiceServerLookup_);
    if (address == 0) return;  // still looking
    // The lookup is over, so the handle is dropped before connecting; EndVoiceSession would
    // otherwise cancel it again.
    voiceServerLookup_ = nullptr;
    connectToVoiceServer(address);
}

void OnlineSessionManager::connectVoice(const std::string& address, uint32_t timeoutMs) {
    // Static, so that the pointer given to PeerConnect stays valid after this method has returned.
    static const online::PeerConnectionCallbacks callbacks{&onVoiceConnected, &onVoiceReceived, &onVoiceClosed,
                                                           nullptr};
    const std::string hello = VoiceHelloText(settings_.GSPlayerName, settings_.OnlineEmailAddress);
    // This handle is not stored here. onVoiceConnected puts it into game_ after a successful
    // connect, so nothing sends on a connection that is still being set up.
    online::GTI2Connection* connection = nullptr;
    const int result = online::PeerConnect(game_.voiceSocket, &connection, address.c_str(),
                                           reinterpret_cast<const unsigned char*>(hello.c_str()),
                                           static_cast<int>(hello.size() + 1), timeoutMs, &callbacks, 0);
    voiceActive_ = result == online::PeerSuccess;
    if (!voiceActive_) setError(VoiceConnectFailedText);
}

// Voice arrives through the engine here, so no socket is opened. With isServer set,
// onEngineVoicePacket relays each frame; otherwise it plays them. End an earlier session first,
// because the handles are set to null here and not closed.
bool OnlineSessionManager::StartVoiceServer(bool isServer) {
    game_.voiceEnabled = true;
    game_.isVoiceServer = isServer;
    game_.voiceSocket = nullptr;
    game_.voiceConnection = nullptr;
    game_.pendingErrorText.clear();
    game_.voiceServerAddress = 0;
    EngineVoiceCallbacks callbacks;
    callbacks.voicePacket = &onEngineVoicePacket;
    callbacks.playerAdded = &onEnginePlayerAdded;
    callbacks.playerDeleted = &onEnginePlayerDeleted;
    engine_.RegisterVoiceCallbacks(callbacks);
    voiceActive_ = true;
    return true;
}

void OnlineSessionManager::EndVoiceSession() {
    voiceActive_ = false;
    if (voiceServerLookup_) online::CancelHostLookup(std::exchange(voiceServerLookup_, nullptr));
    // The engine has to let go of the handles before they are closed below. The sound devices stay
    // open in game_ for the next session.
    engine_.PublishVoice(nullptr, nullptr, nullptr, nullptr);
    online::NNFreeNegotiateList();
    // The member is emptied before the close runs. If the transport calls onVoiceClosed from
    // inside it, the handles no longer match and nothing is published again. The connection goes
    // before the socket that carries it.
    if (game_.voiceConnection) online::PeerCloseNow(std::exchange(game_.voiceConnection, nullptr));
    if (game_.voiceSocket) online::PeerSocketClose(std::exchange(game_.voiceSocket, nullptr));
}

// ---- capture and send -----------------------------------------------------------

// While the menus' voice connection is up: one packet of the microphone to the
// voice server, and the own talking byte blinking while the user talks.
void OnlineSessionManager::captureAndSend() {
    online::GVIDevice* capture = game_.captureDevice;
    uint8_t packet[kCapturedVoiceBytes] = {};
    int length = kCapturedVoiceBytes;
    uint16_t frameStamp = 0;
    double volume = 0;
    // The length goes in as the buffer's size and comes back as the packet's size. No packet is
    // requested while no bytes are waiting.
    const bool captured = online::VoiceGetAvailableCaptureBytes(capture) > 0 &&
                          online::VoiceCapturePacket(capture, packet, &length, &frameStamp, &volume) == 1;
    // The voice setting is tested after the capture, so with voice off the waiting packet is taken
    // and dropped rather than sent later.
    if (!captured || settings_.GSVoice == 0 || length < 0) {
        engine_.SetOwnTalking(false);
        return;
    }
    if (game_.playbackDevice)
        online::VoicePlayPacket(game_.playbackDevice, packet, length, 0, frameStamp, settings_.GSVOIPEcho ? 0 : 1);
    const std::vector<uint8_t> message = online::BuildVoiceFrame(frameStamp, packet, static_cast<size_t>(length));
    online::PeerSend(game_.voiceConnection, message.data(), static_cast<int>(message.size()), 1);
    // Flips once per packet sent: three packets in a row after silence give on, off, on.
    engine_.SetOwnTalking(!engine_.OwnTalking());
}

// ---- receiving --------------------------------------------------------------------

void OnlineSessionManager::playRemoteVoice(const uint8_t* message, size_t length, int source) {
    const auto frame = online::ParseVoiceFrame(message, length);
    // The frame is tested first because the length check reads through it. Voice that cannot be
    // played is dropped, not queued.
    if (!frame || settings_.GSVoice == 0 || !game_.playbackDevice || frame->length == 0) return;
    online::VoicePlayPacket(game_.playbackDevice, frame->data, static_cast<int>(frame->length), source,
                            frame->frameStamp, 0);
}

void OnlineSessionManager::receivePlayerList(const std::vector<std::string>& names) {
    game_.lobbyPlayerNames = names;
    // Names and flag are stored before the menus are asked for, so a list that arrives early is
    // not lost.
    game_.lobbyListChanged = true;
    if (!menus_.MenusStarted()) return;
    std::vector<MenuItem> items;
    items.reserve(names.size());
    for (const std::string& name : names) items.push_back({"player", {{"name", name}}});
    // An empty list is sent as well, as an array without items.
    menus_.SendArray("lobbyList", items);
}

// Sends the whole list each time, so a receiver replaces its own and needs no earlier message.
void OnlineSessionManager::SendHostPlayerList() {
    const std::vector<uint8_t> message = online::BuildPlayerListMessage(game_.lobbyPlayerNames);
    engine_.SendPlayerList(message.data(), message.size());
}

// ---- the callbacks ----------------------------------------------------------------
// The transport calls them inside PeerSocketThink and the engine inside its
// multiplayer pass, both from the manager's own Update: the manager exists.

void OnlineSessionManager::onVoiceConnected(online::GTI2Connection* connection, int result, const unsigned char*, int) {
    OnlineSessionManager* self = Peek();
    if (!self) return;
    if (result != online::PeerSuccess) {
        self->setError(VoiceConnectFailedText);
        self->game_.voiceConnection = nullptr;
        return;
    }
    // The handle must be stored before publishVoice, which reads it from game_. The devices start
    // only now that there is someone to talk to.
    self->game_.voiceConnection = connection;
    self->startOpenDevices();
    self->publishVoice();
}

void OnlineSessionManager::onVoiceReceived(online::GTI2Connection* connection, const unsigned char* message, int length,
                                           int) {
    OnlineSessionManager* self = Peek();
    if (!self || !message || length <= 0) return;
    const size_t n = static_cast<size_t>(length);
    // The message is tried as a voice frame first and as a player list second; one that is neither
    // is ignored. Frames from this connection are played under its remote address as the source
    // number.
    if (online::ParseVoiceFrame(message, n)) {
        self->playRemoteVoice(message, n, static_cast<int>(connection->remoteAddress));
    } else if (auto names = online::ParsePlayerListMessage(message, n)) {
        self->receivePlayerList(*names);
    }
}

// The transport frees a closed connection: neither the menus nor the race may use
// its handle afterwards.
void OnlineSessionManager::onVoiceClosed(online::GTI2Connection* connection, int) {
    OnlineSessionManager* self = Peek();
    // Ignores a connection that is not the current one, such as one EndVoiceSession has already
    // taken out of game_.
    if (!self || self->game_.voiceConnection != connection) return;
    self->game_.voiceConnection = nullptr;
    if (self->engine_.GetIsConnectionFromNatNeg()) return;
    self->publishVoice();
}

void OnlineSessionManager::onVoiceSocketError(online::GTI2Socket*) {
    if (OnlineSessionManager* self = Peek()) self->setError(VoiceConnectFailedText);
}

int OnlineSessionManager::onVoiceUnrecognizedDatagram(online::GTI2Socket*, uint32_t address, uint16_t port,
                                                      const unsigned char* data, int length) {
    // Returning 0 tells the transport that the datagram was not handled here, 1 that it was.
    if (!data || length <= 0 || !online::NNIsNegotiationPacket(data, static_cast<size_t>(length))) return 0;
    sockaddr_in sender{};
    sender.sin_family = AF_INET;
    sender.sin_addr.s_addr = address;
    // The port comes in host byte order and is swapped for sockaddr_in, while the address is
    // copied as it is.
    sender.sin_port = htons(port);
    online::NNProcessData(data, static_cast<size_t>(length), &sender);
    return 1;
}

void OnlineSessionManager::onEngineVoicePacket(int slot, unsigned char* message, unsigned int length) {
    OnlineSessionManager* self = Peek();
    if (!self || !online::ParseVoiceFrame(message, length)) return;
    OnlineGameFields& game = self->game_;
    if (game.voiceEnabled && game.isVoiceServer) {
        // The dedicated server hears everyone without a sound and passes each on.
        const auto frame = online::ParseVoiceFrame(message, length);
        // The frame needs no null test, since the same bytes parsed above. Relaying below does not
        // depend on a playback device.
        if (game.playbackDevice && frame->length)
            online::VoicePlayPacket(game.playbackDevice, frame->data, static_cast<int>(frame->length), slot,
                                    frame->frameStamp, 1);
        self->engine_.SendVoice(slot, true, message, length);
        return;
    }
    self->playRemoteVoice(message, length, slot);
}

void OnlineSessionManager::onEnginePlayerAdded(unsigned int slot, char* name, char*) {
    OnlineSessionManager* self = Peek();
    if (!self) return;
    std::vector<std::string>& names = self->game_.lobbyPlayerNames;
    const std::string added = name ? name : "";
    // A slot inside the list moves the later names up: adding X at slot 1 of A, B, C gives A, X,
    // B, C. A slot past the end, such as 7, puts the name last.
    if (slot < names.size())
        names.insert(names.begin() + slot, added);
    else
        names.push_back(added);
    self->SendHostPlayerList();
}

void OnlineSessionManager::onEnginePlayerDeleted(unsigned int slot) {
    OnlineSessionManager* self = Peek();
    if (!self) return;
    std::vector<std::string>& names = self->game_.lobbyPlayerNames;
    // Later names move down by one. An unknown slot removes nothing, but the list is still sent.
    if (slot < names.size()) names.erase(names.begin() + slot);
    self->SendHostPlayerList();
}

// The counterpart of onVoiceReceived for lists that come over the game connection; a message that
// does not parse leaves the old list in place.
void OnlineSessionManager::onEnginePlayerListText(unsigned char* message, unsigned int length) {
    OnlineSessionManager* self = Peek();
    if (!self) return;
    if (auto names = online::ParsePlayerListMessage(message, length)) self->receivePlayerList(*names);
}

}  // namespace mv2::mainapp
