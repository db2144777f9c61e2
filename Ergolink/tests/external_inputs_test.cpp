/*
 * Checks how joystick, steering and heart-rate devices outside the machine become turn values,
 * button codes and beats. Settings go in through the ComStuff setters, a fake joystick or a
 * callback in optionalServices supplies the input, and the read functions return the result, with
 * buttons left in g_ComStuff.byButton. The record and the services are shared by the whole
 * process, so InitComStuff runs first and a callback is cleared after use.
 */
#include "Ergolink/core/external_inputs.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/optional_services.h"
#include "Ergolink/tests/fake_joystick.h"

#include <gtest/gtest.h>

namespace {

using namespace ergolink;

TEST(DeadZone, MapsTheEdgeToOneAndKeepsTheScaleContinuous) {
    struct Case {
        int deadZone, raw, expected;
    };
    // Inside the dead zone the result is 0; outside it the zone less one is taken off the size:
    // with 5, a raw 5 gives 1 and 128 gives 124. A zone of 1, 0 or less changes nothing.
    const Case cases[] = {
        {5, 4, 0}, {5, 5, 1},   {5, -5, -1}, {5, -4, 0}, {5, 128, 124}, {5, -128, -124}, {1, 0, 0},
        {1, 7, 7}, {1, -7, -7}, {0, 0, 0},   {0, 3, 3},  {0, -3, -3},   {-2, 9, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(applyDeadZone(c.raw, c.deadZone), c.expected) << "D " << c.deadZone << " x " << c.raw;
    }
}

TEST(JoystickButtons, CodesAndPrecedence) {
    EXPECT_EQ(joystickButtonCode(0), 0);
    EXPECT_EQ(joystickButtonCode(1), 4);
    EXPECT_EQ(joystickButtonCode(2), 1);
    EXPECT_EQ(joystickButtonCode(3), 255);
    EXPECT_EQ(joystickButtonCode(4), 8);
    EXPECT_EQ(joystickButtonCode(8), 16);
    // Of buttons 1 and 4 held together the code of 4 is reported, while 1 and 2 together give 255
    // even with 8 held.
    EXPECT_EQ(joystickButtonCode(1 | 4), 8);
    EXPECT_EQ(joystickButtonCode(3 | 8), 255);
}

class ExternalSteering : public ::testing::Test {
protected:
    void SetUp() override {
        InitComStuff();
        ComStuffSetSteering(true);
        ComStuffSetExternalSteeringDevice(1);
        ComStuffSetTurnMultiplier(1.0f);
        ComStuffSetDeadZone(1);
        // A pass counts as 100 ms here, so the tests can measure time by counting calls.
        g_ComStuff.dwElapsedMs = 100;
    }
    fakes::FakeJoystick stick;
};

TEST_F(ExternalSteering, OffReadsNothing) {
    ComStuffSetSteering(false);
    // A button value set beforehand shows that the field is left alone, not just cleared.
    g_ComStuff.byButton = 9;
    stick.set(65535, 32768, 1);
    EXPECT_EQ(ReadExternalSteering(), 0);
    EXPECT_EQ(stick.reads.load(), 0);
    EXPECT_EQ(g_ComStuff.byButton, 9);
}

TEST_F(ExternalSteering, ScaledClampedAndReversed) {
    // Gain 10: x = 10 x (X - 32768) / 2560.
    stick.set(32768 + 2560 * 5, 32768);
    EXPECT_EQ(ReadExternalSteering(), 50);
    stick.set(0, 32768);
    // Full left gives 10 x -32768 / 2560, which is -128, the low end of the range.
    EXPECT_EQ(ReadExternalSteering(), -128);
    ComStuffSetReverseSteering(true);
    stick.set(32768 + 2560 * 3, 32768);
    EXPECT_EQ(ReadExternalSteering(), -30);
    stick.failReads = true;
    EXPECT_EQ(ReadExternalSteering(), 0);
}

TEST_F(ExternalSteering, ButtonsAreSampledOncePerSecondWhileACourseIsLoaded) {
    stick.set(32768, 32768, 3);
    // Twenty passes are two seconds, long enough for a sample if a loaded course were not
    // required.
    for (int pass = 0; pass < 20; ++pass) ReadExternalSteering();
    EXPECT_EQ(g_ComStuff.byButton, 0) << "no course: buttons untouched";

    HLDXSetCourseIsLoaded(true);
    // 100 ms passes: the eleventh pass is past the one-second window.
    for (int pass = 0; pass < 10; ++pass) ReadExternalSteering();
    EXPECT_EQ(g_ComStuff.byButton, 0);
    ReadExternalSteering();
    EXPECT_EQ(g_ComStuff.byButton, 255);

    // Released: the press holds until the next sampling pass clears it.
    stick.set(32768, 32768, 0);
    for (int pass = 0; pass < 5; ++pass) ReadExternalSteering();
    EXPECT_EQ(g_ComStuff.byButton, 255);
    for (int pass = 0; pass < 6; ++pass) ReadExternalSteering();
    EXPECT_EQ(g_ComStuff.byButton, 0);
}

TEST_F(ExternalSteering, OtherDevicesWithoutTheirModules) {
    ComStuffSetExternalSteeringDevice(2);
    EXPECT_EQ(ReadExternalSteering(), 0);
    ComStuffSetExternalSteeringDevice(3);
    EXPECT_EQ(ReadExternalSteering(), 0);
    optionalServices().hidSteering.readSteering = [](int) { return -77; };
    EXPECT_EQ(ReadExternalSteering(), -77);
    optionalServices().hidSteering.readSteering = nullptr;
}

TEST(ExternalHeartRate, FromTheSelectedDevice) {
    InitComStuff();
    EXPECT_EQ(ReadExternalHR(), 0);
    ComStuffSetExternalHRDevice(1);
    EXPECT_EQ(ReadExternalHR(), 0);
    // The callback gives 131 only for the argument -1, so the result also proves what it was
    // called with.
    optionalServices().heartRate.update = [](int beat) { return beat == -1 ? 131 : 0; };
    EXPECT_EQ(ReadExternalHR(), 131);
    optionalServices().heartRate.update = nullptr;
    ComStuffSetExternalHRDevice(2);
    optionalServices().ant.lastHeartRate = [] { return 144; };
    EXPECT_EQ(ReadExternalHR(), 144);
    optionalServices().ant.lastHeartRate = nullptr;
}

TEST(LoopJoystick, XAxisSteersOnlyWithJoystickSteering) {
    InitComStuff();
    fakes::FakeJoystick stick;
    ComStuffSetDeadZone(1);
    // 256 steps make one unit, and the extra 100 are cut off: 10340 / 256 is 40.4 and gives 40.
    // The same offset to the left gives -40, so the cut goes towards zero.
    stick.set(32768 + 256 * 40 + 100, 32768);
    LoopJoystickReading reading = readLoopJoystick();
    EXPECT_TRUE(reading.readOk);
    EXPECT_EQ(reading.turn, 0);
    ComStuffSetJoystickSteering(true);
    reading = readLoopJoystick();
    EXPECT_EQ(reading.turn, 40);
    stick.set(32768 - 256 * 40 - 100, 32768);
    EXPECT_EQ(readLoopJoystick().turn, -40);
    stick.failReads = true;
    reading = readLoopJoystick();
    EXPECT_FALSE(reading.readOk);
    EXPECT_EQ(reading.turn, 0);
}

}  // namespace
