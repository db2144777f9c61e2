/*
 * Checks how the readings of the USB sensor box become ride values, first through the plain
 * conversion functions and then in whole sessions with a simulated box. A session test queues or
 * repeats reports on the box, starts the library and waits with eventually until the library's
 * loop has stored what the HLDX getters return. Settings and results live in globals such as
 * g_ComStuff and g_nTurnRaw, so the settings come before each start. The later tests take the box
 * away, refuse to open it or use it as the steering of another machine, and check handles and log.
 */
#include "Ergolink/devices/hid/hid_sensor_set.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/loop_stopped_flag.h"
#include "Ergolink/tests/hid_session.h"
#include "Ergolink/tests/usb_hid_machine_sims.h"

#include <gtest/gtest.h>

namespace ergolink {
namespace {

using mv2::testing::eventually;
using testing::UsbSensorBoxSim;

TEST(SensorSetReadings, PeriodsBecomeValuesWithinTheirLimits) {
    struct Case {
        uint16_t period;
        int heartRate, cadence;
    };
    // Beats: 230 ms is no signal, 231 ms is 259 bpm, above 236; 2000 ms is 30 bpm.
    // Cranks: 300 ms is no signal, 301 ms 199 rpm; 6001 ms would be 9 rpm, below 10.
    const Case cases[] = {{0, 0, 0},      {230, 0, 0},   {231, 0, 0},  {300, 200, 0}, {301, 199, 199},
                          {2000, 30, 30}, {2001, 0, 29}, {6001, 0, 0}, {65000, 0, 0}};
    // Both values are 60000 divided by the period, cut to a whole number: 301 ms gives 199.3 and
    // so 199. A result outside the limits becomes 0 and is not held at the limit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        EXPECT_EQ(sensorSetHeartRate(c.period), c.heartRate);
        EXPECT_EQ(sensorSetCadence(c.period), c.cadence);
    }
    // 2096 mm in 1000 ms is 2.096 m/s. An exact conversion to mph would give 4.689, outside the
    // tolerance, so this pins the library's own factor.
    EXPECT_NEAR(sensorSetSpeedMph(1000, 2096.0f), 4.680f, 0.001f);
    EXPECT_EQ(sensorSetSpeedMph(0, 2096.0f), 0.0f);
    EXPECT_EQ(sensorSetSpeedMph(65000, 2096.0f), 0.0f);
}

TEST(SensorSetReadings, TheFirstSteeringReadingIsStraightAhead) {
    ComStuff& c = g_ComStuff;
    // 999 marks a centre that is not set yet.
    c.nSteerOffset = 999;
    c.nDeadZone = 5;
    c.fTurnMultiplier = 1.0f;
    c.bReverseSteering = false;
    EXPECT_EQ(sensorSetTurn(700), 0) << "the first reading sets the centre";
    EXPECT_EQ(g_nTurnRaw, 700);
    // An offset of 0 puts the centre at 511, whatever the first reading was.
    c.nSteerOffset = 0;
    // t = (raw - 511) / 4: 4, 5 and -7 through a dead zone of 5.
    EXPECT_EQ(sensorSetTurn(527), 0);
    // The turn begins at 1 where the dead zone ends: 4 is taken off its size, so 5 gives 1 and -7
    // gives -3.
    EXPECT_EQ(sensorSetTurn(531), 1);
    EXPECT_EQ(sensorSetTurn(483), -3);
    c.bReverseSteering = true;
    EXPECT_EQ(sensorSetTurn(531), -1);
    // The limit has to be applied before the turn becomes an integer, since 1e30 fits no int.
    // Reversing is still on, so the result is the negative end.
    c.fTurnMultiplier = 1e30f;
    EXPECT_EQ(sensorSetTurn(531), -128) << "the turn stays within its range";
}

class SensorSetSession : public testing::HidSession {
protected:
    // A failed ASSERT leaves only this helper; the calling test goes on.
    void start(bool steering = false) {
        ComStuffSetSport(0);
        ComStuffSetDeviceID(43);
        ComStuffSetSteering(steering);
        ComStuffSetTurnMultiplier(1.0f);
        ASSERT_EQ(MovantrisComStart(true, true), ERGOLINK_CONNECTED) << debugLog();
    }
    // Built after the transport in the base class and destroyed before it.
    UsbSensorBoxSim box{hid.transport};
};

TEST_F(SensorSetSession, ReportsGiveSmoothedSpeedCadenceAndHeartRate) {
    // Three wheel periods of 1000 ms pass as they are; the fourth, 500 ms, is
    // smoothed with the two before it. What the box sent before the open is flushed.
    box.send(200, 200, 200, 511);
    start();
    // 60000 / 400 is a cadence of 150, and 60000 / 600 a heart rate of 100.
    for (int i = 0; i < 3; ++i) box.send(1000, 400, 600, 511);
    EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 150; }));
    EXPECT_NEAR(HLDXGetSpeed(0), 4.680f, 0.001f);
    EXPECT_EQ(HLDXGetHR(0), 100);
    box.send(500, 400, 600, 511);
    // Half the period is twice the speed, so the mean is about 6.234 mph.
    const float expected = (4.680f + 4.680f + 9.361f) * 0.333f;
    ASSERT_TRUE(eventually([&] { return std::abs(HLDXGetSpeed(0) - expected) < 0.002f; })) << HLDXGetSpeed(0);
    EXPECT_EQ(HLDXGetWatts(0), 0) << "the box measures no power";

    // A silent box costs passes, not values.
    const uint32_t quiet = clock.milliseconds();
    ASSERT_TRUE(eventually([&] { return clock.milliseconds() - quiet > 2000; }));
    EXPECT_EQ(HLDXGetCadence(0), 150);
}

