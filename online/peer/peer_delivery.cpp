/*
 * Carries reliable, ordered messages over UDP and provides the application's send call. A reliable
 * message gets a 16-bit serial, is stored as a complete datagram in the outgoing buffer and stays
 * there until the peer's acknowledgement passes it; timers and negative acknowledgements send it
 * again. On arrival nextExpectedSerial decides: the expected message is handled at once, an older
 * one is only acknowledged, and a newer one waits in the incoming buffer. The message lists hold
 * offsets into these buffers, so list and buffer must agree before a step that can run a callback.
 */
#include "online/core/memory.h"
#include "online/core/online_clock.h"
#include "online/peer/peer_internal.h"
#include "online/peer/peer_wire.h"

#include <algorithm>
#include <cstring>

namespace mv2::online {

namespace {

constexpr uint32_t keepAliveMs = 30000;
constexpr uint32_t resendMs = 1000;
// Well below resendMs, so that a peer with the same timers normally hears the acknowledgement
// before it resends, yet long enough for an outgoing reliable message to carry it instead.
constexpr uint32_t ackDelayMs = 100;
// The largest UDP payload IPv4 carries. A reliable datagram above it could never
// arrive, and every later message would wait behind it for ever.
constexpr int maxDatagram = 65507;
constexpr int minBufferGrowth = 1024;

// The pointer reaches into the array's storage, so it must be fetched again once the list may have
// changed.
PeerOutgoingMessage* outgoingAt(const GTI2Connection* c, int32_t i) {
    return static_cast<PeerOutgoingMessage*>(DynArrayAt(c->outgoingMessages, i));
}

PeerIncomingMessage* incomingAt(const GTI2Connection* c, int32_t i) {
    return static_cast<PeerIncomingMessage*>(DynArrayAt(c->incomingMessages, i));
}

// A reliable message that cannot be stored would leave a hole in the sequence, so running out of
// room ends the connection and tells the peer.
void outOfSpace(GTI2Connection* c) { PeerEndConnection(c, PeerOutOfMemory, PeerNotEnoughSpace, true); }

void armAcknowledgement(GTI2Connection* c) {
    // The clock runs from the first arrival not yet acknowledged. Restarting it here would let a
    // steady stream of messages put the acknowledgement off for ever.
    if (c->ackPending) return;
    c->ackPending = 1;
    c->ackPendingSince = OnlineTicks();
}

// Drops the messages the peer has acknowledged: a prefix of the list and of the buffer,
// each removed with one move.
void processAcknowledgement(GTI2Connection* c, uint16_t ack) {
    DynArray* list = c->outgoingMessages;
    // The acknowledgement names the next serial the peer expects, not the last it got: with 5, 6
    // and 7 queued, an acknowledgement of 7 drops 5 and 6 and keeps 7.
    int32_t done = 0;
    while (done < list->count && PeerSerialBefore(outgoingAt(c, done)->serial, ack)) ++done;
    if (done == 0) return;
    const int32_t remaining = list->count - done;
    std::memmove(list->storage, list->storage + static_cast<size_t>(done) * sizeof(PeerOutgoingMessage),
                 static_cast<size_t>(remaining) * sizeof(PeerOutgoingMessage));
    list->count = remaining;
    // The first kept message marks how many bytes go. With offsets 0, 20 and 50, 60 bytes used and
    // two messages done, base is 50; the third message moves to offset 0 and used becomes 10. With
    // nothing left, the whole used part goes.
    const int32_t base = remaining ? outgoingAt(c, 0)->offset : c->outgoing.used;
    for (int32_t i = 0; i < remaining; ++i) outgoingAt(c, i)->offset -= base;
    std::memmove(c->outgoing.storage, c->outgoing.storage + base, static_cast<size_t>(c->outgoing.used - base));
    c->outgoing.used -= base;
}

void resend(GTI2Connection* c, int32_t index) {
    PeerOutgoingMessage* m = outgoingAt(c, index);
    unsigned char* datagram = c->outgoing.storage + m->offset;
    // The stored datagram keeps its serial, but its acknowledgement may be out of date, so the
    // current one is written over it. ackPending is left as it is.
    PeerWriteU16(datagram + 5, c->nextExpectedSerial);
    // Read before the send, which can run callbacks that change the buffer under this pointer.
    const bool challengeAnswer = datagram[2] == PeerMsgResponseChallenge;
    const int length = m->length;
    PeerSendOnConnection(c, datagram, length);
    // The entry is looked up again because the send may have changed the list. If the socket
    // dropped the datagram, lastSendTime did not move, so the entry gets the time of the last
    // datagram that really went out.
    if ((m = outgoingAt(c, index))) m->lastSend = c->lastSendTime;
    if (challengeAnswer) c->challengeSendTime = c->lastSendTime;
}

void sendAcknowledgement(GTI2Connection* c) {
    unsigned char ack[PeerAckLength] = {PeerMagic, PeerMagic, PeerMsgAck};
    PeerWriteU16(ack + 3, c->nextExpectedSerial);
    // If this datagram is lost, the peer sends its message again, and the duplicate arms the
    // acknowledgement anew in PeerReceiveReliable.
    c->ackPending = 0;
    PeerSendOnConnection(c, ack, sizeof ack);
}

void sendNegativeAcknowledgement(GTI2Connection* c, uint16_t first, uint16_t last) {
    unsigned char nak[PeerNakLongLength] = {PeerMagic, PeerMagic, PeerMsgNak};
    PeerWriteU16(nak + 3, first);
    PeerWriteU16(nak + 5, last);
    // The range includes both ends. For a single missing serial the shorter length leaves the
    // second field out, and PeerReceiveNak then uses the first for both.
    PeerSendOnConnection(c, nak, first == last ? PeerNakShortLength : PeerNakLongLength);
}

void handleByType(GTI2Connection* c, int type, const unsigned char* data, int length) {
    if (type != PeerMsgData) return PeerHandleReliableMessage(c, type, data, length);
    // Data is still delivered while the connection is closing. In an earlier state it breaks the
    // handshake, and the connection ends without a notice to the peer.
    if (c->state != PeerStateConnected && c->state != PeerStateClosing) {
        return PeerEndConnection(c, PeerNegotiationError, PeerProtocolError, false);
    }
    PeerCallReceived(c, data, length, 1);
}

// A message that came ahead of its turn waits, in serial order, until the gap before
// it is filled. The peer is asked for the missing ones when it extends the list.
void storeAhead(GTI2Connection* c, int type, uint16_t serial, const unsigned char* data, int length) {
    DynArray* list = c->incomingMessages;
    int32_t at = list->count;
    for (int32_t i = 0; i < list->count; ++i) {
        const uint16_t stored = incomingAt(c, i)->serial;
        if (stored == serial) return;  // already here
        // Keeps the list in serial order: with 12 and 15 stored, 13 goes in at index 1.
        if (PeerSerialBefore(serial, stored)) {
            at = i;
            break;
        }
    }
    // The data goes to the end of the buffer whatever the list position, so the buffer is in order
    // of arrival and only the list is in serial order.
    const PeerIncomingMessage m{c->incoming.used, length, type, serial, 0};
    // The free space is checked before the sum is formed, and the list entry comes last, so a
    // failed reservation leaves no entry without data.
    if (length > PeerBufferFree(&c->incoming) || !PeerBufferReserve(&c->incoming, c->incoming.used + length) ||
        !DynArrayInsertAt(list, &m, at)) {
        return outOfSpace(c);
    }
    if (length > 0) std::memcpy(c->incoming.storage + c->incoming.used, data, static_cast<size_t>(length));
    c->incoming.used += length;
    if (at != list->count - 1) return;
    // The gap runs from the message stored before this one, or from the next expected serial.
    // Expecting 10 with 12 stored, an arriving 15 asks for 13 to 14; an arriving 13 makes gapStart
    // equal to serial and asks for nothing. The casts make 65535 wrap to 0.
    const uint16_t gapStart =
        at == 0 ? c->nextExpectedSerial : static_cast<uint16_t>(incomingAt(c, at - 1)->serial + 1);
    if (serial != gapStart) sendNegativeAcknowledgement(c, gapStart, static_cast<uint16_t>(serial - 1));
}

// Hands on the stored messages whose turn has come. Each is taken out of the buffer
// before it is handled, so a callback that runs a tick of its own finds the buffer whole.
void deliverStored(GTI2Connection* c) {
    DynArray* list = c->incomingMessages;
    // Tested again after each message, because its handler may close the connection or the socket.
    while (!PeerConnectionOver(c)) {
        int32_t index = list->count - 1;
        while (index >= 0 && incomingAt(c, index)->serial != c->nextExpectedSerial) --index;
        if (index < 0) return;
        const PeerIncomingMessage m = *incomingAt(c, index);
        unsigned char* data = nullptr;
        if (m.length > 0 && !(data = static_cast<unsigned char*>(OnlineAlloc(static_cast<size_t>(m.length))))) {
            return outOfSpace(c);
        }
        if (m.length > 0) std::memcpy(data, c->incoming.storage + m.offset, static_cast<size_t>(m.length));
        // Advanced before the handler runs, so a reply sent from it acknowledges this message and
        // a nested tick does not deliver it twice.
        ++c->nextExpectedSerial;
        DynArrayDropAt(list, index);
        // Closes the hole in the buffer: taking 4 bytes out at offset 10 moves an entry at 14 down
        // to 10 and leaves one at 0 alone.
        for (int32_t i = 0; i < list->count; ++i) {
            if (incomingAt(c, i)->offset > m.offset) incomingAt(c, i)->offset -= m.length;
        }
        // Empty messages take no room: the buffer may never have been allocated.
        if (m.length > 0) {
            std::memmove(c->incoming.storage + m.offset, c->incoming.storage + m.offset + m.length,
                         static_cast<size_t>(c->incoming.used - m.offset - m.length));
        }
        c->incoming.used -= m.length;
        handleByType(c, m.type, data, m.length);
        OnlineFree(data);
    }
}

}  // namespace

bool PeerBufferReserve(PeerBuffer* buffer, int bytes) {
    if (bytes > buffer->size) return false;
    if (bytes <= buffer->capacity) return true;
    // Doubles the capacity, with minBufferGrowth as the floor and the buffer's size as the
    // ceiling. A capacity of 1024 asked for 1500 bytes becomes 2048. Growth may move the storage,
    // so callers take pointers into it only afterwards.
    const int capacity = std::min(buffer->size, std::max({bytes, 2 * buffer->capacity, minBufferGrowth}));
    auto* grown = static_cast<unsigned char*>(OnlineRealloc(buffer->storage, static_cast<size_t>(capacity)));
    if (!grown) return false;
    buffer->storage = grown;
    buffer->capacity = capacity;
    return true;
}

void PeerQueueReliable(GTI2Connection* c, int type, const unsigned char* first, int firstLength,
                       const unsigned char* second, int secondLength) {
    const int length = PeerReliableHeader + firstLength + secondLength;
    // lastSend is set before the send, so even if the socket drops the datagram, the resend timer
    // picks it up later.
    const PeerOutgoingMessage m{c->outgoing.used, length, c->nextOutgoingSerial, 0, OnlineTicks()};
    // The list entry is pushed last, once the bytes have room; used and the serial advance only
    // when everything has succeeded.
    if (length > maxDatagram || length > PeerBufferFree(&c->outgoing) ||
        !PeerBufferReserve(&c->outgoing, c->outgoing.used + length) || !DynArrayPush(c->outgoingMessages, &m)) {
        return outOfSpace(c);
    }
    unsigned char* datagram = c->outgoing.storage + c->outgoing.used;
    datagram[0] = PeerMagic;
    datagram[1] = PeerMagic;
    datagram[2] = static_cast<unsigned char>(type);
    PeerWriteU16(datagram + 3, c->nextOutgoingSerial);
    PeerWriteU16(datagram + 5, c->nextExpectedSerial);
    if (firstLength > 0) std::memcpy(datagram + PeerReliableHeader, first, static_cast<size_t>(firstLength));
    if (secondLength > 0) {
        std::memcpy(datagram + PeerReliableHeader + firstLength, second, static_cast<size_t>(secondLength));
    }
    // The message is fully entered before it is sent, because the send can run callbacks that
    // queue messages of their own.
    c->outgoing.used += length;
    ++c->nextOutgoingSerial;
    if (type == PeerMsgResponseChallenge) c->challengeSendTime = m.lastSend;
    c->ackPending = 0;  // this header carries the acknowledgement
    PeerSendOnConnection(c, datagram, length);
}

void PeerReceiveReliable(GTI2Connection* c, const unsigned char* datagram, int length) {
    if (length < PeerReliableHeader) return PeerEndConnection(c, PeerNegotiationError, PeerProtocolError, false);
    const int type = datagram[2];
    const uint16_t serial = PeerReadU16(datagram + 3);
    // Done before the serial is looked at, since a duplicate or early message also carries a valid
    // acknowledgement.
    processAcknowledgement(c, PeerReadU16(datagram + 5));
    const unsigned char* data = datagram + PeerReliableHeader;
    const int dataLength = length - PeerReliableHeader;
    if (serial == c->nextExpectedSerial) {
        // Armed and counted before handling: if the handler queues a reliable reply, its header
        // acknowledges this message and clears ackPending. For serial 7 such a reply carries 8.
        armAcknowledgement(c);
        ++c->nextExpectedSerial;
        handleByType(c, type, data, dataLength);
        deliverStored(c);
    } else if (PeerSerialBefore(serial, c->nextExpectedSerial)) {
        armAcknowledgement(c);  // a duplicate: its sender missed our acknowledgement
    } else {
        storeAhead(c, type, serial, data, dataLength);
    }
}

void PeerReceiveAck(GTI2Connection* c, const unsigned char* datagram, int length) {
    if (length != PeerAckLength) return PeerEndConnection(c, PeerNegotiationError, PeerProtocolError, false);
    processAcknowledgement(c, PeerReadU16(datagram + 3));
}

void PeerReceiveNak(GTI2Connection* c, const unsigned char* datagram, int length) {
    if (length != PeerNakShortLength && length != PeerNakLongLength) {
        return PeerEndConnection(c, PeerNegotiationError, PeerProtocolError, false);
    }
    const uint16_t first = PeerReadU16(datagram + 3);
    const uint16_t last = length == PeerNakLongLength ? PeerReadU16(datagram + 5) : first;
    // The count is read anew on each pass because a resend can run callbacks that shorten the
    // list.
    for (int32_t i = 0; i < DynArrayCount(c->outgoingMessages) && !PeerConnectionOver(c); ++i) {
        const uint16_t serial = outgoingAt(c, i)->serial;
        // Both ends count, compared in serial order so that a range across the wrap works. Serials
        // already acknowledged are no longer in the list and are passed over.
        if (!PeerSerialBefore(serial, first) && !PeerSerialBefore(last, serial)) resend(c, i);
    }
}

void PeerRunDeliveryTimers(GTI2Connection* c, uint32_t now) {
    // Unsigned subtraction carries the elapsed time across a wrap of the tick count: now 5 and a
    // last send at 4294967290 give 11.
    if (now - c->lastSendTime > keepAliveMs) {
        PeerQueueReliable(c, PeerMsgKeepAlive, nullptr, 0);
        if (PeerConnectionOver(c)) return;
    }
    for (int32_t i = 0; i < DynArrayCount(c->outgoingMessages) && !PeerConnectionOver(c); ++i) {
        if (now - outgoingAt(c, i)->lastSend > resendMs) resend(c, i);
    }
    // Comes last because a keep-alive queued above already carries the acknowledgement and clears
    // ackPending.
    if (!PeerConnectionOver(c) && c->ackPending && now - c->ackPendingSince > ackDelayMs) sendAcknowledgement(c);
}

int PeerSend(GTI2Connection* connection, const unsigned char* message, int length, int reliable) {
    if (!connection || connection->state != PeerStateConnected) return PeerNotConnected;
    if (!message) {
        length = 0;
    } else if (length == -1) {
        // A length of -1 means zero-terminated text, and the terminator is sent too: "hi" goes out
        // as 3 bytes. Other negative lengths send an empty message.
        length = static_cast<int>(std::strlen(reinterpret_cast<const char*>(message))) + 1;
    } else if (length < 0) {
        length = 0;
    }
    GTI2Socket* s = connection->socket;
    // A failed send can close the socket; the hold keeps it in memory until broken has been read
    // below.
    PeerHoldSocket(s);
    if (reliable) {
        PeerQueueReliable(connection, PeerMsgData, message, length);
    } else if (length < 2 || message[0] != PeerMagic || message[1] != PeerMagic) {
        PeerSendOnConnection(connection, message, length);
    } else {
        // Two more FE bytes in front tell the receiver it is no transport message. The
        // datagram is put together in the free end of the outgoing buffer.
        PeerBuffer* out = &connection->outgoing;
        // FE FE 05 goes out as FE FE FE FE 05, and PeerHandleDatagram strips the first two bytes
        // again. used is not advanced, since the bytes are needed only for this send. Lack of room
        // does not end the connection, as it would for a reliable message.
        if (length + 2 <= PeerBufferFree(out) && PeerBufferReserve(out, out->used + length + 2)) {
            unsigned char* datagram = out->storage + out->used;
            datagram[0] = PeerMagic;
            datagram[1] = PeerMagic;
            std::memcpy(datagram + 2, message, static_cast<size_t>(length));
            PeerSendOnConnection(connection, datagram, length + 2);
        }
    }
    // Success says only that the socket still works, not that the message left or arrived.
    const int result = s->broken ? PeerSendFailed : PeerSuccess;
    PeerReleaseSocket(s);
    return result;
}

}  // namespace mv2::online
