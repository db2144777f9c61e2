#pragma once

#include "online/core/sockets.h"

#include <cstdint>

#include <netinet/in.h>

namespace mv2::qrv1 {

// The reporting module's support calls. Most stand on the online client's core
// utilities; the names stay the module's own so that its code reads as it was
// written.

// The millisecond tick of the online client's clock.
uint32_t gs_tick_count();
// Sockets need no start-up here; the pair is kept so starts and stops match.
void gs_winsock_start();
void gs_winsock_stop();
// A host text (dotted address or name; null or empty: any address; the text
// "255.255.255.255" is the broadcast address) and a port to an IPv4 address. False
// when a name cannot be looked up.
bool qrv1_resolve_address(const char* host, uint16_t port, sockaddr_in* out);
void gs_sleep(uint32_t ms);
// A heap copy (free it with online::OnlineFree); null for null or when memory is short.
char* gs_strdup(const char* text);
bool gs_set_nonblocking(online::OnlineSocket socket, bool nonblocking);
// Turns the send delay off on a stream socket.
bool gs_set_no_delay(online::OnlineSocket socket);
bool gs_set_receive_buffer(online::OnlineSocket socket, int size);

// The Park-Miller minimal standard generator over one stored state.
void gs_random_seed(uint32_t seed);
int32_t gs_random_next();
int32_t gs_random();
int32_t gs_random_range(int32_t low, int32_t high);

// A 19-character identifier: four groups of four letters and digits joined by
// dashes, and a NUL.
void gs_make_unique_id(char out[20]);
// The machine's identifier: the stored one (made and stored when missing or
// malformed) without its dashes, 16 characters. It points into a static buffer.
const char* gs_get_unique_id();

}  // namespace mv2::qrv1
