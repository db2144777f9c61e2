#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mv2::mainapp {

// The unit and code conversions between the settings records and the menus.
// Weights are whole numbers in the rider's unit (pounds, or kilograms with metric
// units); a conversion is made in tenths and rounded half up, as stored profiles
// were made. Results are held within the int32 range.

int32_t PoundsToKilograms(int32_t pounds);
int32_t KilogramsToPounds(int32_t kilograms);
// A weight the menus give in pounds, as stored in the rider's unit.
int32_t StoredWeightFromPounds(float pounds, bool metric);
// The stored weight in pounds, as the menus show it.
float WeightInPounds(int32_t weight, bool metric);

// The birthday value (year x 1000 + day of the year) of a menu date "mm?dd?yyyy",
// read by position; none when the text is too short or the month is not 1..12.
std::optional<int32_t> BirthdayFromMenuDate(std::string_view date);

// Seconds of the sample-rate choices 0..6; another index stays as it is.
int32_t SampleRateSeconds(int32_t index);
// The choice of a sample rate in seconds; 15 for a rate that is not offered.
int32_t SampleRateIndex(int32_t seconds);

}  // namespace mv2::mainapp
