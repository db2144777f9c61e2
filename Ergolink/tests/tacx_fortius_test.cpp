/*
 * Drives the Tacx Fortius code at two levels: the pure functions that decode a data record and
 * scale a brake force, and whole sessions against a simulated brake library. In a session the test
 * writes a raw record into the simulator, the running ride reads it, and the test waits until the
 * decoded values appear in the HLDX getters or a force reaches the simulator. A ride passes on
 * values and forces only after the start button, bit 0x10, has been seen, so most sessions begin
 * with startRiding. The simulator's settings and counters are shared by everything that calls it,
 * which is why each test resets them first.
 */
#include "Ergolink/devices/tacx/tacx_fortius.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/devices/tacx/tacx_usb_api.h"
#include "Ergolink/tests/vendor_library_session.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ergolink {
namespace {

using mv2::testing::eventually;

// Two-byte fields are little-endian: 44 + 1 x 256 is 300 and 144 + 1 x 256 is 400. The two speeds
// differ so that the result shows which field was read.
TEST(TacxFortiusRecord, FieldsAreReadWhereTheLibraryPutsThem) {
    uint8_t record[tacxusb::kRecordSize] = {};
    record[8] = 44, record[9] = 1;     // 300 on a level road
    record[12] = 144, record[13] = 1;  // 400 downhill
    record[14] = 250;
    record[22] = 0x10;
    record[26] = 88, record[27] = 141;
    struct Case {
        uint8_t steering;
        float grade;
        int steeringRaw;
        float speed;
    };
    // Steering 0..100 one way, 101..255 as value - 255; downhill speed below grade 0.
    const Case cases[] = {
        {100, 0.0f, 100, 300 * 0.0621f}, {101, 2.0f, -154, 300 * 0.0621f}, {255, -0.1f, 0, 400 * 0.0621f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.steering));
        record[28] = c.steering;
        const FortiusData d = fortiusData(record, c.grade);
        EXPECT_EQ(d.steeringRaw, c.steeringRaw);
        EXPECT_FLOAT_EQ(d.speedMph, c.speed);
        EXPECT_EQ(d.power, 250);
        EXPECT_EQ(d.buttons, 0x10);
        EXPECT_EQ(d.cadence, 88);
        EXPECT_EQ(d.heartRate, 141);
    }
}

// The result is tenths of a newton, cut toward zero (12.34 becomes 123) and held between -200 and
// 1000. So 150 N, which would be 1500, gives 1000, and -30 N, which would be -300, gives -200.
TEST(TacxFortiusRecord, TheForceIsHeldBeforeItIsCutTo16Bits) {
    EXPECT_EQ(fortiusBrakeForce(150.0f), 1000);
    EXPECT_EQ(fortiusBrakeForce(-30.0f), -200);
    EXPECT_EQ(fortiusBrakeForce(12.34f), 123);
    // 7000 N x 10 is 70000, which cut to 16 bits first would be a pull of 4464.
    EXPECT_EQ(fortiusBrakeForce(7000.0f), 1000);
    // NaN compares false with both limits, so clamping alone would not catch it and converting it
    // to an integer is undefined. It has to come out as no force.
    EXPECT_EQ(fortiusBrakeForce(NAN), 0);
}

