#pragma once

// The packet of the PEAK sensor interface, which the Kinetics trainer and the
// Remvaro ergometer send as well: a sync byte 0x80 (the only byte with bit 7
// set), then ten 7-bit data bytes. Bytes 1-2 carry a steering reading, bytes
// 5-6, 7-8 and 9-10 the periods of the heart, crank and wheel pulses, each a
// 14-bit count (high x 128 + low) of 4.167 ms ticks.

#include <cstdint>
#include <string>

namespace ergolink::pulse {

inline constexpr uint8_t kSync = 0x80;
inline constexpr int kPacketSize = 11;

// A tick count in whole milliseconds (integer arithmetic, as the sensors' makers give it).
inline int periodMs(int ticks) { return ticks * 4167 / 10000; }

struct Packet {
    uint8_t bytes[kPacketSize] = {};

    // The 14-bit value of data bytes `high` and `high` + 1.
    int value(int high) const { return bytes[high] * 128 + bytes[high + 1]; }
    int steeringRaw() const { return value(1); }
    int heartPeriodMs() const { return periodMs(value(5)); }
    int crankPeriodMs() const { return periodMs(value(7)); }
    int wheelPeriodMs() const { return periodMs(value(9)); }
};

enum class ReadResult {
    Nothing,  // no byte came
    Refused,  // bytes came that make no packet (see refusal())
    Packet,
};

// Reads one packet per call from hPort: looks for the sync byte, then waits
// for the rest of the packet in steps of 20 ms, at most 70 of them (less when
// the session stops meanwhile). A packet with a data byte that has bit 7 set
// is refused; when that byte is a sync byte, it starts the next packet, so a
// cut-off packet does not take the one after it along.
class PacketReader {
public:
    ReadResult read(Packet& packet);
    // What was wrong with the bytes of the last refused read.
    const std::string& refusal() const { return refusal_; }
    void reset() { held_ = 0; }

private:
    ReadResult refuse(std::string why);
    // Keeps the bytes from the first sync byte at or after `from` for the next read.
    void keepFromSync(int from);

    uint8_t bytes_[kPacketSize] = {};
    int held_ = 0;
    std::string refusal_;
};

// Speeds smoothed over the last three: the first three are taken as they
// are, from the fourth on the speed is their sum x 0.333.
class SpeedHistory {
public:
    float add(float speed);
    void reset() { count_ = 0; }

private:
    float speeds_[3] = {};
    int count_ = 0;
};

// Beats per minute of a heart period in ms: 0 without a period, and 0 above
// 236 or below 30 (no heart beats so).
int heartRateFromPeriod(int periodMs);
// Revolutions per minute of a crank period in ms: 0 without a period, and 0
// above 200 or below 10.
int cadenceFromPeriod(int periodMs);
// Miles per hour of a wheel period in ms for a wheel circumference in mm.
inline float wheelSpeedMph(float wheelCircMm, int periodMs) {
    return periodMs > 0 ? wheelCircMm * 2.233f / static_cast<float>(periodMs) : 0.0f;
}
// The power curve of the Kinetics fluid trainer at a speed in mph.
int kineticsCurveWatts(float speedMph);

}  // namespace ergolink::pulse
