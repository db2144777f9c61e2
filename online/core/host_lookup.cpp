/*
 * Resolves host names to IPv4 addresses, either blocking or on a thread that the caller polls.
 * Both ways go through one replaceable resolver pointer. A threaded lookup lives in a record with
 * two owners, the caller and the thread, and each gives up its share exactly once; the caller does
 * so through FinishHostLookup or CancelHostLookup, after which the handle must not be used.
 */
#include "online/core/host_lookup.h"

#include "online/core/debug_log.h"
#include "online/core/memory.h"
#include "online/core/text_copy.h"
#include "online/core/threads.h"

#include <atomic>
#include <cstring>
#include <new>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace mv2::online {

// Shared by the caller and the lookup thread; whichever of the two lets go last
// frees it, so a cancelled lookup can run to its end without touching freed memory.
struct HostLookup {
    char* hostName = nullptr;
    std::atomic<uint32_t> address{INADDR_NONE};
    std::atomic<int> done{0};
    // Starts at two, before the thread exists, so a thread that finishes at once cannot free the
    // record under the caller.
    std::atomic<int> owners{2};
    OnlineThread* thread = nullptr;
};

namespace {

uint32_t systemResolve(const char* hostName) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(hostName, nullptr, &hints, &result) != 0 || !result) return INADDR_NONE;
    uint32_t address = INADDR_NONE;
    for (addrinfo* ai = result; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in)) {
            address = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
            break;
        }
    }
    freeaddrinfo(result);
    return address;
}

std::atomic<HostResolver> resolver{&systemResolve};

void release(HostLookup* lookup) {
    // fetch_sub yields the count before the subtraction: the first owner sees 2 and leaves, the
    // last sees 1 and frees.
    if (lookup->owners.fetch_sub(1) != 1) return;
    OnlineFree(lookup->hostName);
    lookup->~HostLookup();
    OnlineFree(lookup);
}

void lookupThread(void* parameter) {
    auto* lookup = static_cast<HostLookup*>(parameter);
    lookup->address = ResolveHostBlocking(lookup->hostName);
    // Set after the address, so whoever sees done also sees the final answer.
    lookup->done = 1;
    release(lookup);
}

}  // namespace

void SetHostResolver(HostResolver replacement) { resolver = replacement ? replacement : &systemResolve; }

uint32_t ResolveHostBlocking(const char* hostName) {
    if (!hostName || !*hostName) return INADDR_NONE;
    return resolver.load()(hostName);
}

uint32_t ResolveEndpointAddress(const char* host) {
    if (!host || !*host) return INADDR_NONE;
    in_addr dotted{};
    // Text in dotted form is converted directly and never reaches the resolver.
    if (inet_pton(AF_INET, host, &dotted) == 1) return dotted.s_addr;
    return ResolveHostBlocking(host);
}

int StartHostLookup(const char* hostName, HostLookup** handle) {
    if (!handle) return -1;
    *handle = nullptr;
    void* memory = OnlineAlloc(sizeof(HostLookup));
    if (!memory) return -1;
    auto* lookup = new (memory) HostLookup;
    // A null name becomes an empty one, which the thread answers with INADDR_NONE.
    lookup->hostName = OnlineStrDup(hostName ? hostName : "");
    if (!lookup->hostName) {
        lookup->~HostLookup();
        OnlineFree(memory);
        return -1;
    }
    OnlineLog(LogCommon, LogState, LogLevelNotice, "(Asynchrounous) DNS lookup starting\n");
    if (OnlineThreadStart(&lookupThread, 4096, lookup, &lookup->thread) != 0) {
        // No thread holds the second share here, so the record is torn down directly; a single
        // release would only lower the count to 1.
        OnlineFree(lookup->hostName);
        lookup->~HostLookup();
        OnlineFree(memory);
        return -1;
    }
    *handle = lookup;
    return 0;
}

uint32_t FinishHostLookup(HostLookup* handle) {
    if (!handle || !handle->done) return 0;
    // Copied out first, since the release below may free the record.
    const uint32_t address = handle->address;
    OnlineThreadJoin(handle->thread);
    release(handle);
    return address;
}

void CancelHostLookup(HostLookup* handle) {
    if (!handle) return;
    OnlineThreadKill(handle->thread);
    release(handle);
}

}  // namespace mv2::online
