#pragma once

#include <cstddef>
#include <cstdint>

namespace mv2::online {

// Presence: sign-in at the service's connection manager, buddies and their status,
// buddy messages, profile look-ups (with the "gp.info" cache), profile search at the
// search manager, direct messages between buddies' clients over the UDP message layer,
// and file-transfer offers from them.
//
// The caller owns a PresenceSession* variable and passes its address ("the handle").
// Every operation is polled or blocking: the session is processed only inside
// PresenceProcess, which blocking operations run until their own answer is in, so
// callbacks run only inside those calls. Callbacks get (handle, data record, user).
// Not thread-safe: one thread (the user-interface thread) uses a session.

struct PresenceSession;
struct PresencePeer;
struct FileTransfer;
using PresenceHandle = PresenceSession**;

enum PresenceResult {
    PresenceNoError = 0,
    PresenceMemoryError = 1,
    PresenceParameterError = 2,  // also: not possible in the current state
    PresenceNetworkError = 3,
    PresenceServerError = 4,
};

// Error codes the client sets (the server's own codes come from its error messages).
enum PresenceErrorCode {
    PresenceErrorParse = 1,
    PresenceErrorNetwork = 5,
    PresenceErrorServerClosed = 7,
    PresenceErrorUdpLayer = 8,
    PresenceErrorLoginRefused = 262,  // the server's: the profile of a cached login is gone
    PresenceErrorConnectRefused = 263,
    PresenceErrorServerAuthentication = 264,
    PresenceErrorBadLogin = 513,  // the server's: it names the profile in "\pid\"
    PresenceErrorSearchConnect = 3329,
    PresenceErrorSearchTimeout = 3330,
};

using PresenceCallback = void (*)(PresenceHandle handle, void* data, void* user);

// Callback slots of PresenceSetHandler and the record each one is given.
enum PresenceSlot {
    PresenceSlotError = 0,         // PresenceErrorArg
    PresenceSlotBuddyRequest = 1,  // PresenceBuddyRequestArg
    PresenceSlotBuddyStatus = 2,   // PresenceBuddyStatusArg
    PresenceSlotBuddyMessage = 3,  // PresenceBuddyMessageArg
    PresenceSlotShortMessage = 4,  // PresenceBuddyMessageArg
    PresenceSlotGameInvite = 5,    // PresenceGameInviteArg
    PresenceSlotFileTransfer = 6,  // TransferEvent
    PresenceSlotAuthorized = 7,    // PresenceBuddyEventArg
    PresenceSlotRevoked = 8,       // PresenceBuddyEventArg
    PresenceSlotCount = 9,
};

struct PresenceErrorArg {
    int result;
    int errorCode;
    const char* errorText;  // the session's error text
    int fatal;
};

struct PresenceBuddyRequestArg {
    int profile;
    uint32_t date;  // seconds since 1970
    char reason[1025];
};

struct PresenceBuddyStatusArg {
    int profile;
    uint32_t date;
    int index;  // the buddy's index for PresenceCopyBuddyStatus
};

struct PresenceBuddyMessageArg {
    int profile;
    uint32_t date;
    const char* message;  // valid during the callback
};

struct PresenceGameInviteArg {
    int profile;
    int productId;
    char location[256];
};

struct PresenceBuddyEventArg {
    int profile;
    uint32_t date;
};

struct PresenceLoginReply {
    int result;
    int profile;
    char uniqueNick[21];
};

// A profile's public information, laid out as its users read it.
struct ProfileInfoReply {
    int result;
    int profile;
    char nick[31];
    char uniqueNick[21];
    char email[51];
    char firstName[31];
    char lastName[31];
    char homePage[76];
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
    char aimName[51];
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
static_assert(sizeof(ProfileInfoReply) == 516);
static_assert(offsetof(ProfileInfoReply, homePage) == 173 && offsetof(ProfileInfoReply, icqNumber) == 252);
static_assert(offsetof(ProfileInfoReply, longitude) == 272 && offsetof(ProfileInfoReply, place) == 280);
static_assert(offsetof(ProfileInfoReply, aimName) == 428 && offsetof(ProfileInfoReply, pic) == 480);

enum PresenceSex { PresenceMale = 1280, PresenceFemale = 1281, PresenceSexUnknown = 1282 };

struct ProfileMatch {
    int profile;
    char nick[31];
    char uniqueNick[21];
    int namespaceId;
    char firstName[31];
    char lastName[31];
    char email[51];
};
static_assert(offsetof(ProfileMatch, namespaceId) == 56 && offsetof(ProfileMatch, email) == 122);

enum PresenceSearchMore { PresenceMoreMatches = 1536, PresenceSearchDone = 1537 };

struct ProfileSearchReply {
    int result;
    int count;
    int more;  // PresenceSearchMore
    const ProfileMatch* matches;
};

struct BuddyStatusInfo {
    int profile;
    int status;
    char statusText[256];
    char locationText[256];
    uint32_t ip;  // network byte order
    int port;     // network byte order, as received
    int quietFlags;
};
static_assert(sizeof(BuddyStatusInfo) == 532);

// Transfer events (slot 6).
enum TransferEventType {
    TransferFilesOffered = 2048,
    TransferCancelled = 2054,
    TransferPeerLost = 2055,
    TransferUnexpectedMessage = 2056,
    TransferRate = 2057,
};

struct TransferEvent {
    int transfer;  // local id
    int type;
    int file;
    int value;
    const char* text;  // valid during the callback
};

// Session.
// 2 unless the availability check answered 1, or for a null handle; 1 when memory is
// short. Reads the profile cache.
int PresenceCreateSession(PresenceHandle handle, int productId, int namespaceId, int partnerId);
// Logs out, writes the profile cache when the session ever connected, frees it and
// clears the handle. Not from inside one of its callbacks.
void PresenceDestroySession(PresenceHandle handle);
int PresenceSetHandler(PresenceHandle handle, int slot, PresenceCallback callback, void* user);
// One processing pass; delivers the callbacks of that operation (0: all of them).
int PresenceProcess(PresenceHandle handle, int blockingOperation);
const char* PresenceErrorText(PresenceHandle handle);
int PresenceErrorCodeOf(PresenceHandle handle);

// Login and logout.
int PresenceLogin(PresenceHandle handle, const char* nick, const char* email, const char* password, int firewall,
                  int blocking, PresenceCallback callback, void* user);
void PresenceLogout(PresenceHandle handle);

// Status and buddies.
int PresenceUpdateStatus(PresenceHandle handle, int status, const char* statusText, const char* locationText);
// For a buddy known only by its extended status the status text is its rich status
// and the location is empty.
int PresenceCopyBuddyStatus(PresenceHandle handle, int index, BuddyStatusInfo* out);

// Profile information (from the cache when allowed) and search.
int PresenceRequestProfileInfo(PresenceHandle handle, int profile, int useCache, int blocking,
                               PresenceCallback callback, void* user);
int PresenceSearchProfiles(PresenceHandle handle, const char* nick, const char* uniqueNick, const char* email,
                           const char* firstName, const char* lastName, int icqNumber, int blocking,
                           PresenceCallback callback, void* user);

// File-transfer offers from other players.
struct TransferKey {
    int32_t a;
    uint32_t b;
    uint32_t c;
};
FileTransfer* PresenceFindTransfer(PresenceHandle handle, int localId);
void PresenceReleaseTransfer(PresenceHandle handle, FileTransfer* transfer);
// Answers an offer: 0 accept, 1 refuse, 2 refuse a broken offer.
void PresenceReplyToTransfer(PresenceHandle handle, const TransferKey* key, PresencePeer* peer, int result,
                             const char* text);
// The key, the peer and the state of a transfer, for the answer.
const TransferKey* PresenceTransferKey(const FileTransfer* transfer);
PresencePeer* PresenceTransferPeer(const FileTransfer* transfer);
int PresenceTransferState(const FileTransfer* transfer);

// Where the profile cache lives: "gp.info" in the data root, unless set.
void PresenceSetCacheFile(const char* path);

}  // namespace mv2::online
