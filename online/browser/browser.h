#pragma once

#include "online/browser/master_list.h"
#include "online/browser/query_engine.h"
#include "online/browser/server_rec.h"
#include "online/core/sockets.h"

#include <cstddef>
#include <cstdint>

#include <netinet/in.h>

namespace mv2::online {

// Server browsing for the online front end: lists a game's servers from the
// master (or finds them on the LAN), queries each for its keys and ping, sorts
// the list, refreshes single servers and says how to reach one. Everything runs
// inside BrowserThink and the blocking calls, on the caller's thread; results
// come through the browser callback. Do not destroy a browser from its callbacks.

enum BrowserEvent {
    BrowserServerAdded = 0,
    BrowserServerUpdated = 1,
    BrowserUpdateFailed = 2,
    BrowserServerRemoved = 3,
    BrowserUpdateComplete = 4,
    BrowserError = 5,  // BrowserErrorText() holds the master's text
    BrowserChallengeReceived = 6
};

enum BrowserState { BrowserDisconnected = 0, BrowserListing = 1, BrowserQuerying = 2, BrowserConnected = 3 };

struct BrowserSession;
using BrowserCallback = void (*)(BrowserSession* browser, int event, ServerRec* server, void* user);
// failed 0: the socket and the partner's address to play on; failed 1: socket -1, no address.
using BrowserConnectCallback = void (*)(BrowserSession* browser, int failed, OnlineSocket socket,
                                        const sockaddr_in* remote, void* user);

struct BrowserSession {
    ServerQueryEngine engine;
    MasterListLink list;
    BrowserCallback callback;
    void* user;
    BrowserConnectCallback connectCallback;  // given the browser's user pointer
    bool connectCallbackStored;              // NAT negotiations may be running for it
    bool disconnectOnComplete;
    bool busy;                // a refresh runs: list events queue no queries
    uint32_t awaitedAddress;  // the server a blocking refresh waits for (0 when none)
    uint16_t awaitedPort;
};

constexpr int BrowserMaxKeys = QueryMaxKeys;
constexpr uint16_t BrowserDefaultHostPort = 27520;
constexpr uint32_t BrowserBlockingLimitMs = 60000;
constexpr uint32_t BrowserMasterRefreshLimitMs = 10000;

// Null when memory is short, or for an Internet browser (lanOnly 0) while the
// availability check has not answered "available".
BrowserSession* BrowserCreate(const char* firstGameName, const char* secondGameName, const char* secretKey,
                              uint32_t gameVersion, int maxConcurrentQueries, int queryVersion, int lanOnly,
                              BrowserCallback callback, void* user);
void BrowserDestroy(BrowserSession* browser);
// NAT negotiations, queries, then the list: the error code of the list's tick.
int BrowserThink(BrowserSession* browser);

// Asks the master for the list with the given keys (at most 40). Blocking calls
// return once the list is in and no query is in flight, on an error, or after
// BrowserBlockingLimitMs (connection error). The list request has no place for
// a result limit; the argument is accepted for the callers' sake.
int BrowserRequestListEx(BrowserSession* browser, int async, int disconnectOnComplete, const uint8_t* keyIds,
                         int keyCount, const char* filter, uint32_t options, int resultLimit);
int BrowserRequestList(BrowserSession* browser, int async, int disconnectOnComplete, const uint8_t* keyIds,
                       int keyCount, const char* filter);
int BrowserSearchLan(BrowserSession* browser, int async, uint16_t startPort, uint16_t endPort);
// Queries one server again (or asks the master for it when it takes no direct
// queries). A blocking refresh returns once its answer or time-out came; one
// through the master gives up after BrowserMasterRefreshLimitMs.
int BrowserRefreshServer(BrowserSession* browser, ServerRec* server, int async, int full);
// Writes "address:port" for a server that can be reached directly and returns 0;
// else starts a NAT negotiation whose outcome comes through the connect callback.
// The game socket, when valid, is the one to negotiate on.
int BrowserReachServer(BrowserSession* browser, ServerRec* server, BrowserConnectCallback callback, char* addressBuffer,
                       size_t bufferSize, OnlineSocket gameSocket);
// Has the master pass a NAT-negotiation cookie to the server (port in host order).
int BrowserSendNatCookie(BrowserSession* browser, const char* serverAddress, uint16_t port, uint32_t cookie);
void BrowserStop(BrowserSession* browser);
void BrowserClearList(BrowserSession* browser);
int BrowserGetState(const BrowserSession* browser);
int BrowserPendingQueries(const BrowserSession* browser);
int BrowserServerCount(const BrowserSession* browser);
ServerRec* BrowserServerAt(const BrowserSession* browser, int index);
uint32_t BrowserMyPublicAddress(const BrowserSession* browser);
const char* BrowserErrorText(const BrowserSession* browser);
void BrowserSortList(BrowserSession* browser, int ascending, const char* keyName, int mode);

}  // namespace mv2::online
