#include "platform/net/clock_differential.h"

#include "platform/net/byte_order.h"
#include "platform/net/message_ids.h"

namespace mv2::net {

void ClockDifferential::AddExchange(uint64_t localSent, uint64_t remoteTime, uint64_t localReceived) {
    if (localReceived < localSent) return;  // not a real exchange
    uint64_t roundTrip = localReceived - localSent;
    // A sample from a slower trip says less about the clocks; keep the best, but
    // let a sample up to twice as slow refresh it so drift is followed.
    if (known_ && bestRoundTrip_ != UINT64_MAX && roundTrip > 2 * bestRoundTrip_ + 2) return;
    uint64_t midpoint = localSent + roundTrip / 2;
    difference_ = static_cast<int64_t>(remoteTime - midpoint);
    if (roundTrip < bestRoundTrip_) bestRoundTrip_ = roundTrip;
    known_ = true;
}

void ClockDifferential::AddOneWay(uint64_t remoteTime, uint64_t localReceived) {
    if (bestRoundTrip_ != UINT64_MAX) return;  // a round trip is better
    difference_ = static_cast<int64_t>(remoteTime - localReceived);
    known_ = true;
}

void RewriteTimeStamp(Packet& packet, const ClockDifferential& clock) {
    if (packet.data.size() < 9 || packet.data[0] != ID_TIMESTAMP) return;
    PutU64(packet.data.data() + 1, clock.ToLocal(GetU64(packet.data.data() + 1)));
}

}  // namespace mv2::net
