// The arithmetic of the sensor machines that time pulses: periods, rates and
// their limits, wheel speeds, power curves, the smoothing of speeds and heart
// rates, and the raw steering.

#include "Ergolink/core/heart_rate_ring.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/core/raw_steering.h"
#include "Ergolink/core/stats_store.h"
#include "Ergolink/devices/blackburn/exerscape.h"
#include "Ergolink/devices/peak/peak_sensors.h"
#include "Ergolink/devices/peak/pulse_packet.h"
#include "Ergolink/devices/wheelpulse/wheel_pulse_sensor.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace ergolink;

TEST(SensorArithmetic, PeriodsAndRatesWithTheirLimits) {
    EXPECT_EQ(pulse::periodMs(2400), 1000);
    EXPECT_EQ(pulse::periodMs(1920), 800);
    EXPECT_EQ(pulse::periodMs(2), 0) << "fewer than one millisecond is no period";

    struct Case {
        int periodMs, heartRate, cadence;
    };
    const Case cases[] = {
        {0, 0, 0},        // no period, no rate
        {800, 75, 75},    //
        {254, 236, 0},    // 236 bpm is a heart rate; 236 rpm no cadence
        {253, 0, 0},      // 237 bpm is not
        {2068, 0, 29},    // 29 bpm is not either
        {2000, 30, 30},   //
        {300, 200, 200},  // 200 rpm is the highest cadence
        {298, 201, 0},    //
        {6000, 0, 10},    // 10 rpm the lowest cadence; 10 bpm no heart rate
        {6001, 0, 0},     //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.periodMs);
        EXPECT_EQ(pulse::heartRateFromPeriod(c.periodMs), c.heartRate);
        EXPECT_EQ(pulse::cadenceFromPeriod(c.periodMs), c.cadence);
    }
}

TEST(SensorArithmetic, SpeedsAndPower) {
    EXPECT_NEAR(pulse::wheelSpeedMph(2096.0f, 1000), 4.680f, 1e-3f);
    EXPECT_EQ(pulse::kineticsCurveWatts(pulse::wheelSpeedMph(2096.0f, 1000)), 26);
    EXPECT_EQ(pulse::kineticsCurveWatts(1e30f), 9999) << "a wild speed gives a bounded power";
    EXPECT_FLOAT_EQ(pulse::wheelSpeedMph(2096.0f, 0), 0.0f);

    EXPECT_NEAR(exerscapeSpeedMph(300), 15.53f, 5e-3f);
    EXPECT_FLOAT_EQ(exerscapeSpeedMph(0), 0.0f);

    // A 2096 mm wheel: no period counts from its no-data time-out of 4820 ms on.
    EXPECT_NEAR(pulseSpeedMph(2096.0f, 300, 4820), 15.60f, 5e-3f);
    EXPECT_GT(pulseSpeedMph(2096.0f, 4819, 4820), 0.0f);
    EXPECT_FLOAT_EQ(pulseSpeedMph(2096.0f, 4820, 4820), 0.0f);
    EXPECT_FLOAT_EQ(pulseSpeedMph(2096.0f, 0, 4820), 0.0f);
}

TEST(SensorArithmetic, PeakCalibrationPowerByRoundedSpeed) {
    InitComStuff();
    g_ComStuff.nPeakCalibration = 1;
    LoadPeakCalibration();
    struct Case {
        float speed, wheel;
        int watts;
    };
    const Case cases[] = {
        {20.0f, 2096.0f, 7},   // row 5: 64 x 20 x 12.5 / 2096
        {14.96f, 2096.0f, 3},  // rounds to 15: row 0, 42
        {30.0f, 2096.0f, 12},  // row 10 and at most 25 mph: 86 x 25 x 12.5 / 2096
        {20.0f, 30.0f, 0},     // no wheel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        EXPECT_EQ(peakCalibratedWatts(c.speed, c.wheel), c.watts);
    }
}

TEST(SensorArithmetic, SpeedHistorySmoothsFromTheFourthSpeed) {
    pulse::SpeedHistory history;
    EXPECT_FLOAT_EQ(history.add(4.0f), 4.0f);
    EXPECT_FLOAT_EQ(history.add(5.0f), 5.0f);
    EXPECT_FLOAT_EQ(history.add(6.0f), 6.0f);
    EXPECT_FLOAT_EQ(history.add(7.0f), (5.0f + 6.0f + 7.0f) * 0.333f);
    history.reset();
    EXPECT_FLOAT_EQ(history.add(9.0f), 9.0f);
}

TEST(SensorArithmetic, HeartRateIsTheTrimmedMeanOfTheRing) {
    clearSampleRings();
    EXPECT_EQ(pushHeartRate(75), 75) << "the first rate fills the ring";
    EXPECT_EQ(pushHeartRate(0), 75) << "one missed beat does not show";
    EXPECT_EQ(pushHeartRate(150), 75) << "nor one doubled beat";
    const int ring[10] = {60, 70, 80, 90, 100, 110, 120, 130, 140, 150};
    EXPECT_EQ(trimmedMeanOfTen(ring), 105);
    const int firstOfEqual[10] = {90, 50, 90, 50, 70, 70, 70, 70, 70, 70};
    EXPECT_EQ(trimmedMeanOfTen(firstOfEqual), (90 + 50 + 70 * 6) / 8);
}

TEST(SensorArithmetic, RawSteeringTakesTheFirstReadingAsStraightAhead) {
    InitComStuff();
    g_ComStuff.nSteerOffset = 999;
    g_ComStuff.nDeadZone = 5;
    g_ComStuff.fTurnMultiplier = 2.0f;
    EXPECT_EQ(turnFromRawSteering(40), 0);
    EXPECT_EQ(g_ComStuff.nSteerOffset, -40);
    struct Case {
        int offset, turn;
    };
    const Case cases[] = {{44, 0}, {45, 2}, {35, -2}, {60, 32}, {1000, 128}, {-1000, -128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(turnFromRawSteering(c.offset), c.turn);
    }
    g_ComStuff.bReverseSteering = true;
    EXPECT_EQ(turnFromRawSteering(60), -32);
}

}  // namespace
