#include "Ergolink/devices/zavrik/zavrik_bike.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/tests/vendor_library_session.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ergolink {
namespace {

using mv2::testing::eventually;

// Loads are whole watts, so a fractional limit is rounded into the range: a minimum of 10.5 sends
// 11, a maximum of 399.5 sends 399. Rounding the other way would send a load the bike does not
// allow. The last case has equal limits and leaves one possible value.
TEST(ZavrikLoad, ALoadBeyondTheRangeGoesOutAsItsLimit) {
    struct Case {
        int watts;
        double minimum, maximum;
        int sent;
    };
    const Case cases[] = {{150, 0, 400, 150}, {500, 0, 400, 400},   {-5, 10, 400, 10},
                          {5, 10.5, 400, 11}, {400, 0, 399.5, 399}, {10, 10, 10, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.watts);
        EXPECT_EQ(zavrikLoadWithinRange(c.watts, c.minimum, c.maximum), c.sent);
    }
}

class ZavrikSession : public testing::VendorLibrarySession {
protected:
    // The reset keeps a range, status or set of supported functions left by an earlier test from
    // reaching this one.
    void SetUp() override {
        VendorLibrarySession::SetUp();
        call<void (*)()>("ZavrikSim_Reset")();
    }
    // Looks the function up by name and gives it the type F. Nothing compares F with the real
    // signature, so a wrong type compiles and then fails when called.
    template <class F>
    F call(const char* name) {
        return bike.fn<F>(name);
    }
    // Direction 1 is forwards and 2 is backwards. All four values are replaced at once, so a
    // caller repeats those it wants to keep.
    void pedal(double cadence, int direction, double speed, double heartRate) {
        call<void (*)(double, int, double, double)>("ZavrikSim_SetPedalling")(cadence, direction, speed, heartRate);
    }
    // The count is capped at the size of the array before the vector is built, so a longer history
    // cannot lead to reading past its end.
    std::vector<double> resistances() {
        double sent[256];
        const int n = call<int (*)(double*, int)>("ZavrikSim_Resistances")(sent, 256);
        return std::vector<double>(sent, sent + std::min(n, 256));
    }
    mv2::testing::StandinLibrary bike{"libZavrik.so"};
};

TEST_F(ZavrikSession, TheResistanceFollowsThePhysicsAndIsStoredAsPower) {
    // The bike's own speed is 0 here, so the speed checked below can come just from cadence and
    // gear.
    pedal(80, 1, 0, 120);
    ASSERT_EQ(connect(46), ERGOLINK_CONNECTED) << debugLog();
    EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
    HLDXSetGear(3, 0);
    HLDXSetGradeValue(4.0f, 0);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 80 && HLDXGetHR(0) == 120; }));
    ASSERT_TRUE(eventually([&] { return !resistances().empty() && HLDXGetWatts(0) > 0; }));
    EXPECT_EQ(HLDXGetWatts(0), int(resistances().back())) << "power is the resistance the bike reports";
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), SpeedFromCadence(80, 3)) << "the shift buttons' gear";
    EXPECT_TRUE(g_ComStuff.bHasGearButtons);
    const std::vector<double> sent = resistances();
    // Neighbours are compared, not the whole list: the same load may return later, but not twice
    // in a row.
    for (size_t i = 1; i < sent.size(); ++i) EXPECT_NE(sent[i], sent[i - 1]) << "an unchanged load is not sent again";
}

TEST_F(ZavrikSession, ALoadBeyondTheBikesRangeIsSentAtItsLimitOnce) {
    call<void (*)(double, double)>("ZavrikSim_SetRange")(0, 90);
    pedal(95, 1, 0, 120);
    ASSERT_EQ(connect(45), ERGOLINK_CONNECTED) << debugLog();
    // A high gear on a 15 percent grade at cadence 95 asks for more than the bike's 90 watts, so
    // the limit has to step in.
    HLDXSetGear(10, 0);
    HLDXSetGradeValue(15.0f, 0);
    ASSERT_TRUE(eventually([&] { return !resistances().empty() && resistances().back() == 90.0; }));
    // Gives the polling loop a further second in which a load held at its limit could be sent
    // again; without it a count of 1 would prove little.
    ride(1000);
    int atLimit = 0;
    for (double w : resistances()) atLimit += w == 90.0;
    EXPECT_EQ(atLimit, 1) << "held at the limit, not sent on every pass";
    for (double w : resistances()) EXPECT_LE(w, 90.0);
}

