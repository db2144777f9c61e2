#include "Ergolink/core/physics.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ergolink;

class Physics : public ::testing::Test {
protected:
    void SetUp() override {
        InitComStuff();
        ComStuffSetBodyWeight(165, false);
    }
};

TEST_F(Physics, PowerBalanceOfARiderWithTwentyPoundsOfBike) {
    // 20 mph = 8.94 m/s; mass (165 + 20) x 0.4545 = 84.08 kg.
    EXPECT_NEAR(HLDXGetTestNUGSWatts(20.0f, 0.0f, 0, 0, 20), 168, 1);
    EXPECT_NEAR(HLDXGetTestNUGSWatts(20.0f, 5.0f, 0, 0, 20), 536, 1);
    // Steep descent: the balance is negative and counts as no load.
    EXPECT_EQ(HLDXGetTestNUGSWatts(20.0f, -10.0f, 0, 0, 20), 0);
}

TEST_F(Physics, PowerFollowsAtTwiceTheGapPerSecond) {
    // Balance 168 W from 100 W in 50 ms: 10 % of the gap.
    EXPECT_EQ(WattsFromSpeed(20.0f, 0.0f, 100, 50, 20), 106);
    // A step lost in the truncation still moves one watt.
    EXPECT_EQ(WattsFromSpeed(20.0f, 0.0f, 167, 1, 20), 168);
    EXPECT_EQ(WattsFromSpeed(20.0f, 0.0f, 170, 1, 20), 169);
    // Long passes land on the balance instead of swinging past it.
    for (uint32_t dt : {500u, 800u, 2000u}) {
        SCOPED_TRACE(dt);
        EXPECT_EQ(WattsFromSpeed(20.0f, 0.0f, 0, dt, 20), 168);
        EXPECT_EQ(WattsFromSpeed(20.0f, 0.0f, 400, dt, 20), 168);
    }
    // A descent pulls the load toward 0.
    EXPECT_LT(WattsFromSpeed(20.0f, -10.0f, 100, 100, 20), 100);
    g_ComStuff.nFixedWatts = 123;
    EXPECT_EQ(WattsFromSpeed(20.0f, 5.0f, 0, 0, 20), 123);
}

TEST_F(Physics, SpeedFromPowerConvergesInQuarterMilePerHourSteps) {
    // No session: the speed stays.
    EXPECT_FLOAT_EQ(MovantrisGetSpeedFromWatts(200, 12.0f, 0.0f, 20), 12.0f);

    g_ComStuff.bRunning = true;
    float speed = 0.0f;
    for (int call = 0; call < 200; ++call) {
        const float next = MovantrisGetSpeedFromWatts(200, speed, 0.0f, 20);
        ASSERT_LE(std::fabs(next - speed), 0.25f + 1e-5f);
        speed = next;
    }
    EXPECT_NEAR(speed, 21.25f, 0.1f);

    // No power on a flat road: down by 0.25 per call to a standstill.
    EXPECT_FLOAT_EQ(MovantrisGetSpeedFromWatts(0, 1.0f, 0.0f, 20), 0.75f);
    EXPECT_NEAR(MovantrisGetSpeedFromWatts(0, 0.1f, 0.0f, 20), 0.0f, 1e-3f);
    // Huge power is held at 50 mph.
    EXPECT_LE(MovantrisGetSpeedFromWatts(100000, 49.9f, 0.0f, 20), 50.0f);
    // A steep descent without power gives a number, never NaN.
    EXPECT_TRUE(std::isfinite(MovantrisGetSpeedFromWatts(0, 30.0f, -20.0f, 20)));
}

TEST_F(Physics, DraftingGrade) {
    EXPECT_NEAR(MovantrisGetDraftingGrade(20.0f, 0.0f, 20), -1.19f, 0.01f);
    EXPECT_LT(MovantrisGetDraftingGrade(10.0f, 3.0f, 20), 3.0f);
    // At a standstill, the limit: the grade itself.
    EXPECT_FLOAT_EQ(MovantrisGetDraftingGrade(0.0f, 4.0f, 20), 4.0f);
    EXPECT_FLOAT_EQ(MovantrisGetDraftingGrade(0.0f, 0.0f, 20), 0.0f);
}

TEST_F(Physics, GradeFromSpeedsAndRoadLoad) {
    EXPECT_FLOAT_EQ(GradeFromSpeeds(0.0f, 20.0f, 3.0f, 20), 0.0f);
    EXPECT_FLOAT_EQ(GradeFromSpeeds(20.0f, -1.0f, 3.0f, 20), 0.0f);
    // Same speeds: the grade comes back.
    EXPECT_NEAR(GradeFromSpeeds(20.0f, 20.0f, 3.0f, 20), 3.0f, 1e-4f);
    // Virtual rider faster than the machine: a steeper grade for the machine.
    EXPECT_GT(GradeFromSpeeds(15.0f, 20.0f, 0.0f, 20), 0.0f);
    // 20 mph flat: 0.1839 x 8.94^2 + 0.049 x 84.08 = 18.82 N.
    EXPECT_NEAR(RoadLoadForce(20.0f, 0.0f, 20), 18.82f, 0.02f);
}

