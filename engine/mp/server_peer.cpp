/*
 * Restarts a listening peer on one bind address, and sets or clears the password that a joining
 * client must give.
 */
#include "engine/mp/server_peer.h"

#include <cstring>

namespace mv2::mp {

MV2ServerPeer::MV2ServerPeer(Clock& clock, std::string bindAddress)
    : net::Peer(clock), bindAddress_(std::move(bindAddress)) {}

MV2ServerPeer::~MV2ServerPeer() = default;

bool MV2ServerPeer::Start(int maxPlayers, int threadSleepMs, int port) {
    // The old run ends before the arguments are checked, so a refused call leaves the peer stopped
    // too.
    Shutdown(30, 0, net::LOW_PRIORITY);
    if (maxPlayers < 1 || maxPlayers > 65535 || port < 0 || port > 65535) return false;
    // Lossless after the range check: 65535 still fits.
    auto n = static_cast<unsigned short>(maxPlayers);
    if (!Startup(n, threadSleepMs, static_cast<uint16_t>(port), bindAddress_.c_str())) return false;
    SetMaximumIncomingConnections(n);
    return true;
}

void MV2ServerPeer::SetPassword(const char* text) {
    if (!text || !*text) {
        SetIncomingPassword(nullptr, 0);
        return;
    }
    SetIncomingPassword(text, static_cast<int>(std::strlen(text) + 1));
}

}  // namespace mv2::mp
