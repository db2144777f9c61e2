/*
 * Hands the race session's online calls on to the voice and peer functions, keeping no state of
 * its own: devices and connections arrive as arguments. Starting devices, reporting errors and
 * passing on negotiation datagrams go to the session manager instead, and the first two do nothing
 * when no manager exists.
 */
#include "mainapp/src/online/program_online.h"

#include "mainapp/src/online/online_session_manager.h"
#include "online/peer/peer_transport.h"
#include "online/voice/voice.h"

#include <arpa/inet.h>

namespace mv2::mainapp {

void ProgramOnline::VoiceUpdate() { online::VoiceUpdate(); }

void ProgramOnline::PeerSocketThink(online::GTI2Socket* socket) { online::PeerSocketThink(socket); }

void ProgramOnline::StartOpenDevices() {
    if (OnlineSessionManager* manager = OnlineSessionManager::Peek()) manager->StartOpenDevices();
}

bool ProgramOnline::IsSourceTalking(online::GVIDevice* playback, int source) {
    return online::VoiceIsSourceTalking(playback, source) != 0;
}

int ProgramOnline::AvailableCaptureBytes(online::GVIDevice* capture) {
    return online::VoiceGetAvailableCaptureBytes(capture);
}

bool ProgramOnline::CapturePacket(online::GVIDevice* capture, uint8_t* packet, int* length, uint16_t* frameStamp) {
    double volume = 0;
    // Only a result of 1 counts as a captured packet; the volume the call writes is discarded.
    return online::VoiceCapturePacket(capture, packet, length, frameStamp, &volume) == 1;
}

void ProgramOnline::PlayPacket(online::GVIDevice* playback, const uint8_t* packet, int length, int source,
                               uint16_t frameStamp, bool mute) {
    online::VoicePlayPacket(playback, packet, length, source, frameStamp, mute ? 1 : 0);
}

void ProgramOnline::PeerSend(online::GTI2Connection* connection, const uint8_t* message, int length) {
    online::PeerSend(connection, message, length, 1);
}

void ProgramOnline::ClientNatNegDatagram(uint32_t address, uint16_t port, const uint8_t* data, size_t length) {
    sockaddr_in sender{};
    sender.sin_family = AF_INET;
    sender.sin_addr.s_addr = address;
    // The port arrives in host order and is converted here, while the address is stored unchanged
    // and so must already be in network order.
    sender.sin_port = htons(port);
    OnlineSessionManager::QueueGameSocketNatNeg(data, length, sender);
}

void ProgramOnline::ReportingError(int, const char* message) {
    // A null message becomes empty text, since a std::string cannot be built from null.
    if (OnlineSessionManager* manager = OnlineSessionManager::Peek()) manager->ShowError(message ? message : "");
}

}  // namespace mv2::mainapp
