#pragma once

#include <cstddef>
#include <cstdint>

namespace mv2::online::natneg {

// The wire layout of negotiation packets. Every packet starts with a 12-byte
// header: six magic bytes, the protocol version, the packet type and the cookie
// in network order.

constexpr uint8_t kMagic[6] = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2};
constexpr uint8_t kVersion = 4;
constexpr size_t kHeaderLength = 12;

enum PacketType : uint8_t {
    kInit = 0,
    kInitAck = 1,
    kErt = 2,
    kErtEcho = 3,
    kConnect = 5,
    kConnectAck = 6,
    kConnectPing = 7,
    kReport = 13,
    kReportAck = 14,
    kPreinit = 15,
    kPreinitAck = 16
};

constexpr size_t kPreinitLength = 18;
constexpr size_t kPreinitAckMinimum = 18;
constexpr size_t kInitFixedLength = 22;  // plus the game name's length
constexpr size_t kConnectMinimum = 20;   // CONNECT and CONNECT_PING
constexpr size_t kConnectPingLength = 20;
constexpr size_t kOtherMinimum = 21;  // every other type received
constexpr size_t kConnectAckLength = 21;
constexpr size_t kErtEchoLength = 21;
constexpr size_t kReportLength = 73;
constexpr size_t kReportGameNameLength = 50;
constexpr size_t kReceiveBufferLength = 512;

// Offsets of the bodies.
constexpr size_t kPreinitAckServerState = 13;
constexpr uint8_t kServerStateBothPresent = 2;
constexpr size_t kInitAckPortType = 12;
constexpr size_t kConnectPartnerIp = 12;
constexpr size_t kConnectPartnerPort = 16;
constexpr size_t kConnectFinish = 19;
constexpr size_t kPingGotYourData = 18;

// The INIT copies: through the game socket (GP) or to server 1..3.
constexpr int kPortTypeGame = 0;
constexpr int kPortTypeCount = 4;

// What the REPORT says of the router: never determined by this client.
constexpr uint32_t kNatTypeUnknown = 6;
constexpr uint32_t kMappingSchemeUnknown = 0;

bool hasMagic(const uint8_t* data, size_t length);
uint32_t readCookie(const uint8_t* data);
uint32_t readBigEndian32(const uint8_t* at);
uint16_t readBigEndian16(const uint8_t* at);

void writeHeader(uint8_t* packet, PacketType type, uint32_t cookie);
size_t buildPreinit(uint8_t packet[kPreinitLength], uint32_t cookie, int clientIndex, uint32_t clientId);
// Returns the length, 0 when the game name does not fit the buffer.
size_t buildInit(uint8_t* packet, size_t capacity, uint32_t cookie, int portType, int clientIndex, bool usesGameSocket,
                 uint32_t localIp, uint16_t localPort, const char* gameName);
size_t buildConnectAck(uint8_t packet[kConnectAckLength], uint32_t cookie, int clientIndex);
// address: what the sender believes the receiver's IP is (network order); port in host order.
size_t buildConnectPing(uint8_t packet[kConnectPingLength], uint32_t cookie, uint32_t address, uint16_t port,
                        bool gotYourData, bool finished);
size_t buildReport(uint8_t packet[kReportLength], uint32_t cookie, int clientIndex, bool success, const char* gameName);

}  // namespace mv2::online::natneg
