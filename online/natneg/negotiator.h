#pragma once

#include "online/natneg/natneg.h"
#include "online/natneg/natneg_packets.h"

#include <cstdint>

#include <netinet/in.h>

namespace mv2::online {

// States of a negotiator. The normal road is 0 -> 1 -> 2 -> 3 -> 4 -> 7 -> 8,
// then cancelled and removed.
enum NNState {
    ns_preinitsent = 0,
    ns_preinitack = 1,  // the partner may not be there yet
    ns_initsent = 2,
    ns_initack = 3,  // waiting for CONNECT
    ns_connectping = 4,
    ns_finished = 5,
    ns_canceled = 6,  // removed on the next update
    ns_reportsent = 7,
    ns_reportack = 8
};

// One negotiation, identified at the servers by its cookie.
struct NNNegotiator {
    OnlineSocket gameSocket;
    uint32_t cookie;
    int clientIndex;  // only the low byte goes on the wire
    NNProgressCallback progressCallback;
    NNCompletionCallback completionCallback;
    void* userData;
    OnlineSocket negotiateSocket;  // our own, never bound explicitly
    int state;
    int acknowledged[natneg::kPortTypeCount];  // INIT acknowledged: GP, NN1..NN3
    int retryCount;
    int retryLimit;
    uint32_t deadline;   // tick of the next resend or time-out
    uint32_t partnerIp;  // network order
    uint16_t partnerPort;
    uint8_t gotRemoteData;
    uint8_t partnerFinished;
    int result;
    OnlineSocket resultSocket;
    sockaddr_in partnerAddress;
    // The negotiate socket went to the caller with a success: never closed here.
    bool socketGivenOut;
};

}  // namespace mv2::online
