/*
 * Turns buddy lists, status reports and buddy messages into changes of the profile records and
 * queued callback events, and writes the user's own status and messages to the server. A parsed
 * message first updates the sender's profile, then an event is queued if the slot has a handler. A
 * listed buddy has one of two kinds of status record, and that record holds its index. The indexes
 * run without gaps from 0 to buddyCount - 1, so code that creates, swaps or drops a record must
 * keep index and count in step.
 */
#include "online/core/memory.h"
#include "online/core/text_copy.h"
#include "online/presence/presence_session.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace mv2::online {

namespace {

constexpr int maxBuddyValue = 4096;   // buddy message values: 4095 characters
constexpr int maxStatusValue = 1024;  // extended status values: 1023 characters
constexpr int signatureLength = 32;

// Values of the "bm" key. A type without a case in PresenceOnBuddyMessage, such as 103, is
// accepted and ignored.
enum BuddyMessageType {
    BuddyMessageText = 1,
    BuddyRequest = 2,
    BuddyAuthorized = 4,
    BuddyShortMessage = 5,
    BuddyRevoked = 6,
    BuddyStatusMessage = 100,
    BuddyGameInvite = 101,
    BuddyPing = 102,
    BuddyPingAnswer = 103,
};

// A null text becomes an empty copy, so callers can take a null result to mean that memory ran
// out.
char* copyText(const char* text) { return OnlineStrDup(text ? text : ""); }

void replaceText(char** field, const char* text) {
    char* copy = copyText(text);
    // The copy is made before the old text is freed, so a failure keeps the old text, and the new
    // text may even be part of the old one.
    if (!copy) return;
    OnlineFree(*field);
    *field = copy;
}

// The text is the address as one decimal number, not in dotted form: 16909060 is 0x01020304 and is
// stored as the bytes 1, 2, 3, 4.
uint32_t decimalAddress(const char* text) { return htonl(static_cast<uint32_t>(std::strtoul(text, nullptr, 10))); }

// A value inside a status or invitation text: what follows the marker up to the next "|".
bool fieldOf(const std::string& text, const char* marker, std::string& value, size_t limit) {
    // Markers carry both bars, so "|s|" does not match inside "|ss|". In "|s|2|ss|Ready" it yields
    // "2": the bar that ends the value also opens the next marker. A missing marker leaves the
    // value empty, which callers use as the default, and a value past the limit is cut.
    const size_t at = text.find(marker);
    value.clear();
    if (at == std::string::npos) return false;
    const size_t start = at + std::strlen(marker);
    const size_t end = text.find('|', start);
    value = text.substr(start, std::min((end == std::string::npos ? text.size() : end) - start, limit));
    return true;
}

// The buddy index a buddy holds in either of its status records, or -1.
int indexOf(const PresenceProfile* p) {
    if (p->buddyStatus) return p->buddyStatus->index;
    if (p->extendedStatus) return p->extendedStatus->index;
    // Matches no request, since PresenceCopyBuddyStatus searches for indexes from 0 up.
    return -1;
}

// Frees the record alone; clearing the profile's pointer and correcting buddyCount are left to the
// caller.
void freeBuddyStatus(BuddyStatus* b) {
    if (!b) return;
    OnlineFree(b->statusText);
    OnlineFree(b->locationText);
    OnlineFree(b);
}

void freeKeyList(DynArray* keys) { DynArrayDestroy(keys); }

void freeExtendedStatus(BuddyExtendedStatus* e) {
    if (!e) return;
    OnlineFree(e->richStatus);
    OnlineFree(e->gameType);
    OnlineFree(e->gameVariant);
    OnlineFree(e->gameMapName);
    freeKeyList(e->keys);
    OnlineFree(e);
}

// Given to DynArrayCreate for the key lists. It frees the texts a key owns but not the element,
// which is part of the array.
void freeKey(void* element) {
    auto* key = static_cast<PresenceKey*>(element);
    OnlineFree(key->name);
    OnlineFree(key->value);
}

// Does not count the buddy: the caller picks the index and raises buddyCount if the buddy is new.
// The texts may be null when memory is short, so readers check them.
BuddyStatus* newBuddyStatus(int index) {
    auto* b = static_cast<BuddyStatus*>(OnlineAlloc(sizeof(BuddyStatus)));
    if (!b) return nullptr;
    std::memset(b, 0, sizeof *b);
    b->index = index;
    b->statusText = copyText("");
    b->locationText = copyText("");
    return b;
}

// A status record for the buddy: it takes over the index of the other kind of record.
BuddyStatus* buddyStatusOf(PresenceSession* s, PresenceProfile* p) {
    if (p->buddyStatus) return p->buddyStatus;
    // A new buddy gets the next free index: with 0 to 2 taken, buddyCount is 3 and so is the
    // index.
    int index = p->extendedStatus ? p->extendedStatus->index : s->buddyCount;
    p->buddyStatus = newBuddyStatus(index);
    // The old record is still in place here, so a failure leaves the buddy with its index and
    // former status.
    if (!p->buddyStatus) return nullptr;
    if (p->extendedStatus) {
        freeExtendedStatus(p->extendedStatus);
        p->extendedStatus = nullptr;
    } else {
        ++s->buddyCount;
    }
    return p->buddyStatus;
}

// The opposite swap to buddyStatusOf, under the same rule: the new record is complete before the
// old one is freed, and the count rises only if the buddy had neither.
BuddyExtendedStatus* extendedStatusOf(PresenceSession* s, PresenceProfile* p) {
    if (p->extendedStatus) return p->extendedStatus;
    auto* e = static_cast<BuddyExtendedStatus*>(OnlineAlloc(sizeof(BuddyExtendedStatus)));
    if (!e) return nullptr;
    std::memset(e, 0, sizeof *e);
    e->keys = DynArrayCreate(sizeof(PresenceKey), 4, &freeKey);
    if (!e->keys) {
        OnlineFree(e);
        return nullptr;
    }
    if (p->buddyStatus) {
        e->index = p->buddyStatus->index;
        freeBuddyStatus(p->buddyStatus);
        p->buddyStatus = nullptr;
    } else {
        e->index = s->buddyCount++;
    }
    p->extendedStatus = e;
    return e;
}

void queueStatusChanged(PresenceSession* s, int profile, uint32_t date, int index) {
    // Without a handler no event is built. If memory is short the event is dropped, but the status
    // is already stored and can be read.
    if (!PresenceSlotSet(s, PresenceSlotBuddyStatus)) return;
    auto* arg = static_cast<PresenceBuddyStatusArg*>(OnlineAlloc(sizeof(PresenceBuddyStatusArg)));
    if (!arg) return;
    *arg = PresenceBuddyStatusArg{profile, date, index};
    // A flat record needs no release function. Events that own a text or have work left after the
    // callback pass one, and it frees the record too.
    PresenceQueueEvent(s, PresenceSlotBuddyStatus, arg, nullptr);
}

struct MessageEvent {
    PresenceBuddyMessageArg arg;  // first: the callback reads it
    // The same buffer as arg.message, kept here through a non-const pointer so that it can be
    // freed.
    char* text;
};

void releaseMessageEvent(void* data) {
    OnlineFree(static_cast<MessageEvent*>(data)->text);
    OnlineFree(data);
}

void queueMessage(PresenceSession* s, int slot, int sender, uint32_t date, const char* text) {
    if (!PresenceSlotSet(s, slot)) return;
    auto* e = static_cast<MessageEvent*>(OnlineAlloc(sizeof(MessageEvent)));
    // The event outlives the message being parsed, so it needs its own copy of the text.
    char* copy = copyText(text);
    // Either allocation may have failed on its own, so both are released.
    if (!e || !copy) {
        OnlineFree(e);
        OnlineFree(copy);
        return;
    }
    *e = MessageEvent{{sender, date, copy}, copy};
    PresenceQueueEvent(s, slot, e, &releaseMessageEvent);
}

void queueBuddyEvent(PresenceSession* s, int slot, int sender, uint32_t date) {
    if (!PresenceSlotSet(s, slot)) return;
    auto* arg = static_cast<PresenceBuddyEventArg*>(OnlineAlloc(sizeof(PresenceBuddyEventArg)));
    if (!arg) return;
    *arg = PresenceBuddyEventArg{sender, date};
    PresenceQueueEvent(s, slot, arg, nullptr);
}

// A revocation drops the buddy once its callback has run.
struct RevokeEvent {
    PresenceBuddyEventArg arg;
    PresenceSession* session;
};

// The drop waits until here so that the handler can still read the buddy's status by its index.
// The profile number is used before the event that holds it is freed.
void releaseRevokeEvent(void* data) {
    auto* e = static_cast<RevokeEvent*>(data);
    PresenceDropBuddy(e->session, e->arg.profile);
    OnlineFree(e);
}

void onRevoked(PresenceSession* s, int sender, uint32_t date) {
    auto* e =
        PresenceSlotSet(s, PresenceSlotRevoked) ? static_cast<RevokeEvent*>(OnlineAlloc(sizeof(RevokeEvent))) : nullptr;
    // With no handler, or no memory for the event, the buddy is dropped at once: a revocation
    // takes effect either way.
    if (!e) {
        PresenceDropBuddy(s, sender);
        return;
    }
    *e = RevokeEvent{{sender, date}, s};
    PresenceQueueEvent(s, PresenceSlotRevoked, e, &releaseRevokeEvent);
}

int onBuddyRequest(PresenceSession* s, int sender, uint32_t date, const std::string& text) {
    const size_t at = text.find("|signed|");
    // The text must end with the marker, 8 characters long, and a signature of exactly 32. "Hi" as
    // the reason gives at = 2 and a size of 42, and 42 - 2 - 8 = 32.
    if (at == std::string::npos || text.size() - at - 8 != signatureLength) return PresenceUnexpectedData(s);
    PresenceProfile* p = PresenceGetProfile(s, sender);
    if (!p) return PresenceParameterError;
    CopyTextBounded(p->requestSignature, text.c_str() + at + 8, sizeof p->requestSignature);
    // The request is now recorded in the profile. A missing handler or a lack of memory costs the
    // callback, not the request, so the result below stays 0.
    ++p->requestCount;
    if (!PresenceSlotSet(s, PresenceSlotBuddyRequest)) return 0;
    auto* arg = static_cast<PresenceBuddyRequestArg*>(OnlineAlloc(sizeof(PresenceBuddyRequestArg)));
    if (!arg) return 0;
    arg->profile = sender;
    arg->date = date;
    CopyTextBounded(arg->reason, text.substr(0, at).c_str(), sizeof arg->reason);
    PresenceQueueEvent(s, PresenceSlotBuddyRequest, arg, nullptr);
    return 0;
}

int onStatus(PresenceSession* s, int sender, uint32_t date, const std::string& text) {
    PresenceProfile* p = PresenceGetProfile(s, sender);
    if (!p) return PresenceParameterError;
    // Until the login is complete, a sender marked as not a buddy is still let through; a blocked
    // one never is.
    if (p->blocked || (s->linkState == PresenceLoggedIn && p->notABuddy)) return 0;
    std::string code, statusText, location, ip, port, quiet;
    // Checked before a record is made, so a text without a status code neither adds a buddy nor
    // replaces its extended status.
    if (!fieldOf(text, "|s|", code, 15)) return PresenceUnexpectedData(s);
    BuddyStatus* b = buddyStatusOf(s, p);
    if (!b) return PresenceMemoryError;
    // The rest is optional, and what is missing is reset rather than kept: "|s|2|ss|Ready" sets
    // status 2 and the text, and leaves location, address, port and flags empty or 0.
    fieldOf(text, "|ss|", statusText, 255);
    fieldOf(text, "|ls|", location, 255);
    b->status = PresenceToInt(code.c_str());
    replaceText(&b->statusText, statusText.c_str());
    replaceText(&b->locationText, location.c_str());
    b->ip = fieldOf(text, "|ip|", ip, 15) ? decimalAddress(ip.c_str()) : 0;
    b->port = fieldOf(text, "|p|", port, 15) ? htons(static_cast<uint16_t>(PresenceToInt(port.c_str()))) : 0;
    b->quietFlags = fieldOf(text, "|qm|", quiet, 15) ? PresenceToInt(quiet.c_str()) : 0;
    queueStatusChanged(s, sender, date, b->index);
    return 0;
}

int onGameInvite(PresenceSession* s, int sender, const std::string& text) {
    std::string product, location;
    // The product is required even when no handler is set, so a malformed invitation is always
    // reported. The location may be absent.
    if (!fieldOf(text, "|p|", product, 15) || product.empty()) return PresenceUnexpectedData(s);
    fieldOf(text, "|l|", location, 255);
    if (!PresenceSlotSet(s, PresenceSlotGameInvite)) return 0;
    auto* arg = static_cast<PresenceGameInviteArg*>(OnlineAlloc(sizeof(PresenceGameInviteArg)));
    if (!arg) return 0;
    arg->profile = sender;
    arg->productId = PresenceToInt(product.c_str());
    CopyTextBounded(arg->location, location.c_str(), sizeof arg->location);
    PresenceQueueEvent(s, PresenceSlotGameInvite, arg, nullptr);
    return 0;
}

}  // namespace

