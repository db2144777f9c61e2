// Sessions with the PEAK sensor interface on a simulated sensor box.

#include "Ergolink/Ergolink.h"
#include "Ergolink/tests/debug_log_text.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "testing/machines/pulse_packet_sensor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ergolink;
using mv2::testing::Bytes;
using mv2::testing::eventually;
using Reading = mv2::testing::PulsePacketSensor::Reading;

bool near(float value, float expected) { return std::fabs(value - expected) < 1e-3f; }

class PeakSensors : public fakes::SerialMachineSession<mv2::testing::PulsePacketSensor> {
protected:
    void start(int code, int sport) {
        ComStuffSetSport(sport);
        ComStuffSetDeviceID(code);
        ComStuffSetCOMPort(1);
        ComStuffSetWheelCir(2096.0f);
        ASSERT_EQ(MovantrisComStart(true, true), 0);
        EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
    }
    // Sends a packet and waits until its speed is the one stored.
    bool sendAndSee(const Reading& r, float speed) {
        machine.send(r);
        return eventually([&] { return near(HLDXGetSpeed(0), speed); });
    }
};

// The Kinetics trainer with PEAK sensors: 75 bpm, 90 rpm, and the wheel speed
// smoothed over three packets from the fourth on, with the trainer's power.
TEST_F(PeakSensors, PacketsGiveSpeedPowerHeartRateCadenceAndSteering) {
    ComStuffSetSteering(true);
    ComStuffSetTurnMultiplier(2.0f);
    start(44, 0);
    ASSERT_TRUE(sendAndSee({300, 1920, 1600, 2400}, 4.680f));  // 1000 ms
    EXPECT_EQ(HLDXGetWatts(0), 26);
    EXPECT_EQ(HLDXGetHR(0), 75) << "the first heart rate fills the ring";
    EXPECT_EQ(HLDXGetCadence(0), 90);
    EXPECT_EQ(HLDXGetTurn(0), 0) << "the first steering reading is straight ahead";

    ASSERT_TRUE(sendAndSee({320, 1920, 1600, 1200}, 9.3604f));  // 500 ms
    EXPECT_EQ(HLDXGetTurn(0), 40);
    ASSERT_TRUE(sendAndSee({320, 1920, 1600, 800}, 14.0553f));  // 333 ms
    ASSERT_TRUE(sendAndSee({320, 1920, 1600, 600}, 14.0316f)) << "the mean of 9.36, 14.06 and 18.72";
    EXPECT_EQ(HLDXGetWatts(0), 127);
}

TEST_F(PeakSensors, BrokenPacketsStoreNothingAndTheNextPacketStillReads) {
    start(9, 0);
    machine.send({127, 1920, 1600, 2400});
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 90; }));

    // Data byte 4 has bit 7 set; the packet claims 120 rpm.
    Bytes broken = mv2::testing::PulsePacketSensor::packet({127, 1920, 1200, 1200});
    broken[4] = 0x81;
    machine.pty().send(broken);
    ASSERT_TRUE(eventually([&] { return fakes::logHas(prefix, "PEAK sensors sends data that cannot be read"); }));
    EXPECT_EQ(HLDXGetCadence(0), 90);
    EXPECT_TRUE(near(HLDXGetSpeed(0), 4.680f));

    // A packet cut off by the next one: the next one reads.
    Bytes cut = mv2::testing::PulsePacketSensor::packet({127, 1920, 1600, 2400});
    cut.resize(5);
    const Bytes next = mv2::testing::PulsePacketSensor::packet({127, 1920, 1000, 2400});  // 416 ms: 144 rpm
    cut.insert(cut.end(), next.begin(), next.end());
    machine.pty().send(cut);
    EXPECT_TRUE(eventually([] { return HLDXGetCadence(0) == 144; }));
}

// The interface's own rules give no time-out; without packets the values
// fall to 0 once the no-data time-out of the wheel (2096 x 2.3 ms) is over.
TEST_F(PeakSensors, SilentSensorsStandAfterTheWheelsTimeOut) {
    start(303, 2);
    const uint32_t sentAt = clock.milliseconds();  // the packet comes no earlier
    machine.send({127, 1920, 1600, 1200});
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 90 && HLDXGetHR(0) == 75; }));
    EXPECT_EQ(HLDXGetWatts(0), 0) << "the rowing code measures no power";

    ASSERT_TRUE(clock.runTo(sentAt + 4000));
    EXPECT_EQ(HLDXGetCadence(0), 90) << "not before the time-out";
    clock.release();
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) == 0.0f && HLDXGetCadence(0) == 0 && HLDXGetHR(0) == 0; }));
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "No answer from the PEAK sensors"); }));

    machine.send({127, 1920, 1600, 1200});
    EXPECT_TRUE(eventually([] { return HLDXGetCadence(0) == 90; }));
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "PEAK sensors answers again"); }));
}

}  // namespace
