/*
 * Builds the text frames a host sends to a reference machine and takes apart the frames that come
 * back. Every outgoing command passes through one helper, which wraps the data digits in STX and
 * ETX and adds the checksum. Incoming text is tested in stages: shape, then checksum, then the
 * fields at fixed offsets. The functions hold no state, so they can be called in any order.
 */
#include "Ergolink/devices/reference/reference_frames.h"

#include <cstdlib>

namespace ergolink {

namespace {
// The checksum goes last because it sums the frame built so far. Identify is STX, "00", ETX: 2 +
// 48 + 48 + 3 = 101, so the frame ends in "65".
std::string commandFrame(int command, const std::string& data = {}) {
    std::string frame;
    AppendChar(frame, kStx);
    AppendHexByte(frame, command);
    frame += data;
    AppendChar(frame, kEtx);
    AppendHexByte(frame, ReferenceChecksum(frame));
    return frame;
}
}  // namespace

void AppendChar(std::string& text, char c) {
    // The text is NUL-terminated in the protocol's sense: a NUL ends it.
    if (c != '\0') text.push_back(c);
}

char HexDigitChar(int value) {
    if (value < 10) return char('0' + value);
    if (value < 16) return char('A' + value - 10);
    return '\0';
}

void AppendHexByte(std::string& text, int value) {
    // Past this check both digits are below 16, so no NUL comes back and no digit is dropped.
    if (value < 0 || value > 255) return;
    AppendChar(text, HexDigitChar(value / 16));
    AppendChar(text, HexDigitChar(value % 16));
}

void AppendHexWord(std::string& text, int value) {
    // The mask keeps both halves within a byte, so four digits are written for any value; -1
    // becomes "FFFF".
    value &= 0xFFFF;
    AppendHexByte(text, value >> 8);
    AppendHexByte(text, value & 0xFF);
}

uint8_t HexPairToByte(const char* pair) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 0;
    };
    return uint8_t(digit(pair[0]) * 16 + digit(pair[1]));
}

uint8_t ReferenceChecksum(std::string_view frameFromStx) {
    // Starting from the ETX gives the same sum whether the text passed still has its ETX, as in
    // commandFrame, or has been cut before it, as in HasValidReferenceChecksum.
    unsigned sum = uint8_t(kEtx);
    for (char c : frameFromStx) {
        if (c == kEtx) break;
        sum += uint8_t(c);
    }
    return uint8_t(sum);
}

std::string ReferenceIdentifyFrame() { return commandFrame(kRefIdentify); }
std::string ReferenceStopFrame() { return commandFrame(kRefStop); }
std::string ReferenceRequestDataFrame() { return commandFrame(kRefRequestData); }

std::string ReferenceStartFrame(int sentWeight, bool kilograms) {
    std::string data;
    // 150 lb is sent as 170, so the data reads "00AA" and then "00" for pounds.
    AppendHexWord(data, sentWeight);
    AppendHexByte(data, kilograms ? 1 : 0);
    return commandFrame(kRefStart, data);
}

std::string ReferenceSetGradeFrame(int gradeTenths) {
    std::string data;
    // The sign has a byte of its own, 1 for downhill: -50 (-5.0 %) gives "01" and "32".
    AppendHexByte(data, gradeTenths < 0 ? 1 : 0);
    int magnitude = std::abs(gradeTenths);
    AppendHexByte(data, magnitude > 255 ? 255 : magnitude);
    return commandFrame(kRefSetGrade, data);
}

int ReferenceStartWeight(int weightLb, int weightKg, bool inKg) { return inKg ? weightKg + 32 : weightLb + 20; }

bool IsCompleteReferenceFrame(std::string_view text) {
    // The size test comes first because it keeps the index size - 3 inside the text.
    return text.size() >= 4 && text.front() == kStx && text[text.size() - 3] == kEtx;
}

bool HasValidReferenceChecksum(std::string_view frame) {
    if (!IsCompleteReferenceFrame(frame)) return false;
    // The sum runs over the bytes before the ETX that closes this frame; a stray ETX
    // inside makes the frame invalid rather than shortening the sum.
    std::string_view body = frame.substr(0, frame.size() - 3);
    if (body.find(kEtx) != std::string_view::npos) return false;
    // The checksum's digits count in either case: a machine that writes them
    // in lower case still sends a sound frame.
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        // Unlike HexPairToByte, which counts a bad digit as 0, this marks it so that the frame is
        // refused.
        return -1;
    };
    const int high = digit(frame[frame.size() - 2]);
    const int low = digit(frame[frame.size() - 1]);
    if (high < 0 || low < 0) return false;
    return high * 16 + low == ReferenceChecksum(body);
}

int ReferenceFrameCommand(std::string_view frame) {
    if (frame.size() < 3) return -1;
    return HexPairToByte(frame.data() + 1);
}

std::optional<ReferenceIdentifyReply> ParseReferenceIdentifyReply(std::string_view frame) {
    // Twelve bytes put the ETX at index 9 at the earliest, so the pairs read at 3 and 7 lie before
    // it.
    if (frame.size() < 12 || !HasValidReferenceChecksum(frame)) return std::nullopt;
    uint8_t caps = HexPairToByte(frame.data() + 3);
    ReferenceIdentifyReply reply;
    reply.hasPower = caps & 0x02;
    reply.hasCadence = caps & 0x04;
    reply.hasHeartRate = caps & 0x08;
    reply.hasSteering = caps & 0x10;
    reply.metric = HexPairToByte(frame.data() + 7) == 0x01;
    return reply;
}

std::optional<ReferenceDataReply> ParseReferenceDataReply(std::string_view frame) {
    if (frame.size() < kReferenceDataReplyLength || !HasValidReferenceChecksum(frame) ||
        ReferenceFrameCommand(frame) != kRefRequestData)
        return std::nullopt;
    const char* f = frame.data();
    ReferenceDataReply reply;
    // High byte first: "00C8" is 0 * 256 + 200, or 20.0 in the machine's speed unit.
    reply.speedRaw = HexPairToByte(f + 3) * 256 + HexPairToByte(f + 5);
    reply.power = HexPairToByte(f + 7) * 256 + HexPairToByte(f + 9);
    reply.cadence = HexPairToByte(f + 11);
    reply.heartRate = HexPairToByte(f + 13);
    reply.steeringRaw = HexPairToByte(f + 15);
    reply.status = HexPairToByte(f + 17);
    return reply;
}

}  // namespace ergolink
