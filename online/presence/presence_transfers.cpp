/*
 * Handles the receiving side of file transfers offered by peers. An offer becomes a FileTransfer
 * in the session's array and an event for the program, or is answered at once with a refusal.
 * Later messages are matched to their record by peer and key, and count only while the transfer is
 * waiting. The program finds a record by its local id, replies through its key and peer, and
 * releases it; until then the record stays, even after a cancel or the loss of the peer.
 */
#include "online/core/memory.h"
#include "online/core/text_copy.h"
#include "online/presence/presence_session.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace mv2::online {

namespace {

enum TransferMessage {
    TransferOffer = 200,
    TransferAnswer = 201,
    TransferFileHeader = 202,
    TransferFileEnd = 203,
    TransferFileData = 204,
    TransferFileNotSent = 205,
    TransferRateMessage = 206,
    TransferCancel = 207,
};

// The number sent after "\result\" in an answer; onOffer uses TransferBroken for the offers it
// turns down itself.
enum TransferReply { TransferAccept = 0, TransferRefuse = 1, TransferBroken = 2 };

constexpr int maxNameLength = 259;

void freeFile(void* element) { OnlineFree(static_cast<TransferFile*>(element)->name); }

// Leaves the session's array alone, so a listed transfer must also be erased there. The peer is
// not owned and is not freed.
void freeTransfer(FileTransfer* t) {
    DynArrayDestroy(t->files);
    OnlineFree(t->saveFolder);
    OnlineFree(t);
}

bool readKey(const char* header, TransferKey* key) {
    char text[64];
    if (!PresenceValueOf(header, "xfer", text, sizeof text)) return false;
    long long a = 0;
    unsigned long long b = 0, c = 0;
    char tail = 0;
    // The extra %c detects leftover text: "5 6 7" converts three items and is accepted, "5 6 7x"
    // converts four and is refused.
    if (std::sscanf(text, "%lld %llu %llu%c", &a, &b, &c, &tail) != 3) return false;
    *key = TransferKey{static_cast<int32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c)};
    return true;
}

// Must keep the layout readKey parses: three decimal numbers with single spaces.
std::string keyText(const TransferKey& k) {
    return std::to_string(k.a) + " " + std::to_string(k.b) + " " + std::to_string(k.c);
}

// A name the sender gives must stay inside the folder it would be saved in, and be
// a name the system can hold.
bool safeName(const std::string& name) {
    // A trailing "/" is let through because it marks a folder, and a bare ".." fails on its last
    // character. Looking for "./" below also finds "../".
    if (name.empty() || name.size() > maxNameLength || name.front() == '/' || name.back() == '.') return false;
    if (name.find("//") != std::string::npos || name.find("./") != std::string::npos) return false;
    return name.find_first_of(":*?\"<>|\n") == std::string::npos;
}

// The peer is part of the identity, as two peers may use the same key. Once a closed peer has been
// cleared from a transfer, messages no longer match it.
bool samePeerAndKey(const FileTransfer* t, const PresencePeer* peer, const TransferKey& key) {
    return t->peer == peer && t->key.a == key.a && t->key.b == key.b && t->key.c == key.c;
}

// The array holds pointers, so a FileTransfer keeps its address when the array grows or loses an
// entry.
FileTransfer* transferAt(PresenceSession* s, int32_t i) {
    return *static_cast<FileTransfer**>(DynArrayAt(s->transfers, i));
}

FileTransfer* findByKey(PresenceSession* s, const PresencePeer* peer, const TransferKey& key) {
    for (int32_t i = 0; i < DynArrayCount(s->transfers); ++i)
        if (samePeerAndKey(transferAt(s, i), peer, key)) return transferAt(s, i);
    return nullptr;
}

// The text pointer is held twice: the event shows it to the callback, and the second one lets
// releaseEvent free it.
struct EventRecord {
    TransferEvent event;  // first: the callback reads it
    char* text;
};

void releaseEvent(void* data) {
    OnlineFree(static_cast<EventRecord*>(data)->text);
    OnlineFree(data);
}

// Copies what the event needs, so the transfer may be released before the callback runs. If the
// text cannot be copied, the event still goes out without it.
void queueEvent(PresenceSession* s, const FileTransfer* t, int type, int value = 0, const char* text = nullptr) {
    if (!PresenceSlotSet(s, PresenceSlotFileTransfer)) return;
    auto* e = static_cast<EventRecord*>(OnlineAlloc(sizeof(EventRecord)));
    if (!e) return;
    char* copy = text ? OnlineStrDup(text) : nullptr;
    *e = EventRecord{{t->localId, type, t->currentFile, value, copy}, copy};
    PresenceQueueEvent(s, PresenceSlotFileTransfer, e, &releaseEvent);
}

