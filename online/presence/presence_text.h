#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mv2::online {

// A growable byte buffer, always NUL-terminated after its length.
struct PresenceText {
    char* data;
    int capacity;
    int length;
};

constexpr int PresenceBufferGrowth = 16384;

// False (buffer unchanged) when memory is short or it would pass the limit.
bool PresenceTextAppend(PresenceText* text, const void* bytes, int length, int growth = PresenceBufferGrowth);
bool PresenceTextAppend(PresenceText* text, const char* string);
// Removes the first count bytes.
void PresenceTextDrop(PresenceText* text, int count);
void PresenceTextFree(PresenceText* text);

// Messages of the connection manager and the search manager: "\key\value" pairs ending
// with "\final\". Values run to the next backslash, so a value the client writes has
// every backslash turned into "/": whatever a player types, it stays one value and
// cannot end or extend the message.
constexpr const char* PresenceEndMarker = "\\final\\";
constexpr int PresenceEndMarkerLength = 7;
constexpr int PresenceMaxPairText = 511;

bool PresenceWriteKey(PresenceText* out, const char* key);
bool PresenceWritePair(PresenceText* out, const char* key, const char* value);
bool PresenceWritePairInt(PresenceText* out, const char* key, long long value);
bool PresenceWriteFinal(PresenceText* out);

// The value after the first "\key\" anywhere in the message, cut to size - 1
// characters. False (out empty) when the key is not there.
bool PresenceValueOf(const char* message, const char* key, char* out, int size);
// The same value whole, at most limit characters.
bool PresenceValueOf(const char* message, const char* key, std::string& out, size_t limit);
bool PresenceHasKey(const char* message, const char* key);
long long PresenceIntOf(const char* message, const char* key, long long missing);
// True when the message's first pair has this key (and, when given, this value).
bool PresenceBeginsWith(const char* message, const char* key, const char* value = nullptr);
// The next pair from *offset: 1 and the pair, 0 at the end, -1 when the message is broken
// (no leading backslash, or a key or value over 511 characters). Key and value hold
// PresenceMaxPairText + 1 characters.
int PresenceNextPair(const char* message, int* offset, char* key, char* value);
// Offset of the end marker in the bytes, or -1.
int PresenceFindEnd(const char* data, int length);

// Decimal text to a number, clamped to the 32-bit range; garbage reads as 0.
int PresenceToInt(const char* text);

}  // namespace mv2::online