int PresenceUpdateStatus(PresenceHandle handle, int status, const char* statusText, const char* locationText) {
    PresenceSession* s = PresenceOf(handle);
    if (!s) return PresenceParameterError;
    if (s->linkState == PresenceLinkClosed) {
        PresenceSetErrorText(s, "The connection has already been disconnected.");
        return PresenceParameterError;
    }
    if (!statusText) {
        PresenceSetErrorText(s, "Invalid statusString.");
        return PresenceParameterError;
    }
    if (!locationText) {
        PresenceSetErrorText(s, "Invalid locationString.");
        return PresenceParameterError;
    }
    char newStatus[PresenceTextSize];
    char newLocation[PresenceTextSize];
    // Cut and cleaned before the comparison, because the session keeps the texts in that form;
    // comparing the raw text would make a long one look changed on each call.
    CopyTextBounded(newStatus, statusText, sizeof newStatus);
    CopyTextBounded(newLocation, locationText, sizeof newLocation);
    // The backslash separates keys and values in the protocol, so inside a text it would start a
    // new key: "Map\Night" is sent as "Map/Night".
    for (char* c : {newStatus, newLocation})
        for (; *c; ++c)
            if (*c == '\\') *c = '/';
    // A status equal to the last one is not sent again, so callers may repeat the call freely.
    if (status == s->lastStatus && std::strcmp(newStatus, s->statusText) == 0 &&
        std::strcmp(newLocation, s->locationText) == 0) {
        return PresenceNoError;
    }
    s->lastStatus = status;
    std::memcpy(s->statusText, newStatus, sizeof newStatus);
    std::memcpy(s->locationText, newLocation, sizeof newLocation);
    PresenceText* out = PresenceOutput(s);
    PresenceWritePairInt(out, "status", status);
    PresenceWritePairInt(out, "sesskey", s->sessionKey);
    PresenceWritePair(out, "statstring", s->statusText);
    PresenceWritePair(out, "locstring", s->locationText);
    if (!PresenceWriteFinal(out)) {
        PresenceSetErrorText(s, "Out of memory.");
        return PresenceMemoryError;
    }
    return PresenceNoError;
}

