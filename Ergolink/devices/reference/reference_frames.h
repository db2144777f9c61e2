#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The library's own text protocol for exercise machines. A frame is printable
// hexadecimal text between an STX and an ETX, then a two-digit checksum:
//   STX, command (2 digits), data (2 digits a byte, 16-bit values as 4 digits, high
//   byte first), ETX, checksum = low 8 bits of the sum of every byte STX..ETX.
// Acknowledgements are the single bytes ACK and NAK.
namespace ergolink {

inline constexpr char kStx = 0x02;
inline constexpr char kEtx = 0x03;
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;

enum ReferenceCommand : int {
    kRefIdentify = 0x00,
    kRefStart = 0x01,
    kRefStop = 0x02,
    kRefRequestData = 0x03,
    kRefSetGrade = 0x04,
};

// Frame text building. Each appending function appends at the end of the text.
void AppendChar(std::string& text, char c);
// '0'..'9' for 0..9 (below 0: '0' plus the value), 'A'..'F' for 10..15, NUL from 16 on.
char HexDigitChar(int value);
// Two digits of a byte. A value outside 0..255 has no two-digit form and appends nothing.
void AppendHexByte(std::string& text, int value);
// Four digits, high byte first; the value is taken modulo 65536.
void AppendHexWord(std::string& text, int value);
// The byte two characters denote; characters other than '0'..'9' and 'A'..'F'
// (lower-case letters too) count 0. Reads exactly two characters.
uint8_t HexPairToByte(const char* pair);
// Low 8 bits of 3 (the ETX) plus the sum of the bytes before the first ETX.
uint8_t ReferenceChecksum(std::string_view frameFromStx);

// Complete frames of the commands a host sends.
std::string ReferenceIdentifyFrame();
// Weight already offset as sent (pounds + 20, or kilograms + 32 with unit 1).
std::string ReferenceStartFrame(int sentWeight, bool kilograms);
std::string ReferenceStopFrame();
std::string ReferenceRequestDataFrame();
// Grade in tenths of a percent; the magnitude is limited to 25.5 %, the most that its
// one byte carries.
std::string ReferenceSetGradeFrame(int gradeTenths);

// The weight field of the start command: pounds + 20, or with kilograms kilograms + 32.
int ReferenceStartWeight(int weightLb, int weightKg, bool inKg);

// A received frame whose STX opens the text and whose ETX stands three bytes before
// its end, with the checksum digits after it matching the bytes through the ETX.
bool IsCompleteReferenceFrame(std::string_view text);
bool HasValidReferenceChecksum(std::string_view frame);

struct ReferenceIdentifyReply {
    bool hasPower = false;
    bool hasCadence = false;
    bool hasHeartRate = false;
    bool hasSteering = false;
    bool metric = false;  // speed in tenths of km/h rather than tenths of mph
};
// Needs a complete frame of at least 12 bytes with a valid checksum.
std::optional<ReferenceIdentifyReply> ParseReferenceIdentifyReply(std::string_view frame);

struct ReferenceDataReply {
    int speedRaw = 0;  // tenths of mph, or tenths of km/h for a metric machine
    int power = 0;
    int cadence = 0;
    int heartRate = 0;
    int steeringRaw = 127;  // 0..255, centre 127
    uint8_t status = 0;     // bit 0 ready / button A, bit 1 B, bit 2 C, bit 3 D
};
inline constexpr size_t kReferenceDataReplyLength = 22;
// Needs a complete command-03 frame long enough for every field, with a valid checksum.
std::optional<ReferenceDataReply> ParseReferenceDataReply(std::string_view frame);

// Command number of a received frame (characters 1 and 2).
int ReferenceFrameCommand(std::string_view frame);

}  // namespace ergolink
