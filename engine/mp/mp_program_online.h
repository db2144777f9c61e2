#pragma once

#include <cstddef>
#include <cstdint>

namespace mv2::online {
struct GTI2Connection;
struct GTI2Socket;
struct GVIDevice;
}  // namespace mv2::online

namespace mv2::mp {

// The voice handles the host program published in the engine object for the race:
// the menus' voice connection (its socket and connection, when voice does not ride
// on the game connection) and the open microphone and speakers.
struct MPVoiceRoad {
    online::GTI2Socket* socket = nullptr;
    online::GTI2Connection* connection = nullptr;
    online::GVIDevice* capture = nullptr;
    online::GVIDevice* playback = nullptr;
    bool connectionFromNatNeg = false;  // voice travels as game messages
};

// A host program that carries the online service's voice and NAT negotiation of
// its own: the main program. With one, the session is the main program's build:
// no LAN voice; the availability check before hosting; reporting on the host's
// own socket, with NAT negotiation, whose service datagrams the host's socket
// hands over; NAT negotiation on a client's socket before it connects; and a voice
// step in every pass on the program's devices. The handles belong to the program's
// own online client, so every voice call on them goes through here.
class MPProgramOnline {
public:
    virtual ~MPProgramOnline() = default;

    // ---- the program's voice on its handles ----
    virtual void VoiceUpdate() = 0;
    virtual void PeerSocketThink(online::GTI2Socket* socket) = 0;
    // Starts the menus' open microphone and speakers at their levels (a host that
    // reports them).
    virtual void StartOpenDevices() = 0;
    virtual bool IsSourceTalking(online::GVIDevice* playback, int source) = 0;
    virtual int AvailableCaptureBytes(online::GVIDevice* capture) = 0;
    // One packet of the microphone: true while the rider talks, with the bytes
    // used in length (at most its value on entry) and the first frame's stamp.
    virtual bool CapturePacket(online::GVIDevice* capture, uint8_t* packet, int* length, uint16_t* frameStamp) = 0;
    virtual void PlayPacket(online::GVIDevice* playback, const uint8_t* packet, int length, int source,
                            uint16_t frameStamp, bool mute) = 0;
    virtual void PeerSend(online::GTI2Connection* connection, const uint8_t* message, int length) = 0;

    // ---- NAT negotiation and reporting ----
    // A NAT-negotiation datagram on a client peer's socket; called on the
    // transport's network thread.
    virtual void ClientNatNegDatagram(uint32_t address, uint16_t port, const uint8_t* data, size_t length) = 0;
    // The master refused the host's report (an error box of the program).
    virtual void ReportingError(int code, const char* message) = 0;
};

}  // namespace mv2::mp
