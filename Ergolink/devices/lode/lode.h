#pragma once

// The Lode ergometer (code 15): an inline machine of the generic loop that
// speaks short text commands "<unit>,<command>\r" and answers
// "<unit>,<value>\r". The unit number comes from the answer to the reset
// command in the test; the power target goes out as "<unit>,SP<watts>\r".

#include "Ergolink/core/inline_machine.h"

#include <optional>
#include <string_view>

namespace ergolink {

// The unit number the reset answer gave (0 until then) and the power target.
extern int g_nLodeUnit;
extern int g_nLodeWatts;

// The bytes of one answer, held across passes. It never holds more than its 50
// bytes: an answer that grows past them without its CR is dropped.
inline constexpr int kLodeReplyBuffer = 50;
inline constexpr int kLodeReadPerPass = 26;

// "<unit>,<value>" (the CR already taken off): both whole numbers.
struct LodeAnswer {
    int unit = 0;
    int value = 0;
};
std::optional<LodeAnswer> parseLodeAnswer(std::string_view text);

extern const InlineMachine kLodeMachine;  // 15

}  // namespace ergolink
