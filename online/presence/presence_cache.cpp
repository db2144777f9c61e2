/*
 * Saves the session's profile table to a text file and loads it back. The file is a version line
 * followed by one block per profile: the id in brackets, key=value lines and a closing blank line.
 * Writing builds the whole text in memory, puts it in a neighbouring file and renames that into
 * place. Reading parses into temporary entries and touches the session only once the full text has
 * passed, so a refused file leaves the profiles as they were. Both directions use the same path
 * setting, so a path other than the default must be set before either call.
 */
#include "online/core/debug_log.h"
#include "online/core/memory.h"
#include "online/core/text_copy.h"
#include "online/presence/presence_session.h"
#include "platform/paths/paths.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace mv2::online {

namespace {

// The reader compares the whole first line with this, so changing it makes files already on disk
// refused.
constexpr const char* cacheVersion = "2";
// Checked before the file is loaded, which bounds the memory a read can take. A file of exactly
// 4194304 bytes is still accepted.
constexpr size_t maxCacheBytes = 4 * 1024 * 1024;
// Applies to the key and to the value separately, not to the line as a whole.
constexpr size_t maxLine = 512;
constexpr size_t maxEntries = 65536;

// Empty means the default path under the data root.
std::string cacheFileSetting;

std::filesystem::path cacheFile() {
    if (!cacheFileSetting.empty()) return cacheFileSetting;
    return paths::dataRoot() / "gp.info";
}

// A value goes on one line: a line break inside it would start a line of its own.
std::string oneLine(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

void writeEntry(std::string& out, const PresenceProfile* p) {
    out += "[" + std::to_string(p->profile) + "]\n";
    // A zero user id is left out; the reader starts from 0, so it comes back the same.
    if (p->userId) out += "userid=" + std::to_string(p->userId) + "\n";
    // A profile without info gets no "valid" line, and the reader then restores its user id but
    // stores no info.
    if (const ProfileInfo* i = p->info) {
        auto text = [&](const char* key, const char* value) { out += std::string(key) + "=" + oneLine(value) + "\n"; };
        auto number = [&](const char* key, int value) { out += std::string(key) + "=" + std::to_string(value) + "\n"; };
        out += "valid=1\n";
        text("nick", i->nick);
        text("uniquenick", i->uniqueNick);
        text("email", i->email);
        text("firstname", i->firstName);
        text("lastname", i->lastName);
        text("homepage", i->homePage);
        number("icquin", i->icqNumber);
        text("zipcode", i->zipCode);
        text("countrycode", i->countryCode);
        number("birthday", i->birthDay);
        number("birthmonth", i->birthMonth);
        number("birthyear", i->birthYear);
        // The reader looks at the first letter alone: M, F, or anything else for unknown, so "Pat"
        // reads back as unknown.
        if (i->sex == PresenceMale) out += "sex=Male\n";
        if (i->sex == PresenceFemale) out += "sex=Female\n";
        if (i->sex == PresenceSexUnknown) out += "sex=Pat\n";
        number("publicmask", i->publicMask);
        text("aimname", i->aimName);
        number("pic", i->pic);
        number("occupationid", i->occupationId);
        number("industryid", i->industryId);
        number("incomeid", i->incomeId);
        number("marriedid", i->maritalId);
        number("childcount", i->childCount);
        number("interests1", i->interests);
        number("ownership1", i->ownership);
        number("conntypeid", i->connectionType);
    }
    // The blank line closes the entry. Without it parseCache would take the next header for a key
    // line, or call the last entry cut short.
    out += "\n";
}

// Holds one parsed block. The text pointers in info are owned by hand: copying an entry copies the
// pointers, so freeEntryTexts must run for one copy only.
struct CachedEntry {
    int profile = 0;
    int userId = 0;
    bool valid = false;
    ProfileInfo info{};
};

// Covers the pointer fields set by setCachedText; the zip and country codes are arrays inside the
// struct. The pointers are not cleared, so an entry must not be used afterwards.
void freeEntryTexts(CachedEntry& e) {
    for (char* t : {e.info.nick, e.info.uniqueNick, e.info.email, e.info.firstName, e.info.lastName, e.info.homePage,
                    e.info.aimName}) {
        OnlineFree(t);
    }
}

// Width counts characters without the terminator. The old text is freed first, so a key repeated
// within an entry does not leak and its last value wins.
void setCachedText(char** field, const std::string& value, size_t width) {
    OnlineFree(*field);
    *field = OnlineStrDup(value.substr(0, width).c_str());
}

void readKey(CachedEntry& e, const std::string& key, const std::string& value) {
    const int n = PresenceToInt(value.c_str());
    ProfileInfo& i = e.info;
    // An unknown key falls through the whole chain and is ignored; a missing key leaves its field
    // at the starting value.
    if (key == "userid")
        e.userId = n;
    else if (key == "valid")
        e.valid = n != 0;
    else if (key == "nick")
        setCachedText(&i.nick, value, 30);
    else if (key == "uniquenick")
        setCachedText(&i.uniqueNick, value, 20);
    else if (key == "email")
        setCachedText(&i.email, value, 50);
    else if (key == "firstname")
        setCachedText(&i.firstName, value, 30);
    else if (key == "lastname")
        setCachedText(&i.lastName, value, 30);
    else if (key == "homepage")
        setCachedText(&i.homePage, value, 75);
    else if (key == "icquin")
        i.icqNumber = n;
    else if (key == "zipcode")
        CopyTextBounded(i.zipCode, value.c_str(), sizeof i.zipCode);
    else if (key == "countrycode")
        CopyTextBounded(i.countryCode, value.c_str(), sizeof i.countryCode);
    else if (key == "birthday")
        i.birthDay = n;
    else if (key == "birthmonth")
        i.birthMonth = n;
    else if (key == "birthyear")
        i.birthYear = n;
    else if (key == "sex") {
        // The cast matters because toupper is undefined for negative char values. An empty value
        // becomes a space and so ends as unknown.
        const char c = value.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
        i.sex = c == 'M' ? PresenceMale : c == 'F' ? PresenceFemale : PresenceSexUnknown;
    } else if (key == "publicmask")
        i.publicMask = n;
    else if (key == "aimname")
        setCachedText(&i.aimName, value, 50);
    else if (key == "pic")
        i.pic = n;
    else if (key == "occupationid")
        i.occupationId = n;
    else if (key == "industryid")
        i.industryId = n;
    else if (key == "incomeid")
        i.incomeId = n;
    else if (key == "marriedid")
        i.maritalId = n;
    else if (key == "childcount")
        i.childCount = n;
    else if (key == "interests1")
        i.interests = n;
    else if (key == "ownership1")
        i.ownership = n;
    else if (key == "conntypeid")
        i.connectionType = n;
}

// "[id]" with an id of 1 or more.
bool entryHeader(const std::string& line, int* profile) {
    if (line.size() < 3 || line.front() != '[' || line.back() != ']') return false;
    long long id = 0;
    for (size_t k = 1; k + 1 < line.size(); ++k) {
        // Index 0 is the bracket, so k > 10 refuses an eleventh digit. Ten digits reach at most
        // 9999999999, which fits a long long.
        if (!std::isdigit(static_cast<unsigned char>(line[k])) || k > 10) return false;
        id = id * 10 + (line[k] - '0');
    }
    // "[2147483648]" passes the digit loop and is refused here, as is "[0]".
    if (id < 1 || id > INT_MAX) return false;
    *profile = static_cast<int>(id);
    return true;
}

// The whole file is taken or none of it: a file cut short (a crash while it was
// written) or made by someone else is refused, and the next write replaces it.
bool parseCache(const std::string& text, std::vector<CachedEntry>& entries, const char** why) {
    // A NUL would silently shorten values later, where they are passed on through c_str(). In
    // these returns the comma expression sets the reason and then yields false.
    if (text.find('\0') != std::string::npos) return (*why = "it holds a NUL byte"), false;
    // A cut in the middle of a line shows here; one right after a key line is caught by the
    // inEntry check at the end.
    if (text.empty() || text.back() != '\n') return (*why = "it is cut short"), false;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    if (line != cacheVersion) return (*why = "its version is not 2"), false;
    bool inEntry = false;
    while (std::getline(in, line)) {
        // 512 + 1 + 512 = 1025 is the longest line two full halves and their "=" can make. "nick="
        // with 513 characters after it passes here and is refused below.
        if (line.size() > 2 * maxLine + 1) return (*why = "a line is too long"), false;
        if (!inEntry) {
            if (line.empty()) continue;
            if (entries.size() == maxEntries) return (*why = "it has too many entries"), false;
            CachedEntry e;
            if (!entryHeader(line, &e.profile)) return (*why = "an entry does not begin with its profile id"), false;
            // Pushed before any text is set, so the copy shares no owned pointer with e. The keys
            // that follow go into entries.back().
            entries.push_back(e);
            inEntry = true;
            continue;
        }
        if (line.empty()) {
            inEntry = false;
            continue;
        }
        // The first "=" splits the line, so "homepage=a?b=c" keeps "a?b=c" as its value.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) return (*why = "a line has no \"=\""), false;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key.size() > maxLine || value.size() > maxLine) return (*why = "a key or value is too long"), false;
        readKey(entries.back(), key, value);
    }
    if (inEntry) return (*why = "its last entry is cut short"), false;
    return true;
}

}  // namespace

void PresenceSetCacheFile(const char* path) { cacheFileSetting = path ? path : ""; }

void PresenceWriteCache(PresenceSession* s) {
    std::string out = std::string(cacheVersion) + "\n";
    // The table stores pointers, so the callback receives a pointer to a profile pointer. The
    // lambda captures nothing and reaches the output text through the user argument.
    BucketTableEach(
        s->profiles,
        [](void* element, void* user) {
            writeEntry(*static_cast<std::string*>(user), *static_cast<PresenceProfile**>(element));
        },
        &out);
    // Written beside and renamed over the old one, so that a crash never leaves half a file.
    const std::filesystem::path file = cacheFile();
    // The same directory means the same file system, which rename needs.
    const std::filesystem::path temporary = file.string() + ".new";
    // Truncation discards what an interrupted write may have left. A newly created file is
    // readable and writable by its owner alone.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // A short write counts as failure: the new file is removed and the old cache stays.
    const bool written = ::write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
    ::close(fd);
    std::error_code ignored;
    if (!written) {
        std::filesystem::remove(temporary, ignored);
        return;
    }
    std::filesystem::rename(temporary, file, ignored);
}

void PresenceReadCache(PresenceSession* s) {
    const std::filesystem::path file = cacheFile();
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error) return;  // no cache yet
    // Preset for the size case, where parseCache is not run and so gives no reason of its own.
    const char* why = "it is larger than 4 MiB";
    std::vector<CachedEntry> entries;
    std::string text;
    if (size <= maxCacheBytes) {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (size > maxCacheBytes || !parseCache(text, entries, &why)) {
        OnlineLog(LogPresence, LogFile, LogLevelWarning, "Profile cache %s ignored: %s\r\n", file.c_str(), why);
        // A refused file may have filled some entries before the bad line, and their texts still
        // have to be freed.
        for (CachedEntry& e : entries) freeEntryTexts(e);
        return;
    }
    for (CachedEntry& e : entries) {
        // The user id is overwritten even when the entry had none, giving 0. The entry's texts are
        // freed at the end of each round, so PresenceStoreInfo must not keep these pointers.
        if (PresenceProfile* p = PresenceGetProfile(s, e.profile)) {
            p->userId = e.userId;
            if (e.valid) PresenceStoreInfo(p, &e.info);
        }
        freeEntryTexts(e);
    }
}

}  // namespace mv2::online