// The transfer is freed here, so the caller must not use its pointer afterwards.
void removeTransfer(PresenceSession* s, const FileTransfer* t) {
    for (int32_t i = 0; i < DynArrayCount(s->transfers); ++i) {
        if (transferAt(s, i) == t) {
            freeTransfer(transferAt(s, i));
            DynArrayEraseAt(s->transfers, i);
            return;
        }
    }
}

void reply(PresenceSession* s, const TransferKey& key, PresencePeer* peer, int result, const char* text) {
    // For key 1 2 3 and TransferBroken this gives "\xfer\1 2 3\version\1\result\2".
    std::string header = "\\xfer\\" + keyText(key) + "\\version\\1\\result\\" + std::to_string(result);
    const std::string body = text ? text : "";
    PresenceQueuePeerMessage(s, peer, TransferAnswer, header.c_str(), body.c_str(), static_cast<int>(body.size()));
}

// An offer: a transfer waits for the program's answer, or the offer is refused at once.
void onOffer(PresenceSession* s, PresencePeer* peer, const TransferKey& key, const char* header,
             const std::string& message) {
    // A missing version or count reads as 0 and so fails the test below.
    const int version = static_cast<int>(PresenceIntOf(header, "version", 0));
    const int count = static_cast<int>(PresenceIntOf(header, "num", 0));
    if (!PresenceSlotSet(s, PresenceSlotFileTransfer) || version < 1 || count < 1) {
        return reply(s, key, peer, TransferBroken, nullptr);
    }
    auto* t = static_cast<FileTransfer*>(OnlineAlloc(sizeof(FileTransfer)));
    if (!t) return reply(s, key, peer, TransferBroken, nullptr);
    std::memset(t, 0, sizeof *t);
    t->files = DynArrayCreate(sizeof(TransferFile), 4, &freeFile);
    // The path object lasts only for this statement, so its text must be duplicated.
    t->saveFolder = OnlineStrDup(std::filesystem::temp_directory_path().c_str());
    // The push comes last: on failure here the record is not listed and freeTransfer is enough,
    // while later failures need removeTransfer.
    if (!t->files || !t->saveFolder || !DynArrayPush(s->transfers, &t)) {
        freeTransfer(t);
        return reply(s, key, peer, TransferBroken, nullptr);
    }
    t->state = TransferWaiting;
    t->key = key;
    // The id is used up even if a bad file entry makes the offer fail below, so ids can have gaps.
    t->localId = s->nextTransferId++;
    t->peerProfile = peer->profile;
    t->peer = peer;
    t->currentFile = -1;
    t->rate = -1;
    // Entries are numbered from 0: a count of 2 reads name0, size0, mtime0, then name1, size1,
    // mtime1. The first missing or bad entry refuses the whole offer, so a count larger than the
    // list ends the loop early.
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        std::string name;
        char size[24], modified[24];
        // The limit is one over the longest allowed name. A 300-character name arrives as 260
        // characters and is refused by safeName, where a limit of 259 would let the cut name pass.
        const bool complete = PresenceValueOf(header, ("name" + n).c_str(), name, maxNameLength + 1) &&
                              PresenceValueOf(header, ("size" + n).c_str(), size, sizeof size) &&
                              PresenceValueOf(header, ("mtime" + n).c_str(), modified, sizeof modified);
        const long long bytes = complete ? std::strtoll(size, nullptr, 10) : -1;
        if (!complete || bytes < 0 || !safeName(name)) {
            removeTransfer(s, t);
            return reply(s, key, peer, TransferBroken, nullptr);
        }
        TransferFile f{OnlineStrDup(name.c_str()), bytes, static_cast<uint32_t>(std::strtoul(modified, nullptr, 10)),
                       name.back() == '/' ? TransferFolder : 0, 0};
        if (!f.name || !DynArrayPush(t->files, &f)) {
            // The array did not take the entry, so its name has to be freed by hand.
            OnlineFree(f.name);
            removeTransfer(s, t);
            return reply(s, key, peer, TransferBroken, nullptr);
        }
        t->totalSize += bytes;
    }
    // Queued only after all entries have passed, so the program does not hear of a refused offer.
    queueEvent(s, t, TransferFilesOffered, count, message.c_str());
}