int PresenceCopyBuddyStatus(PresenceHandle handle, int index, BuddyStatusInfo* out) {
    PresenceSession* s = PresenceOf(handle);
    if (!s) return PresenceParameterError;
    if (!out) {
        PresenceSetErrorText(s, "Invalid status.");
        return PresenceParameterError;
    }
    // The callback below captures nothing, so it can serve as a plain function pointer; the wanted
    // index and the result travel through the user pointer.
    struct Search {
        int index;
        PresenceProfile* found;
    } search{index, nullptr};
    // An index out of range skips the walk and ends in the same error as one that is not found.
    if (index >= 0 && index < s->buddyCount) {
        BucketTableEachUntil(
            s->profiles,
            [](void* element, void* user) {
                auto* sr = static_cast<Search*>(user);
                PresenceProfile* p = *static_cast<PresenceProfile**>(element);
                // Returning 1 goes on to the next profile, 0 ends the walk.
                if (indexOf(p) != sr->index) return 1;
                sr->found = p;
                return 0;
            },
            &search);
    }
    if (!search.found) {
        PresenceSetErrorText(s, "Invalid index.");
        return PresenceParameterError;
    }
    // Fields that the buddy's kind of record does not have stay 0 or empty, such as the location
    // of an extended status.
    std::memset(out, 0, sizeof *out);
    out->profile = search.found->profile;
    if (const BuddyStatus* b = search.found->buddyStatus) {
        out->status = b->status;
        CopyTextBounded(out->statusText, b->statusText ? b->statusText : "", sizeof out->statusText);
        CopyTextBounded(out->locationText, b->locationText ? b->locationText : "", sizeof out->locationText);
        out->ip = b->ip;
        out->port = b->port;
        out->quietFlags = b->quietFlags;
    } else if (const BuddyExtendedStatus* e = search.found->extendedStatus) {
        out->status = e->status;
        CopyTextBounded(out->statusText, e->richStatus ? e->richStatus : "", sizeof out->statusText);
        out->ip = e->buddyIp;
        // The extended record keeps its port in host order, while a plain one has been converted
        // on arrival; both leave here in network order.
        out->port = htons(e->buddyPort);
        out->quietFlags = e->quietFlags;
    }
    return PresenceNoError;
}

