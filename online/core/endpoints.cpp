/*
 * Supplies the client's server addresses: built-in values first, with registry values laid over
 * them one field at a time. The merged set is loaded on first use and kept in one optional guarded
 * by a mutex, which the get, set and reset functions share. Host patterns stay unexpanded in that
 * set; a caller fills them in with OnlineExpandHost when it needs a concrete name.
 */
#include "online/core/endpoints.h"

#include "online/core/debug_log.h"
#include "platform/registry/registry.h"

#include <mutex>
#include <optional>

namespace mv2::online {

namespace {

constexpr size_t maxHostLength = 255;

std::mutex endpointsMutex;
std::optional<OnlineEndpoints> current;

void readText(const registry::Key& key, const char* name, std::string& field) {
    // Reads into a local so that a failed or empty read leaves the default in the field.
    std::string value;
    if (key.readString(name, value, maxHostLength + 1) == registry::Success && !value.empty()) field = value;
}

void readPort(const registry::Key& key, const char* name, uint16_t& field) {
    uint32_t value = 0;
    // The range is tested on all 32 bits before narrowing; otherwise 65616 would be cut to port
    // 80.
    if (key.readDword(name, value) == registry::Success && value >= 1 && value <= 65535) {
        field = static_cast<uint16_t>(value);
    }
}

void replaceAll(std::string& text, const std::string& token, const std::string& value) {
    // The search resumes behind the inserted value, so a value that itself contains the token is
    // not expanded again and the loop ends.
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
        text.replace(at, token.size(), value);
    }
}

}  // namespace

OnlineEndpoints OnlineDefaultEndpoints() {
    // Values are matched to fields by position, so this order must follow the struct declaration.
    return OnlineEndpoints{
        "{game}.available.online.trelvan.net",
        27900,
        "{game}.master.online.trelvan.net",
        27900,
        "{game}.ms{n}.online.trelvan.net",
        28910,
        "{game}.natneg{n}.online.trelvan.net",
        27901,
        "presence.online.trelvan.net",
        29900,
        "search.online.trelvan.net",
        29901,
        "http://motd.online.trelvan.net/motd/motd.asp",
        "master.online.trelvan.net",
        27900,
        "255.255.255.255",
        "",
    };
}

OnlineEndpoints OnlineLoadEndpoints(registry::Store& store) {
    OnlineEndpoints e = OnlineDefaultEndpoints();
    registry::Key key;
    if (registry::Key::open(registry::Hive::LocalMachine, OnlineEndpointsKey, key, store) != registry::Success) {
        return e;
    }
    readText(key, "AvailabilityHost", e.availabilityHost);
    readPort(key, "AvailabilityPort", e.availabilityPort);
    readText(key, "MasterHost", e.masterHost);
    readPort(key, "MasterPort", e.masterPort);
    readText(key, "MasterListHost", e.masterListHost);
    readPort(key, "MasterListPort", e.masterListPort);
    readText(key, "NatNegHost", e.natNegHost);
    readPort(key, "NatNegPort", e.natNegPort);
    readText(key, "PresenceHost", e.presenceHost);
    readPort(key, "PresencePort", e.presencePort);
    readText(key, "SearchHost", e.searchHost);
    readPort(key, "SearchPort", e.searchPort);
    readText(key, "MotdUrl", e.motdUrl);
    readText(key, "LauncherMasterHost", e.launcherMasterHost);
    readPort(key, "LauncherMasterPort", e.launcherMasterPort);
    readText(key, "LanBroadcastAddress", e.lanBroadcastAddress);
    readText(key, "RaceBindAddress", e.raceBindAddress);
    uint32_t mask = 0;
    if (key.readDword("DebugLevelMask", mask) == registry::Success) {
        // Only the low eight bits count: 0x1FF sets the masks to 0xFF. Without the value, the
        // masks stay as they were.
        OnlineLogSetAllMasks(static_cast<unsigned char>(mask));
    }
    return e;
}

OnlineEndpoints OnlineCurrentEndpoints() {
    std::lock_guard<std::mutex> guard(endpointsMutex);
    // Loading under the lock keeps two first callers from both reading the registry; each caller
    // gets a copy.
    if (!current) current = OnlineLoadEndpoints(registry::Store::Instance());
    return *current;
}

void OnlineSetEndpoints(const OnlineEndpoints& endpoints) {
    std::lock_guard<std::mutex> guard(endpointsMutex);
    current = endpoints;
}

void OnlineResetEndpoints() {
    std::lock_guard<std::mutex> guard(endpointsMutex);
    current.reset();
}

std::string OnlineExpandHost(const std::string& pattern, const char* gameName, int number) {
    std::string host = pattern;
    replaceAll(host, "{game}", gameName ? gameName : "");
    // Runs over the result of the first pass: "{game}.ms{n}" with "abc" and 3 becomes "abc.ms{n}",
    // then "abc.ms3".
    replaceAll(host, "{n}", std::to_string(number));
    return host;
}

}  // namespace mv2::online
