#pragma once

#include "online/core/sockets.h"

#include <cstddef>
#include <cstdint>

#include <netinet/in.h>

namespace mv2::online {

// NAT negotiation: two machines that agreed on a cookie through another channel
// each start a negotiator for it; the service's three negotiation servers pair
// them and tell each the other's public address; the two then ping each other
// through their routers until both have heard the other, report the outcome to
// the service, and hand the working socket and the partner's address over.
// Everything runs on the caller's thread, inside NNUpdate and NNProcessData.

// Progress values.
enum NNProgress {
    NNProgressPreinitAcknowledged = 1,  // the servers know us; the partner may not be there yet
    NNProgressInitAcknowledged = 3,     // waiting for the servers to pair us
    NNProgressPinging = 4               // the partner's address is known; pinging it
};

// Completion results.
enum NNResult {
    NNResultSuccess = 0,          // both sides heard each other
    NNResultDeadbeatPartner = 1,  // the partner never came
    NNResultInitTimeout = 2,      // the servers did not answer, or timed our INIT out
    NNResultPingTimeout = 3,      // the partner's pings never came through
    NNResultUnknownError = 4      // the servers gave a verdict we do not know
};

// Start codes of NNBeginNegotiationWithSocket.
enum NNStartCode {
    NNStarted = 0,
    NNStartNoMemory = 1,
    NNStartNotAvailable = 2,  // the availability check did not answer "available", or no socket
    NNStartDnsFailed = 3      // a negotiation server's name did not resolve
};

using NNProgressCallback = void (*)(int state, void* userData);
// On success the socket is the game socket, or the negotiator's own socket when it
// was started without one: that socket then belongs to the caller, who closes it.
// On failure the socket is invalid.
using NNCompletionCallback = void (*)(int result, OnlineSocket socket, const sockaddr_in* partner, void* userData);

// Starts a negotiation for the cookie. clientIndex says which side this is (0 the
// joining client, 1 the host). With a game socket, the caller must hand every
// datagram of that socket that begins with the negotiation magic to NNProcessData.
int NNBeginNegotiationWithSocket(OnlineSocket gameSocket, uint32_t cookie, int clientIndex, NNProgressCallback progress,
                                 NNCompletionCallback completion, void* userData);
int NNBeginNegotiationOwnSocket(uint32_t cookie, int clientIndex, NNProgressCallback progress,
                                NNCompletionCallback completion, void* userData);

// One datagram from the caller's game socket. The negotiators read their own
// sockets themselves. Packets of the servers are taken only from the servers'
// addresses, pings only from the partner's address.
void NNProcessData(const void* data, size_t length, const sockaddr_in* sender);
// True when the datagram begins with the negotiation magic (for the game socket's reader).
bool NNIsNegotiationPacket(const void* data, size_t length);

// Advances every negotiator: resends, time-outs, reading their sockets.
void NNUpdate();
// Ends the negotiation of the cookie without a callback; removed on the next update.
void NNCancel(uint32_t cookie);
// Discards every negotiator at once, without callbacks.
void NNFreeNegotiateList();

}  // namespace mv2::online