int PresenceOnBuddyList(PresenceSession* s, const char* message, bool blocked) {
    if (int error = PresenceCheckError(s, message)) return error;
    char count[16];
    // One function serves both lists, and the key that holds the count tells them apart.
    if (!PresenceValueOf(message, blocked ? "blk" : "bdy", count, sizeof count)) return PresenceUnexpectedData(s);
    // An empty list comes without its "\list\" key: nobody to add.
    const int n = PresenceToInt(count);
    if (n < 1) return 0;
    std::string list;
    if (!PresenceValueOf(message, "list", list, list.max_size())) return PresenceUnexpectedData(s);
    const char* at = list.c_str();
    // Stops at the count or at the end of the text, whichever comes first, so a count that is too
    // high reads nothing past the list.
    for (int i = 0; i < n && *at; ++i) {
        // For "12,7" the passes yield 12 and 7. An overlong number is cut at the limit and its
        // remaining characters are skipped, so the next pass still starts after a comma.
        std::string id;
        while (*at && *at != ',' && id.size() < PresenceMaxPairText) id.push_back(*at++);
        while (*at && *at != ',') ++at;
        if (*at == ',') ++at;
        PresenceProfile* p = PresenceGetProfile(s, PresenceToInt(id.c_str()));
        if (!p) continue;
        if (blocked) {
            p->blocked = 1;
            p->blockIndex = s->blockedCount++;
            p->notABuddy = 1;
        } else {
            // A buddy that already has a record, from an early status or a repeated entry, keeps
            // its index and is not counted twice.
            if (!p->buddyStatus && !p->extendedStatus) {
                p->buddyStatus = newBuddyStatus(s->buddyCount);
                if (!p->buddyStatus) return PresenceMemoryError;
                ++s->buddyCount;
            }
            // Lets this buddy's later status messages through; both status handlers check the
            // mark.
            p->notABuddy = 0;
        }
    }
    return 0;
}

