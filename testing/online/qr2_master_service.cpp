/*
 * Plays a master server on one UDP socket: it records heartbeats, challenges hosts and checks
 * their responses. pump() sorts datagrams by first byte and size and counts those that fit no
 * form. A heartbeat sets key_, the instance key that sendClientMessage() and sendAddError() put
 * into their packets, so a host should have sent one before either is used. It may also set
 * lastChallenge_, against which the next response is compared.
 */
#include "testing/online/qr2_master_service.h"

#include "testing/online/sim_rc4.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>

namespace mv2::testing {

namespace {

// Moves at past the NUL only on success; on failure at and out stay as they were. An offset at the
// end of the data fails, so callers need no check of their own.
bool takeText(const std::vector<uint8_t>& b, size_t& at, std::string& out) {
    if (at >= b.size()) return false;
    const auto nul = std::find(b.begin() + static_cast<long>(at), b.end(), 0);
    if (nul == b.end()) return false;
    out.assign(b.begin() + static_cast<long>(at), nul);
    at = static_cast<size_t>(nul - b.begin()) + 1;
    return true;
}

std::vector<uint8_t> header(uint8_t type, const std::array<uint8_t, 4>& key) {
    return {0xFE, 0xFD, type, key[0], key[1], key[2], key[3]};
}

// A table: the row count, names until an empty one, then count x names values.
bool readTable(const std::vector<uint8_t>& b, size_t& at, int& rows, std::vector<std::string>& names,
               std::vector<std::string>* values) {
    if (at + 2 > b.size()) return false;
    rows = (b[at] << 8) | b[at + 1];
    at += 2;
    for (std::string name; takeText(b, at, name) && !name.empty();) names.push_back(name);
    // Two rows with three names mean six values. Without a place to store them they are still
    // read, because at must end up behind the table.
    for (size_t i = 0; i < static_cast<size_t>(rows) * names.size(); ++i) {
        std::string v;
        if (!takeText(b, at, v)) return false;
        if (values) values->push_back(v);
    }
    return true;
}

}  // namespace

// The first pair with the key wins. An absent key looks like an empty value here; has() tells them
// apart.
std::string Qr2MasterService::Heartbeat::value(const std::string& key) const {
    for (const auto& [k, v] : pairs) {
        if (k == key) return v;
    }
    return "";
}

bool Qr2MasterService::Heartbeat::has(const std::string& key) const {
    return std::any_of(pairs.begin(), pairs.end(), [&](auto& p) { return p.first == key; });
}

Qr2MasterService::Qr2MasterService(std::string secretKey) : secretKey_(std::move(secretKey)), socket_("127.0.0.1", 0) {}

// Encrypts the challenge with the secret key, if there is one, then writes each three bytes as
// four characters. Missing bytes are filled with zeros, so the padding shows as 'A' and not as
// '='. Without a key, the single byte 0x41 becomes 41 00 00 and then "QQAA".
std::string Qr2MasterService::expectedResponse(const std::string& challenge, const std::string& secretKey) {
    std::vector<uint8_t> bytes(challenge.begin(), challenge.end());
    if (!secretKey.empty()) {
        SimRc4 rc4;
        rc4.key(reinterpret_cast<const uint8_t*>(secretKey.data()), secretKey.size());
        rc4.apply(bytes.data(), bytes.size());
    }
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    while (bytes.size() % 3) bytes.push_back(0);
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out.push_back(alphabet[(v >> shift) & 63]);
    }
    return out;
}

void Qr2MasterService::pump(uint32_t nowMs) {
    while (auto d = socket_.receive()) {
        const auto& b = d->bytes;
        if (b.size() >= 5 && b[0] == 3) {
            onHeartbeat(*d, nowMs);
        } else if (b.size() == 5 && b[0] == 8) {
            ++keepalives_;
        } else if (b.size() >= 5 && b[0] == 1) {
            // The response to our challenge: text and its NUL.
            std::string response;
            size_t at = 5;
            // Only the latest challenge is kept, so a response to an earlier one counts as wrong.
            if (takeText(b, at, response) && response == expectedResponse(lastChallenge_, secretKey_)) {
                ++verified_;
            } else {
                ++wrong_;
            }
        } else if (b.size() == 9 && b[0] == 7) {
            uint32_t key = 0;
            std::memcpy(&key, &b[5], 4);
            // The message key arrives high byte first; ntohl gives back the number that was passed
            // to sendClientMessage().
            acks_.push_back(ntohl(key));
        } else {
            ++malformed_;
        }
    }
}

void Qr2MasterService::onHeartbeat(const Datagram& d, uint32_t nowMs) {
    const auto& b = d.bytes;
    Heartbeat h;
    h.atMs = nowMs;
    h.from = d.from;
    h.bytes = b;
    std::copy(b.begin() + 1, b.begin() + 5, h.instanceKey.begin());
    // Set before the rest is parsed, so even a heartbeat rejected below changes the key used for
    // later packets.
    key_ = h.instanceKey;
    size_t at = 5;
    for (;;) {
        std::string k, v;
        if (!takeText(b, at, k)) {
            ++malformed_;
            return;
        }
        // An empty key ends the pairs. If the data runs out before it, the heartbeat is counted as
        // malformed and not stored.
        if (k.empty()) break;
        if (!takeText(b, at, v)) {
            ++malformed_;
            return;
        }
        h.pairs.emplace_back(k, v);
    }
    // The tables are optional. When present, players and teams must both parse and end exactly at
    // the last byte; if not, the packet counts as malformed but is still stored and may be
    // challenged.
    if (at < b.size()) {
        std::vector<std::string> teamKeys;
        if (!readTable(b, at, h.players, h.playerKeys, &h.playerValues) ||
            !readTable(b, at, h.teams, teamKeys, nullptr) || at != b.size()) {
            ++malformed_;
        }
    }
    heartbeats_.push_back(h);
    if (challenge_ && h.value("statechanged") == "3") {
        // Text, then options, our view of the host's address and port in hex, NUL.
        lastChallenge_ = "Kp7x2QvZ";
        char tail[16];
        const UdpAddress seen = publicAddress_.ip ? publicAddress_ : d.from;
        std::snprintf(tail, sizeof tail, "%02X%08X%04X", options_, ntohl(seen.ip), seen.port);
        lastChallenge_ += tail;
        std::vector<uint8_t> packet = header(1, h.instanceKey);
        packet.insert(packet.end(), lastChallenge_.begin(), lastChallenge_.end());
        packet.push_back(0);
        socket_.sendTo(d.from, packet);
        ++challengesSent_;
    }
}

void Qr2MasterService::sendClientMessage(const UdpAddress& host, uint32_t messageKey,
                                         const std::vector<uint8_t>& message) {
    std::vector<uint8_t> packet = header(6, key_);
    const uint32_t k = htonl(messageKey);
    const uint8_t* kb = reinterpret_cast<const uint8_t*>(&k);
    packet.insert(packet.end(), kb, kb + 4);
    packet.insert(packet.end(), message.begin(), message.end());
    socket_.sendTo(host, packet);
}

void Qr2MasterService::sendAddError(const UdpAddress& host, uint8_t code, const std::string& text, bool rightKey) {
    std::array<uint8_t, 4> key = key_;
    // Flipping all bits of one byte always gives a different key, whatever the host chose: 0x12
    // becomes 0xED.
    if (!rightKey) key[0] ^= 0xFF;
    std::vector<uint8_t> packet = header(4, key);
    packet.push_back(code);
    packet.insert(packet.end(), text.begin(), text.end());
    packet.push_back(0);
    socket_.sendTo(host, packet);
}

}  // namespace mv2::testing
