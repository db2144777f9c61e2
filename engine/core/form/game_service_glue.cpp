// The engine object as the meeting point of the host program's voice and game
// service with the race session: what they send goes to the multiplayer manager.
#include "engine/core/mv2_game.h"
#include "engine/mp/mp_exports.h"

#include <climits>
#include <cstring>

using mv2::mp::MV2MPManager;

namespace {
// The manager cuts a voice packet to what a message carries.
int BoundedLength(unsigned int length) { return length > INT_MAX ? INT_MAX : static_cast<int>(length); }
}  // namespace

void MV2Game::GameSpySendPlayerList(unsigned char* data, unsigned int length) {
    if (MV2MPManager* m = MV2MPManager::Instance()) m->HostSendVoicePlayerList(data, BoundedLength(length));
}

void MV2Game::GameSpySendVOIP(int index, bool relay, unsigned char* data, unsigned int length) {
    MV2MPManager* m = MV2MPManager::Instance();
    if (!m) return;
    if (relay)
        m->RelayVoiceData(index, data, BoundedLength(length));
    else
        m->SendVoiceData(data, BoundedLength(length), index);
}

bool MV2Game::ServerProcessGameSpyMessages(unsigned int address, unsigned short port, const char* data, int length,
                                           void* socket) {
    return mv2::mp::ForwardGameSpyQueryPacket(address, port, data, length, socket);
}

bool MV2Game::IsServer(void* address) {
    MV2MPManager* m = MV2MPManager::Instance();
    if (!address || !m || !m->HostPeer()) return false;
    uint32_t ip = 0;
    uint16_t port = 0;
    std::memcpy(&ip, address, sizeof ip);
    std::memcpy(&port, static_cast<const uint8_t*>(address) + sizeof ip, sizeof port);
    const mv2::net::SystemAddress own = m->HostPeer()->GetOwnAddress();
    return ip == own.binaryAddress && port == own.port;
}
