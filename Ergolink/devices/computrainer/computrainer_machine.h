#pragma once

// The Computrainer machines as inline machines (codes 5 and 48: versions X.41 and
// 45.43; code 6: the PC1 upgrade): their start and load steps for the dispatchers and
// their pass bodies for the generic loop.

#include "Ergolink/core/inline_machine.h"
#include "Ergolink/devices/computrainer/computrainer_protocol.h"

namespace ergolink {

// The load bytes that the set-load step prepares and the loop sends (under g_csLoad).
extern ComputrainerLoad g_ComputrainerLoad;

extern const InlineMachine kComputrainerX41Machine;  // codes 5 and 48
extern const InlineMachine kComputrainerPC1Machine;  // code 6

}  // namespace ergolink