TEST_F(SensorSetSession, SteeringIsCentredOnItsFirstReading) {
    box.keepSending(1000, 400, 600, 800);
    start(true);
    // The turn is 0 before any report too; the raw reading shows that 800 was taken as the centre
    // before the box moves on.
    ASSERT_TRUE(eventually([] { return g_nTurnRaw == 800; }));
    EXPECT_EQ(HLDXGetTurn(0), 0);
    box.keepSending(1000, 400, 600, 840);
    // (840 - 800) / 4 is 10.
    ASSERT_TRUE(eventually([] { return HLDXGetTurn(0) == 10; })) << HLDXGetTurn(0);
}

TEST_F(SensorSetSession, ReportsOfTheWrongLengthAreRefusedAndLogged) {
    start();
    box.device->queueInput({0xE8, 0x03, 0x90});          // cut short: 4 bytes with its ID
    box.device->queueInput(mv2::hid::Report(40, 0x11));  // longer than the box's reports
    // Reports are read in order, so once this one's cadence shows, both refused reports have been
    // handled.
    box.send(1000, 400, 600, 511);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 150; }));
    EXPECT_TRUE(logHas("report of 4 bytes refused (9 expected)")) << debugLog();
    EXPECT_TRUE(logHas("input report of 41 bytes refused")) << debugLog();
    EXPECT_NEAR(HLDXGetSpeed(0), 4.680f, 0.001f) << "neither refused report left a value";
}

TEST_F(SensorSetSession, ABoxPulledOutMidRideEndsTheSessionCleanly) {
    box.keepSending(1000, 400, 600, 511);
    start();
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 150; }));
    box.device->unplug();
    // No stop has been called yet: the loop notices the loss, stores the zeros and closes the
    // device. MovantrisComStop must still work afterwards and leaves hPort invalid.
    ASSERT_TRUE(eventually([] { return bool(g_bLoopStopped); })) << "the loop ends by itself";
    EXPECT_FALSE(g_ComStuff.bRunning);
    EXPECT_EQ(HLDXGetSpeed(0), 0.0f) << "the rider is shown standing";
    EXPECT_EQ(HLDXGetCadence(0), 0);
    EXPECT_TRUE(logHas("/sim/hidraw0 was disconnected")) << debugLog();
    EXPECT_EQ(box.device->openCount(), 0) << "the loop closed its handles";
    MovantrisComStop();
    EXPECT_EQ(g_ComStuff.hPort, kInvalidHandle);
}

