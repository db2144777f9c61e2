#pragma once

// The True Fitness treadmill (code 109), an inline machine of the generic
// loop. Frames are 0xFF, a command byte, its data and a check byte; the host
// asks for the status (heart rate, speed) and sets the incline in steps of
// 0.5 %.

#include "Ergolink/core/inline_machine.h"

#include <cstdint>
#include <vector>

namespace ergolink {

// NOT((sum of the bytes modulo 256) OR 0x80).
uint8_t trueCheckByte(const uint8_t* bytes, int count);
// 0xFF, the command, the data and the check byte.
std::vector<uint8_t> trueFrame(uint8_t command, std::vector<uint8_t> data = {});
// The incline level of a grade: tenths of a percent held to 0 .. 150, in
// steps of five rounded half up (0 .. 30).
int trueInclineLevel(float grade);

extern const InlineMachine kTrueTreadmillMachine;  // code 109

}  // namespace ergolink
