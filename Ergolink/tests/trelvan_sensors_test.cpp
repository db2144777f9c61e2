/*
 * Checks the sensor box from single text lines up to whole sessions, in which the library's public
 * calls run against a simulated box on a pseudo-terminal. A session test picks the machine,
 * starts, sends measurement lines through the simulator and reads the results back with the
 * HLDXGet calls. Values arrive while the test runs, so they are waited for with eventually, and
 * the simulator's command list shows what the box was told and in which order.
 */
#include "Ergolink/devices/trelvan/trelvan_sensors.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "Ergolink/tests/trelvan_sensors_box_sim.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace ergolink;
using mv2::testing::eventually;
using Commands = std::vector<std::string>;

TEST(TrelvanLines, ChannelAndTheValueAfterTheLastColon) {
    // In "A1,x:12:34" the last colon stands before 34, so the value is 34. A line with no colon,
    // or with nothing after it, still counts and gives 0.
    const struct {
        const char* line;
        int channel;
        long value;
    } cases[] = {
        {"A0,P:1000\n", 0, 1000}, {"A1:72\n", 1, 72}, {"A2\n", 2, 0}, {"A1,x:12:34\n", 1, 34}, {"A2,c:\n", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto m = trelvanMeasurement(c.line);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->channel, c.channel);
        EXPECT_EQ(m->value, c.value);
    }
    EXPECT_FALSE(trelvanMeasurement("A0:100")) << "no line feed: not a line";
    EXPECT_FALSE(trelvanMeasurement("B0:100\n"));
    EXPECT_FALSE(trelvanMeasurement("Ax:100\n"));
    // Fourteen digits are too many for 32 bits; the whole line is refused rather than cut down to
    // a number that fits.
    EXPECT_FALSE(trelvanMeasurement("A0:99999999999999\n"));
}

class TrelvanSensors : public fakes::SerialMachineSession<fakes::TrelvanSensorsBox> {
protected:
    void configure(int sport, int index) {
        ComStuffSetSport(sport);
        ComStuffSetDeviceID(GetEquipmentID(sport, index));
        ComStuffSetCOMPort(1);
        ComStuffSetWheelCir(2096.0f);
    }
    std::string log() const {
        std::ifstream in(prefix + "COMDebug.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(TrelvanSensors, BikeBoxIsSetUpAndMeasures) {
    configure(0, 43);
    ASSERT_EQ(g_ComStuff.nDeviceType, 52);
    // A box that answers R1 and A1 gets R0 and A0 before its channels are set; one that answers R0
    // and A0, as in the next test, gets neither.
    machine.leftRunning();
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_TRUE(machineCaughtUp());
    EXPECT_EQ(machine.commands(),
              (Commands{"R", "R0", "A", "A0", "C0,2,0,1000", "C1,1,0,0,3000", "C2,1,0,0,3000", "R1"}));
    EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
    EXPECT_TRUE(g_ComStuff.bHasPower);
    EXPECT_TRUE(g_ComStuff.bHasCadence);
    machine.measure(0, 1000);
    machine.measure(1, 72);
    machine.measure(2, 88);
    // The speed line went out first, so once the cadence of the last line is there, the speed has
    // been read too.
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 88 && HLDXGetHR(0) == 72; }));
    EXPECT_NEAR(HLDXGetSpeed(0), 4.68f, 0.005f) << "2096 x 2.233 / 1000";
    EXPECT_EQ(HLDXGetWatts(0), 0);
    MovantrisComStop();
    EXPECT_TRUE(eventually([&] { return machine.commands().back() == "R0"; }));
}

TEST_F(TrelvanSensors, RunBoxSwitchesItsCadenceChannelOff) {
    configure(1, 19);
    ASSERT_EQ(g_ComStuff.nDeviceType, 123);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_TRUE(machineCaughtUp());
    EXPECT_EQ(machine.commands(), (Commands{"R", "A", "C0,2,0,1000", "C1,1,0,0,3000", "C2,0", "R1"}));
    EXPECT_FALSE(g_ComStuff.bHasCadence);
}

// A channel that stops reporting reads 0 after its silence time, also while
// the box sends nothing at all.
TEST_F(TrelvanSensors, StaleValuesAreNotFresh) {
    configure(2, 12);
    ASSERT_EQ(g_ComStuff.nDeviceType, 311);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    machine.measure(0, 1000);
    machine.measure(1, 130);
    machine.measure(2, 30);
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 130 && HLDXGetCadence(0) == 30 && HLDXGetSpeed(0) > 4.0f; }));
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) == 0.0f && HLDXGetCadence(0) == 0; }));
    EXPECT_TRUE(eventually([] { return HLDXGetHR(0) == 0; })) << "heart rate after its 2000 ms";
}

TEST_F(TrelvanSensors, ExternalHeartRateWinsOverTheBox) {
    configure(0, 43);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    g_ComStuff.nExtHRDevice = 9;  // a device that reads 0: the box's line must change nothing
    machine.measure(2, 60);
    machine.measure(1, 72);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 60; }));
    // Lines are handled in order, so cadence 61 proves that the heart rate line before it has been
    // read. Without this step the 0 below could just mean that the test looked too early.
    machine.measure(2, 61);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 61; }));
    EXPECT_EQ(HLDXGetHR(0), 0);
}

TEST_F(TrelvanSensors, BoxThatDoesNotAnswerFailsTheStart) {
    configure(0, 43);
    machine.pty().setSilent(true);
    EXPECT_EQ(MovantrisComStart(true, true), 102);
    EXPECT_FALSE(g_ComStuff.bRunning);
    EXPECT_EQ(g_ComStuff.hPort, kInvalidHandle);
    EXPECT_NE(log().find("the box does not answer \"R\""), std::string::npos);
}

}  // namespace
