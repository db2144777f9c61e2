#include "Ergolink/devices/sportsart/sportsart.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/dispatch.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/tests/csafe_machine.h"
#include "Ergolink/tests/serial_machine_session.h"

#include <gtest/gtest.h>

namespace {

using namespace ergolink;
using mv2::testing::Bytes;
using mv2::testing::hexBytes;

using mv2::testing::eventually;

TEST(SportsArtLevel, FirstLevelAboveTheWattsOfTheBand) {
    EXPECT_EQ(sportsArtLevel(150, 60), 9);
    EXPECT_EQ(sportsArtLevel(37, 20), 12);
    EXPECT_EQ(sportsArtLevel(38, 20), 20);
    EXPECT_EQ(sportsArtLevel(10, 120), 1);
    EXPECT_EQ(sportsArtLevel(5000, 200), 20);
    EXPECT_EQ(sportsArtLevel(100, 114), 3);
}

TEST(SportsArtPower, SentOnlyWhenTheMachineDisagrees) {
    EXPECT_FALSE(sportsArtPowerToSend(150, 150, 0));
    EXPECT_EQ(sportsArtPowerToSend(60, 80, 60), 70);
    EXPECT_EQ(sportsArtPowerToSend(120, 80, 120), 120);
    EXPECT_EQ(sportsArtPowerToSend(60, 80, 50), 60);
}

// The console's firmware reads no low byte above 0xEF: such a power goes out
// as the next multiple of 256.
TEST(SportsArtPower, LowBytesAboveEFGoOutAsTheNextMultipleOf256) {
    struct Case {
        int watts;
        uint8_t low, high;
    };
    for (const Case& c : {Case{240, 0x00, 0x01}, Case{495, 0xEF, 0x01}, Case{496, 0x00, 0x02}, Case{100, 0x64, 0x00},
                          Case{0x1FF, 0x00, 0x02}}) {
        const SportsArtPowerBytes wire = sportsArtPowerBytes(c.watts);
        EXPECT_EQ(wire.low, c.low) << c.watts;
        EXPECT_EQ(wire.high, c.high) << c.watts;
    }
}

class SportsArt : public fakes::SerialMachineSession<fakes::CsafeMachine> {
protected:
    void SetUp() override {
        SerialMachineSession::SetUp();
        ComStuffSetCOMPort(1);
        ComStuffSetBodyWeight(165, false);
    }
    // Frames of set gear (0x29) that reached the machine.
    std::vector<Bytes> gearFrames() const {
        std::vector<Bytes> out;
        for (const Bytes& f : machine.frames())
            if (!f.empty() && f[0] == 0x29) out.push_back(f);
        return out;
    }
};

TEST_F(SportsArt, BikeLevelFramesFollowTheTable) {
    ComStuffSetDeviceID(50);
    ASSERT_EQ(HLDXOpenPort(), 0);
    g_nSportsArtLastLoad = -1;
    g_nSportsArtLoadWatts = 150;
    g_nSportsArtLoadCadence = 60;
    SportsArtSetLoad();
    g_nSportsArtLoadCadence = 14;  // too slow: nothing
    g_nSportsArtLoadWatts = 90;
    SportsArtSetLoad();
    g_nSportsArtLoadCadence = 20;
    g_nSportsArtLoadWatts = 37;
    SportsArtSetLoad();
    ASSERT_TRUE(machine.pty().waitForReceived(12));
    EXPECT_EQ(machine.pty().received(), hexBytes("F1 29 01 09 21 F2 F1 29 01 0C 24 F2"));
}

TEST_F(SportsArt, EllipticalAlwaysGetsLevelEight) {
    ComStuffSetDeviceID(122);
    ASSERT_EQ(HLDXOpenPort(), 0);
    SportsArtSetLoad();
    SportsArtSetLoad();
    ASSERT_TRUE(machine.pty().waitForReceived(12));
    EXPECT_EQ(machine.pty().received(), hexBytes("F1 29 01 08 20 F2 F1 29 01 08 20 F2"));
}

TEST_F(SportsArt, BikeRideFromTheMachinesSpeed) {
    ComStuffSetSport(0);
    ComStuffSetDeviceID(GetEquipmentID(0, 32));
    ASSERT_EQ(g_ComStuff.nDeviceType, 50);
    machine.setValues(250, 0x31, 0, 128, 120, 1);  // 250 tenths of km/h = 15.53 mph
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    // The preamble set the gear to 10 and the upload list asked for speed, heart rate and power.
    EXPECT_EQ(machine.countFrames({0x29, 0x01, 0x0A}), 1);
    EXPECT_EQ(machine.countFrames({0x02, 0x03, 0xA5, 0xB0, 0xB4}), 1);
    HLDXSetCourseIsLoaded(true);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 64 && HLDXGetHR(0) == 128; }));
    // The modelled power is sent as a level of the 55-64 rpm band.
    ASSERT_TRUE(eventually([&] { return gearFrames().size() > 1; }));
    const Bytes last = gearFrames().back();
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[2], sportsArtLevel(g_nSportsArtLastLoad, 64));
    EXPECT_GT(HLDXGetSpeed(0), 0.0f);
}

// With gear buttons the rider's gear drives the bike: the speed is the cadence
// in that gear, the stored gear is left as the host set it, the power is the
// model's (at least 25 W), and the bike is never sent a level.
TEST_F(SportsArt, BikeWithGearButtonsKeepsTheRidersGear) {
    ComStuffSetSport(0);
    ComStuffSetDeviceID(50);
    ComStuffSetHasGearButtons(true);
    machine.setValues(250, 0x31, 0, 128, 120, 1);  // a cadence of 64
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    const size_t preamble = gearFrames().size();
    HLDXSetGear(7, 0);
    HLDXSetCourseIsLoaded(true);
    HLDXSetGradeValue(4.0f, 0);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 64 && HLDXGetHR(0) == 128; }));
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) == SpeedFromCadence(64, 7); }));
    EXPECT_EQ(HLDXGetGear(0), 7);
    EXPECT_GE(HLDXGetWatts(0), 25);
    const int polled = machine.countFrames({0xAA});
    ASSERT_TRUE(eventually([&] { return machine.countFrames({0xAA}) > polled + 10; }));
    EXPECT_EQ(gearFrames().size(), preamble) << "no level is sent";
    EXPECT_EQ(g_nSportsArtLoadWatts, 0);
    EXPECT_EQ(g_nSportsArtLoadCadence, 0);
    EXPECT_EQ(HLDXGetGear(0), 7);
}

TEST_F(SportsArt, MachineThatStopsIsRestarted) {
    ComStuffSetSport(1);
    ComStuffSetDeviceID(122);
    machine.setValues(100, 0x10, 0, 110, 0, 1);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 110; }));
    EXPECT_NEAR(HLDXGetSpeed(0), 8.0f, 1e-4f);
    machine.setState(7);
    ASSERT_TRUE(eventually([] { return HLDXGetButton(0) == 2; }));
    machine.setState(1);
    ASSERT_TRUE(eventually([] { return HLDXGetButton(0) == 4; }));
    EXPECT_EQ(machine.state(), 5);
}

}  // namespace