class TacxFortiusSession : public testing::VendorLibrarySession {
protected:
    void SetUp() override {
        VendorLibrarySession::SetUp();
        // Reset comes after the base set-up and before any connect, because tests compare the
        // allocation and free counts with exact numbers.
        call<void (*)()>("TacxSim_Reset")();
    }
    // F must match the exported function's real signature: the function is looked up by name, so
    // the compiler cannot notice a mismatch.
    template <class F>
    F call(const char* name) {
        return brake.fn<F>(name);
    }
    // Both speeds are raw units of 0.0621 mph, so 300 stands for 18.63 mph. Steering is the raw
    // byte, before the sign is worked out and before centring.
    void record(uint16_t speed, uint16_t downhill, uint16_t power, uint16_t buttons, uint8_t cadence, uint8_t hr,
                uint8_t steering) {
        call<void (*)(uint16_t, uint16_t, uint16_t, uint16_t, uint8_t, uint8_t, uint8_t)>("TacxSim_SetRecord")(
            speed, downhill, power, buttons, cadence, hr, steering);
    }
    // Connects with no button held, presses start until the library accepts it, then releases it
    // so that later button checks begin without a press. Steering stays at 50 throughout, which
    // makes 50 the centre whichever record is read first. A failed ASSERT leaves only this helper,
    // not the test that called it.
    void startRiding() {
        record(300, 0, 250, 0, 88, 141, 50);
        ASSERT_EQ(connect(41), ERGOLINK_CONNECTED) << debugLog();
        record(300, 0, 250, 0x10, 88, 141, 50);
        ASSERT_TRUE(eventually([] { return MovantrisGetEquipOKToStartCountdown(); }));
        record(300, 0, 250, 0, 88, 141, 50);
        ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 250; }));
    }
    mv2::testing::StandinLibrary brake{"libTacxUSB.so"};
};

TEST_F(TacxFortiusSession, NothingIsStoredUntilTheStartButton) {
    record(300, 0, 250, 0, 88, 141, 50);
    ASSERT_EQ(connect(41), ERGOLINK_CONNECTED) << debugLog();
    EXPECT_EQ(call<int (*)()>("TacxSim_Allocations")(), 1);
    // Time has to pass here, or the zeros below would prove only that the loop had not run yet.
    ride(1000);
    EXPECT_FALSE(MovantrisGetEquipOKToStartCountdown());
    EXPECT_EQ(HLDXGetWatts(0), 0);
    EXPECT_EQ(call<int (*)()>("TacxSim_Forces")(), 0) << "no force before the start";

    record(300, 0, 250, 0x10, 88, 141, 50);
    ASSERT_TRUE(eventually([] { return MovantrisGetEquipOKToStartCountdown(); }));
    EXPECT_EQ(HLDXGetButton(0), 4);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 250; }));
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 300 * 0.0621f);
    EXPECT_EQ(HLDXGetCadence(0), 88);
    EXPECT_EQ(HLDXGetHR(0), 141);
}

TEST_F(TacxFortiusSession, TheBrakeForceFollowsSpeedAndGrade) {
    startRiding();
    HLDXSetGradeValue(6.0f, 0);
    // The expected force goes through the same two functions as the ride, so this checks that the
    // right speed and grade are fed in, not the physics itself.
    const int16_t expected = fortiusBrakeForce(RoadLoadForce(300 * 0.0621f, 6.0f, 20));
    ASSERT_TRUE(eventually([&] { return call<int16_t (*)()>("TacxSim_LastForce")() == expected; }))
        << call<int16_t (*)()>("TacxSim_LastForce")() << " against " << expected;

    // Downhill the speed comes from the other field.
    record(300, 200, 250, 0, 88, 141, 50);
    // The record already carries both speeds, 300 and 200, so it is the change of grade alone that
    // moves the speed from 18.63 to 12.42 mph.
    HLDXSetGradeValue(-3.0f, 0);
    ASSERT_TRUE(eventually([] { return std::fabs(HLDXGetSpeed(0) - 200 * 0.0621f) < 0.001f; })) << HLDXGetSpeed(0);
    const int16_t downhill = fortiusBrakeForce(RoadLoadForce(200 * 0.0621f, -3.0f, 20));
    ASSERT_TRUE(eventually([&] { return call<int16_t (*)()>("TacxSim_LastForce")() == downhill; }));
}

