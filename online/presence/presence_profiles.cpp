/*
 * Keeps the session's records of known profiles and answers requests for a profile's details. A
 * request is met from a stored ProfileInfo when caching allows it; otherwise it opens an operation
 * and writes a getprofile message. PresenceOnProfileInfo parses the reply into a temporary
 * ProfileInfo, puts the signature and, with the cache on, a deep copy on the record, and completes
 * the operation with a fixed-size reply. The texts of a ProfileInfo are heap strings that it owns.
 */
#include "online/core/memory.h"
#include "online/core/text_copy.h"
#include "online/presence/presence_session.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace mv2::online {

namespace {

char* dup(const char* text) { return text ? OnlineStrDup(text) : nullptr; }

// Frees the old text first, so the field must hold null or an owned string on entry. The lookup's
// result is not checked: value starts out empty and is copied either way.
void setText(char** field, const char* message, const char* key, int width) {
    std::string value;
    PresenceValueOf(message, key, value, static_cast<size_t>(width));
    OnlineFree(*field);
    *field = OnlineStrDup(value.c_str());
}

int intOf(const char* message, const char* key, int missing) {
    return static_cast<int>(PresenceIntOf(message, key, missing));
}

float floatOf(const char* message, const char* key) {
    char value[32];
    if (!PresenceValueOf(message, key, value, sizeof value)) return 0;
    return std::strtof(value, nullptr);
}

int sexOf(const char* message) {
    char value[8];
    if (!PresenceValueOf(message, "sex", value, sizeof value)) return PresenceSexUnknown;
    if (std::strcmp(value, "0") == 0) return PresenceMale;
    if (std::strcmp(value, "1") == 0) return PresenceFemale;
    return PresenceSexUnknown;
}

void copyField(char* out, const char* text, size_t size) { CopyTextBounded(out, text ? text : "", size); }

// Frees the strings but neither clears the pointers nor frees the struct, so it also suits a
// ProfileInfo on the stack; the texts must not be read afterwards.
void freeTexts(ProfileInfo& info) {
    for (char* text :
         {info.nick, info.uniqueNick, info.email, info.firstName, info.lastName, info.homePage, info.aimName}) {
        OnlineFree(text);
    }
}

// month must be 1 to 12, as it indexes the table directly. 2000 divides by 400 and gives February
// 29 days; 1900 divides by 100 but not by 400 and gives 28.
int daysIn(int month, int year) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return days[month - 1];
}

}  // namespace

// The table holds pointers, so the key is the address of a pointer to a stack record. Filling in
// profile is enough, because profileHash and profileCompare read nothing else. The hit is the
// table's slot, hence the extra dereference.
PresenceProfile* PresenceFindProfile(PresenceSession* s, int profile) {
    PresenceProfile key{};
    key.profile = profile;
    PresenceProfile* keyPointer = &key;
    void* found = BucketTableFind(s->profiles, &keyPointer);
    return found ? *static_cast<PresenceProfile**>(found) : nullptr;
}

// Finds or creates. Null means an id below 1 or no memory, with the error text set; a record that
// is returned belongs to the table.
PresenceProfile* PresenceGetProfile(PresenceSession* s, int profile) {
    if (profile < 1) {
        PresenceSetErrorText(s, "Invalid profile.");
        return nullptr;
    }
    if (PresenceProfile* p = PresenceFindProfile(s, profile)) return p;
    auto* p = static_cast<PresenceProfile*>(OnlineAlloc(sizeof(PresenceProfile)));
    if (!p) {
        PresenceSetErrorText(s, "Out of memory.");
        return nullptr;
    }
    std::memset(p, 0, sizeof *p);
    p->profile = profile;
    if (!BucketTablePut(s->profiles, &p)) {
        OnlineFree(p);
        PresenceSetErrorText(s, "Out of memory.");
        return nullptr;
    }
    return p;
}

