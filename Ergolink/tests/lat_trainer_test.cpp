/*
 * Checks how a grade is packed into a trainer frame and how a speed with its unit byte becomes
 * mph, then takes one ride through a simulated CSAFE machine. The ride depends on its order: rider
 * data before the start, then the button, and only after that do measurements reach the live
 * record. From there each step changes what the machine reports or what the library is told, and
 * waits for the other side to show it, because the session runs alongside the test.
 */
#include "Ergolink/devices/lat/lat_trainer.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/tests/csafe_machine.h"
#include "Ergolink/tests/serial_machine_session.h"

#include <gtest/gtest.h>

namespace {

using namespace ergolink;
using mv2::testing::Bytes;
using mv2::testing::hexBytes;

using mv2::testing::eventually;

TEST(LatFrames, GradeAndSpeed) {
    // -25 tenths is 0xFFE7 in 16 bits and goes out low byte first, as E7 FF. The byte before the
    // closing F2 is the XOR of everything between the two flags.
    EXPECT_EQ(latGradeFrame(-25), (Bytes{0xF1, 0x28, 0x03, 0xE7, 0xFF, 0x4C, 0x28 ^ 0x03 ^ 0xE7 ^ 0xFF ^ 0x4C, 0xF2}));
    // 0x012C is 300, so 30.0 km/h, and times 0.6213 that is 18.639 mph. Unit 0x3A is already in
    // tenths of a mph, and an unknown unit gives no value instead of a wrong speed.
    EXPECT_NEAR(*latSpeedMph(0x012C, 0x31), 18.639f, 1e-3f);
    EXPECT_FLOAT_EQ(*latSpeedMph(123, 0x3A), 12.3f);
    EXPECT_FALSE(latSpeedMph(10, 0x52));
}

class LatTrainer : public fakes::SerialMachineSession<fakes::CsafeMachine> {
protected:
    void SetUp() override {
        // The base set-up runs first, so that the settings below are not made on a session it has
        // yet to prepare.
        SerialMachineSession::SetUp();
        ComStuffSetSport(0);
        ComStuffSetDeviceID(GetEquipmentID(0, 26));
        ComStuffSetCOMPort(1);
        ComStuffSetBodyWeight(80, true);
        ComStuffSetAge(33);
        ComStuffSetGender(0);
    }
};

TEST_F(LatTrainer, RideFromButtonToStatistics) {
    ASSERT_EQ(g_ComStuff.nDeviceType, 39);
    machine.setValues(0x012C, 0x31, 85, 250, 210, 1);
    machine.setGear(7);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    // Rider set-up in kilograms, age and gender; the six items of the report.
    EXPECT_EQ(machine.countFrames({0x2B, 0x05, 80, 0, 0x27, 33, 2}), 1);
    EXPECT_EQ(machine.countFrames({0x02, 0x06, 0xA5, 0xA7, 0xB0, 0xB4, 0xA9, 0xBE}), 1);
    ASSERT_TRUE(eventually([&] { return machine.state() == 5; }));
    EXPECT_FALSE(MovantrisGetEquipOKToStartCountdown());

    // The trainer's button releases the countdown; nothing is stored before.
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 0.0f);
    // The items are button, steering, user position, pedaling efficiency and power ratio, in that
    // order. Steering is centred on 128, so 148 reads as 20 and 88 as -40.
    machine.setExtras({1, 128 + 20, 3, 77, 55});
    ASSERT_TRUE(eventually([] { return MovantrisGetEquipOKToStartCountdown(); }));
    EXPECT_EQ(HLDXGetButton(0), 4);
    // The button is let go here because one held for more than three seconds would be reported as
    // 0xFF and not as 4.
    machine.setExtras({0, 128 + 20, 3, 77, 55});
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) > 18.0f; }));
    EXPECT_NEAR(HLDXGetSpeed(0), 18.639f, 1e-3f);
    EXPECT_EQ(HLDXGetCadence(0), 85);
    EXPECT_EQ(HLDXGetHR(0), 0) << "250 bpm is no heart rate";
    EXPECT_EQ(HLDXGetWatts(0), 210);
    EXPECT_EQ(HLDXGetGear(0), 7);
    EXPECT_EQ(HLDXGetTurn(0), 20);
    EXPECT_EQ(HLDXGetUserPosition(), 3);
    EXPECT_EQ(HLDXGetPedalingEfficiency(), 77);
    EXPECT_EQ(HLDXGetPowerRatio(), 55);

    HLDXSetGradeValue(-2.5f, 0);
    HLDXSetLeadRiderDist(1234);
    EXPECT_TRUE(eventually([&] { return sent(latGradeFrame(-25)); }));
    // 1234 is 0x04D2 and is sent low byte first, as D2 04. The count of exactly 1 also shows that
    // an unchanged distance is not sent repeatedly.
    EXPECT_TRUE(eventually([&] { return machine.countFrames({0x2C, 0x03, 0xD2, 0x04, 0x26}) == 1; }));

    // Two items only: the steering changes, the rest stays.
    machine.setExtras({0, 128 - 40});
    ASSERT_TRUE(eventually([] { return HLDXGetTurn(0) == -40; }));
    EXPECT_EQ(HLDXGetUserPosition(), 3);

    // Held for more than three seconds: 0xFF.
    HLDXSetButton(0, 0);
    machine.setExtras({1, 128});
    ASSERT_TRUE(eventually([] { return HLDXGetButton(0) == 0xFF; }));

    MovantrisComStop();
    // Read without waiting: the machine must have reached its end state by the time
    // MovantrisComStop returns.
    EXPECT_EQ(machine.state(), 7);
}

}  // namespace
