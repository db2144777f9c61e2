#pragma once

// The Korvane sensor box (code 2): an inline machine of the generic loop that
// answers one-byte queries for speed (0xFF), cadence (0xFE) and steering
// (0xFD) with the query byte and a value byte. Cadence is asked about once
// every 15.3 s; speed and steering in between. It takes no load.

#include "Ergolink/core/inline_machine.h"

#include <cstdint>

namespace ergolink {

inline constexpr uint8_t kKorvaneSpeedQuery = 0xFF;
inline constexpr uint8_t kKorvaneCadenceQuery = 0xFE;
inline constexpr uint8_t kKorvaneSteeringQuery = 0xFD;
// Sent three times before the port closes.
inline constexpr uint8_t kKorvaneGoodbye = 0x55;

extern const InlineMachine kKorvaneMachine;  // 2

}  // namespace ergolink
