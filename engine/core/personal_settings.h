#pragma once

#include <cstdint>

namespace mv2::core {

// With no birthday stored a rider is taken to be this old, so that age-based
// heart-rate guidance starts from a plausible adult.
inline constexpr int kDefaultRiderAge = 30;

// The birthday a profile gets when none is stored: the given date (today)
// kDefaultRiderAge years back, as a date value.
int32_t DefaultBirthday(int month, int day, int year);

}  // namespace mv2::core
