/*
 * Turns handshake messages into bytes and back. Each message is a type byte followed by
 * little-endian fields without padding. Encoding visits the variant with an Encoder that appends
 * to its buffer, while decoding switches on the type byte and checks the exact length before
 * reading, so the field order and offsets on both sides must change together.
 */
#include "platform/net/handshake.h"

#include "platform/net/byte_order.h"

namespace mv2::net {

namespace {
// These values are the first byte on the wire, so both ends must agree on them.
enum Type : uint8_t { kHello = 1, kAccept = 2, kTimeRequest = 3, kTimeReply = 4 };

struct Encoder {
    std::vector<uint8_t> out;
    void u8(uint8_t v) { out.push_back(v); }
    void u16(uint16_t v) {
        // Grows the buffer first, then writes into the new tail.
        out.resize(out.size() + 2);
        PutU16(out.data() + out.size() - 2, v);
    }
    void u32(uint32_t v) {
        out.resize(out.size() + 4);
        PutU32(out.data() + out.size() - 4, v);
    }
    void u64(uint64_t v) {
        out.resize(out.size() + 8);
        PutU64(out.data() + out.size() - 8, v);
    }

    void operator()(const Hello& m) {
        u8(kHello);
        u64(m.clientTime);
        u16(static_cast<uint16_t>(m.password.size()));
        out.insert(out.end(), m.password.begin(), m.password.end());
    }
    void operator()(const Accept& m) {
        u8(kAccept);
        u32(m.clientAsSeen.binaryAddress);
        u16(m.clientAsSeen.port);
        u64(m.echoedClientTime);
        u64(m.hostTime);
    }
    void operator()(const TimeRequest& m) {
        u8(kTimeRequest);
        u64(m.senderTime);
    }
    void operator()(const TimeReply& m) {
        u8(kTimeReply);
        u64(m.echoedTime);
        u64(m.replierTime);
    }
};
}  // namespace

std::vector<uint8_t> EncodeHandshake(const HandshakeMessage& message) {
    Encoder e;
    // The visitor is passed as an lvalue, so the bytes collect in this e.
    std::visit(e, message);
    return e.out;
}

std::optional<HandshakeMessage> DecodeHandshake(const uint8_t* d, size_t n) {
    if (n < 1) return std::nullopt;
    switch (d[0]) {
        case kHello: {
            // The fixed part is 1 type + 8 time + 2 password length = 11 bytes.
            if (n < 11) return std::nullopt;
            size_t len = GetU16(d + 9);
            // The stated length must account for the whole message: a password of 5 bytes needs n
            // == 16.
            if (len > kMaxPasswordLength || n != 11 + len) return std::nullopt;
            return Hello{GetU64(d + 1), std::vector<uint8_t>(d + 11, d + 11 + len)};
        }
        case kAccept:
            // 1 type + 4 address + 2 port + 8 + 8 for the two times = 23, hence the offsets 1, 5,
            // 7 and 15.
            if (n != 23) return std::nullopt;
            return Accept{SystemAddress{GetU32(d + 1), GetU16(d + 5)}, GetU64(d + 7), GetU64(d + 15)};
        case kTimeRequest:
            if (n != 9) return std::nullopt;
            return TimeRequest{GetU64(d + 1)};
        case kTimeReply:
            if (n != 17) return std::nullopt;
            return TimeReply{GetU64(d + 1), GetU64(d + 9)};
        default: return std::nullopt;
    }
}

}  // namespace mv2::net
