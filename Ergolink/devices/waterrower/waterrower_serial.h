#pragma once

// The Waterrower on its serial port (code 305, 1200 baud), an inline machine
// of the generic loop. The rower sends short messages, each a type byte and
// its data: heart rate (0xFB), a stroke (0xFC), power samples (0xFD),
// activity (0xFE) and stroke rate with speed (0xFF).

#include "Ergolink/core/inline_machine.h"

namespace ergolink {

extern const InlineMachine kWaterrowerSerialMachine;  // code 305

}  // namespace ergolink
