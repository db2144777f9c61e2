/*
 * Turns the bytes in the link's buffer into keys, shared values and servers, and reports them
 * through the link's callback. parseList is a state machine over parseStage: 0 header, 1 own
 * address, 2 keys, 3 shared values, 4 records, 5 done. parseMessages then reads length-prefixed
 * messages. Readers advance a position of their own, and consumed moves only past whole elements,
 * so a half-received one is read again from its start. A callback may disconnect the link, which
 * frees the buffer; a changed connectionSerial shows this, and reading stops.
 */
#include "online/browser/list_parse.h"

#include "online/browser/string_pool.h"
#include "online/core/memory.h"
#include "online/core/text_copy.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <sys/socket.h>

namespace mv2::online::listparse {

namespace {

// Four such bytes where a record's address would stand, after the flags byte, end the server
// records.
constexpr uint8_t endMarker[4] = {0xFF, 0xFF, 0xFF, 0xFF};
// An index byte of this value means that the text itself follows, which leaves 0 to 254 as indexes
// into the shared values.
constexpr uint8_t inlineText = 0xFF;
// As the default port this announces an error text instead of a list. It is the same in both byte
// orders, so it can be compared with a port in network order.
constexpr uint16_t errorPort = 0xFFFF;
constexpr size_t messageHeaderLength = 3;  // length (2) and type

enum MessageType : uint8_t { MessageKeyList = 1, MessageServer = 2, MessageKeepAlive = 3, MessageRemove = 4 };

// In the list reply Incomplete means waiting for the next receive. In a message it is an error,
// because the whole message is already held.
enum class Read { Complete, Incomplete, Malformed };

// Walks bytes by their structure, never past their end.
struct Reader {
    const uint8_t* at;
    const uint8_t* end;

