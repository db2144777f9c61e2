#pragma once

// The Minoura ICE trainer (code 16), an inline machine of the generic loop. It
// answers a "MINOURA" hand-shake, then sends 7-byte records of speed, power,
// heart rate and cadence; its load is one byte, the grade in tenths.

#include "Ergolink/core/inline_machine.h"

#include <cstdint>

namespace ergolink {

struct MinouraRecord {
    float speed = 0;  // mph
    int watts = 0;
    int heartRate = 0;
    int cadence = 0;
};

// Byte 0 km/h, bytes 1..2 power low byte first, byte 3 heart rate, byte 4 cadence.
MinouraRecord decodeMinouraRecord(const uint8_t* record);
// The grade in tenths of a percent as a signed byte, held to -12.0 .. 12.0 %.
uint8_t minouraLoadByte(float grade);

extern const InlineMachine kMinouraMachine;  // code 16

}  // namespace ergolink
