#include "Ergolink/devices/sculmare/sculmare.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/tests/vendor_library_session.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ergolink {
namespace {

using mv2::testing::eventually;

TEST(SculmareMessages, CommandsRepliesAndTheDisplayNumber) {
    // The last byte is the low byte of the sum of the four data bytes: 0x99 + 0x99 + 0x90 + 0xFF =
    // 0x2C1, so 0xC1. The header and the command number do not enter into it.
    EXPECT_EQ(sculmareCommandBytes(3, sculmareDisplayData(99999)),
              (std::array<uint8_t, 8>{0x00, 0x55, 0x03, 0x99, 0x99, 0x90, 0xFF, 0xC1}));
    EXPECT_EQ(sculmareDisplayData(12345), (SculmareData{0x12, 0x34, 0x50, 0xFF}));
    EXPECT_EQ(sculmareDisplayData(123456), sculmareDisplayData(99999)) << "five digits at most";
    // The first byte of the reply data is skipped; the five digits sit in the half-bytes that
    // follow.
    EXPECT_EQ(sculmareDisplayedNumber({0x43, 0x12, 0x34, 0x50}), 12345);
    EXPECT_EQ(sculmareDisplayedNumber({0x43, 0x1A, 0x34, 0x50}), -1) << "no decimal digit";

    const uint8_t reply[8] = {0x00, 0x55, 0x70, 1, 234, 0, 0, 235};
    ASSERT_TRUE(sculmareReplyData(reply, 8));
    EXPECT_FALSE(sculmareReplyData(reply, 7)) << "short";
    // The data bytes still sum to 1 + 234 = 235, so a last byte of 236 must be refused.
    uint8_t damaged[8] = {0x00, 0x55, 0x70, 1, 234, 0, 0, 236};
    EXPECT_FALSE(sculmareReplyData(damaged, 8)) << "checksum";

    // r0 = 1, r1 = 234: 5.00 m/s, 11.19 mph and 349 W (2.79999995 x 125, truncated).
    const float v = sculmareBoatSpeed(*sculmareReplyData(reply, 8));
    EXPECT_FLOAT_EQ(v, 5.0f);
    EXPECT_NEAR(2.237f * v, 11.185f, 0.001f);  // 11.19 mph
    EXPECT_EQ(sculmarePower(v), 349);
}

class SculmareSession : public testing::VendorLibrarySession {
protected:
    void SetUp() override {
        VendorLibrarySession::SetUp();
        call<void (*)()>("SculmareSim_Reset")();
        ComStuffSetActivityLevel(50);
    }
    // The name is looked up at run time, so the compiler cannot check F against it: each caller
    // must spell the exported signature exactly.
    template <class F>
    F call(const char* name) {
        return console.fn<F>(name);
    }
    void status(uint8_t bits) { call<void (*)(uint8_t)>("SculmareSim_SetStatus")(bits); }
    void data(uint8_t heartRate, uint8_t strokeRate, uint8_t speedHigh, uint8_t speedLow) {
        call<void (*)(uint8_t, uint8_t, uint8_t, uint8_t)>("SculmareSim_SetData")(heartRate, strokeRate, speedHigh,
                                                                                  speedLow);
    }
    int displayCommands() { return call<int (*)()>("SculmareSim_DisplayCommands")(); }
    // Constructed with the fixture, before SetUp() runs, so the simulator can be steered even in
    // the case where the library under test is given no vendor library.
    mv2::testing::StandinLibrary console{"libSiUSBXp.so"};
};

TEST_F(SculmareSession, TheOpenSetsTheConsoleUp) {
    ASSERT_EQ(connect(306, 2), ERGOLINK_CONNECTED) << debugLog();
    EXPECT_EQ(call<uint32_t (*)()>("SculmareSim_Baud")(), 9600u);
    EXPECT_EQ(call<int (*)(int)>("SculmareSim_Commands")(1), 1);
    EXPECT_EQ(call<int (*)(int)>("SculmareSim_Commands")(5), 2);
    EXPECT_EQ(call<int (*)(int)>("SculmareSim_Queries")(0x11), 1);
    uint8_t first[4];
    ASSERT_TRUE(call<bool (*)(int, uint8_t*)>("SculmareSim_DisplayCommand")(0, first));
    EXPECT_EQ(SculmareData(std::to_array(first)), (SculmareData{0x99, 0x99, 0x90, 0xFF}));
    EXPECT_EQ(call<int (*)()>("SculmareSim_Malformed")(), 0);
    MovantrisComStop();
    EXPECT_FALSE(call<bool (*)()>("SculmareSim_Open")()) << "the stop closes the console";
}

TEST_F(SculmareSession, StrokesAreMarkedOnceWithTheirSide) {
    data(130, 60, 1, 234);
    ASSERT_EQ(connect(306, 2), ERGOLINK_CONNECTED) << debugLog();
    // Bit 0x40 reports a stroke, 0x08 its right side, and 0x03 alone is paddling without a stroke.
    status(0x43);  // a stroke, on the left, console paddling
    ASSERT_TRUE(eventually([] { return HLDXGetGear(0) == 999; }));
    EXPECT_NEAR(HLDXGetSpeed(0), 11.185f, 0.001f);
    EXPECT_EQ(HLDXGetWatts(0), 349);
    EXPECT_EQ(HLDXGetCadence(0), 60);
    EXPECT_EQ(HLDXGetHR(0), 130);
    status(0x4B);  // the same stroke: its side does not change the mark
    ride(300);
    EXPECT_EQ(HLDXGetGear(0), 999);
    // The stroke bit has to be seen clear before the next stroke counts; going straight from 0x43
    // to 0x4B was one stroke above.
    status(0x03);
    ride(100);
    status(0x4B);  // a new stroke, on the right
    ASSERT_TRUE(eventually([] { return HLDXGetGear(0) == 998; }));
}

TEST_F(SculmareSession, APaddlerAtRestHasNoSpeedAndNoPower) {
    data(130, 60, 1, 234);
    ASSERT_EQ(connect(306, 2), ERGOLINK_CONNECTED) << debugLog();
    status(0x43);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 349; }));
    // The console still reports the speed bytes 1 and 234, so the zero must come from the library
    // noticing that strokes have ceased.
    status(0x03);  // paddling state, but no stroke from now on
    ride(1600);
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) == 0.0f; }));
    EXPECT_EQ(HLDXGetWatts(0), 0) << "no made-up power at rest";
    EXPECT_EQ(HLDXGetHR(0), 130) << "the heart rate is still read";
}