TEST_F(ZavrikSession, ShiftButtonsGiveTheirCodes) {
    pedal(80, 1, 0, 120);
    ASSERT_EQ(connect(45), ERGOLINK_CONNECTED) << debugLog();
    // The two shift bits map to button codes: 0x02 gives 32 and 0x01 gives 64.
    call<void (*)(bool, int)>("ZavrikSim_SetShift")(true, 0x02);
    ASSERT_TRUE(eventually([] { return HLDXGetButton(0) == 32; }));
    call<void (*)(bool, int)>("ZavrikSim_SetShift")(true, 0x01);
    ASSERT_TRUE(eventually([] { return HLDXGetButton(0) == 64; }));
}

TEST_F(ZavrikSession, WithoutResistanceTheBikesOwnSpeedIsTaken) {
    call<void (*)(double, double)>("ZavrikSim_SetRange")(0, 0);  // supported, but no range
    pedal(70, 1, 12.5, 110);
    ASSERT_EQ(connect(47), ERGOLINK_CONNECTED) << debugLog();
    EXPECT_FALSE(g_ComStuff.bHasPower);
    ASSERT_TRUE(eventually([] { return std::fabs(HLDXGetSpeed(0) - 12.5f) < 0.001f; }));
    EXPECT_TRUE(resistances().empty());
    struct Case {
        const char* name;
        double cadence;
        int direction;
        double speed;
    };
    // A speed of 50 or more either way is no speed; pedalling backwards is neither.
    const Case cases[] = {{"too fast", 70, 1, 50.0}, {"too fast backwards", 70, 1, -50.0}, {"backwards", 70, 2, 8.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from a valid 12.5, so the zero that follows belongs to this case
        // and is not left over from the one before.
        pedal(70, 1, 12.5, 110);
        ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) > 12.0f; }));
        pedal(c.cadence, c.direction, c.speed, 110);
        ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) == 0.0f; })) << HLDXGetSpeed(0);
    }
    // Relies on "backwards" being the last case, because the bike is still in that state here.
    EXPECT_EQ(HLDXGetCadence(0), 0) << "backwards is no cadence";
}

TEST_F(ZavrikSession, ABikeUnpluggedMidRideStandsUntilItIsBack) {
    pedal(80, 1, 0, 120);
    ASSERT_EQ(connect(45), ERGOLINK_CONNECTED) << debugLog();
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 80; }));
    // The arguments are server, device and type, so this takes the device away while the driver
    // goes on running.
    call<void (*)(int, int, int)>("ZavrikSim_SetStatus")(1, 0, 1);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 0 && HLDXGetHR(0) == 0; }));
    EXPECT_TRUE(eventually([&] { return logHas("no longer connected"); })) << debugLog();
    // The bike returns with a device value of 2 instead of 1, and the ride goes on without a new
    // connect.
    call<void (*)(int, int, int)>("ZavrikSim_SetStatus")(1, 2, 1);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 80; }));
}

TEST_F(ZavrikSession, AMissingDriverDeviceOrBikeFailsTheStart) {
    struct Case {
        const char* name;
        bool library;
        int server, device, type;
        const char* logged;
    };
    const Case cases[] = {
        {"no library", false, 1, 1, 1, "Zavrik driver library: cannot load Zavrik"},
        {"driver not running", true, 0, 1, 1, "Cannot connect to the Zavrik bike on the USB port."},
        {"no device", true, 1, 0, 1, "Cannot connect to the Zavrik bike on the USB port."},
        {"not a bike", true, 1, 1, 2, "The Zavrik device is not a bike!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is chosen anew in each round, because the first case leaves the path on a
        // folder without libraries.
        if (c.library)
            useLibraries(MV2_VENDOR_STANDINS);
        else
            useNoLibraries();
        call<void (*)(int, int, int)>("ZavrikSim_SetStatus")(c.server, c.device, c.type);
        EXPECT_EQ(connect(45), ERGOLINK_NO_CONNECTION);
        EXPECT_TRUE(logHas(c.logged)) << debugLog();
    }
}

TEST_F(ZavrikSession, FunctionsTheBikeLacksAreSwitchedOff) {
    call<void (*)(bool, bool, bool)>("ZavrikSim_SetSupported")(false, false, false);
    // The bike still holds a heart rate of 150, so the 0 expected below shows that it is not
    // passed on.
    pedal(80, 1, 10.0, 150);
    ASSERT_EQ(connect(45), ERGOLINK_CONNECTED) << debugLog();
    EXPECT_FALSE(g_ComStuff.bHasPower);
    EXPECT_FALSE(g_ComStuff.bHasHR);
    EXPECT_FALSE(g_ComStuff.bButtonEvent);
    // Waiting for the cadence proves that a polling pass has delivered values; before that a heart
    // rate of 0 would mean nothing.
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 80; }));
    EXPECT_EQ(HLDXGetHR(0), 0) << "no heart rate is read from a bike without it";
    EXPECT_FALSE(g_ComStuff.bHasGearButtons);
}

}  // namespace
}  // namespace ergolink
