#pragma once

#include "platform/net/packet.h"

#include <cstdint>

namespace mv2::net {

// What a peer knows of a remote system's clock: remote time minus local time, from
// the time exchange with the lowest round trip seen so far (the least disturbed
// by queuing). Remote time stamps are moved into the local clock with it.
class ClockDifferential {
public:
    // One exchange: we sent at localSent, the remote answered with its time
    // remoteTime, and the answer arrived at localReceived.
    void AddExchange(uint64_t localSent, uint64_t remoteTime, uint64_t localReceived);
    // A one-way stamp (the remote's time when it sent, our time when it arrived);
    // used until the first round trip is known.
    void AddOneWay(uint64_t remoteTime, uint64_t localReceived);

    bool Known() const { return known_; }
    int64_t RemoteMinusLocal() const { return difference_; }
    uint64_t ToLocal(uint64_t remoteTime) const { return remoteTime - static_cast<uint64_t>(difference_); }

private:
    int64_t difference_ = 0;
    uint64_t bestRoundTrip_ = UINT64_MAX;
    bool known_ = false;
};

// A message that begins with ID_TIMESTAMP carries its send time in bytes 1..8 in the
// sender's clock; the receiver sees it in its own clock.
void RewriteTimeStamp(Packet& packet, const ClockDifferential& clock);

}  // namespace mv2::net