// The order of the cases matters because 0x80 keeps state between presses: its first press gives 2
// and the next 1. The 0x90 case ahead of them must not advance that alternation. In 0x30 both 0x20
// and 0x10 are set, and 0x10 wins with 4.
TEST_F(TacxFortiusSession, ButtonsAreSampledOncePerWindow) {
    startRiding();
    struct Case {
        uint16_t bits;
        uint8_t button;
    };
    // 0x80 with 0x10: 255; 0x80 alternates 2 and 1; 0x40 16, 0x20 8, 0x10 4.
    const Case cases[] = {{0x90, 255}, {0x80, 2}, {0x80, 1}, {0x40, 16}, {0x20, 8}, {0x30, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        record(300, 0, 250, c.bits, 88, 141, 50);
        ASSERT_TRUE(eventually([&] { return HLDXGetButton(0) == c.button; })) << int(HLDXGetButton(0));
        // Releasing between cases makes each press start from 0, so a value left by the case
        // before cannot pass for the new one.
        record(300, 0, 250, 0, 88, 141, 50);
        ASSERT_TRUE(eventually([] { return HLDXGetButton(0) == 0; })) << "a later window with nothing pressed";
    }
}

TEST_F(TacxFortiusSession, SteeringIsCentredOnItsFirstReading) {
    ComStuffSetSteering(true);
    startRiding();
    EXPECT_EQ(HLDXGetTurn(0), 0);
    // The centre is 50, from startRiding, so 70 reads as 70 - 50 = 20. The next value, 245, is
    // first 245 - 255 = -10 and then -10 - 50 = -60.
    record(300, 0, 250, 0, 88, 141, 70);
    ASSERT_TRUE(eventually([] { return HLDXGetTurn(0) == 20; })) << HLDXGetTurn(0);
    record(300, 0, 250, 0, 88, 141, 245);  // -10 before centring
    ASSERT_TRUE(eventually([] { return HLDXGetTurn(0) == -60; })) << HLDXGetTurn(0);
}

TEST_F(TacxFortiusSession, ABrakeThatStopsAnsweringStandsAndSaysSo) {
    startRiding();
    call<void (*)(int)>("TacxSim_SetDataResult")(5);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 0; }));
    // Checked without a wait: once the power shows 0, the speed must have been cleared too.
    EXPECT_EQ(HLDXGetSpeed(0), 0.0f);
    EXPECT_TRUE(eventually([&] { return logHas("No answer from the Tacx unit"); })) << debugLog();
    // The record itself was never changed, so the 250 W return without another press of start.
    call<void (*)(int)>("TacxSim_SetDataResult")(0);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 250; })) << "values come back with the brake";
}

TEST_F(TacxFortiusSession, TheStopFreesTheBrake) {
    startRiding();
    const uint64_t before = clock.sleptMs();
    MovantrisComStop();
    // Exactly one free for the one allocation; a second would release a brake no longer held.
    EXPECT_EQ(call<int (*)()>("TacxSim_Frees")(), 1);
    EXPECT_GE(clock.sleptMs() - before, 500u) << "the brake is given its half second";
}

TEST_F(TacxFortiusSession, WithoutABrakeTheStartFailsWithItsReason) {
    struct Case {
        const char* name;
        std::string folder;
        uint16_t allocation;
        int dataResult;
        const char* logged;
    };
    // Each row breaks a later step of the start: loading the library, finding its functions,
    // allocating a brake, reading the first record. The logged texts all differ, so a line from an
    // earlier row cannot satisfy a later one.
    const Case cases[] = {
        {"no library", (root.path() / "none").string(), 1, 0, "Tacx brake library: cannot load TacxUSB"},
        {"a function missing", MV2_VENDOR_STANDIN_INCOMPLETE_DIR, 1, 0, "TacxUSB lacks TacxUSB_RestartBrake"},
        {"no brake", MV2_VENDOR_STANDINS, 100, 0, "no brake allocated (answer 100)"},
        {"no first record", MV2_VENDOR_STANDINS, 3, 2, "first data record could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useLibraries(c.folder);
        call<void (*)(uint16_t)>("TacxSim_SetAllocation")(c.allocation);
        call<void (*)(int)>("TacxSim_SetDataResult")(c.dataResult);
        // Frees add up over the rows, so the count is taken just before the connect and compared
        // as a difference.
        const int freed = call<int (*)()>("TacxSim_Frees")();
        EXPECT_EQ(connect(41), ERGOLINK_NO_CONNECTION);
        EXPECT_TRUE(logHas(c.logged)) << debugLog();
        // Only the last row gets a brake and then fails, so only there is something to give back.
        if (c.dataResult) {
            EXPECT_EQ(call<int (*)()>("TacxSim_Frees")(), freed + 1) << "the brake is given back";
        }
    }
}

}  // namespace
}  // namespace ergolink
