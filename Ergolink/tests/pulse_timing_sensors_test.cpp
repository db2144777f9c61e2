// Sessions with the Kinetics trainer and the Remvaro ergometer on a simulated
// sensor that streams their packets.

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/tests/debug_log_text.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "platform/serial/port_handles.h"
#include "testing/machines/pulse_packet_sensor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ergolink;
using mv2::testing::Bytes;
using mv2::testing::eventually;
using mv2::testing::PulsePacketSensor;

// Speeds are floats worked out from pulse times, so they are compared to within 0.001 and not for
// equality.
bool near(float value, float expected) { return std::fabs(value - expected) < 1e-3f; }

// Each test sends packets of four numbers. The last three are pulse times in ticks of 2400 a
// second: a heart beat of 1920 ticks is 0.8 s, 75 a minute, and a crank turn of 1600 ticks gives
// 90 rpm. The first is the steering reading.
class PulseTimingSensors : public fakes::SerialMachineSession<PulsePacketSensor> {
protected:
    // Makes all settings before MovantrisComStart. The device ID is looked up from the sport and a
    // place in that sport's equipment list, so a changed list order shows in the nDeviceType check
    // that follows in the test. It returns void because ASSERT_EQ leaves by a plain return.
    void start(int sport, int index) {
        ComStuffSetSport(sport);
        ComStuffSetDeviceID(GetEquipmentID(sport, index));
        ComStuffSetCOMPort(1);
        ComStuffSetWheelCir(2096.0f);
        ComStuffSetSteering(true);
        ComStuffSetTurnMultiplier(1.0f);
        ASSERT_EQ(MovantrisComStart(true, true), 0);
        EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
    }
};

TEST_F(PulseTimingSensors, KineticsGivesWheelSpeedTrainerPowerHeartRateAndSteering) {
    start(0, 24);  // "Kinetics Trainer w/ built-in sensors"
    ASSERT_EQ(g_ComStuff.nDeviceType, 42);
    const mv2::serial::SerialPort* port = mv2::serial::PortFromHandle(g_ComStuff.hPort);
    ASSERT_NE(port, nullptr);
    EXPECT_FALSE(port->dtr() || port->rts()) << "its lines are left as the port opened";
    // The wheel time of 2400 ticks is one second a turn: 2.096 m/s with the 2096 mm wheel, about
    // 4.68 mph.
    machine.send({200, 1920, 1600, 2400});
    ASSERT_TRUE(eventually([] { return near(HLDXGetSpeed(0), 4.68f); }));
    EXPECT_EQ(HLDXGetWatts(0), 26);
    EXPECT_EQ(HLDXGetHR(0), 75);
    EXPECT_EQ(HLDXGetCadence(0), 90);
    EXPECT_EQ(HLDXGetTurn(0), 0);
    machine.send({215, 1920, 1600, 2400});
    EXPECT_TRUE(eventually([] { return HLDXGetTurn(0) == 15; }));

    // A packet whose d4 (which nothing reads) has bit 7 set is dropped whole.
    Bytes broken = PulsePacketSensor::packet({215, 1920, 1200, 2400});
    // Sent through the pty as raw bytes because the packet is altered after it was built. Its
    // crank time of 1200 ticks would read as 120 rpm, so a cadence still at 90 after the log line
    // shows that nothing of it was taken.
    broken[4] = 0x81;
    machine.pty().send(broken);
    ASSERT_TRUE(eventually([&] { return fakes::logHas(prefix, "Kinetics trainer sends data that cannot be read"); }));
    EXPECT_EQ(HLDXGetCadence(0), 90);
}

TEST_F(PulseTimingSensors, RemvaroHasNoPowerNoSteeringAndStandsWhenSilent) {
    start(2, 8);  // "Remvaro"
    ASSERT_EQ(g_ComStuff.nDeviceType, 310);
    const mv2::serial::SerialPort* port = mv2::serial::PortFromHandle(g_ComStuff.hPort);
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->dtr() && port->rts()) << "DTR and RTS raised at the open";
    machine.send({200, 1920, 1600, 600});  // 250 ms: 18.72 mph
    ASSERT_TRUE(eventually([] { return near(HLDXGetSpeed(0), 18.7215f); }));
    // Read before the send, so the wheel's time-out cannot end sooner than 4820 ms after it and
    // the check at 4000 ms falls inside.
    const uint32_t sentAt = clock.milliseconds();  // the packet comes no earlier
    machine.send({900, 1920, 1600, 600});
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 90 && HLDXGetHR(0) == 75; }));
    EXPECT_EQ(HLDXGetWatts(0), 0);
    EXPECT_EQ(HLDXGetTurn(0), 0) << "its steering bytes mean nothing";

    ASSERT_TRUE(clock.runTo(sentAt + 4000));
    EXPECT_TRUE(near(HLDXGetSpeed(0), 18.7215f)) << "not before the wheel's time-out of 4820 ms";
    clock.release();
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) == 0.0f && HLDXGetCadence(0) == 0 && HLDXGetHR(0) == 0; }));
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "No answer from the Remvaro ergometer"); }));
}

}  // namespace
