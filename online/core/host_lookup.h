#pragma once

#include <cstdint>

namespace mv2::online {

struct HostLookup;

// Resolves a host name on a thread of its own so that the caller's tick never
// blocks. 0 and a handle, or -1 when memory or the thread could not be had
// (nothing is left allocated).
int StartHostLookup(const char* hostName, HostLookup** handle);
// 0 while the lookup runs; once it is done, the IPv4 address in network byte
// order (INADDR_NONE when the name did not resolve), and the handle is released.
uint32_t FinishHostLookup(HostLookup* handle);
// Abandons the lookup: the handle is released at once, the thread is left to
// finish on its own and its answer is dropped.
void CancelHostLookup(HostLookup* handle);

// The blocking resolver the lookup thread calls: the first IPv4 address of the
// name in network byte order, or INADDR_NONE. Replaceable for tests; null
// restores the system resolver.
using HostResolver = uint32_t (*)(const char* hostName);
void SetHostResolver(HostResolver resolver);
uint32_t ResolveHostBlocking(const char* hostName);
// An endpoint's address: the dotted form when the text is one, else the first
// address of a blocking look-up (INADDR_NONE when neither gives one).
uint32_t ResolveEndpointAddress(const char* host);

}  // namespace mv2::online
