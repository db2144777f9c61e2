// The main program's build of the race session: what a host program with its own
// online voice and NAT negotiation adds to the session (MPProgramOnline).
#include "engine/mp/mp_manager.h"
#include "engine/mp/service_datagrams.h"
#include "online/availability/availability.h"
#include "online/peer/peer_transport.h"
#include "online/voice/voice_messages.h"

#include <cstdio>

#include <arpa/inet.h>
#include <sys/socket.h>

namespace mv2::mp {

namespace {
constexpr uint32_t kAvailabilityPauseMs = 5;
// The availability check answers or gives up on its own; this only bounds a check
// that never does.
constexpr int kAvailabilityPolls = 2000;
// One captured packet's room for encoded voice.
constexpr int kCapturedVoiceBytes = 1024;
// The loading percentages in which no voice is served (as the message handlers).
constexpr int kLoadingFirst = 1;
constexpr int kLoadingLast = 94;
}  // namespace

// The result is not used: hosting goes on either way, and the services that need
// the answer have it from here on.
void MV2MPManager::CheckAvailabilityBeforeHosting() {
    online::AvailabilityCheckStart(gameName_.c_str());
    for (int i = 0; i < kAvailabilityPolls && online::AvailabilityCheckPoll() == online::AvailabilityWaiting; ++i)
        clock_.sleepMs(kAvailabilityPauseMs);
}

// Runs before the rest of every pass while voice is on and has a road.
void MV2MPManager::ProgramVoiceStep() {
    const MPGlobalSettings& g = G();
    if (g.GSVoice == 0) return;
    const int loading = engine_.CourseLoadingProgress();
    if (loading >= kLoadingFirst && loading <= kLoadingLast) return;
    const MPVoiceRoad road = engine_.VoiceRoad();
    const bool hostWithRider = hostPeer_ && !g.GSSpectator;
    if (!((road.socket && road.connection) || road.connectionFromNatNeg || hostWithRider)) return;
    if (!road.capture || !road.playback) return;

    program_->VoiceUpdate();
    if (road.socket) program_->PeerSocketThink(road.socket);
    if (IsSlot(mySlot_)) {
        // Source 0 is the user's own voice in the mix, heard only with echo on.
        const uint8_t talking = program_->IsSourceTalking(road.playback, 0) ? 1 : 0;
        MV2PlayerRecord& own = records_[mySlot_];
        if (own.talking != talking) {
            own.talking = talking;
            playerListChanged_ = true;
        }
        // Before the race the others learn of it at once.
        if (own.ready == 0 && playerListChanged_) SendOwnLiveState(LiveStateTiming::AtOnce);
    }
    if (program_->AvailableCaptureBytes(road.capture) <= 0) return;
    uint8_t packet[kCapturedVoiceBytes] = {};
    int length = kCapturedVoiceBytes;
    uint16_t frameStamp = 0;
    if (!program_->CapturePacket(road.capture, packet, &length, &frameStamp) || length < 0) return;
    program_->PlayPacket(road.playback, packet, length, 0, frameStamp, !g.GSVOIPEcho);
    SendOwnVoiceFrame(road, packet, length, frameStamp);
}

void MV2MPManager::SendOwnVoiceFrame(const MPVoiceRoad& road, const uint8_t* packet, int length, uint16_t frameStamp) {
    const std::vector<uint8_t> frame = online::BuildVoiceFrame(frameStamp, packet, static_cast<size_t>(length));
    const int size = static_cast<int>(frame.size());
    const bool hostWithRider = hostPeer_ && !G().GSSpectator;
    if (road.connectionFromNatNeg || hostWithRider) {
        // On the game connection: the host hands it to every other station, a
        // station to the host (bike 0 is the user's own).
        if (hostPeer_)
            RelayVoiceData(0, frame.data(), size);
        else
            SendVoiceData(frame.data(), size, 0);
        return;
    }
    program_->PeerSend(road.connection, frame.data(), size);
}

// ---- the sockets' service datagrams --------------------------------------------------

bool MV2MPManager::FilterHostServiceDatagram(uint32_t address, uint16_t port, const uint8_t* data, size_t length,
                                             void* user) {
    if (ClassifyServiceDatagram(data, length) == ServiceDatagram::Transport) return false;
    return static_cast<MV2MPManager*>(user)->QueueServiceDatagram(address, port, data, length);
}

bool MV2MPManager::FilterClientNatDatagram(uint32_t address, uint16_t port, const uint8_t* data, size_t length,
                                           void* user) {
    auto* m = static_cast<MV2MPManager*>(user);
    if (!m->program_ || ClassifyServiceDatagram(data, length) != ServiceDatagram::NatNegotiation) return false;
    m->program_->ClientNatNegDatagram(address, port, data, length);
    return true;
}

// ---- the reporting's callbacks ----------------------------------------------------------

void MV2MPManager::OnReportingError(int code, const char* message, void* user) {
    auto* m = static_cast<MV2MPManager*>(user);
    if (m->program_) m->program_->ReportingError(code, message ? message : "");
}

void MV2MPManager::OnReportingClientConnected(int socket, const sockaddr_in*, void* user) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &size) != 0) local = {};
    char text[online::PeerAddressTextSize] = {};
    online::PeerAddressText(local.sin_addr.s_addr, ntohs(local.sin_port), text);
    char line[96];
    std::snprintf(line, sizeof line, "NatNeg connects to socket: %d, addr: %s\n", socket, text);
    static_cast<MV2MPManager*>(user)->Console(line);
}

}  // namespace mv2::mp
