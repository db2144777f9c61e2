#pragma once

#include "online/peer/peer_transport.h"

#include <cstdint>

namespace mv2::online {

// The datagrams of the peer transport. Values are big-endian. A transport message
// begins 0xFE 0xFE and a type byte; anything else is an application's own datagram.
constexpr unsigned char PeerMagic = 0xFE;
constexpr int PeerTransportHeader = 3;                    // FE FE type
constexpr int PeerReliableHeader = PeerReliableOverhead;  // FE FE type serial(2) acknowledgement(2)

// Reliable types: numbered, acknowledged and resent until acknowledged.
enum PeerReliableType : unsigned char {
    PeerMsgData = 0,
    PeerMsgChallenge = 1,          // challenge(32)
    PeerMsgResponseChallenge = 2,  // response(32) challenge(32)
    PeerMsgResponseInitial = 3,    // response(32) initial message
    PeerMsgAccept = 4,
    PeerMsgReject = 5,  // the acceptor's message
    PeerMsgClose = 6,
    PeerMsgKeepAlive = 7,
    PeerLastReliableType = 7,
};

// Unreliable control types.
enum PeerControlType : unsigned char {
    PeerMsgAck = 100,     // serial(2): the sender's next expected serial
    PeerMsgNak = 101,     // first(2) [last(2)]: resend these
    PeerMsgPing = 102,    // anything: returned with the type turned into 103
    PeerMsgPong = 103,    // "time" and the pinging side's tick count (4, little-endian)
    PeerMsgClosed = 104,  // the sender has no open connection for this address
};

constexpr int PeerAckLength = 5;
constexpr int PeerNakShortLength = 5;
constexpr int PeerNakLongLength = 7;
constexpr int PeerPongLength = 11;

// Serial a comes before b when a - b, read as a signed 16-bit value, is negative,
// so numbering wraps after 65535.
inline bool PeerSerialBefore(uint16_t a, uint16_t b) { return static_cast<int16_t>(static_cast<uint16_t>(a - b)) < 0; }

inline uint16_t PeerReadU16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline void PeerWriteU16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

inline bool PeerIsTransportMessage(const unsigned char* data, int length) {
    return length >= PeerTransportHeader && data[0] == PeerMagic && data[1] == PeerMagic;
}

}  // namespace mv2::online
