/*
 * Builds and takes apart messages made of "\key\value" pairs, held in a growable PresenceText. The
 * writers all end in PresenceTextAppend, so the size limit and the closing NUL are kept in one
 * place. The readers need NUL-terminated text: some look for a key anywhere in the message, while
 * PresenceNextPair walks the pairs in order from an offset the caller keeps.
 */
#include "online/presence/presence_text.h"

#include "online/core/memory.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace mv2::online {

namespace {

// Buffers never grow past this: a peer or server that sends without end cannot
// take all the memory.
constexpr int maxTextLength = 8 * 1024 * 1024;

// With a backslash on both sides, a search for "id" does not match inside "\pid\".
std::string delimited(const char* key) { return std::string("\\") + key + "\\"; }

}  // namespace

// Even a zero-length append to an empty buffer allocates, because room for the NUL is counted: 0 +
// 0 + 1 is over a capacity of 0.
bool PresenceTextAppend(PresenceText* text, const void* bytes, int length, int growth) {
    // Subtracting from the limit keeps the test itself from overflowing, which adding the two
    // lengths could do.
    if (length < 0 || text->length > maxTextLength - length) return false;
    if (text->length + length + 1 > text->capacity) {
        int capacity = text->capacity;
        while (capacity < text->length + length + 1) capacity += growth > 0 ? growth : PresenceBufferGrowth;
        // The result goes to its own variable so that a failure does not lose the pointer to the
        // old block.
        auto* grown = static_cast<char*>(OnlineRealloc(text->data, static_cast<size_t>(capacity)));
        if (!grown) return false;
        text->data = grown;
        text->capacity = capacity;
    }
    if (length > 0) std::memcpy(text->data + text->length, bytes, static_cast<size_t>(length));
    text->length += length;
    text->data[text->length] = '\0';
    return true;
}

bool PresenceTextAppend(PresenceText* text, const char* string) {
    return PresenceTextAppend(text, string, static_cast<int>(std::strlen(string)));
}

void PresenceTextDrop(PresenceText* text, int count) {
    if (count <= 0 || !text->data) return;
    if (count > text->length) count = text->length;
    // Source and target overlap, so this must be memmove. The capacity is kept for later appends.
    std::memmove(text->data, text->data + count, static_cast<size_t>(text->length - count));
    text->length -= count;
    text->data[text->length] = '\0';
}

void PresenceTextFree(PresenceText* text) {
    OnlineFree(text->data);
    *text = PresenceText{};
}

bool PresenceWriteKey(PresenceText* out, const char* key) {
    return PresenceTextAppend(out, "\\") && PresenceTextAppend(out, key) && PresenceTextAppend(out, "\\");
}

// A null value is written as an empty one. Only the value is cleaned, so the key must not hold a
// backslash.
bool PresenceWritePair(PresenceText* out, const char* key, const char* value) {
    if (!PresenceWriteKey(out, key)) return false;
    std::string safe = value ? value : "";
    for (char& c : safe)
        if (c == '\\') c = '/';
    return PresenceTextAppend(out, safe.c_str());
}

bool PresenceWritePairInt(PresenceText* out, const char* key, long long value) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%lld", value);
    return PresenceWritePair(out, key, digits);
}

bool PresenceWriteFinal(PresenceText* out) { return PresenceTextAppend(out, PresenceEndMarker); }

// For "\a\1\b\2" and key "b", the marker "\b\" is found and the copy starts at "2".
bool PresenceValueOf(const char* message, const char* key, char* out, int size) {
    if (size > 0) out[0] = '\0';
    const std::string marker = delimited(key);
    const char* at = std::strstr(message, marker.c_str());
    if (!at) return false;
    const char* value = at + marker.size();
    int n = 0;
    while (value[n] && value[n] != '\\' && n < size - 1) {
        out[n] = value[n];
        ++n;
    }
    if (size > 0) out[n] = '\0';
    return true;
}

bool PresenceValueOf(const char* message, const char* key, std::string& out, size_t limit) {
    out.clear();
    const std::string marker = delimited(key);
    const char* at = std::strstr(message, marker.c_str());
    if (!at) return false;
    const char* value = at + marker.size();
    const char* end = std::strchr(value, '\\');
    const size_t length = end ? static_cast<size_t>(end - value) : std::strlen(value);
    out.assign(value, std::min(length, limit));
    return true;
}

bool PresenceHasKey(const char* message, const char* key) {
    return std::strstr(message, delimited(key).c_str()) != nullptr;
}

// The fallback is for an absent key only; a key with an empty or unreadable value gives 0.
long long PresenceIntOf(const char* message, const char* key, long long missing) {
    char value[32];
    if (!PresenceValueOf(message, key, value, sizeof value)) return missing;
    return PresenceToInt(value);
}

bool PresenceBeginsWith(const char* message, const char* key, const char* value) {
    int offset = 0;
    char k[PresenceMaxPairText + 1];
    char v[PresenceMaxPairText + 1];
    if (PresenceNextPair(message, &offset, k, v) != 1 || std::strcmp(k, key) != 0) return false;
    return !value || std::strcmp(v, value) == 0;
}

// The offset is left on the backslash that opens the next pair, so calls can be chained:
// "\ka\1\fin\" gives "ka" and "1" with offset 5, then "fin" and an empty value with offset 10,
// then 0. On -1 the offset does not move, and key and value may lack their NUL, so they must not
// be read.
int PresenceNextPair(const char* message, int* offset, char* key, char* value) {
    const char* p = message + *offset;
    if (*p == '\0') return 0;
    if (*p != '\\') return -1;
    ++p;
    int n = 0;
    while (*p && *p != '\\') {
        if (n == PresenceMaxPairText) return -1;
        key[n++] = *p++;
    }
    key[n] = '\0';
    if (*p != '\\') return -1;
    ++p;
    n = 0;
    while (*p && *p != '\\') {
        if (n == PresenceMaxPairText) return -1;
        value[n++] = *p++;
    }
    value[n] = '\0';
    *offset = static_cast<int>(p - message);
    return 1;
}

int PresenceFindEnd(const char* data, int length) {
    // The bound keeps the compare inside the data, which needs no NUL; a marker cut off at the end
    // is not found.
    for (int i = 0; i + PresenceEndMarkerLength <= length; ++i) {
        if (data[i] == '\\' && std::memcmp(data + i, PresenceEndMarker, PresenceEndMarkerLength) == 0) return i;
    }
    return -1;
}

int PresenceToInt(const char* text) {
    char* end = nullptr;
    // strtoll stops at the long long limits when there are too many digits, so the clamps below
    // still work. Text after the number is ignored: "12ab" gives 12.
    const long long v = std::strtoll(text, &end, 10);
    if (end == text) return 0;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace mv2::online
