#pragma once

#include "platform/net/peer.h"

#include <string>

namespace mv2::mp {

// The host's listening peer.
class MV2ServerPeer : public net::Peer {
public:
    explicit MV2ServerPeer(Clock& clock = SystemClock::Instance(), std::string bindAddress = "");
    ~MV2ServerPeer() override;

    // Restarts the peer for maxPlayers connections on the port; true when it started.
    bool Start(int maxPlayers, int threadSleepMs, int port);
    // The text with its NUL becomes the password a client must give; null or "" clears it.
    void SetPassword(const char* text);
    using net::Peer::Send;
    net::SystemAddress GetOwnAddress() const { return GetInternalID(); }

private:
    std::string bindAddress_;
};

}  // namespace mv2::mp
