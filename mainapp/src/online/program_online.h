#pragma once

#include "engine/mp/mp_program_online.h"

namespace mv2::mainapp {

// The program's online client for the engine's race session (the main program's
// multiplayer build): voice on the devices and the connection the online-session
// manager opened, NAT negotiation on a client's game socket handed to the
// manager's negotiation, and the master's refusal of the host's report shown as
// the manager's error box.
class ProgramOnline final : public mp::MPProgramOnline {
public:
    void VoiceUpdate() override;
    void PeerSocketThink(online::GTI2Socket* socket) override;
    void StartOpenDevices() override;
    bool IsSourceTalking(online::GVIDevice* playback, int source) override;
    int AvailableCaptureBytes(online::GVIDevice* capture) override;
    bool CapturePacket(online::GVIDevice* capture, uint8_t* packet, int* length, uint16_t* frameStamp) override;
    void PlayPacket(online::GVIDevice* playback, const uint8_t* packet, int length, int source, uint16_t frameStamp,
                    bool mute) override;
    void PeerSend(online::GTI2Connection* connection, const uint8_t* message, int length) override;
    void ClientNatNegDatagram(uint32_t address, uint16_t port, const uint8_t* data, size_t length) override;
    void ReportingError(int code, const char* message) override;
};

}  // namespace mv2::mainapp