// The table was created with freeProfileElement to release its elements, so treat pointers to this
// record as dead after the call.
void PresenceRemoveProfile(PresenceSession* s, int profile) {
    PresenceProfile key{};
    key.profile = profile;
    PresenceProfile* keyPointer = &key;
    BucketTableRemove(s->profiles, &keyPointer);
}

void PresenceFreeProfileInfo(ProfileInfo* info) {
    if (!info) return;
    freeTexts(*info);
    OnlineFree(info);
}

// The struct copy brings over the numbers and inline arrays; the text pointers are then replaced
// by copies, or both structs would free the same strings. The old info is freed last, so info may
// even be p->info. Without memory the old info stays.
void PresenceStoreInfo(PresenceProfile* p, const ProfileInfo* info) {
    auto* copy = static_cast<ProfileInfo*>(OnlineAlloc(sizeof(ProfileInfo)));
    if (!copy) return;
    *copy = *info;
    copy->nick = dup(info->nick);
    copy->uniqueNick = dup(info->uniqueNick);
    copy->email = dup(info->email);
    copy->firstName = dup(info->firstName);
    copy->lastName = dup(info->lastName);
    copy->homePage = dup(info->homePage);
    copy->aimName = dup(info->aimName);
    PresenceFreeProfileInfo(p->info);
    p->info = copy;
}

// Leaves result and profile to the caller. Texts are copied into the reply's own arrays, cut to
// their size, so the source may be freed straight afterwards.
void PresenceFillInfoReply(const ProfileInfo* info, ProfileInfoReply* r) {
    copyField(r->nick, info->nick, sizeof r->nick);
    copyField(r->uniqueNick, info->uniqueNick, sizeof r->uniqueNick);
    copyField(r->email, info->email, sizeof r->email);
    copyField(r->firstName, info->firstName, sizeof r->firstName);
    copyField(r->lastName, info->lastName, sizeof r->lastName);
    copyField(r->homePage, info->homePage, sizeof r->homePage);
    r->icqNumber = info->icqNumber;
    copyField(r->zipCode, info->zipCode, sizeof r->zipCode);
    copyField(r->countryCode, info->countryCode, sizeof r->countryCode);
    r->longitude = info->longitude;
    r->latitude = info->latitude;
    copyField(r->place, info->place, sizeof r->place);
    r->birthDay = info->birthDay;
    r->birthMonth = info->birthMonth;
    r->birthYear = info->birthYear;
    r->sex = info->sex;
    r->publicMask = info->publicMask;
    copyField(r->aimName, info->aimName, sizeof r->aimName);
    r->pic = info->pic;
    r->occupationId = info->occupationId;
    r->industryId = info->industryId;
    r->incomeId = info->incomeId;
    r->maritalId = info->maritalId;
    r->childCount = info->childCount;
    r->interests = info->interests;
    r->ownership = info->ownership;
    r->connectionType = info->connectionType;
}

bool PresenceProfileIsEmpty(const PresenceProfile* p) {
    return !p->info && !p->buddyStatus && !p->extendedStatus && !p->peerSignature && !p->blocked && p->userId == 0 &&
           p->requestCount == 0;
}

void PresenceDropEmptyProfiles(PresenceSession* s) {
    // Ids are collected first because removing records during the walk would change the table
    // under it. The test is a missing info.
    std::vector<int> uncached;
    BucketTableEach(
        s->profiles,
        [](void* element, void* user) {
            const PresenceProfile* p = *static_cast<PresenceProfile**>(element);
            if (!p->info) static_cast<std::vector<int>*>(user)->push_back(p->profile);
        },
        &uncached);
    for (int profile : uncached) PresenceRemoveProfile(s, profile);
}

