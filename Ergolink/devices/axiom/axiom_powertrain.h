#pragma once

// The Axiom PowerTrain trainers on a serial port: code 3 "Axiom PowerTrain",
// 31 "Axiom PowerTrain II", 34 "Axiom PowerTrain 3". The trainer streams one
// status byte every 10 ms whose bits are wheel and crank pulses, heart beats
// and console buttons; the library times the pulses itself and answers every
// batch with one brake byte looked up in a power table by speed and power.

#include "Ergolink/core/device_module.h"

#include <cstdint>

namespace ergolink {

int AxiomOpen();
int AxiomTest(int open);
int AxiomStart();
void AxiomLoop();
void AxiomSetLoad(uint8_t brake);
void AxiomClose();

// Means of the ring entries that are set (above -1 for speeds, 0 or above for
// ints, integer division); 0 for an empty ring.
float AverageOfTenSpeeds(const float (&ring)[10]);
int AverageOfTenInts(const int (&ring)[10]);

// The power table row of a speed, held to the table: 0 .. 24 (codes 3 and 31:
// a descent's speed runs past the last row), 0 .. 10 (code 34).
int axiomRow(int code, float speed);
// The brake byte for a power at a speed: the first level of the speed's row
// that takes at least the power (counted at most 900 W); beyond the row, the
// speed is lowered in steps of 0.1 mph down to 1.31 mph. Level x 10 + 20, at
// most 255.
uint8_t axiomBrakeByte(int code, float speed, int watts);

extern const DeviceModule kAxiomModule;  // 3, 31, 34

}  // namespace ergolink