TEST_F(Physics, GearRatiosAndCadenceSpeed) {
    EXPECT_FLOAT_EQ(GetGearRatio(0), 1.1f);
    EXPECT_FLOAT_EQ(GetGearRatio(1), 1.1f);
    EXPECT_FLOAT_EQ(GetGearRatio(10), 2.527f);
    EXPECT_FLOAT_EQ(GetGearRatio(20), 4.42f);
    EXPECT_FLOAT_EQ(GetGearRatio(21), 4.42f);
    EXPECT_FLOAT_EQ(GetGearRatio(-3), 4.42f);
    EXPECT_FLOAT_EQ(SpeedFromCadence(90, 14), 90 * 3.0f * 0.078125f);
}

TEST_F(Physics, AutoShiftOneGearPerTwoSeconds) {
    uint32_t down = 0, up = 0;
    // Low cadence: down after two seconds, then again two seconds later.
    int gear = 10;
    for (uint32_t t = 1000; t <= 3100; t += 100) gear = AutoShiftGear(gear, 60, t, down, up);
    EXPECT_EQ(gear, 9);
    // Gear 1 stays and restarts its timer.
    down = up = 0;
    gear = 1;
    for (uint32_t t = 1000; t <= 4000; t += 100) gear = AutoShiftGear(gear, 60, t, down, up);
    EXPECT_EQ(gear, 1);
    EXPECT_GE(down, 3000u);
    // High cadence at gear 20 stays.
    down = up = 0;
    gear = 20;
    for (uint32_t t = 1000; t <= 4000; t += 100) gear = AutoShiftGear(gear, 100, t, down, up);
    EXPECT_EQ(gear, 20);
    // 85 rpm above gear 6 is below the up-shift limit of 90 and above the down-shift limit.
    down = up = 0;
    gear = 8;
    for (uint32_t t = 1000; t <= 6000; t += 100) gear = AutoShiftGear(gear, 85, t, down, up);
    EXPECT_EQ(gear, 8);
    down = up = 0;
    gear = 4;
    for (uint32_t t = 1000; t <= 3100; t += 100) gear = AutoShiftGear(gear, 85, t, down, up);
    EXPECT_EQ(gear, 5);
}

TEST_F(Physics, WattsFromCadence) {
    // m = 190 lb; F = 0.0859 x 100 + 0.0532 x 190 = 18.698; times 6.283 x 0.334 x 0.985 x 1.5 x 1.503.
    EXPECT_EQ(WattsFromCadence(14, 90, 10.0f, 0.0f), 87);
    // A climb adds 4.44 x m x grade to the force.
    EXPECT_GT(WattsFromCadence(14, 90, 10.0f, 5.0f), 87);
}

TEST_F(Physics, PeakLoadTableFromItsColumn) {
    g_ComStuff.nPeakCalibration = 1;
    LoadPeakCalibration();
    EXPECT_EQ(PeakLoadTable[0], 42);
    EXPECT_EQ(PeakLoadTable[1], 47);
    EXPECT_EQ(PeakLoadTable[20], 121);
    g_ComStuff.nPeakCalibration = 38;
    LoadPeakCalibration();
    EXPECT_EQ(PeakLoadTable[0], 70);
    EXPECT_EQ(PeakLoadTable[15], 0);
}

// The calibrations the sensors' makers gave, and the rules every column keeps.
TEST(PeakCalibration, KeepsTheGivenValuesAndNeverFalls) {
    const float column1[kPeakRows] = {42,   47.25, 52.5, 56.5, 60.5,  64.5, 70,    75.5, 79,    82.5, 86,
                                      89.5, 93,    96.5, 100,  103.5, 107,  110.5, 114,  117.5, 121};
    for (int row = 0; row < kPeakRows; ++row) EXPECT_FLOAT_EQ(PeakCalibrationTable[row][0], column1[row]) << row;
    struct Given {
        int row, column;
        float value;
    };
    for (const Given& g :
         {Given{0, 2, 45}, Given{10, 2, 86}, Given{20, 2, 123.5f}, Given{0, 3, 30}, Given{10, 3, 65.5f},
          Given{20, 3, 93}, Given{0, 37, 29}, Given{0, 38, 70}, Given{0, 39, 94.5f}}) {
        EXPECT_FLOAT_EQ(PeakCalibrationTable[g.row][g.column - 1], g.value) << g.row << "," << g.column;
    }
    for (int column = 37; column <= 39; ++column) {
        for (int row = 11; row < kPeakRows; ++row) EXPECT_EQ(PeakCalibrationTable[row][column - 1], 0.0f);
    }
    for (int column = 0; column < kPeakColumns; ++column) {
        bool trailingZeros = false;
        for (int row = 0; row < kPeakRows; ++row) {
            const float value = PeakCalibrationTable[row][column];
            EXPECT_GE(value, 0.0f);
            EXPECT_LE(value, 129.0f);
            if (row == 0) continue;
            if (value == 0.0f) trailingZeros = true;
            if (trailingZeros) {
                EXPECT_EQ(value, 0.0f) << "only trailing rows may be 0: column " << column + 1;
            } else {
                EXPECT_GE(value, PeakCalibrationTable[row - 1][column]) << "column " << column + 1 << " row " << row;
            }
        }
    }
}

}  // namespace
