#pragma once

#include "online/core/bucket_table.h"
#include "online/core/dyn_array.h"
#include "online/core/sockets.h"
#include "online/presence/presence.h"
#include "online/presence/presence_text.h"
#include "online/udplayer/udp_layer.h"

#include <cstdint>

// The session record and the steps the presence files share.

namespace mv2::online {

constexpr int PresenceNickSize = 31;
constexpr int PresenceUniqueNickSize = 21;
constexpr int PresenceEmailSize = 51;
constexpr int PresencePasswordSize = 31;
constexpr int PresenceTextSize = 256;
constexpr int PresenceTicketSize = 25;

enum PresenceLinkState {
    PresenceDisconnected = 0,
    PresenceConnecting = 1,  // TCP connect under way
    PresenceLoggingIn = 2,
    PresenceLoggedIn = 3,
    PresenceLinkClosed = 4,  // after a logout or a close; the next login resets first
};

enum PresenceOperationType { PresenceLoginOperation = 0, PresenceInfoOperation = 2, PresenceSearchOperation = 3 };

using PresenceRelease = void (*)(void* data);

struct PresenceOperation {
    int type;
    void* data;  // owned
    PresenceRelease releaseData;
    int blocking;
    PresenceCallback callback;
    void* user;
    int state;
    int id;
    int result;        // nonzero once failed
    uint32_t started;  // tick count, for the wait of a blocking operation
    PresenceOperation* next;
};

struct PresenceCallbackEntry {
    PresenceCallback callback;
    void* user;
    void* data;  // owned; released after the call
    PresenceRelease release;
    int operationId;  // 0 for events no operation asked for
    int error;        // an error callback (slot 0)
    int fatal;
    PresenceCallbackEntry* next;
};

struct BuddyStatus {
    int index;
    int status;
    char* statusText;
    char* locationText;
    uint32_t ip;    // network byte order
    uint16_t port;  // network byte order
    int quietFlags;
};

struct BuddyExtendedStatus {
    int index;
    int status;
    char* richStatus;
    char* gameType;
    char* gameVariant;
    char* gameMapName;
    int sessionFlags;
    uint32_t buddyIp;
    uint16_t buddyPort;  // host byte order: the message layer's port
    uint32_t hostIp;
    uint32_t hostPrivateIp;
    uint16_t queryPort;
    uint16_t hostPort;
    int quietFlags;
    int productId;
    DynArray* keys;  // PresenceKey
};

struct PresenceKey {
    char* name;
    char* value;
};

struct ProfileInfo {
    char* nick;
    char* uniqueNick;
    char* email;
    char* firstName;
    char* lastName;
    char* homePage;
    int icqNumber;
    char zipCode[11];
    char countryCode[3];
    float longitude;
    float latitude;
    char place[128];
    int birthDay;
    int birthMonth;
    int birthYear;
    int sex;
    int publicMask;
    char* aimName;
    int pic;
    int occupationId;
    int industryId;
    int incomeId;
    int maritalId;
    int childCount;
    int interests;
    int ownership;
    int connectionType;
};

struct PresenceProfile {
    int profile;
    int userId;
    BuddyStatus* buddyStatus;
    BuddyExtendedStatus* extendedStatus;
    ProfileInfo* info;
    char requestSignature[33];
    int requestCount;
    char* peerSignature;
    int blocked;
    int blockIndex;
    int notABuddy;
};

enum PresencePeerState {
    PeerNew = 100,
    PeerNeedsSignature = 101,
    PeerHasSignature = 102,
    PeerOpening = 103,
    PeerAuthenticating = 104,
    PeerAuthenticated = 105,
    PeerShut = 106,
};

struct PresenceQueuedMessage {
    PresenceText bytes;
    int sent;
    int type;
};

struct PresencePeer {
    int state;
    int initiated;
    uint32_t address;       // network byte order
    uint16_t port;          // host byte order
    int profile;            // -1 for an incoming peer until it authenticates
    uint32_t idleDeadline;  // seconds since 1970
    int rejections;
    PresenceText receive;
    PresenceText send;
    int sendSent;
    DynArray* queue;  // PresenceQueuedMessage
    PresencePeer* next;
};

struct TransferFile {
    char* name;
    int64_t size;
    uint32_t modified;
    int flags;  // TransferFileFlags
    int error;
};

enum TransferFileFlags { TransferFolder = 2, TransferSkipped = 4, TransferFailed = 8 };
enum TransferState { TransferWaiting = 1, TransferCancelledState = 4, TransferFailedState = 5 };

struct FileTransfer {
    int state;
    DynArray* files;  // TransferFile
    TransferKey key;
    int localId;
    int sender;
    int peerProfile;
    PresencePeer* peer;
    int currentFile;
    int rate;
    char* saveFolder;
    int64_t totalSize;
};

struct PresenceCallbackSlot {
    PresenceCallback callback;
    void* user;
};

struct PresenceSession {
    char errorText[PresenceTextSize];
    int cacheEnabled;
    int firewall;
    char nick[PresenceNickSize];
    char uniqueNick[PresenceUniqueNickSize];
    char email[PresenceEmailSize];
    char password[PresencePasswordSize];
    int sessionKey;
    int userId;
    int profileId;
    int partnerId;
    PresenceCallbackSlot slots[PresenceSlotCount];
    OnlineSocket socket;
    int linkState;
    PresenceText input;
    PresenceText message;
    PresenceText output;
    unsigned char header[UdpLayerHeaderSize];
    uint16_t udpPort;
    int nextOperationId;
    int runningSearches;
    int lastStatus;
    DynArray* ownKeys;  // PresenceKey; stays empty in this program
    char statusText[PresenceTextSize];
    char locationText[PresenceTextSize];
    int errorCode;
    int fatal;
    PresenceOperation* operations;  // newest first
    BucketTable* profiles;          // PresenceProfile*, by profile id
    int buddyCount;
    int blockedCount;
    PresencePeer* peers;  // newest first
    PresenceCallbackEntry* queueFirst;
    PresenceCallbackEntry* queueLast;
    DynArray* transfers;  // FileTransfer*
    int nextTransferId;
    int productId;
    int namespaceId;
    char loginTicket[PresenceTicketSize];
    int quietFlags;
    uint32_t lastTraffic;
    int continuationSearch;  // a search started for the next page of a reply, 0 when none
    PresenceHandle handle;   // what callbacks are given
    int fatalQueued;         // a fatal error callback was queued during this pass
};

// The record of a handle, or null.
PresenceSession* PresenceOf(PresenceHandle handle);

// Seconds since 1970, moving with the client's clock.
uint32_t PresenceNowSeconds();

// Errors: the code and text stay in the session; the error callback (slot 0) is queued.
void PresenceSetErrorText(PresenceSession* session, const char* text);
void PresenceSetError(PresenceSession* session, int code, const char* text);
void PresenceQueueError(PresenceSession* session, int result, bool fatal);
// Sets the error, queues its callback and returns the result.
int PresenceFail(PresenceSession* session, int code, const char* text, int result, bool fatal);
// "Unexpected data was received from the server.", fatal, 3.
int PresenceUnexpectedData(PresenceSession* session);
// A server error message ("\error\"): stores its code and text, queues an error
// callback (result 4, fatal with "\fatal\") and gives 4; 0 for any other message.
int PresenceCheckError(PresenceSession* session, const char* message);
// The same without the callback; true for a server error message.
bool PresenceReadServerError(PresenceSession* session, const char* message);

// The callback queue. The data record is released after the call (release may be null
// for a record freed with OnlineFree).
bool PresenceQueueCallback(PresenceSession* session, PresenceCallback callback, void* user, void* data,
                           PresenceRelease release, int operationId);
// Queues the event of a slot; a slot without a callback drops it (and its data).
bool PresenceQueueEvent(PresenceSession* session, int slot, void* data, PresenceRelease release);
bool PresenceSlotSet(const PresenceSession* session, int slot);

// Operations.
PresenceOperation* PresenceAddOperation(PresenceSession* session, int type, void* data, PresenceRelease release,
                                        int blocking, PresenceCallback callback, void* user, int id = 0);
PresenceOperation* PresenceFindOperation(PresenceSession* session, int id);
void PresenceRemoveOperation(PresenceSession* session, PresenceOperation* operation);
// Queues the operation's callback with a zeroed reply carrying the result, and removes it.
void PresenceFailOperation(PresenceSession* session, PresenceOperation* operation, int result);
// Queues the operation's callback with this reply record (owned) and removes it.
void PresenceCompleteOperation(PresenceSession* session, PresenceOperation* operation, void* reply,
                               PresenceRelease release = nullptr);

// 0, or 1 when the key table cannot be made again.
int PresenceReset(PresenceSession* session);
// A blocking operation that waited a minute for its answer fails (result 3, fatal): a
// server that stops answering must not hold the program for ever. True when one did.
bool PresenceBlockingExpired(PresenceSession* session);
// Overwrites the password so that it does not stay in memory.
void PresenceForgetPassword(PresenceSession* session);

// The connection-manager link (presence_link.cpp).
int PresenceLinkConnect(PresenceSession* session, PresenceOperation* login);
int PresenceLinkRun(PresenceSession* session);
// Closes the link (with the logout request when asked and logged in) and everything
// that lives with it.
void PresenceCloseLink(PresenceSession* session, bool logout);
// A TCP socket for the service's managers, or InvalidOnlineSocket. Requests are small
// and each waits for its answer, so they leave at once (no grouping of small writes).
OnlineSocket PresenceTcpSocket();
// Handles one message from the connection manager (without its end marker), as the
// link does with each it reads; its result as the link's.
int PresenceHandleServerMessage(PresenceSession* session, const char* message);
// A request for the connection manager, sent by the next processing pass.
PresenceText* PresenceOutput(PresenceSession* session);

// Login (presence_login.cpp).
int PresenceOnLoginReply(PresenceSession* session, PresenceOperation* operation, const char* message);

// Buddies (presence_buddies.cpp).
int PresenceOnBuddyList(PresenceSession* session, const char* message, bool blocked);
int PresenceOnBuddyStatusInfo(PresenceSession* session, const char* message);
int PresenceOnBuddyMessage(PresenceSession* session, const char* message);
// A buddy message that came over a direct connection (type, sender, text).
void PresenceDeliverBuddyMessage(PresenceSession* session, int type, int sender, uint32_t date, const char* text);
void PresenceSendBuddyMessage(PresenceSession* session, int target, int type, const char* text);
int PresenceDropBuddy(PresenceSession* session, int profile);

// Profiles (presence_profiles.cpp).
PresenceProfile* PresenceFindProfile(PresenceSession* session, int profile);
PresenceProfile* PresenceGetProfile(PresenceSession* session, int profile);
void PresenceRemoveProfile(PresenceSession* session, int profile);
void PresenceReleaseBuddyData(PresenceProfile* profile);
void PresenceFreeProfileInfo(ProfileInfo* info);
void PresenceStoreInfo(PresenceProfile* profile, const ProfileInfo* info);
void PresenceFillInfoReply(const ProfileInfo* info, ProfileInfoReply* reply);
bool PresenceProfileIsEmpty(const PresenceProfile* profile);
void PresenceDropEmptyProfiles(PresenceSession* session);
int PresenceOnProfileInfo(PresenceSession* session, PresenceOperation* operation, const char* message);
// Asks for a profile's information without blocking or callback (a peer needs its signature).
int PresenceRequestSignature(PresenceSession* session, int profile);
bool PresenceCheckDate(int day, int month, int year);

// The profile cache (presence_cache.cpp).
void PresenceReadCache(PresenceSession* session);
void PresenceWriteCache(PresenceSession* session);

// Searches (presence_search.cpp).
int PresenceRunSearches(PresenceSession* session);

// Peers (presence_peers.cpp).
int PresenceRunPeers(PresenceSession* session);
void PresenceFreePeers(PresenceSession* session);
int PresenceSendToPeer(PresenceSession* session, int profile, int type, const char* text, int length, bool peerOnly,
                       const char* extraHeader = nullptr);
void PresenceSignatureArrived(PresenceSession* session, int profile);
void PresenceOnPeerData(uint32_t address, uint16_t port, const unsigned char* payload, int length, int reliable,
                        void* user);
void PresenceOnPeerClosed(uint32_t address, uint16_t port, int reason, void* user);
void PresenceOnPeerConnected(uint32_t address, uint16_t port, int result, int rejected, void* user);
// Sends a peer message straight on a peer (transfers answer on the peer that asked).
void PresenceQueuePeerMessage(PresenceSession* session, PresencePeer* peer, int type, const char* extraHeader,
                              const char* text, int length);

// Transfers (presence_transfers.cpp).
void PresenceOnTransferMessage(PresenceSession* session, PresencePeer* peer, int type, const char* header,
                               const char* payload, int length);
void PresenceTransfersPeerClosed(PresenceSession* session, PresencePeer* peer);
void PresenceFreeTransfers(PresenceSession* session);

}  // namespace mv2::online