// Accepts partial dates: 0/0/0 is no date, and a bare year or a month with day 0 also pass, but a
// day without a month does not. The range runs from 1900 to 6 June 2079, so 0/0/1980 passes while
// 7 June 2079 fails.
bool PresenceCheckDate(int day, int month, int year) {
    if (day == 0 && month == 0 && year == 0) return true;
    if (month < 0 || month > 12 || (month == 0 && day != 0)) return false;
    if (year < 1900 || year > 2079) return false;
    // The month > 0 test keeps month 0 away from daysIn, which would index before its table.
    if (day < 0 || (month > 0 && day > daysIn(month, year))) return false;
    if (year == 2079 && (month > 6 || (month == 6 && day > 6))) return false;
    return true;
}

// On an error return op is left in place for the caller; on success PresenceCompleteOperation has
// freed it.
int PresenceOnProfileInfo(PresenceSession* s, PresenceOperation* op, const char* message) {
    if (int error = PresenceCheckError(s, message)) return error;
    char profileText[16];
    std::string signature;
    if (!PresenceBeginsWith(message, "pi") || !PresenceValueOf(message, "profileid", profileText, sizeof profileText) ||
        !PresenceValueOf(message, "sig", signature, 63)) {
        return PresenceUnexpectedData(s);
    }
    const int profile = PresenceToInt(profileText);
    // Zeroing matters: setText frees the old pointer, and a reply without a birthday must leave
    // 0/0/0, which PresenceCheckDate accepts.
    ProfileInfo info{};
    setText(&info.nick, message, "nick", 30);
    setText(&info.uniqueNick, message, "uniquenick", 20);
    setText(&info.email, message, "email", 50);
    setText(&info.firstName, message, "firstname", 30);
    setText(&info.lastName, message, "lastname", 30);
    setText(&info.homePage, message, "homepage", 75);
    setText(&info.aimName, message, "aim", 50);
    info.icqNumber = intOf(message, "icquin", -1);
    PresenceValueOf(message, "zipcode", info.zipCode, sizeof info.zipCode);
    PresenceValueOf(message, "countrycode", info.countryCode, sizeof info.countryCode);
    info.longitude = floatOf(message, "lon");
    info.latitude = floatOf(message, "lat");
    PresenceValueOf(message, "loc", info.place, sizeof info.place);
    char birthday[16];
    if (PresenceValueOf(message, "birthday", birthday, sizeof birthday)) {
        // Day in the top byte, month in the next, year in the low 16 bits: 252053436 gives 15, 6
        // and 1980.
        const uint32_t packed = static_cast<uint32_t>(std::strtoul(birthday, nullptr, 10));
        info.birthDay = static_cast<int>(packed >> 24);
        info.birthMonth = static_cast<int>((packed >> 16) & 0xFF);
        info.birthYear = static_cast<int>(packed & 0xFFFF);
    }
    info.sex = sexOf(message);
    info.publicMask = intOf(message, "pmask", -1);
    info.pic = intOf(message, "pic", 0);
    info.occupationId = intOf(message, "occ", 0);
    info.industryId = intOf(message, "ind", 0);
    info.incomeId = intOf(message, "inc", 0);
    info.maritalId = intOf(message, "mar", 0);
    info.childCount = intOf(message, "chc", 0);
    info.interests = intOf(message, "i1", 0);
    info.ownership = intOf(message, "o1", 0);
    info.connectionType = intOf(message, "conn", 0);
    if (!PresenceCheckDate(info.birthDay, info.birthMonth, info.birthYear)) {
        freeTexts(info);
        PresenceSetErrorText(s, "Invalid date.");
        return PresenceParameterError;
    }

    // If no record can be had, the signature is not kept but the caller still gets its reply,
    // which is built from the local info.
    if (PresenceProfile* p = PresenceGetProfile(s, profile)) {
        OnlineFree(p->peerSignature);
        p->peerSignature = OnlineStrDup(signature.c_str());
        if (s->cacheEnabled) PresenceStoreInfo(p, &info);
    }
    PresenceSignatureArrived(s, profile);
    auto* reply = static_cast<ProfileInfoReply*>(OnlineAlloc(sizeof(ProfileInfoReply)));
    if (reply) {
        std::memset(reply, 0, sizeof *reply);
        reply->result = PresenceNoError;
        reply->profile = profile;
        PresenceFillInfoReply(&info, reply);
    }
    // The reply and the record have their own copies, so the local texts go on both paths, before
    // the check for a missing reply.
    freeTexts(info);
    if (!reply) {
        PresenceSetErrorText(s, "Out of memory.");
        return PresenceMemoryError;
    }
    PresenceCompleteOperation(s, op, reply);
    return 0;
}

