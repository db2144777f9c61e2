#pragma once

#include "online/browser/list_cipher.h"
#include "online/browser/server_rec.h"
#include "online/browser/server_sort.h"
#include "online/core/dyn_array.h"
#include "online/core/sockets.h"

#include <cstddef>
#include <cstdint>

namespace mv2::online {

// The master server's list of a game's servers over TCP, kept open for pushed
// updates, and the LAN search over UDP broadcast. Both fill one server list.

enum ListLinkState { ListLanSearch = 0, ListDisconnected = 1, ListConnected = 2, ListAwaitingList = 3 };

enum ListEvent {
    ListServerAdded = 0,
    ListServerUpdated = 1,  // by a push of the master
    ListServerRemoved = 2,
    ListComplete = 3,
    ListDisconnectedEvent = 4,
    ListErrorEvent = 5,  // the error text is set
    ListPublicAddressKnown = 6
};

// Error codes of the link (and of the browser).
enum BrowserErrorCode {
    BrowserNoError = 0,
    BrowserSocketError = 1,
    BrowserDnsError = 2,
    BrowserConnectionError = 3,  // connect, send or receive failed
    BrowserDataError = 4,        // malformed data
    BrowserMemoryError = 5,
    BrowserArgumentError = 6  // text too long, too many keys
};

// Options of a list request.
constexpr uint32_t ListOptionServerList = 0;
constexpr uint32_t ListOptionNoList = 2;  // the connection only carries messages

constexpr size_t ListBufferSize = 4096;
constexpr int ListSharedValueMax = 255;
constexpr size_t ListGameNameMax = 35;
constexpr size_t ListSecretKeyMax = 31;
constexpr size_t ListKeyTextMax = 256;
constexpr size_t ListFilterMax = 511;
constexpr uint16_t ListNeedsChallenge = 0x80;  // master query flag: fetch a challenge before a binary query

enum ListKeyType { ListKeyText = 0, ListKeyByte = 1, ListKeyShort = 2 };
struct ListKey {
    const char* name;  // pool string
    int type;
};

struct MasterListLink;
using ListLinkCallback = void (*)(MasterListLink* link, int event, ServerRec* server, void* user);

struct MasterListLink {
    int state;
    DynArray* servers;        // ServerRec pointers, in arrival order or sorted
    ServerRec* deferredFree;  // removed by the master, freed at the next tick
    char firstGameName[ListGameNameMax + 1];
    char secondGameName[ListGameNameMax + 1];
    char secretKey[ListSecretKeyMax + 1];
    uint32_t gameVersion;
    char clientChallenge[ListChallengeLength];
    OnlineSocket socket;  // TCP to the master, or UDP of a LAN search
    uint8_t* buffer;      // ListBufferSize bytes while connected
    size_t held;
    int parseStage;
    int elementsLeft;   // of the key list or shared values being read; -1 before their count
    DynArray* keyList;  // ListKey
    const char* sharedValues[ListSharedValueMax];
    int sharedValueCount;
    uint32_t options;
    uint16_t masterQueryFlags;
    uint32_t publicAddress;  // ours, as the master saw it (network order)
    uint16_t defaultPort;    // network order
    char errorText[256];     // owned: it outlives the buffer it came in
    uint32_t lanSearchStart;
    ListCipher cipher;
    bool ciphering;
    // Counts connections made and dropped, so that a parse interrupted by a callback
    // that disconnected (or connected anew) never touches a buffer that went.
    uint32_t connectionSerial;
    SortState sort;
    ListLinkCallback callback;
    void* user;
};

// Sets the link up disconnected; false when memory is short.
bool ListLinkInit(MasterListLink* link, const char* firstGameName, const char* secondGameName, const char* secretKey,
                  uint32_t gameVersion, ListLinkCallback callback, void* user);
// Disconnects and frees every server and the link's own memory.
void ListLinkFree(MasterListLink* link);

// Sends a list request (connecting first when no connection is open). keyText is
// "\name" for every key, at most 256 characters; the filter at most 511.
int ListLinkRequestList(MasterListLink* link, const char* keyText, const char* filter, uint32_t options);
// Asks the master for one server's record; it comes back as a push.
int ListLinkRequestServer(MasterListLink* link, const ServerRec* server);
// Has the master pass data to a server (addresses in network order).
int ListLinkForward(MasterListLink* link, uint32_t address, uint16_t port, const uint8_t* data, size_t length);
// Broadcasts a LAN probe to every port from start to end (at most 501 ports).
int ListLinkSearchLan(MasterListLink* link, uint16_t startPort, uint16_t endPort, int queryVersion);
// The tick: frees removed servers, then reads the master or the LAN answers.
int ListLinkThink(MasterListLink* link);
void ListLinkDisconnect(MasterListLink* link);
// Every server record goes, through the deferred-free chain.
void ListLinkFreeServers(MasterListLink* link);

// The master of a game: number StringHash(game name) mod 20.
int ListLinkMasterNumber(const char* gameName);

}  // namespace mv2::online
