#pragma once

// A sensor box that streams the packets of the PEAK interface, as the PEAK /
// CycleFX sensors, the Kinetics trainer and the Remvaro ergometer do: a sync
// byte 0x80, then ten 7-bit data bytes: steering, two bytes of no meaning
// here, and the heart, crank and wheel periods, each a 14-bit count (high x
// 128 + low) of 4.167 ms ticks. It sends what the test asks for; it listens to
// nothing.

#include "testing/pty_machine.h"

namespace mv2::testing {

class PulsePacketSensor {
public:
    struct Reading {
        int steering = 127;  // raw, 14 bits
        int heartTicks = 0;
        int crankTicks = 0;
        int wheelTicks = 0;
    };

    explicit PulsePacketSensor(const Clock* clock = nullptr) : pty_(clock) {}
    PtyMachine& pty() { return pty_; }

    static Bytes packet(const Reading& r) {
        return {0x80,
                high(r.steering),
                low(r.steering),
                0x00,
                0x00,
                high(r.heartTicks),
                low(r.heartTicks),
                high(r.crankTicks),
                low(r.crankTicks),
                high(r.wheelTicks),
                low(r.wheelTicks)};
    }
    void send(const Reading& r) { pty_.send(packet(r)); }

private:
    static uint8_t high(int value) { return static_cast<uint8_t>((value >> 7) & 0x7F); }
    static uint8_t low(int value) { return static_cast<uint8_t>(value & 0x7F); }

    PtyMachine pty_;
};

}  // namespace mv2::testing
