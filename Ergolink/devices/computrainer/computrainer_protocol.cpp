/*
 * Translates between ride values and the machine's 7-byte frames, without touching a port or
 * shared state. Outward, a grade becomes four load bytes, which join weight and targets in a table
 * of eight frames. Inward, a frame must first be made valid, then have its sensor presence
 * applied, and only then be decoded, which changes just the values that frame bears on. Code 48
 * shares its load encoding with the PC1 but its command table and value decoding with X.41.
 */
#include "Ergolink/devices/computrainer/computrainer_protocol.h"
#include "Ergolink/core/safe_convert.h"

#include <algorithm>

namespace ergolink {

namespace {

bool oneOf(uint8_t b, std::initializer_list<uint8_t> set) { return std::find(set.begin(), set.end(), b) != set.end(); }

// A value byte must stay below the end bit, or the machine reads it as a frame's end.
uint8_t halfValue(int value) { return uint8_t(std::clamp(value, 0, 255) / 2); }
// Limits the value just as halfValue does, so both parts describe the same number: 175 travels as
// 87 with 0xC1, and 300 is cut to 255, sent as 127 with 0xC1.
uint8_t oddFlag(int value) { return (std::clamp(value, 0, 255) & 1) ? 0xC1 : 0xE0; }

ComputrainerFrame frame(uint8_t check, uint8_t command, uint8_t value, uint8_t flag) {
    return {check, 0x00, 0x00, 0x16, command, value, flag};
}

// Takes tenths of a percent, limited to -9.0 % to 15.0 %. Uphill, 35 gives check 0x50, command
// 0x08, value 0x11 and the odd flag 0xC1.
ComputrainerLoad loadX41(int g) {
    if (g == -1) g = 0;  // a hair below flat counts as flat
    g = std::clamp(g, -90, 150);
    if (g > 0) return {uint8_t(0x61 - g / 2), 0x08, uint8_t(g / 2), uint8_t(g % 2 ? 0xC1 : 0xE0)};
    if (g == 0) return kComputrainerNeutralLoad;
    // At -76 the sum reaches 0x7F, the highest byte below the end bit, so from -77 on the check
    // starts again at 0. For -35 it is 17 + 0x59 = 0x6A.
    uint8_t check = g > -77 ? uint8_t((-g) / 2 + 0x59) : uint8_t((-g - 77) / 2);
    // Division truncates toward zero, so -35 gives -17 + 0x80 = 0x6F; the remainder of an odd
    // negative is -1, which still counts as odd.
    return {check, 0x0F, uint8_t(g / 2 + 0x80), uint8_t(g % 2 ? 0xC2 : 0xE3)};
}

// Grades beyond these make the check byte 0x80 or more, which the machine would read
// as the end of the frame: -6.0 % to 19.5 % is what the frame can carry.
constexpr int kMinGradeTenths4543 = -60;
// At 195 the check is 0x61 - 97 = 0, and 196 would wrap to 0xFF. At the other end -60 gives 0x7F
// and -61 would give 0x80.
constexpr int kMaxGradeTenths4543 = 195;

// Works on the 16-bit two's complement of the grade, so the shift rounds down where loadX41
// truncates: -35 gives check 0x61 + 18 = 0x73, command 0x0F, value 0x6E and flag 0xC1 ^ 0x22 =
// 0xE3.
ComputrainerLoad loadPC1And4543(int g) {
    g = std::clamp(g, kMinGradeTenths4543, kMaxGradeTenths4543);
    const unsigned word = unsigned(g) & 0xFFFF;
    uint8_t flag = uint8_t((g % 2 ? 0xC1 : 0xE0) ^ (g < 0 ? 0x22 : 0x00));
    return {uint8_t(0x61 - (g >> 1)), uint8_t(((word >> 8) & 0x0F) | 0x08), uint8_t((word >> 1) & 0x7F), flag};
}

}  // namespace

ComputrainerLoad ComputrainerLoadBytes(int deviceCode, float gradePercent) {
    // Truncated toward zero; both encodings limit it far inside this range.
    const int g = clampedTrunc(gradePercent * 10.0f, -1000, 1000);
    return deviceCode == kComputrainerX41 ? loadX41(g) : loadPC1And4543(g);
}

std::array<ComputrainerFrame, 8> ComputrainerCommandTable(int deviceCode, const ComputrainerLoad& L, int weightLb,
                                                          int targetHigh, int targetLow) {
    // Only this frame's check byte follows its value; the other frames carry fixed ones.
    const ComputrainerFrame load = frame(L.check, L.command, L.value, L.flag);
    if (deviceCode == kComputrainerPC1) {
        return {load,
                frame(0x59, 0x10, 0x00, 0xE0),
                frame(0x00, 0x18, halfValue(weightLb), oddFlag(weightLb)),
                frame(0x00, 0x24, halfValue(targetHigh), oddFlag(targetHigh)),
                frame(0x00, 0x2C, halfValue(targetLow), 0xE0),
                frame(0x35, 0x34, 0x00, 0xE0),
                frame(0x3E, 0x38, 0x73, 0xE0),
                frame(0x3E, 0x38, 0x73, 0xE0)};
    }
    return {frame(0x29, 0x40, 0x00, 0xE0),
            load,
            frame(0x59, 0x10, 0x00, 0xE0),
            frame(0x06, 0x18, halfValue(weightLb), oddFlag(weightLb)),
            frame(0x7A, 0x24, halfValue(targetHigh), oddFlag(targetHigh)),
            frame(0x63, 0x2C, halfValue(targetLow), 0xE0),
            frame(0x39, 0x30, 0x00, 0xE0),
            frame(0x2A, 0x3F, 0x7F, 0xE3)};
}

bool IsValidComputrainerFrame(int deviceCode, const ComputrainerFrame& f) {
    if (!(f[6] & 0x80)) return false;
    if (deviceCode == kComputrainer4543 && (f[0] || f[1] || f[2])) return false;
    return true;
}

bool ResynchroniseComputrainerFrame(int deviceCode, ComputrainerFrame& f,
                                    const std::function<bool(uint8_t&)>& readByte) {
    // Reads nothing when the frame is already valid. If the end bit stands at index 3, three bytes
    // of the next frame are already held and four more complete it. When the bytes run out, f is
    // left partly shifted and not valid.
    while (!IsValidComputrainerFrame(deviceCode, f)) {
        uint8_t next;
        if (!readByte(next)) return false;
        std::rotate(f.begin(), f.begin() + 1, f.end());
        f[6] = next;
    }
    return true;
}

void ApplyComputrainerSensorPresence(const ComputrainerFrame& f, bool& hasCadence, bool& hasHeartRate) {
    // Within 0x58 to 0x5F, bit 2 of the code stands for cadence and bit 1 for heart rate: 0x5C
    // means cadence alone, 0x5A heart rate alone, 0x5E both. Other codes leave both flags as they
    // were.
    if (f[3] != 0x40 && f[3] != 0x20) return;
    if (oneOf(f[4], {0x5C, 0x5D, 0x5E, 0x5F})) hasCadence = true;
    if (oneOf(f[4], {0x58, 0x59, 0x5A, 0x5B})) hasCadence = false;
    if (oneOf(f[4], {0x5A, 0x5B, 0x5E, 0x5F})) hasHeartRate = true;
    if (oneOf(f[4], {0x58, 0x59, 0x5C, 0x5D})) hasHeartRate = false;
}

namespace {

int valueWithLowBit(const ComputrainerFrame& f) { return f[5] * 2 + (f[6] & 1); }

void decodeX41(const ComputrainerFrame& f, ComputrainerValues& v) {
    const bool dataFrame = f[0] == 0 && f[1] == 0 && f[2] == 0 && f[3] == 0x40;
    // The extra one is decided by this list and not by the flag's lowest bit: 0xC2 adds one
    // although that bit is clear.
    const bool plusOne = oneOf(f[6], {0xC1, 0xC2, 0xBA});
    const bool highHalf = oneOf(f[6], {0xC2, 0x83, 0xBA, 0xFB});
    // A value of 22 with flag 0xC2 gives 44 + 1 + 256 = 301 watts.
    if (dataFrame && f[4] == 0x10) v.watts = f[5] * 2 + (plusOne ? 1 : 0) + (highHalf ? 256 : 0);
    if (dataFrame && f[4] >= 8 && f[4] <= 15) {
        const int n = f[5] * 2 + (plusOne ? 1 : 0);
        // Each code step adds 10 and the high half 5: code 10, value 100 and flag 0x83 give 4 + 5
        // + 20 = 29. A result above 60 is taken as 0.
        const float s = float(n) * 0.02f + (highHalf ? 5.0f : 0.0f) + float(f[4] * 10 - 80);
        v.speed = (s < 0.0f || s > 60.0f) ? 0.0f : s;
    }
}

void decodePC1(const ComputrainerFrame& f, ComputrainerValues& v) {
    const bool highHalf = oneOf(f[6], {0xC2, 0x83});
    if (f[4] == 0x10) v.watts = (f[5] + (highHalf ? 128 : 0)) * 2;
    if (f[4] >= 8 && f[4] <= 15 && f[1] == 0) {
        // Code 9 with value 64 and no high half gives 50 + 1800 - 1600 = 250, a speed of 12.8. The
        // power tested below usually comes from an earlier frame, so the speed stays 0 until power
        // has been seen; at 900 or more with power, the old speed is kept.
        const int n = (f[5] * 100) / 128 + (highHalf ? 100 : 0) + f[4] * 200 - 1600;
        if (n < 900 && v.watts > 0)
            v.speed = float(n) * 0.05f + 0.3f;
        else if (v.watts == 0)
            v.speed = 0.0f;
    }
}

}  // namespace

void DecodeComputrainerFrame(int deviceCode, const ComputrainerFrame& f, bool hasCadence, bool hasHeartRate,
                             bool externalHeartRate, ComputrainerValues& v) {
    // The PC1 keeps its last cadence while the sensor is away; the others report none.
    if (!hasCadence) {
        if (deviceCode != kComputrainerPC1) v.cadence = 0;
    } else if (f[4] == 0x34) {
        v.cadence = valueWithLowBit(f);
    }
    // With an external heart rate device the value is left as the caller passed it in.
    if (!externalHeartRate) {
        if (!hasHeartRate)
            v.heartRate = 0;
        else if (oneOf(f[4], {0x18, 0x1A, 0x1C}))
            v.heartRate = valueWithLowBit(f);
    }
    if (deviceCode == kComputrainerPC1)
        decodePC1(f, v);
    else
        decodeX41(f, v);
}

}  // namespace ergolink