// The answer comes through the callback, from the queue that PresenceProcess delivers, even when
// it is cached. A blocking call runs PresenceProcess itself for that operation; otherwise success
// means just that the request was queued.
int PresenceRequestProfileInfo(PresenceHandle handle, int profile, int useCache, int blocking,
                               PresenceCallback callback, void* user) {
    PresenceSession* s = PresenceOf(handle);
    if (!s || profile == 0) return PresenceParameterError;
    if (!callback) {
        PresenceSetErrorText(s, "No callback.");
        return PresenceParameterError;
    }
    if (s->linkState == PresenceLinkClosed) {
        PresenceSetErrorText(s, "The connection has already been disconnected.");
        return PresenceParameterError;
    }
    PresenceProfile* cached = useCache && s->cacheEnabled ? PresenceFindProfile(s, profile) : nullptr;
    if (cached && cached->info) {
        PresenceOperation* op = PresenceAddOperation(s, PresenceInfoOperation, nullptr, nullptr, 1, callback, user);
        auto* reply = static_cast<ProfileInfoReply*>(OnlineAlloc(sizeof(ProfileInfoReply)));
        if (!op || !reply) {
            OnlineFree(reply);
            if (op) PresenceRemoveOperation(s, op);
            PresenceSetErrorText(s, "Out of memory.");
            return PresenceMemoryError;
        }
        std::memset(reply, 0, sizeof *reply);
        reply->profile = profile;
        PresenceFillInfoReply(cached->info, reply);
        // Taken now because PresenceCompleteOperation frees op.
        const int id = op->id;
        PresenceCompleteOperation(s, op, reply);
        return blocking ? PresenceProcess(handle, id) : PresenceNoError;
    }
    PresenceOperation* op = PresenceAddOperation(s, PresenceInfoOperation, nullptr, nullptr, blocking, callback, user);
    if (!op) return PresenceMemoryError;
    const int id = op->id;
    PresenceText* out = PresenceOutput(s);
    PresenceWriteKey(out, "getprofile");
    PresenceWritePairInt(out, "sesskey", s->sessionKey);
    PresenceWritePairInt(out, "profileid", profile);
    PresenceWritePairInt(out, "id", id);
    if (!PresenceWriteFinal(out)) {
        PresenceRemoveOperation(s, op);
        PresenceSetErrorText(s, "Out of memory.");
        return PresenceMemoryError;
    }
    return blocking ? PresenceProcess(handle, id) : PresenceNoError;
}

// Asks without a callback: PresenceCompleteOperation frees the reply undelivered, and the use lies
// in what PresenceOnProfileInfo does on the way, storing the signature and calling
// PresenceSignatureArrived.
int PresenceRequestSignature(PresenceSession* s, int profile) {
    PresenceOperation* op = PresenceAddOperation(s, PresenceInfoOperation, nullptr, nullptr, 0, nullptr, nullptr);
    if (!op) return PresenceMemoryError;
    PresenceText* out = PresenceOutput(s);
    PresenceWriteKey(out, "getprofile");
    PresenceWritePairInt(out, "sesskey", s->sessionKey);
    PresenceWritePairInt(out, "profileid", profile);
    PresenceWritePairInt(out, "id", op->id);
    PresenceWriteFinal(out);
    return PresenceNoError;
}

}  // namespace mv2::online
