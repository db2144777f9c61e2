#include "Ergolink/devices/waterrower/waterrower_serial.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/tests/debug_log_text.h"
#include "Ergolink/tests/serial_machine_session.h"

#include <gtest/gtest.h>

namespace {

using namespace ergolink;
using mv2::testing::Bytes;
using mv2::testing::eventually;

// The rower's side of the line: it sends its messages unasked, a type byte and
// its data, and hears nothing.
class WaterrowerLine {
public:
    explicit WaterrowerLine(const mv2::Clock* clock) : pty_(clock) {}
    mv2::testing::PtyMachine& pty() { return pty_; }

    void rateAndSpeed(int strokeRate, int speedTenthsMs) {
        pty_.send(Bytes{0xFF, uint8_t(strokeRate), uint8_t(speedTenthsMs)});
    }
    void powerSamples(int first, int second) { pty_.send(Bytes{0xFD, uint8_t(first), uint8_t(second)}); }
    void activity(int value) { pty_.send(Bytes{0xFE, uint8_t(value)}); }
    void stroke() { pty_.send(Bytes{0xFC}); }
    void heartRate(int bpm) { pty_.send(Bytes{0xFB, uint8_t(bpm)}); }

private:
    mv2::testing::PtyMachine pty_;
};

class WaterrowerSerial : public fakes::SerialMachineSession<WaterrowerLine> {
protected:
    void SetUp() override {
        SerialMachineSession::SetUp();
        ComStuffSetSport(2);
        ComStuffSetDeviceID(GetEquipmentID(2, 10));
        ComStuffSetCOMPort(1);
        ASSERT_EQ(g_ComStuff.nDeviceType, 305);
        ASSERT_EQ(MovantrisComStart(true, true), 0);
    }
};

// The power is the peak of each stroke's samples; the speed message no longer
// sets it (the speed byte is tenths of a metre per second, not watts).
TEST_F(WaterrowerSerial, StrokeRateSpeedAndPeakPower) {
    machine.heartRate(130);
    machine.rateAndSpeed(28, 40);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 28; }));
    EXPECT_NEAR(HLDXGetSpeed(0), 8.948f, 1e-4f);
    EXPECT_EQ(HLDXGetHR(0), 130);
    EXPECT_EQ(HLDXGetWatts(0), 0) << "no stroke has ended yet";

    machine.powerSamples(10, 60);
    machine.powerSamples(60, 150);
    machine.powerSamples(150, 90);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 150; }));
    machine.rateAndSpeed(30, 41);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 30; }));
    EXPECT_EQ(HLDXGetWatts(0), 150);

    // Out of range: a stroke rate above 120, a speed of 9.1 m/s, a heart rate of 220.
    machine.rateAndSpeed(121, 91);
    machine.heartRate(220);
    machine.rateAndSpeed(30, 42);
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) > 9.3f; }));
    EXPECT_EQ(HLDXGetCadence(0), 30);
    EXPECT_EQ(HLDXGetHR(0), 130);
}

TEST_F(WaterrowerSerial, StrokeMarkLastsUntilTheNextMessage) {
    machine.stroke();
    ASSERT_TRUE(eventually([] { return HLDXGetGear(0) == 999; }));
    machine.heartRate(100);
    EXPECT_TRUE(eventually([] { return HLDXGetGear(0) == 0 && HLDXGetHR(0) == 100; }));
}

TEST_F(WaterrowerSerial, IdleMessagesStopTheRower) {
    machine.rateAndSpeed(24, 35);
    machine.powerSamples(10, 80);
    machine.powerSamples(80, 20);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 80; }));
    for (int i = 0; i < 3; ++i) machine.activity(0);
    machine.heartRate(111);
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 111; }));
    EXPECT_EQ(HLDXGetCadence(0), 24) << "three idle messages are not yet idle";
    machine.activity(0);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 0; }));
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 0.0f);
    EXPECT_EQ(HLDXGetWatts(0), 0);
}

// Silence, a cut message or noise for a second: the rower stands, heart rate
// included, and the log says why.
TEST_F(WaterrowerSerial, SilenceCutMessagesAndNoiseStandTheRower) {
    machine.heartRate(120);
    machine.rateAndSpeed(26, 38);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 26; }));
    machine.pty().send(Bytes{0xFF, 27});
    ASSERT_TRUE(eventually([&] { return fakes::logHas(prefix, "cannot be read: an incomplete message: FF 1B"); }));
    EXPECT_EQ(HLDXGetCadence(0), 26) << "a cut message gives no value";
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 0 && HLDXGetCadence(0) == 0; }));
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "No answer from the Waterrower"); }));

    machine.rateAndSpeed(26, 38);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 26; }));
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "The Waterrower answers again"); }));
    // Noise keeps the line busy but says nothing: one byte a pass, three seconds of it.
    machine.pty().send(Bytes(200, 0x10));
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 0; }));
    const std::string log = fakes::debugLogText(prefix);
    EXPECT_NE(log.find("No answer from the Waterrower", log.find("answers again")), std::string::npos);
}

}  // namespace
