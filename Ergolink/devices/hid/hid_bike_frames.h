#pragma once

// The USB HID bikes and treadmills carry the reference protocol's text frames inside
// HID reports. Output report: the report ID 0, the number of frame bytes, the frame,
// zeros to the device's output-report length. Input report: the report ID, then an
// ACK or NAK in byte 1, or a frame that begins with STX somewhere after the ID.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ergolink {

// Empty when the frame and its two header bytes do not fit the output-report length.
std::vector<uint8_t> hidBikeOutputReport(const std::string& frame, size_t outputReportLength);

// The capability byte of an identify reply as held after the reads (the report ID in
// byte 0, the frame from byte 1): STX, "00", the capability byte as two hex digits,
// two more digits, ETX. Nullopt for anything else.
struct HidBikeCapabilities {
    bool power = false;      // bit 1
    bool cadence = false;    // bit 2
    bool heartRate = false;  // bit 3
    bool steering = false;   // bit 4
};
std::optional<HidBikeCapabilities> parseHidBikeIdentify(const uint8_t* held, size_t count);

// The fields of a data reply ("03"), from its STX up to its ETX at offset 20 or later,
// every field two or four hex digits (high byte first). The checksum is not tested.
struct HidBikeData {
    int speedTenthsKmh = 0;
    int power = 0;
    int cadence = 0;
    int heartRate = 0;
    int steeringRaw = 127;  // 0..255, centre 127
    uint8_t buttons = 0;
};
std::optional<HidBikeData> parseHidBikeData(std::string_view frame);

// The frame at the start of the held bytes once whatever comes before its STX is
// dropped: from the STX to two bytes past the first ETX. Drops the bytes before the
// STX from `held` (all of them when there is none); nullopt while the frame is not
// whole.
std::optional<std::string> takeHidBikeFrame(std::vector<uint8_t>& held);

// Whether a frame's command (its first hex pair) is this one.
bool hidBikeFrameIs(std::string_view frame, int command);

inline constexpr float kTenthKmhToMph = 0.06213f;

}  // namespace ergolink
