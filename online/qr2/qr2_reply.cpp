/*
 * Writes one section of a host's key/value report into a fixed 1400-byte buffer. qr2_build_section
 * takes the key ids from the caller or, for 255, from the keyList callback, and appendValue asks
 * the host's callback for each value. Values of listed keys carry no ids, so a reader pairs them
 * by position alone and a skipped one would shift those after it.
 */
#include "online/qr2/qr2_reply.h"

#include "online/core/key_names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mv2::online {

namespace {

constexpr int allKeys = 255;

int room(const QR2ReplyBuffer* b) { return QR2ReplyCapacity - b->length; }

// One value from the callback; one that appends nothing still takes its place.
void appendValue(QR2ReplyBuffer* buffer, const QR2Callbacks& cb, int section, int keyId, int index) {
    // A callback returns nothing, so comparing the length is how a missing value, or a null
    // callback, is noticed.
    const int before = buffer->length;
    if (section == QR2ServerSection && cb.serverKey) cb.serverKey(keyId, buffer, cb.user);
    if (section == QR2PlayerSection && cb.playerKey) cb.playerKey(keyId, index, buffer, cb.user);
    if (section == QR2TeamSection && cb.teamKey) cb.teamKey(keyId, index, buffer, cb.user);
    if (buffer->length == before) qr2_reply_add_string(buffer, "");
}

}  // namespace

int qr2_keylist_append(QR2KeyList* list, int keyId) {
    if (!list || keyId < 1 || keyId > 253 || list->count >= QR2MaxKeys) return 0;
    list->keys[list->count++] = static_cast<uint8_t>(keyId);
    return 1;
}

int qr2_reply_add_string(QR2ReplyBuffer* buffer, const char* text) {
    if (!buffer || room(buffer) <= 0) return 0;
    const size_t length = std::strlen(text ? text : "");
    // One byte is kept for the NUL: with 3 bytes left, "abcd" is cut to "ab" plus its terminator.
    const size_t fits = std::min(length, static_cast<size_t>(room(buffer) - 1));
    std::memcpy(buffer->data + buffer->length, text, fits);
    buffer->length += static_cast<int>(fits);
    buffer->data[buffer->length++] = 0;
    return 1;
}

int qr2_reply_add_int(QR2ReplyBuffer* buffer, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return qr2_reply_add_string(buffer, text);
}

const char* qr2_key_name(int keyId) {
    const char* name = keyId >= 0 && keyId < KeyNameCount ? KeyNameTable[keyId] : nullptr;
    return name ? name : "unknown";
}

void qr2_build_section(QR2ReplyBuffer* buffer, const QR2Callbacks& cb, int section, int count, const uint8_t* keyIds) {
    if (count == 0) return;
    int items = 1;
    if (section != QR2ServerSection) {
        if (room(buffer) < 2) return;
        items = cb.count ? cb.count(section, cb.user) : 0;
        if (items < 0) items = 0;
        // Two bytes, high byte first: three players give 0, 3.
        buffer->data[buffer->length++] = static_cast<uint8_t>(items >> 8);
        buffer->data[buffer->length++] = static_cast<uint8_t>(items);
    }
    // Declared outside the block below because keyIds may point into it during the last loop.
    QR2KeyList all{};
    if (count == allKeys) {
        if (cb.keyList) cb.keyList(section, &all, cb.user);
        for (int i = 0; i < all.count; ++i) {
            qr2_reply_add_string(buffer, qr2_key_name(all.keys[i]));
            if (section == QR2ServerSection) appendValue(buffer, cb, section, all.keys[i], 0);
        }
        // An empty name ends the list.
        if (room(buffer) > 0) buffer->data[buffer->length++] = 0;
        if (section == QR2ServerSection) return;
        keyIds = all.keys;
        count = all.count;
    }
    // Row by row: the keys of item 0, then the keys of item 1.
    for (int item = 0; item < items; ++item) {
        for (int k = 0; k < count; ++k) appendValue(buffer, cb, section, keyIds[k], item);
    }
}

}  // namespace mv2::online
