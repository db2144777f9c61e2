/*
 * Accepts TCP connections, cuts their input into length-prefixed packets and answers them when
 * pump() is called. A packet of type 0 goes to onRequest(), which parses it, keys the connection's
 * cipher and sends the list; other types are recorded, and a record request is answered with a
 * push. The cipher runs on from the list into later pushes, so bytes must be sent in the order
 * they were enciphered. Pushes reach only connections that have got as far as an enciphered list,
 * and use the keys of that connection's latest request.
 */
#include "testing/online/master_list_service.h"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv2::testing {

namespace {

// These are XORed onto the two length bytes of the reply's plain header: the length 4 goes out as
// 0xE8, the salt length 6 as 0xEC.
constexpr uint8_t headerLengthMask = 0xEC;
constexpr uint8_t saltLengthMask = 0xEA;

void put(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Copies bytes as they lie in memory, so addresses must already be in network order.
void putRaw(std::vector<uint8_t>& out, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + n);
}

// High byte first; also used for message lengths, so 23 becomes 00 17.
void putPort(std::vector<uint8_t>& out, uint16_t hostOrder) {
    out.push_back(static_cast<uint8_t>(hostOrder >> 8));
    out.push_back(static_cast<uint8_t>(hostOrder));
}

// A text inside [at, end) up to its NUL, moving at past it; false when none ends it.
bool takeText(const std::vector<uint8_t>& b, size_t& at, std::string& out) {
    const auto nul = std::find(b.begin() + static_cast<long>(at), b.end(), 0);
    if (nul == b.end()) return false;
    out.assign(b.begin() + static_cast<long>(at), nul);
    at = static_cast<size_t>(nul - b.begin()) + 1;
    return true;
}

}  // namespace

MasterListService::MasterListService(std::string secretKey) : secretKey_(std::move(secretKey)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    // The port is left 0 for the system to choose, and getsockname() then tells which one it gave.
    // If a step fails, listener_ returns to -1 and ok() reports it.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        close(listener_);
        listener_ = -1;
        return;
    }
    // Without this, accept() in pump() would block the test's thread once no client is waiting.
    fcntl(listener_, F_SETFL, fcntl(listener_, F_GETFL) | O_NONBLOCK);
    port_ = ntohs(a.sin_port);
}

MasterListService::~MasterListService() {
    closeConnections();
    if (listener_ >= 0) close(listener_);
}

int MasterListService::openConnections() const {
    int open = 0;
    // Closed connections stay in connections_ with fd -1, so the vector's size is not the number
    // open.
    for (const auto& c : connections_) open += c->fd >= 0;
    return open;
}

void MasterListService::drop(Connection& c) {
    if (c.fd >= 0) close(c.fd);
    // Marks the entry closed, which makes a second drop() harmless and stops pump() reading from a
    // descriptor number the system may have reused.
    c.fd = -1;
}

void MasterListService::closeConnections() {
    for (auto& c : connections_) drop(*c);
}

void MasterListService::pump() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd = accept(listener_, reinterpret_cast<sockaddr*>(&peer), &length);
        if (fd < 0) break;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        const int noDelay = 1;
        // Sends small pushes at once instead of letting TCP hold them back to join with later
        // data.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->peerIp = peer.sin_addr.s_addr;
        connections_.push_back(std::move(c));
        ++accepted_;
    }
    for (auto& owned : connections_) {
        Connection& c = *owned;
        while (c.fd >= 0) {
            uint8_t buffer[4096];
            const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
            // Zero means the peer has closed its side. What it sent before that is still in the
            // input and is parsed below.
            if (n == 0) drop(c);
            if (n <= 0) break;
            c.in.insert(c.in.end(), buffer, buffer + n);
        }
        // Everything a client sends starts with its length and a type byte.
        while (c.in.size() >= 3) {
            // The length counts its own two bytes and the type, hence the minimum of 3. A packet
            // that has not fully arrived stays in the input for a later pump.
            const size_t length = (size_t(c.in[0]) << 8) | c.in[1];
            if (length < 3 || c.in.size() < length) break;
            std::vector<uint8_t> packet(c.in.begin(), c.in.begin() + static_cast<long>(length));
            c.in.erase(c.in.begin(), c.in.begin() + static_cast<long>(length));
            if (packet[2] == 0) {
                onRequest(c, packet);
            } else {
                messages_.push_back(Message{packet[2], packet});
                // Nine bytes: length (2), type (1), address (4) and port (2).
                if (packet[2] == 1 && packet.size() == 9) {
                    // A record request: answered with a push of that server.
                    uint32_t ip = 0;
                    // Copied without swapping, since Server::ip is in network order too; the port
                    // is put together by hand because Server::port is in host order.
                    std::memcpy(&ip, &packet[3], 4);
                    const uint16_t port = static_cast<uint16_t>((packet[7] << 8) | packet[8]);
                    for (const Server& s : servers_) {
                        if (s.ip != ip || s.port != port) continue;
                        // Built with the keys this connection last asked for. If no list was sent
                        // yet, sendEnciphered() discards the message.
                        std::vector<uint8_t> body = serverRecord(s, c.keys, keyTypes_, {}, true);
                        std::vector<uint8_t> message;
                        putPort(message, static_cast<uint16_t>(3 + body.size()));
                        message.push_back(2);
                        message.insert(message.end(), body.begin(), body.end());
                        sendEnciphered(c, message);
                    }
                }
            }
        }
    }
}

