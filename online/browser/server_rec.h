#pragma once

#include "online/core/bucket_table.h"

#include <cstdint>

namespace mv2::online {

// Query state bits of a server.
enum ServerStateFlag : uint8_t {
    ServerHasListKeys = 0x01,     // the keys of a short query (or of the list record)
    ServerHasAllKeys = 0x02,      // the full key set
    ServerShortQuery = 0x04,      // a short UDP query is in progress
    ServerFullQuery = 0x08,       // a full UDP query is in progress
    ServerTimedOut = 0x10,        // the last query timed out
    ServerIcmpQuery = 0x20,       // an ICMP echo is in progress
    ServerHasPing = 0x40,         // the ping is valid
    ServerNeedsChallenge = 0x80,  // a challenge must be fetched before the query
    ServerQueryInProgress = ServerShortQuery | ServerFullQuery | ServerIcmpQuery
};

// Flag bits of a server's record in the master list.
enum ServerMasterFlag : uint8_t {
    MasterAcceptsDirect = 0x01,   // takes unsolicited UDP: query and join it directly
    MasterPrivateAddress = 0x02,  // a private address is known
    MasterUnused04 = 0x04,
    MasterIcmpAddress = 0x08,     // an ICMP address is known
    MasterOwnQueryPort = 0x10,    // a public query port other than the list's default
    MasterOwnPrivatePort = 0x20,  // a private port other than the list's default
    MasterListKeyValues = 0x40,   // the record carried values for the list's keys
    MasterKeyValuePairs = 0x80,   // the record carried key/value pairs
    MasterLanServer = MasterAcceptsDirect | MasterOwnQueryPort
};

// One game server that browsing knows of. Addresses and ports are in network
// byte order. Keys and values are pool strings (string_pool.h).
struct ServerRec {
    uint32_t publicAddress;
    uint16_t publicQueryPort;
    uint32_t privateAddress;  // 0 when unknown
    uint16_t privatePort;
    uint32_t icmpAddress;  // 0 when none
    uint8_t stateFlags;
    uint8_t masterFlags;
    BucketTable* keyValues;  // {key, value} pairs; keys compare without case
    uint32_t queryTime;      // when the last query went out; after a reply or time-out, the ping
    uint32_t queryChallenge;
    ServerRec* queueLink;  // the query engine's lists, or the list's deferred-free chain
    uint8_t splitMask;
};

ServerRec* ServerRecCreate(uint32_t publicAddress, uint16_t publicQueryPort);
void ServerRecFree(ServerRec* server);
// Interns both texts and stores the pair, replacing one with an equal key. Nothing
// is stored when memory is short.
void ServerRecSetString(ServerRec* server, const char* key, const char* value);
void ServerRecSetInt(ServerRec* server, const char* key, int value);

// Field setters and getters.
void ServerRecSetMasterFlags(ServerRec* server, uint8_t flags);
uint8_t ServerRecMasterFlags(const ServerRec* server);
void ServerRecSetPrivateEndpoint(ServerRec* server, uint32_t address, uint16_t port);
void ServerRecSetIcmpAddress(ServerRec* server, uint32_t address);
void ServerRecSetStateFlags(ServerRec* server, uint8_t flags);
uint8_t ServerRecStateFlags(const ServerRec* server);
void ServerRecSetQueueLink(ServerRec* server, ServerRec* next);
ServerRec* ServerRecQueueLink(const ServerRec* server);

// For the front end. A missing key, an empty value or a null record gives the default
// (the string getters give null for a null record).
const char* ServerRecString(const ServerRec* server, const char* key, const char* fallback);
double ServerRecFloat(const ServerRec* server, const char* key, double fallback);
// "ping" (exactly) is the measured ping; other values count when they begin with a
// digit, or with "-" and a digit.
int ServerRecInt(const ServerRec* server, const char* key, int fallback);
// The value of "<key>_<row>", such as player_3.
const char* ServerRecPlayerString(const ServerRec* server, int row, const char* key, const char* fallback);
bool ServerRecHasListKeys(const ServerRec* server);
bool ServerRecHasAllKeys(const ServerRec* server);
bool ServerRecHasPing(const ServerRec* server);
uint32_t ServerRecPing(const ServerRec* server);
// Dotted text in the system formatter's static buffer (valid until the next call).
const char* ServerRecPublicAddressText(const ServerRec* server);
const char* ServerRecPrivateAddressText(const ServerRec* server);
uint16_t ServerRecPublicQueryPort(const ServerRec* server);  // host byte order
uint16_t ServerRecPublicPortRaw(const ServerRec* server);    // as stored
bool ServerRecHasPrivateEndpoint(const ServerRec* server);
bool ServerRecAcceptsDirect(const ServerRec* server);

}  // namespace mv2::online
