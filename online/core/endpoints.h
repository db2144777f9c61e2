#pragma once

#include <cstdint>
#include <string>

namespace mv2::registry {
class Store;
}

namespace mv2::online {

// Where the online service lives. Every host and port is a setting so that a
// test (or an operator running a service of their own) can point the client at
// other servers. Host patterns may hold "{game}" (the game name) and "{n}" (a
// server number); they are filled in by plain substitution, never as a format.
struct OnlineEndpoints {
    std::string availabilityHost;  // UDP, availability check
    uint16_t availabilityPort;
    std::string masterHost;  // UDP, query-and-reporting heartbeats
    uint16_t masterPort;
    std::string masterListHost;  // TCP, server lists; {n} is 0..19
    uint16_t masterListPort;
    std::string natNegHost;  // UDP, NAT negotiation; {n} is 1..3
    uint16_t natNegPort;
    std::string presenceHost;  // TCP, presence connection manager
    uint16_t presencePort;
    std::string searchHost;  // TCP, presence search manager
    uint16_t searchPort;
    std::string motdUrl;             // HTTP page that takes usage reports
    std::string launcherMasterHost;  // UDP, the server launcher's older reporting
    uint16_t launcherMasterPort;
    std::string lanBroadcastAddress;  // target of LAN searches (dotted IPv4)
    // The local address of the race's own sockets (dotted IPv4; empty: every
    // interface), so that stations sharing a machine each race on an address of their own.
    std::string raceBindAddress;
};

// The built-in values: the service's own host names and ports.
OnlineEndpoints OnlineDefaultEndpoints();

// The registry key that overrides the defaults (local machine), one value per
// field: strings "AvailabilityHost", ..., DWORDs "AvailabilityPort", ... A value
// that is missing, of the wrong type, empty, longer than 255 characters or (for a
// port) outside 1..65535 leaves the default. The DWORD "DebugLevelMask", when
// present, turns the client's debug output on for every category and type.
constexpr const char* OnlineEndpointsKey = "SOFTWARE\\Trelvan\\Online Service";
OnlineEndpoints OnlineLoadEndpoints(registry::Store& store);

// The endpoints in use: loaded from the process-wide registry on first use, or
// whatever was set last. Setting replaces them for every later connection.
OnlineEndpoints OnlineCurrentEndpoints();
void OnlineSetEndpoints(const OnlineEndpoints& endpoints);
// Forgets the endpoints in use, so the next use reloads them.
void OnlineResetEndpoints();

// A host pattern with "{game}" and "{n}" filled in.
std::string OnlineExpandHost(const std::string& pattern, const char* gameName, int number);

}  // namespace mv2::online
