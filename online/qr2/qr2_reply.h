#pragma once

#include <cstdint>

namespace mv2::online {

// What a reporting host says of itself: keys with text values in three sections,
// the server's own keys, keys per player and keys per team.

enum QR2Section { QR2ServerSection = 0, QR2PlayerSection = 1, QR2TeamSection = 2 };

constexpr int QR2MaxKeys = 254;
constexpr int QR2ReplyCapacity = 1400;

struct QR2KeyList {
    uint8_t keys[QR2MaxKeys];
    int count;
};
// Appends a key id of 1..253 while fewer than 254 are held: 1, else 0 and no change.
int qr2_keylist_append(QR2KeyList* list, int keyId);

struct QR2ReplyBuffer {
    uint8_t data[QR2ReplyCapacity];
    int length;
};
// Appends the text and its NUL; when it does not fit, as much as fits and a NUL in
// the buffer's last byte. 0 (and nothing appended) when the buffer is full, else 1.
int qr2_reply_add_string(QR2ReplyBuffer* buffer, const char* text);
int qr2_reply_add_int(QR2ReplyBuffer* buffer, int value);

// The host's callbacks produce the values.
using QR2ServerKeyCallback = void (*)(int keyId, QR2ReplyBuffer* buffer, void* user);
using QR2PlayerKeyCallback = void (*)(int keyId, int index, QR2ReplyBuffer* buffer, void* user);
using QR2TeamKeyCallback = void (*)(int keyId, int index, QR2ReplyBuffer* buffer, void* user);
using QR2KeyListCallback = void (*)(int section, QR2KeyList* list, void* user);
using QR2CountCallback = int (*)(int section, void* user);

struct QR2Callbacks {
    QR2ServerKeyCallback serverKey;
    QR2PlayerKeyCallback playerKey;
    QR2TeamKeyCallback teamKey;
    QR2KeyListCallback keyList;
    QR2CountCallback count;
    void* user;
};

// The name of a key id, "unknown" for one without a name.
const char* qr2_key_name(int keyId);

// One section: count 0 writes nothing; 255 means every key (names, then values);
// otherwise the values of the listed keys.
void qr2_build_section(QR2ReplyBuffer* buffer, const QR2Callbacks& callbacks, int section, int count,
                       const uint8_t* keyIds);

}  // namespace mv2::online
