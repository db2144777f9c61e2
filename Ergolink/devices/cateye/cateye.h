#pragma once

// The Cateye trainer with its RS232C kit (code 26): an inline machine of the
// generic loop. The trainer sends records of 'B' and decimal digits that end
// in CR or LF, with power, heart rate and cadence and a two-digit check;
// records of 'A' acknowledge commands. After each 'B' record the loop sends
// the load as "I" and three digits. Speed comes from cadence and the virtual
// gear, the load from the cadence model.

#include "Ergolink/core/inline_machine.h"

#include <optional>
#include <string_view>

namespace ergolink {

// The values of a 'B' record (with its line end) whose check matches: the
// sum of the digits of positions 1 .. n-4 modulo 100 against the two digits
// before the line end. A record that is too short for its fields, holds
// anything but digits or fails its check gives none.
struct CateyeValues {
    int watts = 0, heartRate = 0, cadence = 0;
};
std::optional<CateyeValues> parseCateyeRecord(std::string_view record);

// A record buffer longer than this without a line end is refused.
inline constexpr int kCateyeRecordBuffer = 50;

extern const InlineMachine kCateyeMachine;  // 26

}  // namespace ergolink