TEST_F(SculmareSession, TheDisplayIsKeptAt99999AndTheRidersLevelIsLeftAlone) {
    // With false the simulated console goes on showing 12345 whatever it is sent; true, below,
    // lets the next command take effect.
    call<void (*)(int, bool)>("SculmareSim_SetShown")(12345, false);
    ASSERT_EQ(connect(306, 2), ERGOLINK_CONNECTED) << debugLog();
    const int atStart = displayCommands();
    ASSERT_TRUE(eventually([&] { return displayCommands() > atStart + 3; })) << "sent on every pass while wrong";
    call<void (*)(int, bool)>("SculmareSim_SetShown")(12345, true);
    ride(300);
    const int settled = displayCommands();
    ride(500);
    EXPECT_EQ(displayCommands(), settled) << "not sent once the console shows 99999";
    EXPECT_EQ(g_ComStuff.nActivityLevel, 50) << "the heart-rate analysis keeps the rider's activity level";
}

TEST_F(SculmareSession, AConsoleThatStopsAnsweringStandsAndSaysSo) {
    data(130, 60, 1, 234);
    status(0x43);
    ASSERT_EQ(connect(306, 2), ERGOLINK_CONNECTED) << debugLog();
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 349; }));
    // -1 keeps the replies failing until 0 is set; the readings then return without a new
    // connect().
    call<void (*)(int)>("SculmareSim_FailReplies")(-1);
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 0 && HLDXGetWatts(0) == 0; }));
    EXPECT_TRUE(eventually([&] { return logHas("No answer from the Sculmare console"); })) << debugLog();
    call<void (*)(int)>("SculmareSim_FailReplies")(0);
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 130; }));
}

TEST_F(SculmareSession, AMissingLibraryOrConsoleFailsTheStart) {
    struct Case {
        const char* name;
        bool library;
        uint32_t devices;
        int failReplies;
        const char* logged;
    };
    // Each row breaks one thing only: the first has a console present, so it is the missing
    // library that must stop the start.
    const Case cases[] = {
        {"no library", false, 1, 0, "Sculmare USB library: cannot load SiUSBXp"},
        {"no console", true, 0, 0, "the console did not open"},
        {"a console that does not answer", true, 1, -1, "the console did not answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.library)
            useLibraries(MV2_VENDOR_STANDINS);
        else
            useNoLibraries();
        call<void (*)(uint32_t)>("SculmareSim_SetDevices")(c.devices);
        call<void (*)(int)>("SculmareSim_FailReplies")(c.failReplies);
        EXPECT_EQ(connect(306, 2), ERGOLINK_NO_CONNECTION);
        EXPECT_TRUE(logHas(c.logged)) << debugLog();
        EXPECT_FALSE(call<bool (*)()>("SculmareSim_Open")()) << "nothing is left open";
    }
}

}  // namespace
}  // namespace ergolink
