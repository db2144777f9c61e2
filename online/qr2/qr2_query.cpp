/*
 * Answers a client's query for server, player and team values. answerQuery first uses up the
 * asker's address challenge, then checks the three key lists against the datagram's length, and
 * last picks the form of the reply: one packet with the requested keys, or a numbered series with
 * every key. The values come from the game's callbacks while the reply is being built.
 */
#include "online/core/debug_log.h"
#include "online/qr2/qr2_internal.h"

#include <algorithm>
#include <cstring>

namespace mv2::online::qr2 {

namespace {

constexpr int allKeys = 255;
constexpr int maxSplitPackets = 8;
constexpr int sectionStartRoom = 100;
constexpr uint8_t lastPacketBit = 0x80;
constexpr char splitMarker[] = "splitnum";

// One list for each section, in section order. The ids point into the received datagram, so they
// hold only during the call; for a count of 0 or 255 no ids were sent and the pointer must not be
// read as a list.
struct KeyLists {
    int count[3];
    const uint8_t* ids[3];
};

void startReply(QR2ReplyBuffer& b, const uint8_t* packet) {
    b.length = 0;
    b.data[b.length++] = kQuery;
    // The four key bytes follow the two magic bytes and the type in the query. They are echoed so
    // that the asker can match the reply to its query.
    std::memcpy(b.data + b.length, packet + 3, 4);
    b.length += 4;
}

// The keys of a section and, for players and teams, the number of items.
void sectionKeys(const QR2Callbacks& cb, int section, QR2KeyList& keys, int& items) {
    // Cleared first, so that without a key list callback the section is empty and does not keep
    // the keys of the section before it.
    keys = QR2KeyList{};
    if (cb.keyList) cb.keyList(section, &keys, cb.user);
    // The server section counts as one item, which lets the split reply walk all three sections
    // with the same loops.
    items = section == QR2ServerSection ? 1 : (cb.count ? cb.count(section, cb.user) : 0);
    if (items < 0) items = 0;
}

// One value alone, so that its size is known before it goes into a packet.
QR2ReplyBuffer valueOf(const QR2Callbacks& cb, int section, int keyId, int item) {
    QR2ReplyBuffer v{};
    if (section == QR2ServerSection && cb.serverKey) cb.serverKey(keyId, &v, cb.user);
    if (section == QR2PlayerSection && cb.playerKey) cb.playerKey(keyId, item, &v, cb.user);
    if (section == QR2TeamSection && cb.teamKey) cb.teamKey(keyId, item, &v, cb.user);
    // A value carries no key or item number of its own; its position tells what it belongs to. A
    // callback that writes nothing must therefore still yield an empty string, or the values after
    // it would shift.
    if (v.length == 0) qr2_reply_add_string(&v, "");
    return v;
}

bool fits(const QR2ReplyBuffer& b, int bytes) { return QR2ReplyCapacity - b.length >= bytes; }

// Checks no bounds: the caller makes sure of the room first.
void append(QR2ReplyBuffer& b, const uint8_t* bytes, int length) {
    std::memcpy(b.data + b.length, bytes, static_cast<size_t>(length));
    b.length += length;
}

// Every key of every section, over as many packets as it takes (at most eight).
// Where a packet fills, the next one repeats the section number and the key name
// and goes on with the value that did not fit.
void sendSplitReply(qr2_record* r, const uint8_t* packet, const sockaddr_in& to) {
    log(LogLevelNotice, "Building query reply (split packet supported)\r\n");
    // This position outlives the single packet: each new packet resumes at the same section, key
    // and item. Key list and item count are fetched once on entering a section, so they stay the
    // same however many packets it spans.
    int section = 0, key = 0, item = 0, packets = 0;
    QR2KeyList keys{};
    int items = 0;
    sectionKeys(r->callbacks, section, keys, items);
    while (packets < maxSplitPackets) {
        QR2ReplyBuffer b{};
        startReply(b, packet);
        qr2_reply_add_string(&b, splitMarker);
        // The number's place is remembered because only after filling the packet is it known
        // whether it is the last one.
        const int numberAt = b.length;
        b.data[b.length++] = static_cast<uint8_t>(packets);
        bool full = false;
        // Tells whether this packet already holds a value or a finished key. Without it, a value
        // too large for any packet would be put off again and again.
        bool progressed = false;
        while (section < 3 && !full) {
            // A section is not begun in a nearly full packet; the packet goes out as it is and the
            // next one begins the section.
            if (!fits(b, sectionStartRoom)) break;
            b.data[b.length++] = static_cast<uint8_t>(section);
            for (; key < keys.count && !full; ++key) {
                const char* name = qr2_key_name(keys.keys[key]);
                const int nameBytes = static_cast<int>(std::strlen(name)) + 1;
                if (!fits(b, nameBytes + (section == QR2ServerSection ? 1 : 2))) {
                    full = true;
                    break;
                }
                append(b, reinterpret_cast<const uint8_t*>(name), nameBytes);
                // The index of the first value that follows. If item 6 of a player key did not
                // fit, the next packet repeats the name, writes 6 here and goes on with that
                // value.
                if (section != QR2ServerSection) b.data[b.length++] = static_cast<uint8_t>(item);
                for (; item < items; ++item) {
                    const QR2ReplyBuffer v = valueOf(r->callbacks, section, keys.keys[key], item);
                    // A value that does not fit even a fresh packet never would: it is cut instead.
                    if (!fits(b, v.length + (section == QR2ServerSection ? 0 : 1)) && progressed) {
                        full = true;
                        break;
                    }
                    // One byte is held back for the zero that ends an item list.
                    const int take = std::min(v.length, QR2ReplyCapacity - b.length - 1);
                    append(b, v.data, take);
                    // A cut value has lost its own terminator, so its last copied byte gives way
                    // to a NUL.
                    if (take < v.length) b.data[b.length - 1] = 0;
                    progressed = true;
                    if (section == QR2ServerSection) {
                        ++item;
                        break;
                    }
                }
                // Leaves before key advances and item is reset, so that the next packet resumes at
                // this very value.
                if (full) break;
                if (section != QR2ServerSection) b.data[b.length++] = 0;  // the item list ends
                item = 0;
                progressed = true;
            }
            if (full) break;
            // If the closing zero has no room, key already stands past the last key; the next
            // packet then repeats the section number and closes the section at once.
            if (!fits(b, 1)) {
                full = true;
                break;
            }
            b.data[b.length++] = 0;  // the section ends
            ++section;
            key = 0;
            item = 0;
            if (section < 3) sectionKeys(r->callbacks, section, keys, items);
        }
        // A third and last packet, number 2, is thus sent as 0x82.
        if (section >= 3) b.data[numberAt] |= lastPacketBit;
        sendTo(r, b.data, static_cast<size_t>(b.length), to);
        log(LogLevelNotice, "Sent %d bytes as QR2 query response\r\n", b.length);
        ++packets;
        if (section >= 3) {
            log(LogLevelNotice, "Finished split query reply (%d packets)\r\n", packets);
            return;
        }
    }
}

}  // namespace

void answerQuery(qr2_record* r, const uint8_t* packet, const uint8_t* data, size_t length, const sockaddr_in& from) {
    // Only an asker that proved its address gets an answer: a reply is many times the
    // size of a query, and a forged sender would otherwise have it sent to its victim.
    if (length < 4 || !takeIpChallenge(r, from, data)) return;
    data += 4;
    length -= 4;
    const size_t total = length + kHeaderLength + 4;
    // Even a query that asks for nothing needs its three count bytes.
    if (length < 3) {
        log(LogLevelWarning, "Discarding invalid query (too short#1: %d bytes total)\r\n", static_cast<int>(total));
        return;
    }
    KeyLists lists{};
    size_t at = 0;
    for (int section = 0; section < 3; ++section) {
        const size_t left = length - at;
        if (section == 1 && left < 2) {
            log(LogLevelWarning, "Discarding invalid query (too short#2: %d bytes remain)\r\n", static_cast<int>(left));
            return;
        }
        if (section == 2 && left < 1) {
            log(LogLevelWarning, "Discarding invalid query (too short#3: %d bytes remain)\r\n", static_cast<int>(left));
            return;
        }
        // The bytes 02 10 11 00 00 ask for server keys 0x10 and 0x11 and nothing else; FF FF FF 01
        // asks for all keys of each section and sets the split bit. The count 255 is followed by
        // no ids, so at moves on by one only.
        lists.count[section] = data[at++];
        lists.ids[section] = data + at;
        if (lists.count[section] != 0 && lists.count[section] != allKeys) {
            if (at + static_cast<size_t>(lists.count[section]) > length) {
                log(LogLevelWarning, "Discarding invalid query (too short#%d: %d bytes remain)\r\n", section + 2,
                    static_cast<int>(length - at));
                return;
            }
            at += static_cast<size_t>(lists.count[section]);
        }
    }
    // The option byte is optional: a query that ends with its last list gets a single packet.
    const bool splitAllowed = at < length && (data[at] & 1);
    if (splitAllowed) return sendSplitReply(r, packet, from);

    log(LogLevelNotice, "Building query reply (single packet)\r\n");
    QR2ReplyBuffer b{};
    startReply(b, packet);
    for (int section = 0; section < 3; ++section) {
        qr2_build_section(&b, r->callbacks, section, lists.count[section], lists.ids[section]);
    }
    sendTo(r, b.data, static_cast<size_t>(b.length), from);
    log(LogLevelNotice, "Sent %d bytes as QR2 query response\r\n", b.length);
    OnlineLogHexDump(LogQr2, LogNetwork, LogLevelComment, b.data, static_cast<size_t>(b.length));
}

}  // namespace mv2::online::qr2