    size_t left() const { return static_cast<size_t>(end - at); }
    // Like the other reads, this one leaves position and output unchanged when too few bytes are
    // left.
    bool u8(uint8_t& out) {
        if (left() < 1) return false;
        out = *at++;
        return true;
    }
    bool bigEndian16(uint16_t& out) {
        if (left() < 2) return false;
        out = static_cast<uint16_t>((at[0] << 8) | at[1]);
        at += 2;
        return true;
    }
    // Copies bytes in the order received, so addresses and ports read this way stay in network
    // order.
    bool raw(void* out, size_t n) {
        if (left() < n) return false;
        std::memcpy(out, at, n);
        at += n;
        return true;
    }
    // Hands out a pointer into the buffer, not a copy, so the text is gone once the buffer is
    // moved or freed.
    bool text(const char*& out) {
        const void* nul = left() ? std::memchr(at, 0, left()) : nullptr;
        if (!nul) return false;
        out = reinterpret_cast<const char*>(at);
        at = static_cast<const uint8_t*>(nul) + 1;
        return true;
    }
};

// A server record as read, before it touches the list.
struct Record {
    uint8_t flags = 0;
    uint32_t address = 0;
    uint16_t port = 0;
    uint32_t privateAddress = 0;
    uint16_t privatePort = 0;
    uint32_t icmpAddress = 0;
    // The names point at the pooled strings of the key list, so a record must be applied before
    // that list is released.
    std::vector<std::pair<const char*, std::string>> keyValues;
    std::vector<std::pair<std::string, std::string>> pairs;
};

size_t held(const MasterListLink* link, size_t consumed) { return link->held - consumed; }

Reader readerAt(const MasterListLink* link, size_t consumed) {
    return Reader{link->buffer + consumed, link->buffer + link->held};
}

// Numbers become decimal text: the two bytes 0x1F 0x90 of a short give "8080". With pushForm,
// texts stand inline and have no index byte before them.
Read readValue(const MasterListLink* link, Reader& r, int type, bool pushForm, std::string& value) {
    if (type == ListKeyByte) {
        uint8_t v = 0;
        if (!r.u8(v)) return Read::Incomplete;
        value = std::to_string(v);
        return Read::Complete;
    }
    if (type == ListKeyShort) {
        uint16_t v = 0;
        if (!r.bigEndian16(v)) return Read::Incomplete;
        value = std::to_string(v);
        return Read::Complete;
    }
    const char* text = nullptr;
    if (!pushForm) {
        uint8_t index = 0;
        if (!r.u8(index)) return Read::Incomplete;
        if (index != inlineText) {
            // An index the list never gave is an error, not a read past the table.
            if (index >= link->sharedValueCount) return Read::Malformed;
            value = link->sharedValues[index];
            return Read::Complete;
        }
    }
    if (!r.text(text)) return Read::Incomplete;
    value = text;
    return Read::Complete;
}

// The flags byte tells which optional fields follow, in the order read here. Only out is written,
// so a record that breaks off halfway leaves the server list as it was.
Read readRecord(const MasterListLink* link, Reader& r, bool pushForm, Record& out) {
    if (!r.u8(out.flags) || !r.raw(&out.address, 4)) return Read::Incomplete;
    // The default port came with the own address in stage 1 and is already in network order, like
    // the ports that may replace it here.
    out.port = link->defaultPort;
    out.privatePort = link->defaultPort;
    if ((out.flags & MasterOwnQueryPort) && !r.raw(&out.port, 2)) return Read::Incomplete;
    if ((out.flags & MasterPrivateAddress) && !r.raw(&out.privateAddress, 4)) return Read::Incomplete;
    if ((out.flags & MasterOwnPrivatePort) && !r.raw(&out.privatePort, 2)) return Read::Incomplete;
    if ((out.flags & MasterIcmpAddress) && !r.raw(&out.icmpAddress, 4)) return Read::Incomplete;
    if (out.flags & MasterListKeyValues) {
        // The values carry no names: the first belongs to the first key of the list, the second to
        // the second. One value of the wrong length would shift the rest of the record.
        for (int32_t i = 0; i < DynArrayCount(link->keyList); ++i) {
            const auto* key = static_cast<const ListKey*>(DynArrayAt(link->keyList, i));
            std::string value;
            const Read result = readValue(link, r, key->type, pushForm, value);
            if (result != Read::Complete) return result;
            out.keyValues.emplace_back(key->name, std::move(value));
        }
    }
    if (out.flags & MasterKeyValuePairs) {
        for (;;) {
            const char* key = nullptr;
            const char* value = nullptr;
            if (!r.text(key)) return Read::Incomplete;
            // An empty key name closes the pairs; no value follows it.
            if (!*key) break;
            if (!r.text(value)) return Read::Incomplete;
            out.pairs.emplace_back(key, value);
        }
    }
    return Read::Complete;
}

// Replaces the master's flags rather than adding to them. A record without a private or ICMP
// address passes 0 on for it, so an earlier address is not kept on purpose.
void applyRecord(ServerRec* server, const Record& record) {
    server->masterFlags = record.flags;
    ServerRecSetPrivateEndpoint(server, record.privateAddress, record.privatePort);
    ServerRecSetIcmpAddress(server, record.icmpAddress);
    for (const auto& [key, value] : record.keyValues) ServerRecSetString(server, key, value.c_str());
    for (const auto& [key, value] : record.pairs) ServerRecSetString(server, key.c_str(), value.c_str());
    if (record.flags & MasterListKeyValues) server->stateFlags |= ServerHasListKeys;
    if (record.flags & MasterKeyValuePairs) server->stateFlags |= ServerHasAllKeys;
    if (!(record.flags & (MasterListKeyValues | MasterKeyValuePairs))) {
        // Nothing came with it: its data will be asked for again.
        server->stateFlags &= static_cast<uint8_t>(~(ServerHasListKeys | ServerHasAllKeys));
    }
}

ServerRec* findServer(const MasterListLink* link, uint32_t address, uint16_t port) {
    for (int32_t i = 0; i < DynArrayCount(link->servers); ++i) {
        ServerRec* s = *static_cast<ServerRec**>(DynArrayAt(link->servers, i));
        if (s->publicAddress == address && s->publicQueryPort == port) return s;
    }
    return nullptr;
}

// Gives -1 for a server that is not listed; handleRemove calls it only with one that findServer
// has just found.
int32_t indexOf(const MasterListLink* link, const ServerRec* server) {
    for (int32_t i = 0; i < DynArrayCount(link->servers); ++i) {
        if (*static_cast<ServerRec**>(DynArrayAt(link->servers, i)) == server) return i;
    }
    return -1;
}

// A new server in the list, or null when memory is short.
ServerRec* addServer(MasterListLink* link, uint32_t address, uint16_t port) {
    ServerRec* server = ServerRecCreate(address, port);
    if (!server) return nullptr;
    // The array holds pointers, so when the push fails nothing else owns the new record and it is
    // freed here.
    if (!DynArrayPush(link->servers, &server)) {
        ServerRecFree(server);
        return nullptr;
    }
    return server;
}

void releaseKeyList(MasterListLink* link) { DynArrayClear(link->keyList); }

// One key of a key list: its type byte and its name.
Read readKey(MasterListLink* link, Reader& r, int& error) {
    uint8_t type = 0;
    const char* name = nullptr;
    if (!r.u8(type) || !r.text(name)) return Read::Incomplete;
    // readValue would take a higher type for text and lose its place in the records, so such a key
    // list is refused.
    if (type > ListKeyShort) return Read::Malformed;
    ListKey key{PoolIntern(name), type};
    if (!key.name || !DynArrayPush(link->keyList, &key)) {
        PoolRelease(key.name);
        // A memory failure travels as Malformed too; the code in error, which callers preset to
        // BrowserDataError, tells the two apart.
        error = BrowserMemoryError;
        return Read::Malformed;
    }
    return Read::Complete;
}

// The header is a masked length k, k bytes, a masked salt length s and s bytes of salt. A first
// byte of 0xE4 gives k = 0xE4 ^ 0xEC = 8; if byte 9 is 0xE0, then s = 0xE0 ^ 0xEA = 10 and the
// header takes 8 + 2 + 10 = 20 bytes. Until all are held, nothing changes.
int stageHeader(MasterListLink* link, size_t& consumed) {
    Reader r = readerAt(link, consumed);
    if (r.left() < 1) return BrowserNoError;
    const size_t k = r.at[0] ^ ListHeaderLengthMask;
    // The flags stand in bytes 1 and 2, inside the first part.
    if (k < 2) return BrowserDataError;
    if (r.left() < k + 2) return BrowserNoError;
    const size_t s = r.at[k + 1] ^ ListSaltLengthMask;
    const size_t headerLength = k + 2 + s;
    if (r.left() < headerLength) return BrowserNoError;
    link->masterQueryFlags = static_cast<uint16_t>((r.at[1] << 8) | r.at[2]);
    ListCipherInit(&link->cipher, link->clientChallenge, r.at + k + 2, s, link->secretKey);
    // From here on receive deciphers new bytes as they arrive. Those already held behind the
    // header arrived before that and are deciphered below, so that no byte misses the stream or
    // passes it twice.
    link->ciphering = true;
    ListCipherApply(&link->cipher, link->buffer + consumed + headerLength, r.left() - headerLength);
    consumed += headerLength;
    link->parseStage = 1;
    return BrowserNoError;
}

// False when reading must stop (waiting for bytes, or disconnected by a callback).
bool stageOwnAddress(MasterListLink* link, size_t& consumed) {
    Reader r = readerAt(link, consumed);
    uint32_t address = 0;
    uint16_t port = 0;
    if (!r.raw(&address, 4) || !r.raw(&port, 2)) return false;
    const char* error = nullptr;
    // The error text must be whole before anything is consumed; otherwise address and port are
    // read again with it next time.
    if (port == errorPort && !r.text(error)) return false;
    consumed = static_cast<size_t>(r.at - link->buffer);
    link->publicAddress = address;
    link->defaultPort = port;
    if (error) CopyTextBounded(link->errorText, error, sizeof link->errorText);
    // Without a list to come, stage 5 skips keys, values and records. State and stage are set
    // before the reports, so that a callback finds the link settled.
    const bool listEnds = (link->options & ListOptionNoList) || port == errorPort;
    link->parseStage = listEnds ? 5 : 2;
    link->elementsLeft = -1;
    if (listEnds) link->state = ListConnected;
    if (!report(link, ListPublicAddressKnown, nullptr)) return false;
    if (error && !report(link, ListErrorEvent, nullptr)) return false;
    return true;
}

// The key list (stage 2) or the shared values (stage 3), one element at a time.
int stageElements(MasterListLink* link, size_t& consumed, bool& progress) {
    Reader r = readerAt(link, consumed);
    progress = false;
    // A negative elementsLeft means that the count byte is still to be read. The count lives in
    // the link, so a list may be spread over several receives.
    if (link->elementsLeft < 0) {
        uint8_t count = 0;
        if (!r.u8(count)) return BrowserNoError;
        link->elementsLeft = count;
        if (link->parseStage == 2) {
            releaseKeyList(link);
        } else {
            for (int i = 0; i < link->sharedValueCount; ++i) PoolRelease(link->sharedValues[i]);
            link->sharedValueCount = 0;
        }
        consumed = static_cast<size_t>(r.at - link->buffer);
        progress = true;
    }
    while (link->elementsLeft > 0) {
        if (link->parseStage == 2) {
            int error = BrowserDataError;
            const Read result = readKey(link, r, error);
            if (result == Read::Incomplete) return BrowserNoError;
            if (result == Read::Malformed) return error;
        } else {
            const char* text = nullptr;
            if (!r.text(text)) return BrowserNoError;
            const char* pooled = PoolIntern(text);
            if (!pooled) return BrowserMemoryError;
            link->sharedValues[link->sharedValueCount++] = pooled;
        }
        --link->elementsLeft;
        consumed = static_cast<size_t>(r.at - link->buffer);
        progress = true;
    }
    // A count of 0 comes straight here. Stage 2 leads to 3, and 3 to 4, with elementsLeft ready
    // for the next count.
    ++link->parseStage;
    link->elementsLeft = -1;
    progress = true;
    return BrowserNoError;
}

// Server records until the end marker. stop: waiting for bytes, or disconnected.
int stageRecords(MasterListLink* link, size_t& consumed, bool& stop) {
    for (;;) {
        Reader r = readerAt(link, consumed);
        // Five bytes, flags and address, are the shortest record and also the length of the end
        // marker with its flags byte.
        if (r.left() < 5) {
            stop = true;
            return BrowserNoError;
        }
        if (std::memcmp(r.at + 1, endMarker, sizeof endMarker) == 0) {
            consumed += 5;
            link->state = ListConnected;
            link->parseStage = 5;
            stop = !report(link, ListComplete, nullptr);
            return BrowserNoError;
        }
        Record record;
        const Read result = readRecord(link, r, false, record);
        if (result == Read::Incomplete) {
            stop = true;
            return BrowserNoError;
        }
        if (result == Read::Malformed) return BrowserDataError;
        ServerRec* server = addServer(link, record.address, record.port);
        if (!server) return BrowserMemoryError;
        // The values go in before the report, so the callback sees a filled server.
        applyRecord(server, record);
        consumed = static_cast<size_t>(r.at - link->buffer);
        if (!report(link, ListServerAdded, server)) {
            stop = true;
            return BrowserNoError;
        }
    }
}

// The body is a whole message, so running out of bytes is an error here. The old keys are already
// released by then; receive closes the connection on such an error, so a partial key list is not
// used for later records.
int handleKeyList(MasterListLink* link, Reader body) {
    uint8_t count = 0;
    if (!body.u8(count)) return BrowserDataError;
    releaseKeyList(link);
    for (int i = 0; i < count; ++i) {
        int error = BrowserDataError;
        if (readKey(link, body, error) != Read::Complete) return error;
    }
    return BrowserNoError;
}

// stop: the link was disconnected by a callback.
int handlePush(MasterListLink* link, Reader body, bool& stop) {
    Record record;
    if (readRecord(link, body, true, record) != Read::Complete) return BrowserDataError;
    // A server not yet listed is reported as added and then as updated, a known one just as
    // updated.
    ServerRec* server = findServer(link, record.address, record.port);
    if (!server) {
        server = addServer(link, record.address, record.port);
        if (!server) return BrowserMemoryError;
        applyRecord(server, record);
        if (!report(link, ListServerAdded, server)) {
            stop = true;
            return BrowserNoError;
        }
    } else {
        applyRecord(server, record);
    }
    stop = !report(link, ListServerUpdated, server);
    return BrowserNoError;
}

int handleRemove(MasterListLink* link, Reader body, bool& stop) {
    uint32_t address = 0;
    uint16_t port = 0;
    if (!body.raw(&address, 4) || !body.raw(&port, 2)) return BrowserDataError;
    ServerRec* server = findServer(link, address, port);
    // A removal for a server that is not in the list is passed over.
    if (!server) return BrowserNoError;
    // Out of the list first; its queue link is the browser's until the report is done.
    DynArrayDropAt(link->servers, indexOf(link, server));
    stop = !report(link, ListServerRemoved, server);
    // The record is not freed at once, since code further up the stack may still hold the pointer;
    // a later freeDeferred does it.
    server->queueLink = link->deferredFree;
    link->deferredFree = server;
    return BrowserNoError;
}

}  // namespace

bool report(MasterListLink* link, int event, ServerRec* server) {
    // Connecting and disconnecting both raise the serial, so a callback that closes the link and
    // connects anew at once is noticed too.
    const uint32_t serial = link->connectionSerial;
    if (link->callback) link->callback(link, event, server, link->user);
    return link->connectionSerial == serial;
}

int parseList(MasterListLink* link, size_t* consumedOut) {
    size_t consumed = 0;
    *consumedOut = 0;
    for (;;) {
        const uint32_t serial = link->connectionSerial;
        const size_t before = consumed;
        const int stage = link->parseStage;
        int error = BrowserNoError;
        bool stop = false;
        switch (stage) {
            case 0: error = stageHeader(link, consumed); break;
            case 1: stop = !stageOwnAddress(link, consumed); break;
            case 2:
            case 3: {
                bool progress = false;
                error = stageElements(link, consumed, progress);
                // After part of a list, progress is true and the loop comes back once more; it
                // then finds no whole element and stops.
                stop = !progress;
                break;
            }
            case 4: error = stageRecords(link, consumed, stop); break;
            default: return BrowserNoError;  // the list is done; messages follow
        }
        if (error) return error;
        if (link->connectionSerial != serial) return BrowserNoError;  // the buffer went with the connection
        *consumedOut = consumed;
        // Headway is either more bytes consumed or a new stage. Without this test a half-received
        // header would keep the loop spinning.
        if (stop || (consumed == before && link->parseStage == stage)) return BrowserNoError;
    }
}

// The length counts itself and the type byte: a removal has 2 + 1 + 4 + 2 = 9 bytes. Types not
// handled are skipped by their length.
int parseMessages(MasterListLink* link, size_t* consumedOut) {
    size_t consumed = 0;
    *consumedOut = 0;
    for (;;) {
        Reader r = readerAt(link, consumed);
        uint16_t length = 0;
        if (!r.bigEndian16(length)) break;
        // A message larger than the buffer could never be completed, and a length below 3 does not
        // even cover its own header; 0 would keep the loop in place.
        if (length > ListBufferSize || length < messageHeaderLength) return BrowserDataError;
        if (held(link, consumed) < length) break;
        const uint8_t* message = link->buffer + consumed;
        const uint8_t type = message[2];
        const Reader body{message + messageHeaderLength, message + length};
        const uint32_t serial = link->connectionSerial;
        bool stop = false;
        int error = BrowserNoError;
        switch (type) {
            case MessageKeyList: error = handleKeyList(link, body); break;
            case MessageServer: error = handlePush(link, body, stop); break;
            case MessageKeepAlive:
                // The message goes back byte for byte. A short send counts as a failure, because
                // the remainder is not kept for later.
                if (send(link->socket, message, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) {
                    return BrowserConnectionError;
                }
                break;
            case MessageRemove: error = handleRemove(link, body, stop); break;
            default: break;  // answers for callbacks this program does not use, and unknown types
        }
        if (error) return error;
        // After a disconnect the buffer that message points into has been freed, so the loop must
        // not read on.
        if (stop || link->connectionSerial != serial) return BrowserNoError;
        consumed += length;
        *consumedOut = consumed;
    }
    *consumedOut = consumed;
    return BrowserNoError;
}

}  // namespace mv2::online::listparse
