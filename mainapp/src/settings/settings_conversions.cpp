/*
 * Converts weights, birthdays and sample rates between the units the records store and those the
 * menus use. The functions hold no state, and whole-number weights and birthdays pass through
 * clamped, so an extreme input ends at an int32 limit instead of wrapping.
 */
#include "mainapp/src/settings/settings_conversions.h"

#include "engine/core/date_value.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace mv2::mainapp {

namespace {

int32_t clamped(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Whole units of a value in tenths, the last digit rounding half up.
int32_t roundedTenths(int64_t tenths) { return clamped(tenths / 10 + (tenths % 10 >= 5 ? 1 : 0)); }

// A float from the menus as a whole number within the int32 range (not a number is 0).
int64_t truncated(double value) {
    if (!std::isfinite(value)) return 0;
    // The limits are tested before the cast, because casting an out-of-range double to an integer
    // is undefined.
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int64_t>(value);
}

// The position is the choice number the menus send, so the order must match the sampleRateList
// entries.
constexpr int32_t kSampleRates[] = {1, 5, 15, 30, 60, 180, 300};
constexpr int32_t kUnlistedSampleRate = 15;

// The leading integer at `position`, as atoi reads it.
int numberAt(std::string_view text, size_t position, size_t digits) {
    std::string part(text.substr(position, digits));
    return std::atoi(part.c_str());
}

}  // namespace

// 150 pounds: 15000000 / 22046 is 680 tenths, so 68 kilograms. The product is made in 64 bits and
// cannot overflow.
int32_t PoundsToKilograms(int32_t pounds) { return roundedTenths(int64_t{pounds} * 100000 / 22046); }

// 68 kilograms: 1499128 / 1000 is 1499 tenths, and the last digit 9 rounds up to 150 pounds.
int32_t KilogramsToPounds(int32_t kilograms) { return roundedTenths(int64_t{kilograms} * 22046 / 1000); }

int32_t StoredWeightFromPounds(float pounds, bool metric) {
    if (!metric) return clamped(truncated(pounds));
    double kilograms = static_cast<double>(pounds) * 0.453597;
    int64_t whole = truncated(kilograms);
    return clamped(whole + (kilograms - static_cast<double>(whole) >= 0.5 ? 1 : 0));
}

float WeightInPounds(int32_t weight, bool metric) {
    if (!metric) return static_cast<float>(weight);
    return static_cast<float>(static_cast<double>(int64_t{weight} * 22046) * 0.0001);
}

std::optional<int32_t> BirthdayFromMenuDate(std::string_view date) {
    if (date.size() < 7) return std::nullopt;
    int month = numberAt(date, 0, 2);
    int day = numberAt(date, 3, 2);
    int year = numberAt(date, 6, 9);
    if (month < 1 || month > 12) return std::nullopt;
    // "01/05/1980" becomes 1980 * 1000 + 5 = 1980005.
    return clamped(int64_t{year} * 1000 + CDateValue::DayOfYear(month, day, year));
}

int32_t SampleRateSeconds(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(std::size(kSampleRates))) return index;
    return kSampleRates[index];
}

int32_t SampleRateIndex(int32_t seconds) {
    for (size_t i = 0; i < std::size(kSampleRates); ++i)
        if (kSampleRates[i] == seconds) return static_cast<int32_t>(i);
    // 15 lies past the last choice, so SampleRateSeconds returns it unchanged, as 15 seconds.
    return kUnlistedSampleRate;
}

}  // namespace mv2::mainapp
