#include "Ergolink/devices/concept2/pm2.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/tests/debug_log_text.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "testing/machines/pm2_sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace ergolink;
using mv2::testing::eventually;

// The power is trunc(2.8 / pace^3) of the pace the monitor sends as a float:
// 0.2 s/m is 0.200000003 as a float, and is 350 W all the same.
TEST(Pm2Values, PaceGivesPowerAndSpeed) {
    const struct {
        float pace;
        int watts;
        float speed;
    } cases[] = {
        {0.2f, 350, 11.185f},
        {0.1f, 2800, 22.37f},
        {0.5f, 22, 4.474f},
        {0.25f, 179, 8.948f},
        {0.05f, 0, 0.0f},
        {0.07f, 0, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0.0f},
        {std::numeric_limits<float>::infinity(), 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pace);
        const Pm2Pace values = pm2PaceValues(c.pace);
        EXPECT_EQ(values.watts, c.watts);
        EXPECT_NEAR(values.speed, c.speed, 1e-4f);
    }
    EXPECT_EQ(pm2HeartRate(4800), 120);
    EXPECT_EQ(pm2HeartRate(0), 0);
    EXPECT_EQ(pm2HeartRate(1), 576000) << "a 16-bit period cannot overflow the rate";
}

class Pm2 : public fakes::SerialMachineSession<mv2::testing::Pm2Sim> {
protected:
    void SetUp() override {
        SerialMachineSession::SetUp();
        ComStuffSetSport(2);
        ComStuffSetDeviceID(GetEquipmentID(2, 2));
        ComStuffSetCOMPort(1);
        ASSERT_EQ(g_ComStuff.nDeviceType, 301);
    }
};

TEST_F(Pm2, MovingRowerGivesStrokeRatePaceAndHeartRate) {
    machine.set(true, 28, 0.2f, 4800);
    // The monitor's start mode tests at the course's load and starts later.
    ASSERT_EQ(MovantrisComStart(true, false), 0);
    ASSERT_EQ(MovantrisComStart(false, true), 0);
    EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 28 && HLDXGetHR(0) == 120; }));
    EXPECT_NEAR(HLDXGetSpeed(0), 11.185f, 1e-4f);
    EXPECT_EQ(HLDXGetWatts(0), 350);

    // The status value stops changing: the next pace reply reads 0.
    machine.set(false, 28, 0.2f, 4800);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 0; }));
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 0.0f);
    EXPECT_EQ(HLDXGetWatts(0), 0);
    EXPECT_EQ(HLDXGetHR(0), 120);
}

// One reply cut short leaves the values of its step as they were, and the cycle
// goes on with the next step.
TEST_F(Pm2, ACutReplyKeepsItsStepsValuesAndTheCycleMovesOn) {
    machine.set(true, 24, 0.25f, 4800);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 179 && HLDXGetHR(0) == 120; }));
    machine.set(true, 24, 0.25f, 6000);
    machine.cutNextReplyTo(0xB1);
    ASSERT_TRUE(eventually([&] { return fakes::logHas(prefix, "cannot be read: an incomplete reply"); }));
    bool stood = false;
    ASSERT_TRUE(eventually([&] {
        stood = stood || HLDXGetWatts(0) == 0;
        return HLDXGetHR(0) == 96;
    })) << "the heart rate of the step after it";
    EXPECT_FALSE(stood);
    EXPECT_FALSE(fakes::logHas(prefix, "No answer from the PM2+")) << "one cut reply is no silence";
    EXPECT_EQ(HLDXGetWatts(0), 179);
    EXPECT_EQ(HLDXGetCadence(0), 24);
    EXPECT_NEAR(HLDXGetSpeed(0), 8.948f, 1e-3f);
    const long cut = machine.cutAt();
    ASSERT_GE(cut, 0);
    ASSERT_TRUE(eventually([&] { return long(machine.order().size()) > cut + 1; }));
    EXPECT_EQ(machine.order()[size_t(cut) + 1], 0xB2) << "the cut 0xB1 reply is followed by 0xB2";
}

// Replies that keep coming cut short give no values: the rower stands after two
// seconds, as it does when the monitor falls silent, and the log says why.
TEST_F(Pm2, CutRepliesAndSilenceStandTheRower) {
    machine.set(true, 24, 0.25f, 4800);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 179; }));
    machine.cutReplies(true);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 0 && HLDXGetHR(0) == 0; }));
    EXPECT_EQ(HLDXGetCadence(0), 0);
    std::string log = fakes::debugLogText(prefix);
    EXPECT_NE(log.find("cannot be read: an incomplete reply"), std::string::npos);
    EXPECT_NE(log.find("No answer from the PM2+"), std::string::npos);

    machine.cutReplies(false);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 179; }));
    machine.pty().setSilent(true);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 0; }));
    // Asked again from the status on: the cycle restarts after its misses.
    const int asked = machine.commands(0xB0);
    machine.set(true, 28, 0.2f, 4800);
    machine.pty().setSilent(false);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 350; }));
    EXPECT_GT(machine.commands(0xB0), asked);
    log = fakes::debugLogText(prefix);
    EXPECT_NE(log.find("The PM2+ answers again", log.find("answers again") + 1), std::string::npos);
}

}  // namespace
