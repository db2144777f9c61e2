#pragma once

#include <array>
#include <cstdint>
#include <functional>

// The Computrainer's 7-byte binary frames (codes 5 and 48: versions X.41 and 45.43;
// code 6: the PC1 upgrade). Byte 0 is a check byte, byte 3 a class, byte 4 a command
// or data code, byte 5 a value and byte 6 a flag byte whose bit 7 marks the end of the
// frame; no other byte may have bit 7 set. In the commands the value's low bit travels
// in the flag byte (0xE0 even, 0xC1 odd) and byte 5 carries value / 2.
namespace ergolink {

inline constexpr int kComputrainerX41 = 5;
inline constexpr int kComputrainerPC1 = 6;
inline constexpr int kComputrainer4543 = 48;

using ComputrainerFrame = std::array<uint8_t, 7>;

// L0..L3: check byte, command, value and flag of the load frame.
struct ComputrainerLoad {
    uint8_t check, command, value, flag;
    bool operator==(const ComputrainerLoad&) const = default;
};
// A flat road: what goes out before the first grade has been computed.
inline constexpr ComputrainerLoad kComputrainerNeutralLoad{0x61, 0x08, 0x00, 0xE0};

// The load bytes for a target grade in percent.
ComputrainerLoad ComputrainerLoadBytes(int deviceCode, float gradePercent);

// The eight command frames the host sends in turn (56 bytes), for the code's table.
// Weight and targets are halved into one value byte each and limited to what a value
// byte can carry below the end bit.
std::array<ComputrainerFrame, 8> ComputrainerCommandTable(int deviceCode, const ComputrainerLoad& load, int weightLb,
                                                          int targetHigh, int targetLow);

// A frame ends with the end bit in byte 6; code 48 also needs bytes 0..2 zero.
bool IsValidComputrainerFrame(int deviceCode, const ComputrainerFrame& frame);

// Slides the frame along the byte stream until it is valid: shift left by one and take
// the next byte into the end. `readByte` returns false when nothing more has come.
// Returns whether a valid frame stands in `frame`.
bool ResynchroniseComputrainerFrame(int deviceCode, ComputrainerFrame& frame,
                                    const std::function<bool(uint8_t&)>& readByte);

// The machine's sensor presence bits: class 0x40 or 0x20 frames with codes 0x58..0x5F.
void ApplyComputrainerSensorPresence(const ComputrainerFrame& frame, bool& hasCadence, bool& hasHeartRate);

// The last machine values of the loop, updated from each valid frame.
struct ComputrainerValues {
    float speed = 0.0f;
    int cadence = 0;
    int heartRate = 0;
    int watts = 0;
};
// Takes cadence, heart rate (unless `externalHeartRate`), power and speed from a valid
// frame, after its sensor presence has been applied.
void DecodeComputrainerFrame(int deviceCode, const ComputrainerFrame& frame, bool hasCadence, bool hasHeartRate,
                             bool externalHeartRate, ComputrainerValues& values);

}  // namespace ergolink
