/*
 * Writes and reads the fixed byte layouts of negotiation packets. The build functions place the
 * common header through writeHeader, fill the body at fixed offsets and return the length to send.
 * Numbers are moved byte by byte, so the host's byte order does not matter: cookie and ports are
 * big-endian, the client id and the report's router fields little-endian.
 */
#include "online/natneg/natneg_packets.h"

#include "online/core/text_copy.h"

#include <cstring>

namespace mv2::online::natneg {

namespace {

void writeBigEndian32(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}

void writeLittleEndian32(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 16);
    at[3] = uint8_t(value >> 24);
}

}  // namespace

// A null pointer or fewer than six bytes gives false, so a datagram of unknown length can be
// passed.
bool hasMagic(const uint8_t* data, size_t length) {
    return data && length >= sizeof kMagic && std::memcmp(data, kMagic, sizeof kMagic) == 0;
}

uint32_t readBigEndian32(const uint8_t* at) {
    return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | at[3];
}

// The bytes 0x1A 0x2B give 0x1A2B, which is 6699.
uint16_t readBigEndian16(const uint8_t* at) { return uint16_t((at[0] << 8) | at[1]); }

uint32_t readCookie(const uint8_t* data) { return readBigEndian32(data + 8); }

void writeHeader(uint8_t* packet, PacketType type, uint32_t cookie) {
    std::memcpy(packet, kMagic, sizeof kMagic);
    packet[6] = kVersion;
    packet[7] = type;
    writeBigEndian32(packet + 8, cookie);
}

size_t buildPreinit(uint8_t packet[kPreinitLength], uint32_t cookie, int clientIndex, uint32_t clientId) {
    writeHeader(packet, kPreinit, cookie);
    packet[12] = uint8_t(clientIndex);
    packet[13] = 0;
    writeLittleEndian32(packet + 14, clientId);
    return kPreinitLength;
}

size_t buildInit(uint8_t* packet, size_t capacity, uint32_t cookie, int portType, int clientIndex, bool usesGameSocket,
                 uint32_t localIp, uint16_t localPort, const char* gameName) {
    const size_t nameLength = std::strlen(gameName);
    // The fixed 22 bytes include the name's terminating null: a four-letter name makes 26 bytes,
    // with name and null at offsets 21 to 25.
    const size_t length = kInitFixedLength + nameLength;
    if (length > capacity) return 0;
    writeHeader(packet, kInit, cookie);
    packet[12] = uint8_t(portType);
    packet[13] = uint8_t(clientIndex);
    packet[14] = usesGameSocket ? 1 : 0;
    std::memcpy(packet + 15, &localIp, 4);  // already in network order
    packet[19] = uint8_t(localPort >> 8);
    packet[20] = uint8_t(localPort);
    std::memcpy(packet + 21, gameName, nameLength + 1);
    return length;
}

size_t buildConnectAck(uint8_t packet[kConnectAckLength], uint32_t cookie, int clientIndex) {
    // Bytes 12 and 14 to 20 get no value below and go out as zero.
    std::memset(packet, 0, kConnectAckLength);
    writeHeader(packet, kConnectAck, cookie);
    packet[13] = uint8_t(clientIndex);
    return kConnectAckLength;
}

size_t buildConnectPing(uint8_t packet[kConnectPingLength], uint32_t cookie, uint32_t address, uint16_t port,
                        bool gotYourData, bool finished) {
    writeHeader(packet, kConnectPing, cookie);
    std::memcpy(packet + 12, &address, 4);  // already in network order
    packet[16] = uint8_t(port >> 8);
    packet[17] = uint8_t(port);
    packet[18] = gotYourData ? 1 : 0;
    packet[19] = finished ? 1 : 0;
    return kConnectPingLength;
}

size_t buildReport(uint8_t packet[kReportLength], uint32_t cookie, int clientIndex, bool success,
                   const char* gameName) {
    // Callers pass an uninitialised stack buffer, so it is cleared first; byte 12, for one, is not
    // written again. The name field fills offsets 23 to 72, the end of the packet.
    std::memset(packet, 0, kReportLength);
    writeHeader(packet, kReport, cookie);
    packet[13] = uint8_t(clientIndex);
    packet[14] = success ? 1 : 0;
    writeLittleEndian32(packet + 15, kNatTypeUnknown);
    writeLittleEndian32(packet + 19, kMappingSchemeUnknown);
    CopyTextBounded(reinterpret_cast<char*>(packet + 23), gameName, kReportGameNameLength);
    return kReportLength;
}

}  // namespace mv2::online::natneg
