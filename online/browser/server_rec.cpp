/*
 * Keeps what is known of one game server: addresses, ports and flags as plain fields, keys and
 * values in a small hash table of pooled strings. ServerRecSetString interns both texts, and the
 * table's pairs hold those references until freePair gives them back. The value getters read
 * through valueOf and then choose between the stored text and the caller's default. Addresses and
 * ports stay in network byte order until a getter converts them.
 */
#include "online/browser/server_rec.h"

#include "online/browser/string_pool.h"
#include "online/core/memory.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <arpa/inet.h>
#include <strings.h>

namespace mv2::online {

namespace {

constexpr int32_t keyBuckets = 8;
constexpr int32_t keyChainGrowth = 4;

struct KeyValue {
    const char* key;
    const char* value;
};

// Must agree with comparePairs: StringHash folds letter case, so "HostName" and "hostname" land in
// the same bucket, where strcasecmp finds them equal.
int32_t hashPair(const void* element, int32_t bucketCount) {
    return StringHash(static_cast<const KeyValue*>(element)->key, bucketCount);
}

int comparePairs(const void* a, const void* b) {
    return strcasecmp(static_cast<const KeyValue*>(a)->key, static_cast<const KeyValue*>(b)->key);
}

// The table owns one pool reference for the key and one for the value of each pair it holds; both
// end here.
void freePair(void* element) {
    auto* pair = static_cast<KeyValue*>(element);
    PoolRelease(pair->key);
    PoolRelease(pair->value);
}

const char* valueOf(const ServerRec* server, const char* key) {
    if (!server || !key) return nullptr;
    KeyValue probe{key, nullptr};
    const auto* pair = static_cast<const KeyValue*>(BucketTableFind(server->keyValues, &probe));
    return pair ? pair->value : nullptr;
}

bool startsAsInteger(const char* text) {
    // "-5" passes; "-", "+5", " 5" and the empty text do not, since the character then looked at
    // is no digit (for the empty text it is the terminator).
    const char* digits = text[0] == '-' ? text + 1 : text;
    return std::isdigit(static_cast<unsigned char>(digits[0])) != 0;
}

const char* dotted(uint32_t address) {
    in_addr a{};
    a.s_addr = address;
    return inet_ntoa(a);
}

}  // namespace

ServerRec* ServerRecCreate(uint32_t publicAddress, uint16_t publicQueryPort) {
    void* memory = OnlineAlloc(sizeof(ServerRec));
    if (!memory) return nullptr;
    // The empty braces zero the fields, so the state flags, split mask and queue link start clear
    // before the arguments are filled in.
    auto* server = new (memory) ServerRec{};
    server->publicAddress = publicAddress;
    server->publicQueryPort = publicQueryPort;
    server->keyValues =
        BucketTableCreateEx(sizeof(KeyValue), keyBuckets, keyChainGrowth, &hashPair, &comparePairs, &freePair);
    if (!server->keyValues) {
        OnlineFree(server);
        return nullptr;
    }
    return server;
}

void ServerRecFree(ServerRec* server) {
    if (!server) return;
    BucketTableDestroy(server->keyValues);
    OnlineFree(server);
}

void ServerRecSetString(ServerRec* server, const char* key, const char* value) {
    if (!server || !key || !value) return;
    KeyValue pair{PoolIntern(key), PoolIntern(value)};
    // On failure nothing took over the two references, so they go back; PoolRelease ignores one
    // that is null.
    if (!pair.key || !pair.value || !BucketTablePut(server->keyValues, &pair)) {
        PoolRelease(pair.key);
        PoolRelease(pair.value);
    }
}

void ServerRecSetInt(ServerRec* server, const char* key, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    ServerRecSetString(server, key, text);
}

void ServerRecSetMasterFlags(ServerRec* server, uint8_t flags) { server->masterFlags = flags; }
uint8_t ServerRecMasterFlags(const ServerRec* server) { return server->masterFlags; }
void ServerRecSetPrivateEndpoint(ServerRec* server, uint32_t address, uint16_t port) {
    server->privateAddress = address;
    server->privatePort = port;
}
void ServerRecSetIcmpAddress(ServerRec* server, uint32_t address) { server->icmpAddress = address; }
// Replaces the whole byte: to add or clear one bit, a caller combines it with ServerRecStateFlags
// first.
void ServerRecSetStateFlags(ServerRec* server, uint8_t flags) { server->stateFlags = flags; }
uint8_t ServerRecStateFlags(const ServerRec* server) { return server->stateFlags; }
void ServerRecSetQueueLink(ServerRec* server, ServerRec* next) { server->queueLink = next; }
ServerRec* ServerRecQueueLink(const ServerRec* server) { return server->queueLink; }

const char* ServerRecString(const ServerRec* server, const char* key, const char* fallback) {
    if (!server) return nullptr;
    const char* value = valueOf(server, key);
    return value && *value ? value : fallback;
}

double ServerRecFloat(const ServerRec* server, const char* key, double fallback) {
    const char* value = valueOf(server, key);
    // Text that is no number gives 0 rather than the default, and "nan" gives a NaN, which the
    // list sort has to place.
    return value && *value ? std::atof(value) : fallback;
}

int ServerRecInt(const ServerRec* server, const char* key, int fallback) {
    if (!server || !key) return fallback;
    // Answered from the record before the table is looked at, so a "ping" key sent by the server
    // is not seen here.
    if (std::strcmp(key, "ping") == 0) return static_cast<int>(server->queryTime);
    const char* value = valueOf(server, key);
    if (!value || !startsAsInteger(value)) return fallback;
    return static_cast<int>(std::strtol(value, nullptr, 10));
}

const char* ServerRecPlayerString(const ServerRec* server, int row, const char* key, const char* fallback) {
    if (!server) return nullptr;
    char name[300];
    // Matches the row keys that the query replies store, where a column "player_" and row 3 become
    // "player_3". Longer names are cut to 299 characters.
    std::snprintf(name, sizeof name, "%s_%d", key ? key : "", row);
    return ServerRecString(server, name, fallback);
}

bool ServerRecHasListKeys(const ServerRec* server) { return server && (server->stateFlags & ServerHasListKeys); }
bool ServerRecHasAllKeys(const ServerRec* server) { return server && (server->stateFlags & ServerHasAllKeys); }
bool ServerRecHasPing(const ServerRec* server) { return server && (server->stateFlags & ServerHasPing); }
uint32_t ServerRecPing(const ServerRec* server) { return server->queryTime; }
const char* ServerRecPublicAddressText(const ServerRec* server) { return dotted(server->publicAddress); }
const char* ServerRecPrivateAddressText(const ServerRec* server) { return dotted(server->privateAddress); }
uint16_t ServerRecPublicQueryPort(const ServerRec* server) { return ntohs(server->publicQueryPort); }
uint16_t ServerRecPublicPortRaw(const ServerRec* server) { return server->publicQueryPort; }
bool ServerRecHasPrivateEndpoint(const ServerRec* server) { return server->masterFlags & MasterPrivateAddress; }
bool ServerRecAcceptsDirect(const ServerRec* server) { return server->masterFlags & MasterAcceptsDirect; }

}  // namespace mv2::online