void onFileNotSent(PresenceSession* s, FileTransfer* t, const char* header) {
    char file[16], reason[16];
    const bool complete =
        PresenceValueOf(header, "file", file, sizeof file) && PresenceValueOf(header, "reason", reason, sizeof reason);
    const int index = PresenceToInt(file);
    // A missing "file" key leaves an empty text that reads as index 0, so the index check alone
    // would not catch it.
    if (!complete || index < 0 || index >= DynArrayCount(t->files)) return queueEvent(s, t, TransferUnexpectedMessage);
    auto* f = static_cast<TransferFile*>(DynArrayAt(t->files, index));
    const int why = PresenceToInt(reason);
    // Reason 2 marks the file as skipped without an error. Reason 0 gives error 2304, as does
    // unreadable text, and other reasons give 2305.
    if (why == 2) {
        f->flags |= TransferSkipped;
    } else {
        f->flags |= TransferFailed;
        f->error = why == 0 ? 2304 : 2305;
    }
}

}  // namespace

void PresenceOnTransferMessage(PresenceSession* s, PresencePeer* peer, int type, const char* header,
                               const char* payload, int length) {
    TransferKey key{};
    if (!readKey(header, &key)) return;
    // Offers are handled before the lookup because they have no record yet. The payload is copied
    // by length, which gives it a NUL for later use as text.
    if (type == TransferOffer) return onOffer(s, peer, key, header, std::string(payload, static_cast<size_t>(length)));
    FileTransfer* t = findByKey(s, peer, key);
    // After a cancel or failure the record still exists, but further messages for it are dropped
    // here.
    if (!t || t->state != TransferWaiting) return;
    switch (type) {
        case TransferAnswer:
        case TransferFileHeader:
        case TransferFileEnd:
        case TransferFileData: return queueEvent(s, t, TransferUnexpectedMessage);
        case TransferFileNotSent: return onFileNotSent(s, t, header);
        case TransferRateMessage: {
            char rate[16];
            if (!PresenceValueOf(header, "rate", rate, sizeof rate)) return queueEvent(s, t, TransferUnexpectedMessage);
            t->rate = PresenceToInt(rate);
            return queueEvent(s, t, TransferRate, t->rate);
        }
        case TransferCancel: t->state = TransferCancelledState; return queueEvent(s, t, TransferCancelled);
        default: return;
    }
}

void PresenceTransfersPeerClosed(PresenceSession* s, PresencePeer* peer) {
    for (int32_t i = 0; i < DynArrayCount(s->transfers); ++i) {
        FileTransfer* t = transferAt(s, i);
        if (t->peer != peer) continue;
        // Clearing the pointer keeps the transfer from referring to a peer that is gone, and makes
        // a second call for the same peer do nothing.
        t->peer = nullptr;
        t->state = TransferFailedState;
        queueEvent(s, t, TransferPeerLost);
    }
}

// Frees the records before clearing, since the array holds only their pointers. No events are
// queued.
void PresenceFreeTransfers(PresenceSession* s) {
    for (int32_t i = 0; i < DynArrayCount(s->transfers); ++i) freeTransfer(transferAt(s, i));
    DynArrayClear(s->transfers);
}

FileTransfer* PresenceFindTransfer(PresenceHandle handle, int localId) {
    PresenceSession* s = PresenceOf(handle);
    if (!s) return nullptr;
    for (int32_t i = 0; i < DynArrayCount(s->transfers); ++i)
        if (transferAt(s, i)->localId == localId) return transferAt(s, i);
    return nullptr;
}

// Reads the id from the transfer, so the pointer must still be valid; releasing the same one twice
// is not allowed. The peer is not told.
void PresenceReleaseTransfer(PresenceHandle handle, FileTransfer* transfer) {
    PresenceSession* s = PresenceOf(handle);
    if (!s || !transfer) return;
    const int id = transfer->localId;
    for (int32_t i = 0; i < DynArrayCount(s->transfers); ++i) {
        if (transferAt(s, i)->localId == id) {
            freeTransfer(transferAt(s, i));
            DynArrayEraseAt(s->transfers, i);
            return;
        }
    }
}

void PresenceReplyToTransfer(PresenceHandle handle, const TransferKey* key, PresencePeer* peer, int result,
                             const char* text) {
    PresenceSession* s = PresenceOf(handle);
    // PresenceTransferPeer gives null once the peer has closed, and then nothing is sent.
    if (!s || !key || !peer) return;
    // Only to a peer that is still there: the handle may be older than the peer.
    for (PresencePeer* p = s->peers; p; p = p->next) {
        if (p == peer) return reply(s, *key, peer, result, text);
    }
}

// The key lies inside the transfer, so the pointer is good only until the transfer is released.
const TransferKey* PresenceTransferKey(const FileTransfer* transfer) { return transfer ? &transfer->key : nullptr; }
PresencePeer* PresenceTransferPeer(const FileTransfer* transfer) { return transfer ? transfer->peer : nullptr; }
// 0 is not one of the TransferState values, so it can only stand for a null transfer.
int PresenceTransferState(const FileTransfer* transfer) { return transfer ? transfer->state : 0; }

}  // namespace mv2::online
