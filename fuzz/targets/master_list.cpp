// What the master sends on a server-list connection: the list reply (its header and
// salt in the clear, then the own address, key list, shared values and server
// records under the list cipher) and the messages after it (key lists, pushed
// servers, keep-alives, removals), read by the link from a TCP connection on
// loopback in reads of a size the first byte sets, and the connection's close.
// The first byte: bit 0, the rest is the master's plain text, which the target
// enciphers as the master does (so the fuzzer works on what the reader reads);
// else the bytes go as they are. Bit 1: the request asked for no list (messages
// only). Bits 2-7: the read size, 2 to the power of their value modulo 13. Every
// random byte is 0, so the client challenge that keys the cipher is the same in
// every run.
#include "online/browser/master_list.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/loopback.h"
#include "online/browser/list_cipher.h"
#include "online/browser/string_pool.h"
#include "online/core/challenge_text.h"
#include "online/core/endpoints.h"
#include "online/core/os_random.h"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace mv2;
using namespace mv2::online;
using fuzz::Bytes;

constexpr const char* kSecretKey = "Xy7pQ2";
constexpr const char* kKeyText = "\\hostname\\numplayers\\hostport\\mapname";

int zeros(void* buffer, size_t length) {
    std::memset(buffer, 0, length);
    return 0;
}

void ignore(MasterListLink*, int, ServerRec*, void*) {}

struct Master {
    int listener = fuzz::loopbackListener();
    Master() {
        OnlineEndpoints e = OnlineDefaultEndpoints();
        e.masterListHost = "127.0.0.1";
        e.masterListPort = ntohs(fuzz::boundAddress(listener).sin_port);
        OnlineSetEndpoints(e);
    }
};

// The master's bytes for the plain text: the header (its length byte, the flags
// and what follows them, the salt's length byte and the salt) as it is, the rest
// enciphered under the client's challenge. Text too short for its header stays as it is.
Bytes enciphered(Bytes text, const char challenge[ListChallengeLength]) {
    if (text.empty()) return text;
    const size_t k = text[0] ^ ListHeaderLengthMask;
    if (text.size() < k + 2) return text;
    const size_t s = text[k + 1] ^ ListSaltLengthMask;
    const size_t header = k + 2 + s;
    if (text.size() < header) return text;
    ListCipher cipher;
    ListCipherInit(&cipher, challenge, text.data() + k + 2, s, kSecretKey);
    ListCipherApply(&cipher, text.data() + header, text.size() - header);
    return text;
}

