// Sessions with the Blackburn Exerscape trainer on a simulated trainer.

#include "Ergolink/Ergolink.h"
#include "Ergolink/tests/debug_log_text.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "testing/machines/exerscape_sim.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ergolink;
using mv2::testing::eventually;

bool near(float value, float expected) { return std::fabs(value - expected) < 5e-3f; }

class Exerscape : public fakes::SerialMachineSession<mv2::testing::ExerscapeSim> {
protected:
    void start() {
        ComStuffSetSport(0);
        ComStuffSetDeviceID(GetEquipmentID(0, 6));  // "Blackburn Exerscape"
        ComStuffSetCOMPort(1);
        ASSERT_EQ(MovantrisComStart(true, true), 0);
        EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
    }
};

TEST_F(Exerscape, RepliesGiveTheSpeedAndTheTrimmedHeartRate) {
    machine.set(500, 300, 3);
    start();
    ASSERT_TRUE(eventually([] { return near(HLDXGetSpeed(0), 15.53f) && HLDXGetHR(0) == 120; }));
    EXPECT_EQ(HLDXGetCadence(0), 0);
    EXPECT_EQ(HLDXGetWatts(0), 0);
    // 240 bpm is no heart rate: it enters the ring as 0, and once the ring is
    // full of them the heart rate is 0.
    machine.set(250, 300, 3);
    EXPECT_TRUE(eventually([] { return HLDXGetHR(0) == 0; }));
    EXPECT_TRUE(near(HLDXGetSpeed(0), 15.53f));
}

TEST_F(Exerscape, WithoutAWheelPeriodTheSpeedHoldsForEightReplies) {
    machine.set(500, 300, 3);
    start();
    ASSERT_TRUE(eventually([] { return near(HLDXGetSpeed(0), 15.53f); }));
    const int switchedAt = machine.set(500, 300, 1);
    // The speed is read before the count: up to seven replies after the switch
    // (one more may have been on its way) the speed is still there.
    for (;;) {
        const float speed = HLDXGetSpeed(0);
        if (machine.requests() - switchedAt > 7) break;
        ASSERT_TRUE(near(speed, 15.53f)) << "after " << machine.requests() - switchedAt << " replies";
    }
    EXPECT_TRUE(eventually([] { return HLDXGetSpeed(0) == 0.0f; }));
    EXPECT_EQ(HLDXGetHR(0), 120) << "the heart period is still valid";
}

TEST_F(Exerscape, SilentOrGarbledTrainerStands) {
    machine.set(500, 300, 3);
    start();
    ASSERT_TRUE(eventually([] { return near(HLDXGetSpeed(0), 15.53f) && HLDXGetHR(0) == 120; }));
    machine.pty().setSilent(true);
    EXPECT_TRUE(eventually([] { return HLDXGetSpeed(0) == 0.0f && HLDXGetHR(0) == 0; }));
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "No answer from the Exerscape trainer"); }));

    machine.set(500, 300, 3);
    machine.pty().setSilent(false);
    ASSERT_TRUE(eventually([] { return near(HLDXGetSpeed(0), 15.53f); }));
    machine.set(500, 200, 7);  // no such validity
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "a reply with validity 7"); }));
    EXPECT_TRUE(eventually([] { return HLDXGetSpeed(0) == 0.0f; })) << "nothing of it is taken, and it stands";
}

}  // namespace