int PresenceOnBuddyStatusInfo(PresenceSession* s, const char* message) {
    if (int error = PresenceCheckError(s, message)) return error;
    char profile[16];
    if (!PresenceValueOf(message, "profile", profile, sizeof profile)) return PresenceUnexpectedData(s);
    PresenceProfile* p = PresenceGetProfile(s, PresenceToInt(profile));
    if (!p) return PresenceParameterError;
    // Stricter than onStatus: the sender must be on the list already, even during login.
    if (p->blocked || p->notABuddy) return 0;
    // values[i] holds the text of keys[i], and the assignments below use fixed positions, so a key
    // put in the middle would shift all that follow.
    static const char* const keys[] = {"state",   "bip",    "bport",     "hostip",    "hprivip",
                                       "qport",   "hport",  "sessflags", "rstatus",   "gameType",
                                       "gameVnt", "gameMn", "product",   "qmodeflags"};
    char values[14][maxStatusValue];
    // Every key must be present. They are all read before extendedStatusOf runs, so an incomplete
    // message leaves the current record as it was.
    for (int i = 0; i < 14; ++i)
        if (!PresenceValueOf(message, keys[i], values[i], maxStatusValue)) return PresenceUnexpectedData(s);
    BuddyExtendedStatus* e = extendedStatusOf(s, p);
    if (!e) return PresenceMemoryError;
    e->status = PresenceToInt(values[0]);
    e->buddyIp = decimalAddress(values[1]);
    e->buddyPort = static_cast<uint16_t>(PresenceToInt(values[2]));
    e->hostIp = decimalAddress(values[3]);
    e->hostPrivateIp = decimalAddress(values[4]);
    e->queryPort = static_cast<uint16_t>(PresenceToInt(values[5]));
    e->hostPort = static_cast<uint16_t>(PresenceToInt(values[6]));
    e->sessionFlags = PresenceToInt(values[7]);
    replaceText(&e->richStatus, values[8]);
    replaceText(&e->gameType, values[9]);
    replaceText(&e->gameVariant, values[10]);
    replaceText(&e->gameMapName, values[11]);
    e->productId = PresenceToInt(values[12]);
    e->quietFlags = PresenceToInt(values[13]);
    // No date is read from this message, so the local time stands in.
    queueStatusChanged(s, p->profile, PresenceNowSeconds(), e->index);
    return 0;
}

