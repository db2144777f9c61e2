/*
 * Checks the conversions between the menus' values and the records' units: weights, birth dates
 * and sample rates. The weight cases pin down where rounding, truncation and clamping apply, the
 * date cases which texts give a value, and the sample rate cases how listed and unlisted values
 * map.
 */
#include "mainapp/src/settings/settings_conversions.h"

#include <gtest/gtest.h>

#include <limits>

namespace mv2::mainapp {
namespace {

TEST(WeightConversion, SwitchingUnitsRoundsTheTenths) {
    struct Case {
        const char* name;
        int32_t from, to;
        bool toMetric;
    } cases[] = {
        {"150 lb are 680 tenths of a kilogram", 150, 68, true},
        {"68 kg are 1499 tenths of a pound, rounded up", 68, 150, false},
        {"684 tenths round down", 151, 68, true},
        {"689 tenths round up", 152, 69, true},
        {"nothing stays nothing", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.toMetric ? PoundsToKilograms(c.from) : KilogramsToPounds(c.from), c.to);
    }
}

// Input is in pounds and the flag says whether the rider is metric. 151 lb / 2.2046 is 68.49 and
// gives 68, while an imperial rider's 150.9 loses its fraction.
TEST(WeightConversion, AWeightFromTheMenusIsStoredInTheRidersUnit) {
    EXPECT_EQ(StoredWeightFromPounds(150.0f, true), 68) << "68.0396 kg: the remainder is below one half";
    EXPECT_EQ(StoredWeightFromPounds(151.0f, true), 68) << "68.49 kg";
    EXPECT_EQ(StoredWeightFromPounds(152.0f, true), 69) << "68.946 kg rounds up";
    EXPECT_EQ(StoredWeightFromPounds(150.9f, false), 150) << "pounds are truncated";
    // Values no weight has must not overflow on their way into the record.
    EXPECT_EQ(StoredWeightFromPounds(std::numeric_limits<float>::infinity(), false), 0);
    // A finite value that is too large is clamped to the largest integer, whereas infinity gives
    // 0.
    EXPECT_EQ(StoredWeightFromPounds(1e30f, false), std::numeric_limits<int32_t>::max());
    // Counted in tenths this result is about 9.7 billion, so the step before rounding needs more
    // than 32 bits.
    EXPECT_EQ(PoundsToKilograms(std::numeric_limits<int32_t>::max()), 974092192);
}

TEST(WeightConversion, AMetricRiderIsShownInPounds) {
    EXPECT_FLOAT_EQ(WeightInPounds(70, true), 154.322f);
    EXPECT_FLOAT_EQ(WeightInPounds(150, false), 150.0f);
}

// The value is year * 1000 + day of the year: March 1, 2004 is 31 + 29 + 1 = 61, giving 2004061.
// The separator may vary.
TEST(BirthdayValue, MenuDatesCountTheDaysOfTheYear) {
    struct Case {
        const char* date;
        std::optional<int32_t> value;
    } cases[] = {
        {"03/01/2004", 2004061},  // a leap year adds its day from March on
        {"03/01/2003", 2003060},      {"01-01-1970", 1970001},      {"12:31:1999", 1999365},
        {"02.29.2000", 2000060},      {"13/01/2000", std::nullopt},  // no such month
        {"00/10/2000", std::nullopt}, {"03/01", std::nullopt},       // too short to hold a year
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(BirthdayFromMenuDate(c.date), c.value);
    }
}

TEST(SampleRates, ChoicesAndSecondsMapBothWays) {
    const int32_t seconds[] = {1, 5, 15, 30, 60, 180, 300};
    for (int32_t index = 0; index < 7; ++index) {
        EXPECT_EQ(SampleRateSeconds(index), seconds[index]);
        EXPECT_EQ(SampleRateIndex(seconds[index]), index);
    }
    // 15 lies outside the choices 0 to 6, so it cannot be taken for one of them.
    EXPECT_EQ(SampleRateIndex(10), 15) << "a rate that is not offered";
    EXPECT_EQ(SampleRateSeconds(9), 9) << "another index stays as given";
    EXPECT_EQ(SampleRateSeconds(-1), -1);
}

}  // namespace
}  // namespace mv2::mainapp
