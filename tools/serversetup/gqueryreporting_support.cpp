/*
 * Maps the reporting module's support calls onto the online core utilities and the socket API.
 * Most functions forward directly, some turning a status of 1 into true. Address resolution holds
 * the real logic: it tries an empty host, then dotted text, then a blocking name look-up. The
 * random functions all work on the one generator behind the online calls, so seeding affects every
 * user of it.
 */
#include "tools/serversetup/gqueryreporting_support.h"

#include "online/core/host_lookup.h"
#include "online/core/machine_id.h"
#include "online/core/online_clock.h"
#include "online/core/park_miller.h"
#include "online/core/text_copy.h"

#include <cstring>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace mv2::qrv1 {

uint32_t gs_tick_count() { return online::OnlineTicks(); }

void gs_winsock_start() { online::OnlineSocketsStartup(); }

void gs_winsock_stop() { online::OnlineSocketsCleanup(); }

// Builds the address in a local and copies it out only on success, so a failed call leaves the
// caller's value as it was. The port is given in host order and stored in network order.
bool qrv1_resolve_address(const char* host, uint16_t port, sockaddr_in* out) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (!host || !*host) {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (inet_pton(AF_INET, host, &address.sin_addr) != 1) {
        // The look-up answers INADDR_NONE for a name it cannot resolve, which is also
        // the broadcast address; only the dotted text above can name that one.
        const uint32_t found = online::ResolveHostBlocking(host);
        // The look-up result is used as it comes, without a byte-order conversion, unlike the
        // INADDR_ANY constant above.
        if (found == INADDR_NONE) return false;
        address.sin_addr.s_addr = found;
    }
    *out = address;
    return true;
}

void gs_sleep(uint32_t ms) { online::OnlineSleep(ms); }

char* gs_strdup(const char* text) { return online::OnlineStrDup(text); }

bool gs_set_nonblocking(online::OnlineSocket socket, bool nonblocking) {
    // The core call takes a blocking flag, the opposite sense, hence the swap: nonblocking true
    // passes 0.
    return online::SetSockBlocking(socket, nonblocking ? 0 : 1) == 1;
}

bool gs_set_no_delay(online::OnlineSocket socket) {
    const int on = 1;
    return setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

bool gs_set_receive_buffer(online::OnlineSocket socket, int size) {
    return online::SetSocketReceiveBuffer(socket, size) == 1;
}

void gs_random_seed(uint32_t seed) { online::OnlineRandSeed(seed); }

int32_t gs_random_next() { return online::OnlineRandNext(); }

int32_t gs_random() { return online::OnlineRandNext(); }

int32_t gs_random_range(int32_t low, int32_t high) { return online::OnlineRandRange(low, high); }

void gs_make_unique_id(char out[20]) { online::OnlineMakeDashedId(out); }

const char* gs_get_unique_id() { return online::OnlineUniqueId(nullptr); }

}  // namespace mv2::qrv1