// Sends the bytes to the link in pieces, the link reading after each.
void deliver(MasterListLink& link, int connection, const Bytes& bytes, size_t piece) {
    for (size_t at = 0; at < bytes.size() && link.state != ListDisconnected; at += piece) {
        const size_t n = std::min(piece, bytes.size() - at);
        if (send(connection, bytes.data() + at, n, MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(n)) return;
        for (int reads = 0; reads < 4 && link.state != ListDisconnected && CanReceiveOnSocket(link.socket); ++reads)
            ListLinkThink(&link);
    }
}

void u16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
void text(Bytes& out, const char* t) { out.insert(out.end(), t, t + std::strlen(t) + 1); }
void raw(Bytes& out, const void* bytes, size_t n) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    out.insert(out.end(), b, b + n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Master master;
    if (size == 0 || master.listener < 0) return 0;
    OnlineSetSecureRandomSource(&zeros);
    MasterListLink link{};
    if (ListLinkInit(&link, "mv2ktrow", "mv2ktrow", kSecretKey, 0, &ignore, nullptr)) {
        const uint32_t options = data[0] & 2 ? ListOptionNoList : ListOptionServerList;
        if (ListLinkRequestList(&link, kKeyText, "", options) == BrowserNoError) {
            const int connection = accept(master.listener, nullptr, nullptr);
            if (connection >= 0) {
                const Bytes input(data + 1, data + size);
                const size_t piece = size_t(1) << ((data[0] >> 2) % 13);
                deliver(link, connection, data[0] & 1 ? enciphered(input, link.clientChallenge) : input, piece);
                fuzz::closeWithReset(connection);
                if (link.state != ListDisconnected) ListLinkThink(&link);
            }
        }
        ListLinkFree(&link);
    }
    PoolDropIfEmpty();
    OnlineSetSecureRandomSource(nullptr);
    return 0;
}

std::vector<Bytes> mv2::fuzz::seeds() {
    // The header: 2 bytes up to the flags' end (0x80: queries need a challenge), then 4 of salt.
    Bytes list = {2 ^ ListHeaderLengthMask, 0x00, 0x80, 4 ^ ListSaltLengthMask, 's', 'a', 'l', 't'};
    const uint32_t ownAddress = inet_addr("203.0.113.7");
    raw(list, &ownAddress, 4);
    const uint16_t defaultPort = htons(6500);
    raw(list, &defaultPort, 2);
    // Keys: hostname (text), numplayers (byte), hostport (short), mapname (text).
    list.push_back(4);
    for (const auto& [type, name] : {std::pair{ListKeyText, "hostname"}, std::pair{ListKeyByte, "numplayers"},
                                     std::pair{ListKeyShort, "hostport"}, std::pair{ListKeyText, "mapname"}}) {
        list.push_back(static_cast<uint8_t>(type));
        text(list, name);
    }
    list.push_back(2);  // shared values
    text(list, "Lake");
    text(list, "River");
    // A record with its own port and the list's values (a shared value for the map),
    // one with nothing but its address, one with every field and its pairs.
    const uint32_t a = inet_addr("198.51.100.1"), b = inet_addr("198.51.100.2"), c = inet_addr("198.51.100.3");
    list.push_back(MasterOwnQueryPort | MasterListKeyValues);
    raw(list, &a, 4);
    u16(list, 7001);
    text(list,
         "\xFF"
         "Alpha");
    list.push_back(3);
    u16(list, 27520);
    list.push_back(0);
    list.push_back(0);
    raw(list, &b, 4);
    list.push_back(MasterOwnQueryPort | MasterPrivateAddress | MasterOwnPrivatePort | MasterIcmpAddress |
                   MasterKeyValuePairs);
    raw(list, &c, 4);
    u16(list, 7003);
    raw(list, &b, 4);
    u16(list, 7004);
    raw(list, &a, 4);
    text(list, "gamemode");
    text(list, "openplaying");
    text(list, "");
    list.insert(list.end(), {0, 0xFF, 0xFF, 0xFF, 0xFF});  // the list's end

    // Messages: a push of a new server, a keep-alive, a removal, a key list.
    Bytes messages;
    Bytes push = {0, 0, 2, MasterKeyValuePairs};
    raw(push, &c, 4);
    text(push, "hostname");
    text(push, "Gamma");
    text(push, "");
    push[1] = static_cast<uint8_t>(push.size());
    messages.insert(messages.end(), push.begin(), push.end());
    messages.insert(messages.end(), {0, 3, 3});
    Bytes remove = {0, 9, 4};
    raw(remove, &a, 4);
    u16(remove, 7001);
    messages.insert(messages.end(), remove.begin(), remove.end());
    Bytes keys = {0, 0, 1, 1, ListKeyText};
    text(keys, "hostname");
    keys[1] = static_cast<uint8_t>(keys.size());
    messages.insert(messages.end(), keys.begin(), keys.end());

    Bytes whole = list;
    whole.insert(whole.end(), messages.begin(), messages.end());
    Bytes refused = {2 ^ ListHeaderLengthMask, 0x00, 0x00, 0 ^ ListSaltLengthMask};
    raw(refused, &ownAddress, 4);
    refused.insert(refused.end(), {0xFF, 0xFF});
    text(refused, "Unknown game");

    // Plain seeds in reads of 4096 and of 64 bytes; the first again as the master's bytes.
    OnlineSetSecureRandomSource(&zeros);
    char challenge[ListChallengeLength];
    OnlineMakeParityChallenge(challenge, ListChallengeLength);
    OnlineSetSecureRandomSource(nullptr);
    const auto withMode = [](uint8_t mode, const Bytes& bytes) {
        Bytes seed{mode};
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        return seed;
    };
    Bytes noList = {2 ^ ListHeaderLengthMask, 0x00, 0x00, 0 ^ ListSaltLengthMask};
    raw(noList, &ownAddress, 4);
    raw(noList, &defaultPort, 2);
    noList.insert(noList.end(), messages.begin(), messages.end());
    return {
        withMode(1 | 12 << 2, whole),
        withMode(1 | 6 << 2, whole),
        withMode(12 << 2, enciphered(whole, challenge)),
        withMode(1 | 2 | 12 << 2, noList),
        withMode(1 | 12 << 2, refused),
        withMode(12 << 2, bytesOf("Query Error: no such game")),
    };
}
