/*
 * Plays a master server toward game servers: it sends them text queries and sorts the datagrams
 * that come back. query() sends the first request and leaves an entry in pending_; pump() drains
 * the socket, files heartbeats, challenges and replies, and uses that entry to repeat the query
 * with the server's challenge attached. Nothing is received between pumps.
 */
#include "testing/online/qrv1_master_service.h"

#include "testing/online/sim_rc4.h"

#include <algorithm>

namespace mv2::testing {

namespace {

constexpr char kChallengeKey[] = "\\challenge\\";
constexpr char kFirstChallenge[] = "00000000";  // pads the first query; no server gave it

std::string asText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

std::string Qrv1MasterService::Heartbeat::value(const std::string& key) const {
    for (const auto& [k, v] : pairs)
        if (k == key) return v;
    return {};
}

bool Qrv1MasterService::Heartbeat::has(const std::string& key) const {
    return std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == key; });
}

Qrv1MasterService::Qrv1MasterService() : socket_("127.0.0.1", 0) {}

// Splits at each backslash and pairs the parts in order: "\a\1\b\2" gives (a, 1) and (b, 2). Text
// that doesn't start with a backslash gives no pairs. A last key without a value, as in "\a\1\b",
// gets an empty one.
Qrv1MasterService::Pairs Qrv1MasterService::parsePairs(const std::string& text) {
    Pairs pairs;
    std::vector<std::string> parts;
    size_t at = 0;
    if (text.empty() || text[0] != '\\') return pairs;
    while (at < text.size()) {
        const size_t next = text.find('\\', at + 1);
        parts.push_back(text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        if (next == std::string::npos) break;
        at = next;
    }
    for (size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
    if (parts.size() % 2) pairs.emplace_back(parts.back(), std::string());
    return pairs;
}

std::string Qrv1MasterService::expectedValidate(const std::string& challenge, const std::string& secretKey) {
    std::vector<uint8_t> bytes(challenge.begin(), challenge.end());
    // SimRc4::key() computes x % n, so an empty key must not reach it.
    if (!secretKey.empty()) {
        SimRc4 rc4;
        rc4.key(reinterpret_cast<const uint8_t*>(secretKey.data()), secretKey.size());
        rc4.apply(bytes.data(), bytes.size());
    }
    // The zeros are added after the cipher, so they are encoded as they are: 8 challenge bytes
    // become 9, and the last of the 12 characters is 'A'.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    while (bytes.size() % 3) bytes.push_back(0);
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out.push_back(alphabet[(v >> shift) & 63]);
    }
    return out;
}

void Qrv1MasterService::query(const UdpAddress& server, const std::string& text, bool proveAddress) {
    pending_.push_back({server, text, proveAddress});
    sendRaw(server, text + kChallengeKey + kFirstChallenge);
}

void Qrv1MasterService::pump(uint32_t nowMs) {
    while (auto d = socket_.receive()) {
        const std::string text = asText(d->bytes);
        if (text.rfind("\\heartbeat\\", 0) == 0) {
            heartbeats_.push_back({nowMs, d->from, text, parsePairs(text)});
        } else if (text.rfind(kChallengeKey, 0) == 0) {
            challenges_.push_back(text);
            auto it =
                std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.server == d->from; });
            if (it == pending_.end()) continue;
            // Copied first, since erase() invalidates the iterator. The entry goes even when
            // proveAddress is false, so each query uses up one challenge, the oldest query to that
            // server first.
            const Pending p = *it;
            pending_.erase(it);
            if (p.proveAddress) sendRaw(p.server, p.text + text);
        } else if (text.find("\\queryid\\") != std::string::npos) {
            replies_.push_back(text);
        } else {
            ++malformed_;
        }
    }
}

}  // namespace mv2::testing
