/*
 * Tests the True treadmill's frames and incline levels as plain functions, then runs whole
 * sessions against a simulated treadmill. The fixture selects the machine before each test, so a
 * test sets the simulator's status and then starts. From there the polls bring speed and heart
 * rate in, while a grade set by the host goes out as a level.
 */
#include "Ergolink/devices/truefitness/true_treadmill.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/tests/debug_log_text.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "testing/machines/true_treadmill_sim.h"

#include <gtest/gtest.h>

namespace {

using namespace ergolink;
using mv2::testing::eventually;
using mv2::testing::hexBytes;

TEST(TrueFrames, CheckBytesAndInclineLevels) {
    // The last byte brings the sum of the bytes after FF to 80 hex: 02 + 7E = 80, and 09 + 05 + 72
    // = 80.
    EXPECT_EQ(trueFrame(0x02), hexBytes("FF 02 7E"));
    EXPECT_EQ(trueFrame(0x08), hexBytes("FF 08 78"));
    EXPECT_EQ(trueFrame(0x01), hexBytes("FF 01 7F"));
    EXPECT_EQ(trueFrame(0x09, {5}), hexBytes("FF 09 05 72"));

    // A level is half a percent, rounded to the nearest: 2.2 doubles to 4.4 and gives 4, 2.3
    // doubles to 4.6 and gives 5. The result is held to 0..30, so 15 % is the steepest.
    const struct {
        float grade;
        int level;
    } levels[] = {{2.4f, 5}, {2.2f, 4}, {2.3f, 5}, {0.0f, 0}, {-4.0f, 0}, {15.0f, 30}, {30.0f, 30}};
    for (const auto& c : levels) {
        SCOPED_TRACE(c.grade);
        EXPECT_EQ(trueInclineLevel(c.grade), c.level);
    }
}

class TrueTreadmill : public fakes::SerialMachineSession<mv2::testing::TrueTreadmillSim> {
protected:
    void SetUp() override {
        SerialMachineSession::SetUp();
        ComStuffSetSport(1);
        ComStuffSetDeviceID(GetEquipmentID(1, 17));
        ComStuffSetCOMPort(1);
    }
};

TEST_F(TrueTreadmill, StatusRepliesGiveSpeedAndHeartRate) {
    ASSERT_EQ(g_ComStuff.nDeviceType, 109);
    machine.setStatus(140, 65);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_EQ(machine.commands(0x02), 1);
    EXPECT_EQ(machine.commands(0x08), 1) << "the start command";
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 140; }));
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 6.5f);
    EXPECT_EQ(HLDXGetCadence(0), 0);
}

TEST_F(TrueTreadmill, InclineGoesOutInHalfPercentLevelsOnce) {
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    HLDXSetGradeValue(2.4f, 0);
    ASSERT_TRUE(eventually([&] { return machine.levels() == std::vector<int>{5}; }));
    // Waiting for more than three further polls gives the session time to repeat the level, so a
    // count of 1 afterwards means something.
    const int polls = machine.commands(0x01);
    ASSERT_TRUE(eventually([&] { return machine.commands(0x01) > polls + 3; }));
    EXPECT_EQ(machine.levels().size(), 1u) << "the same level goes out once";
    HLDXSetGradeValue(2.2f, 0);
    EXPECT_TRUE(eventually([&] { return machine.levels() == std::vector<int>{5, 4}; }));
}

// Damaged replies give no value and, like silence, leave the treadmill standing.
TEST_F(TrueTreadmill, DamagedStatusIsDroppedAndSilenceStands) {
    machine.setStatus(120, 50);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 120; }));
    // Damage is switched on before the new status is set, so 99 does not leave the simulator in a
    // whole reply yet and could only come from a damaged one.
    machine.damageStatus(true);
    machine.setStatus(99, 99);
    ASSERT_TRUE(eventually([&] { return fakes::logHas(prefix, "cannot be read: a damaged status reply"); }));
    EXPECT_NE(HLDXGetHR(0), 99) << "no value from a damaged reply";
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) == 0.0f && HLDXGetHR(0) == 0; }));
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "No answer from the True treadmill"); }));

    machine.damageStatus(false);
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 99; }));
    machine.pty().setSilent(true);
    EXPECT_TRUE(eventually([] { return HLDXGetSpeed(0) == 0.0f && HLDXGetHR(0) == 0; }));
}

TEST_F(TrueTreadmill, SilentTreadmillDoesNotConnect) {
    machine.pty().setSilent(true);
    EXPECT_EQ(MovantrisComStart(true, true), 102);
    EXPECT_TRUE(fakes::logHas(prefix, "did not identify itself"));
}

}  // namespace