int PresenceOnBuddyMessage(PresenceSession* s, const char* message) {
    if (int error = PresenceCheckError(s, message)) return error;
    char type[16], sender[16], date[16];
    std::string body;
    if (!PresenceValueOf(message, "bm", type, sizeof type) || !PresenceValueOf(message, "f", sender, sizeof sender)) {
        return PresenceUnexpectedData(s);
    }
    const uint32_t when = PresenceValueOf(message, "date", date, sizeof date)
                              ? static_cast<uint32_t>(std::strtoul(date, nullptr, 10))
                              : PresenceNowSeconds();
    // A missing text is an error here for a plain message alone. Requests, statuses and
    // invitations fail in their own handlers, which do not find their markers in an empty text.
    const bool hasText = PresenceValueOf(message, "msg", body, maxBuddyValue - 1);
    const char* text = body.c_str();
    const int from = PresenceToInt(sender);
    switch (PresenceToInt(type)) {
        case BuddyMessageText:
            if (!hasText) return PresenceUnexpectedData(s);
            queueMessage(s, PresenceSlotBuddyMessage, from, when, text);
            return 0;
        case BuddyRequest: return onBuddyRequest(s, from, when, text);
        case BuddyAuthorized: queueBuddyEvent(s, PresenceSlotAuthorized, from, when); return 0;
        case BuddyShortMessage: queueMessage(s, PresenceSlotShortMessage, from, when, text); return 0;
        case BuddyRevoked: onRevoked(s, from, when); return 0;
        case BuddyStatusMessage: return onStatus(s, from, when, text);
        case BuddyGameInvite: return onGameInvite(s, from, text);
        // Answered directly to the sender's client, without an event for the application.
        case BuddyPing: PresenceSendToPeer(s, from, BuddyPingAnswer, "1", 1, false); return 0;
        default: return 0;
    }
}

