#pragma once

#include "platform/net/peer.h"

#include <string>

namespace mv2::mp {

// The host's listening peer.
class MV2ServerPeer : public net::Peer {
public:
    explicit MV2ServerPeer(Clock& clock = SystemClock::Instance(), std::string bindAddress = "");
    ~MV2ServerPeer() override;

    // Restarts the peer for maxPlayers connections on the port (0: any free port);
    // true when it started. False, with the peer inactive, when maxPlayers lies
    // outside 1..65535, the port outside 0..65535, or the port cannot be opened.
    bool Start(int maxPlayers, int threadSleepMs, int port);
    // The text with its NUL becomes the password a client must give; null or "" clears it.
    void SetPassword(const char* text);
    using net::Peer::Send;
    net::SystemAddress GetOwnAddress() const { return GetInternalID(); }

private:
    std::string bindAddress_;
};

}  // namespace mv2::mp