TEST_F(SensorSetSession, AMissingOrForbiddenBoxDoesNotConnect) {
    box.device->refuseOpen("Permission denied");
    ComStuffSetDeviceID(43);
    // The box is found but does not open, so the transport's reason goes to the log. After the
    // unplug no box is found, which has its own message.
    EXPECT_EQ(MovantrisComStart(true, true), ERGOLINK_NO_CONNECTION);
    EXPECT_TRUE(logHas("USB Sensor set: USB device 0461:0020 did not open: /sim/hidraw0: Permission denied"))
        << debugLog();
    box.device->unplug();
    EXPECT_EQ(MovantrisComStart(true, true), ERGOLINK_NO_CONNECTION);
    EXPECT_TRUE(logHas("no USB device 0461:0020 is plugged in")) << debugLog();
}

TEST_F(SensorSetSession, ATestedBoxThatNeverStartsIsClosedByTheStop) {
    box.keepSending(1000, 400, 600, 511);
    ComStuffSetDeviceID(43);
    // With false as the second argument the box is opened and stays open without a ride, so the
    // stop has to close it.
    ASSERT_EQ(MovantrisComStart(true, false), ERGOLINK_CONNECTED);
    EXPECT_EQ(box.device->openCount(), 1);
    MovantrisComStop();
    EXPECT_EQ(box.device->openCount(), 0);
}

// The box as the steering beside another machine (here the keyboard).
TEST_F(SensorSetSession, TheBoxSteersBesideAnotherMachine) {
    box.keepSending(0, 0, 0, 600);
    ComStuffSetDeviceID(0);
    ComStuffSetSteering(true);
    ComStuffSetTurnMultiplier(1.0f);
    ComStuffSetExternalSteeringDevice(3);
    ASSERT_EQ(MovantrisComStart(true, true), ERGOLINK_CONNECTED);
    // 600 must be taken as the centre before the reading changes, or 560 could become the centre
    // itself. Then (560 - 600) / 4 is -10.
    ASSERT_TRUE(eventually([] { return g_nTurnRaw == 600; }));
    box.keepSending(0, 0, 0, 560);
    ASSERT_TRUE(eventually([] { return HLDXGetTurn(0) == -10; })) << HLDXGetTurn(0);
    EXPECT_EQ(box.device->openCount(), 1);

    // Pulled out: straight ahead, and the ride goes on.
    box.device->unplug();
    ASSERT_TRUE(eventually([] { return HLDXGetTurn(0) == 0; })) << HLDXGetTurn(0);
    EXPECT_TRUE(g_ComStuff.bRunning);
    MovantrisComStop();
    EXPECT_EQ(box.device->openCount(), 0);
    EXPECT_EQ(g_ComStuff.hExtSteering, kInvalidHandle);
}

TEST_F(SensorSetSession, WithoutTheSteeringBoxTheRideGoesStraight) {
    box.device->unplug();
    ComStuffSetDeviceID(0);
    ComStuffSetSteering(true);
    ComStuffSetExternalSteeringDevice(3);
    // A missing steering box is logged but does not fail the start.
    ASSERT_EQ(MovantrisComStart(true, true), ERGOLINK_CONNECTED);
    const uint32_t t0 = clock.milliseconds();
    ASSERT_TRUE(eventually([&] { return clock.milliseconds() - t0 > 500; }));
    EXPECT_EQ(HLDXGetTurn(0), 0);
    EXPECT_TRUE(logHas("USB HID steering: no USB device 0461:0020 is plugged in")) << debugLog();
}

}  // namespace
}  // namespace ergolink