// For messages that arrive already taken apart; they join the same event queue as those from the
// server. Any type other than BuddyShortMessage counts as an ordinary message.
void PresenceDeliverBuddyMessage(PresenceSession* s, int type, int sender, uint32_t date, const char* text) {
    queueMessage(s, type == BuddyShortMessage ? PresenceSlotShortMessage : PresenceSlotBuddyMessage, sender, date,
                 text);
}

void PresenceSendBuddyMessage(PresenceSession* s, int target, int type, const char* text) {
    // Room for 3500 characters; a longer text is cut without notice, and a null one is sent empty.
    char limited[3501];
    CopyTextBounded(limited, text ? text : "", sizeof limited);
    PresenceText* out = PresenceOutput(s);
    PresenceWritePairInt(out, "bm", type);
    PresenceWritePairInt(out, "sesskey", s->sessionKey);
    PresenceWritePairInt(out, "t", target);
    PresenceWritePair(out, "msg", limited);
    PresenceWriteFinal(out);
}

int PresenceDropBuddy(PresenceSession* s, int profile) {
    // Looks the profile up without creating one, so dropping an unknown buddy is an error and adds
    // nothing.
    PresenceProfile* p = PresenceFindProfile(s, profile);
    if (!p) {
        PresenceSetErrorText(s, "Invalid profile.");
        return PresenceParameterError;
    }
    p->notABuddy = 1;
    // Closes the gap the buddy leaves. Dropping index 1 of 0 to 3 turns 2 and 3 into 1 and 2 and
    // the count into 3, so an index kept from before may now name another buddy.
    auto close = [&](int released) {
        --s->buddyCount;
        BucketTableEach(
            s->profiles,
            [](void* element, void* user) {
                PresenceProfile* other = *static_cast<PresenceProfile**>(element);
                const int gone = *static_cast<int*>(user);
                if (other->buddyStatus && other->buddyStatus->index > gone) --other->buddyStatus->index;
                if (other->extendedStatus && other->extendedStatus->index > gone) --other->extendedStatus->index;
            },
            &released);
    };
    if (BuddyStatus* b = p->buddyStatus) {
        const int index = b->index;
        freeBuddyStatus(b);
        // Cleared before close() runs, because the walk visits this profile too and would read the
        // freed record.
        p->buddyStatus = nullptr;
        close(index);
    }
    if (BuddyExtendedStatus* e = p->extendedStatus) {
        const int index = e->index;
        freeExtendedStatus(e);
        p->extendedStatus = nullptr;
        close(index);
    }
    return PresenceNoError;
}

// Leaves buddyCount and the other buddies' indexes alone, so it does not replace PresenceDropBuddy
// while the list is in use. The pointers are cleared, so a second call finds nothing left to free.
void PresenceReleaseBuddyData(PresenceProfile* p) {
    freeBuddyStatus(p->buddyStatus);
    freeExtendedStatus(p->extendedStatus);
    p->buddyStatus = nullptr;
    p->extendedStatus = nullptr;
    OnlineFree(p->peerSignature);
    p->peerSignature = nullptr;
    // An array inside the profile, so it is emptied rather than freed.
    p->requestSignature[0] = '\0';
    p->requestCount = 0;
    p->blocked = 0;
    p->blockIndex = 0;
}

}  // namespace mv2::online