void MasterListService::onRequest(Connection& c, const std::vector<uint8_t>& bytes) {
    Request r;
    r.bytes = bytes;
    if (bytes.size() < 9 || bytes[3] != 1 || bytes[4] != 3) return drop(c);
    // The version is read low byte first, unlike the options further down: 01 02 00 00 gives
    // 0x201.
    r.gameVersion =
        uint32_t(bytes[5]) | (uint32_t(bytes[6]) << 8) | (uint32_t(bytes[7]) << 16) | (uint32_t(bytes[8]) << 24);
    size_t at = 9;
    std::string keyText;
    // The sum is checked here so that the eight challenge bytes can be copied without running past
    // the packet.
    if (!takeText(bytes, at, r.firstGameName) || !takeText(bytes, at, r.secondGameName) || at + 8 > bytes.size()) {
        return drop(c);
    }
    r.challenge.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + 8));
    at += 8;
    // The options must be exactly the last four bytes; a packet with anything missing or left over
    // closes the connection.
    if (!takeText(bytes, at, r.filter) || !takeText(bytes, at, keyText) || at + 4 != bytes.size()) return drop(c);
    r.options =
        (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
    // "\name" for every key.
    for (size_t start = 0; (start = keyText.find('\\', start)) != std::string::npos;) {
        // For "\hostname\mapname" the first round has start 0 and end 9 and takes "hostname". The
        // second finds no further backslash, takes the rest, and sets start to npos, which ends
        // the loop.
        const size_t end = keyText.find('\\', start + 1);
        r.keys.push_back(keyText.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
        start = end;
    }
    requests_.push_back(r);
    // Kept because later pushes encode their values in this order without naming the keys.
    c.keys = r.keys;

    if (!queryErrorReply_.empty()) {
        // Sent plain and before the cipher is set up. The request has already been recorded, so a
        // test can still inspect it.
        send(c.fd, queryErrorReply_.data(), queryErrorReply_.size(), MSG_NOSIGNAL);
        return drop(c);
    }

    // The header: a length byte, the query flags, filler, the salt's length and the salt.
    const uint8_t salt[6] = {0x5A, 0x13, 0xC7, 0x02, 0x9E, 0x61};
    // The first length, 4, covers the two flag bytes and the two filler bytes.
    std::vector<uint8_t> reply = {static_cast<uint8_t>(4 ^ headerLengthMask),
                                  static_cast<uint8_t>(queryFlags_ >> 8),
                                  static_cast<uint8_t>(queryFlags_),
                                  0x77,
                                  0x88,
                                  static_cast<uint8_t>(sizeof salt ^ saltLengthMask)};
    putRaw(reply, salt, sizeof salt);

    // The cipher's key: the challenge, the salt and the secret key mixed in.
    uint8_t key[8];
    // The eight challenge bytes are the base. The salt changes the first six, and the secret wraps
    // round all eight, each character rotated left by one bit: 0x41 is mixed in as 0x82.
    std::memcpy(key, r.challenge.data(), 8);
    for (size_t j = 0; j < sizeof salt; ++j) key[j % 8] ^= salt[j];
    for (size_t j = 0; j < secretKey_.size(); ++j) {
        const auto ch = static_cast<uint8_t>(secretKey_[j]);
        key[j % 8] ^= static_cast<uint8_t>((ch << 1) | (ch >> 7));
    }
    c.cipher.key(key, sizeof key);
    uint8_t drop256[256] = {};
    // Moves the keystream on by 256 bytes and throws them away. The client must skip the same
    // number, or nothing after the header deciphers.
    c.cipher.apply(drop256, sizeof drop256);

    std::vector<uint8_t> body;
    putRaw(body, &c.peerIp, 4);
    // 0xFFFF in the port's place tells the client that an error text follows instead of a list.
    putPort(body, errorText_.empty() ? defaultPort_ : 0xFFFF);
    if (!errorText_.empty()) {
        put(body, errorText_);
    } else if (hasBodyOverride_) {
        body.insert(body.end(), bodyOverride_.begin(), bodyOverride_.end());
    } else if (!(r.options & 2)) {
        // Reached only when option bit 2 is clear; with it set, the body ends after the address
        // and port. Each key carries its type, and one without a set type is sent as Text.
        body.push_back(static_cast<uint8_t>(r.keys.size()));
        for (const std::string& k : r.keys) {
            const auto t = keyTypes_.find(k);
            body.push_back(t == keyTypes_.end() ? Text : t->second);
            put(body, k);
        }
        body.push_back(static_cast<uint8_t>(sharedValues_.size()));
        // Records refer to these by position, so serverRecord() must be given the same list in the
        // same order.
        for (const std::string& v : sharedValues_) put(body, v);
        for (const Server& s : servers_) {
            const std::vector<uint8_t> record = serverRecord(s, r.keys, keyTypes_, sharedValues_, false);
            body.insert(body.end(), record.begin(), record.end());
        }
        const uint8_t endMarker[5] = {0, 0xFF, 0xFF, 0xFF, 0xFF};
        putRaw(body, endMarker, sizeof endMarker);
    }
    c.cipher.apply(body.data(), body.size());
    // From here on the client shares the cipher's state, so pushes may go out.
    c.ciphering = true;
    reply.insert(reply.end(), body.begin(), body.end());
    // The limit counts the plain header as well as the enciphered body. Zero, or a limit not below
    // the reply's size, sends it whole and keeps the connection.
    if (cutAfter_ && cutAfter_ < reply.size()) {
        reply.resize(cutAfter_);
        send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        return drop(c);
    }
    send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    c.listSent = true;
}

std::vector<uint8_t> MasterListService::serverRecord(const Server& s, const std::vector<std::string>& keys,
                                                     const std::map<std::string, KeyType>& types,
                                                     const std::vector<std::string>& shared, bool pushForm) {
    // The fields have no labels: the flags byte alone tells the reader which follow, so this order
    // must not change. Flags 0x12 give 1 + 4 + 2 + 4 = 11 bytes: flags, address, port and private
    // address.
    std::vector<uint8_t> out;
    out.push_back(s.flags);
    putRaw(out, &s.ip, 4);
    if (s.flags & 0x10) putPort(out, s.port);
    if (s.flags & 0x02) putRaw(out, &s.privateIp, 4);
    if (s.flags & 0x20) putPort(out, s.privatePort);
    if (s.flags & 0x08) putRaw(out, &s.icmpIp, 4);
    if (s.flags & 0x40) {
        for (const std::string& k : keys) {
            const auto v = s.values.find(k);
            const std::string value = v == s.values.end() ? "" : v->second;
            const auto t = types.find(k);
            const KeyType type = t == types.end() ? Text : t->second;
            if (type == Byte) {
                // Empty text is replaced by "0" because std::stoi throws on it, as it does on any
                // text that does not start with a number. Only the low byte is kept, so 300
                // becomes 44.
                out.push_back(static_cast<uint8_t>(std::stoi(value.empty() ? "0" : value)));
            } else if (type == Short) {
                putPort(out, static_cast<uint16_t>(std::stoi(value.empty() ? "0" : value)));
            } else if (pushForm) {
                // A push carries no table of shared values, so the text is written out with no
                // index byte before it.
                put(out, value);
            } else {
                const auto index = std::find(shared.begin(), shared.end(), value);
                // With shared values "dm" and "ctf", "ctf" is the single byte 01, while "koth" is
                // FF followed by the text.
                if (index != shared.end()) {
                    out.push_back(static_cast<uint8_t>(index - shared.begin()));
                } else {
                    out.push_back(0xFF);
                    put(out, value);
                }
            }
        }
    }
    if (s.flags & 0x80) {
        for (const auto& [k, v] : s.pairs) {
            put(out, k);
            put(out, v);
        }
        // An empty name ends the pairs, as their number is not sent.
        out.push_back(0);
    }
    return out;
}

void MasterListService::sendEnciphered(Connection& c, std::vector<uint8_t> bytes) {
    if (c.fd < 0 || !c.ciphering) return;
    // Enciphers a copy, since bytes is taken by value. sendRawMessage() relies on that to hand the
    // same plain message to each connection, whose cipher has its own key and position.
    c.cipher.apply(bytes.data(), bytes.size());
    send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void MasterListService::sendRawMessage(const std::vector<uint8_t>& bytes) {
    for (auto& c : connections_) sendEnciphered(*c, bytes);
}

void MasterListService::sendMessage(uint8_t type, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> message;
    // The 3 is the length field and the type byte: a body of 20 bytes is announced as 23.
    putPort(message, static_cast<uint16_t>(3 + body.size()));
    message.push_back(type);
    message.insert(message.end(), body.begin(), body.end());
    sendRawMessage(message);
}

void MasterListService::pushServer(const Server& server) {
    for (auto& c : connections_) {
        // The record is built anew for each connection, because its values follow the keys that
        // client asked for. The server is not added to servers_, so later lists do not show it.
        std::vector<uint8_t> body = serverRecord(server, c->keys, keyTypes_, {}, true);
        std::vector<uint8_t> message;
        putPort(message, static_cast<uint16_t>(3 + body.size()));
        message.push_back(2);
        message.insert(message.end(), body.begin(), body.end());
        sendEnciphered(*c, message);
    }
}

void MasterListService::removeServer(uint32_t ip, uint16_t port) {
    std::vector<uint8_t> body;
    // The address is expected in network order and the port in host order, as in Server. The
    // message is 00 09 04 and these six bytes; servers_ keeps its entry, so a later list still
    // names the server.
    putRaw(body, &ip, 4);
    putPort(body, port);
    sendMessage(4, body);
}

}  // namespace mv2::testing
