/*
 * Turns the configured host pattern into socket addresses for the negotiation servers, and
 * supplies the client id and local IP that identify this machine to them. resolveServers fills a
 * process-wide cache that serverAddress and isServerAddress read, so it must have succeeded once
 * before serverAddress is called. The client id is cached apart from the servers and survives a
 * change of settings.
 */
#include "online/natneg/natneg_servers.h"

#include "online/availability/availability.h"
#include "online/core/endpoints.h"
#include "online/core/host_lookup.h"
#include "online/core/online_clock.h"
#include "online/core/park_miller.h"
#include "online/core/sockets.h"

#include <optional>
#include <string>

#include <arpa/inet.h>

namespace mv2::online::natneg {

namespace {

struct ResolvedServers {
    std::string pattern;
    std::string gameName;
    uint16_t port = 0;
    sockaddr_in address[kServerCount] = {};
};

std::optional<ResolvedServers> resolved;
std::optional<uint32_t> drawnClientId;

}  // namespace

bool resolveServers() {
    const OnlineEndpoints endpoints = OnlineCurrentEndpoints();
    const char* gameName = OnlineCurrentGameName();
    if (resolved && resolved->pattern == endpoints.natNegHost && resolved->port == endpoints.natNegPort &&
        resolved->gameName == gameName) {
        return true;
    }
    // Filled aside and stored only once every name has resolved, so a failure part-way never
    // leaves a half-filled set in the cache.
    ResolvedServers servers{endpoints.natNegHost, gameName, endpoints.natNegPort, {}};
    for (int i = 0; i < kServerCount; ++i) {
        // Servers count from 1 while the array counts from 0: index 0 expands the pattern with
        // number 1.
        const std::string host = OnlineExpandHost(endpoints.natNegHost, gameName, i + 1);
        const uint32_t ip = ResolveEndpointAddress(host.c_str());
        if (ip == INADDR_NONE) return false;
        servers.address[i].sin_family = AF_INET;
        servers.address[i].sin_addr.s_addr = ip;
        servers.address[i].sin_port = htons(endpoints.natNegPort);
    }
    resolved = servers;
    return true;
}

const sockaddr_in& serverAddress(int number) { return resolved->address[number - 1]; }

bool isServerAddress(const sockaddr_in& from) {
    // Until a resolve has succeeded, no sender counts as a server.
    if (!resolved) return false;
    for (const sockaddr_in& server : resolved->address) {
        if (server.sin_addr.s_addr == from.sin_addr.s_addr && server.sin_port == from.sin_port) return true;
    }
    return false;
}

uint32_t clientId() {
    if (!drawnClientId) {
        OnlineRandSeed(OnlineTicks());
        drawnClientId = static_cast<uint32_t>(OnlineRandRange(1, 0x7FFFFFFF));
    }
    return *drawnClientId;
}

uint32_t announcedLocalIp() {
    const OnlineHostEntry* entry = LocalHostEntry();
    if (!entry) return 0;
    for (uint32_t address : entry->addresses) {
        if (IsPrivateAddress(&address)) return address;
    }
    const uint32_t loopback = inet_addr("127.0.0.1");
    uint32_t last = 0;
    for (uint32_t address : entry->addresses) {
        // An entry holding nothing but the loopback address leaves last at 0.
        if (address != loopback) last = address;
    }
    return last;
}

}  // namespace mv2::online::natneg
