/*
 * Translates between the protocol's text frames and HID reports: one part packs a frame into an
 * output report, another cuts a whole frame out of the bytes read, and the parsers turn its hex
 * fields into numbers. Nothing is kept here between calls, and input that does not fit the format
 * yields an empty result.
 */
#include "Ergolink/devices/hid/hid_bike_frames.h"

#include "Ergolink/devices/reference/reference_frames.h"

#include <algorithm>

namespace ergolink {

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The value of `digits` hex digits at `at`, or -1 when one is no upper-case hex digit.
int hexField(std::string_view text, size_t at, size_t digits) {
    if (at + digits > text.size()) return -1;
    // Callers ask for two or four digits, so the value stays at or below 65535 and -1 is free to
    // mean failure.
    int value = 0;
    for (size_t i = 0; i < digits; ++i) {
        if (!isHexDigit(text[at + i])) return -1;
        value = value * 16 + (text[at + i] <= '9' ? text[at + i] - '0' : text[at + i] - 'A' + 10);
    }
    return value;
}

// The buttons fill offsets 18 and 19, so the ETX cannot come before 20.
constexpr size_t kDataEtxAt = 20;

}  // namespace

std::vector<uint8_t> hidBikeOutputReport(const std::string& frame, size_t outputReportLength) {
    // The frame's length goes into one byte, hence the limit of 255.
    if (frame.size() > 255 || frame.size() + 2 > outputReportLength) return {};
    std::vector<uint8_t> report(outputReportLength, 0);
    report[1] = uint8_t(frame.size());
    std::copy(frame.begin(), frame.end(), report.begin() + 2);
    return report;
}

std::optional<HidBikeCapabilities> parseHidBikeIdentify(const uint8_t* held, size_t count) {
    if (!held || count < 11) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(held), count);
    if (text[1] != kStx || hexField(text, 2, 2) != kRefIdentify || text[8] != kEtx) return std::nullopt;
    const int caps = hexField(text, 4, 2);
    if (caps < 0 || hexField(text, 6, 2) < 0) return std::nullopt;
    HidBikeCapabilities c;
    // A capability byte of 1A sets bits 1, 3 and 4: power, heart rate and steering, but no
    // cadence.
    c.power = caps & 0x02;
    c.cadence = caps & 0x04;
    c.heartRate = caps & 0x08;
    c.steering = caps & 0x10;
    return c;
}

std::optional<HidBikeData> parseHidBikeData(std::string_view frame) {
    const size_t etx = frame.find(kEtx);
    if (frame.empty() || frame[0] != kStx || etx == std::string_view::npos || etx < kDataEtxAt) return std::nullopt;
    if (hexField(frame, 1, 2) != kRefRequestData) return std::nullopt;
    HidBikeData d;
    d.speedTenthsKmh = hexField(frame, 3, 4);
    d.power = hexField(frame, 7, 4);
    d.cadence = hexField(frame, 11, 2);
    d.heartRate = hexField(frame, 13, 2);
    d.steeringRaw = hexField(frame, 15, 2);
    const int buttons = hexField(frame, 18, 2);
    // Offset 17 is not interpreted.
    if (std::min({d.speedTenthsKmh, d.power, d.cadence, d.heartRate, d.steeringRaw, buttons}) < 0) return std::nullopt;
    d.buttons = uint8_t(buttons);
    return d;
}

std::optional<std::string> takeHidBikeFrame(std::vector<uint8_t>& held) {
    const auto stx = std::find(held.begin(), held.end(), uint8_t(kStx));
    held.erase(held.begin(), stx);
    if (held.size() < 2) return std::nullopt;
    const auto etx = std::find(held.begin(), held.end(), uint8_t(kEtx));
    // The ETX and the two bytes after it make three; with fewer, the bytes stay held for the next
    // read.
    if (etx == held.end() || held.end() - etx < 3) return std::nullopt;
    return std::string(held.begin(), etx + 3);
}

// A frame too short for a command gives -1 and so matches no command code.
bool hidBikeFrameIs(std::string_view frame, int command) { return hexField(frame, 1, 2) == command; }

}  // namespace ergolink
