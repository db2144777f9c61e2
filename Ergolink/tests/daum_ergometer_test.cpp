/*
 * Checks the Daum ergometer driver at two levels. Two plain tests compare the set-power command,
 * the run-data decoding and the grade-to-load rule with fixed values. The others start a session
 * against a simulated machine: the course is written to the registry and the device chosen first,
 * then MovantrisComStart connects, and run data set on the simulator is awaited at the HLDX
 * getters while grades set by the host are awaited as commands on the wire. Waits go through
 * eventually because values cross the line with a delay.
 */
#include "Ergolink/devices/daum/daum_ergometer.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/profile_course.h"
#include "Ergolink/tests/debug_log_text.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "platform/registry/registry.h"
#include "testing/machines/daum_sim.h"

#include <gtest/gtest.h>

namespace {

using namespace ergolink;
using mv2::testing::Bytes;
using mv2::testing::eventually;
using mv2::testing::hexBytes;

// The third byte is the power in steps of 5 W, fractions dropped: 132 W gives 26, or 1A. The
// limits apply before the division, so 20 W and -40 W both become 25 W, step 5, and 1300 W becomes
// 800 W, step A0.
TEST(DaumFrames, SetPowerHeldTo25To800Watts) {
    const struct {
        int watts;
        const char* wire;
    } cases[] = {{132, "51 05 1A"},  {20, "51 05 05"},  {300, "51 05 3C"}, {800, "51 05 A0"},
                 {1300, "51 05 A0"}, {-40, "51 05 05"}, {27, "51 05 05"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.watts);
        EXPECT_EQ(daumSetPowerCommand(5, c.watts), hexBytes(c.wire));
    }
    // On the constant-power course the host's watts go out as they are, up to 800 W.
    EXPECT_EQ(daumSetPowerCommand(5, 20, true), hexBytes("51 05 04"));
    EXPECT_EQ(daumSetPowerCommand(5, 1300, true), hexBytes("51 05 A0"));
}

// Power arrives in 5 W steps too: 1E is 30, so 150 W. Cadence (5A), speed (1F) and heart rate (8C)
// are taken as they stand. The loads fit 100 W plus 25 W per percent of grade, held to 25 to 400
// W: 4 % gives 200, while -5 % would give -25 and is raised to 25.
TEST(DaumFrames, RunDataAndErgoLypsLoads) {
    const Bytes reply = hexBytes("40 05 00 00 01 1E 5A 1F 00 00 00 00 00 00 8C 00 0A 00 00");
    const DaumRunData data = decodeDaumRunData(reply.data());
    EXPECT_EQ(data.watts, 150);
    EXPECT_EQ(data.cadence, 90);
    EXPECT_EQ(data.speedKmh, 31);
    EXPECT_EQ(data.heartRate, 140);

    const struct {
        float grade;
        int load;
    } loads[] = {{4.0f, 200}, {-1.0f, 75},  {-5.0f, 25}, {15.0f, 400},
                 {0.0f, 100}, {12.0f, 400}, {-3.0f, 25}, {0.5f, 112}};
    for (const auto& c : loads) {
        SCOPED_TRACE(c.grade);
        EXPECT_EQ(daumLypsLoad(c.grade), c.load);
    }
}

// The registry store is the program's one (in the program's temporary data root).
class Daum : public fakes::SerialMachineSession<mv2::testing::DaumSim, ::testing::Test> {
protected:
    void SetUp() override {
        SerialMachineSession::SetUp();
        ComStuffSetCOMPort(1);
        ComStuffSetBodyWeight(165, false);
        // The registry outlives a single test, so each one starts from course 3 and a
        // constant-power choice made earlier cannot leak in.
        selectProfileCourse(3);
    }
    // The course is stored under the profile's own subkey, and ProfileName says which profile that
    // is. Call it before MovantrisComStart.
    void selectProfileCourse(int course) {
        namespace reg = mv2::registry;
        reg::Key key, profile;
        ASSERT_EQ(reg::Key::create(reg::Hive::LocalMachine, kLibrarySettingsKey, key), reg::Success);
        key.setString("ProfileName", "anna");
        ASSERT_EQ(key.createSubkey("anna", profile), reg::Success);
        profile.setInt("CourseID", course);
    }
    // Searches all steps sent so far, not just the latest; a step is watts divided by 5.
    bool powerStepSent(int step) {
        const std::vector<int> steps = machine.powerSteps();
        return std::find(steps.begin(), steps.end(), step) != steps.end();
    }
};

// On the constant-power course the bike's power is the machine's and the grade
// value carries the watts to set.
TEST_F(Daum, ConstantPowerCourseTakesTheMachinesPower) {
    selectProfileCourse(kConstantPowerCourse);
    ComStuffSetSport(0);
    ComStuffSetDeviceID(GetEquipmentID(0, 17));
    ASSERT_EQ(g_ComStuff.nDeviceType, 12);
    machine.setRunData(150, 90, 31, 140);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_TRUE(g_bCourseId17);
    EXPECT_EQ(g_byDaumAddress, mv2::testing::DaumSim::kAddress) << "learned from the first reply";
    ASSERT_TRUE(machineCaughtUp());
    const std::vector<Bytes> commands = machine.commands();
    // Stops the test before the indexed reads below if too few commands came.
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[1], hexBytes("12 05"));
    EXPECT_EQ(commands[2], hexBytes("23 05 00"));
    EXPECT_EQ(commands[3], hexBytes("21 05"));
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 150; }));
    // 31 km/h times 0.621 is 19.251 mph.
    EXPECT_NEAR(HLDXGetSpeed(0), 19.251f, 1e-3f);
    EXPECT_EQ(HLDXGetCadence(0), 90);
    EXPECT_EQ(HLDXGetHR(0), 140);

    HLDXSetGradeValue(132.0f, 0);
    ASSERT_TRUE(eventually([&] { return sent(hexBytes("51 05 1A")); }));
    HLDXSetGradeValue(1300.0f, 0);
    EXPECT_TRUE(eventually([&] { return sent(hexBytes("51 05 A0")); })) << "800 W, not a wrapped byte";
    // 1300 W undivided by the limit would be step 260, whose low byte is 4; that step must not
    // appear.
    EXPECT_FALSE(powerStepSent(4));
    HLDXSetGradeValue(15.0f, 0);
    EXPECT_TRUE(eventually([&] { return powerStepSent(3); })) << "15 W as it is, not raised to 25 W";

    MovantrisComStop();
    EXPECT_TRUE(eventually([&] { return machine.commands().back() == hexBytes("22 05"); }));
    EXPECT_EQ(g_byDaumAddress, 0xFF) << "the close forgets the address";
}

// Otherwise the speed comes from virtual gears and the model's power goes to
// the machine, at least 25 W.
TEST_F(Daum, VirtualGearsSendTheModelsPower) {
    ComStuffSetSport(0);
    ComStuffSetDeviceID(12);
    // The machine reports no power and no speed, so what the getters show above zero has to be
    // computed by the library.
    machine.setRunData(0, 90, 0, 120);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_FALSE(g_bCourseId17);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 90 && HLDXGetSpeed(0) > 0.0f; }));
    EXPECT_EQ(HLDXGetHR(0), 120);
    HLDXSetGradeValue(8.0f, 0);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) > 100; }));
    // Both sides are read again on each try, since the model's power can move between a command
    // and the check.
    EXPECT_TRUE(eventually([&] {
        const std::vector<int> steps = machine.powerSteps();
        return !steps.empty() && steps.back() == std::clamp(HLDXGetWatts(0), 25, 800) / 5;
    }));
}

TEST_F(Daum, ErgoLypsLoadFollowsTheGrade) {
    ComStuffSetSport(1);
    ComStuffSetDeviceID(GetEquipmentID(1, 7));
    ASSERT_EQ(g_ComStuff.nDeviceType, 114);
    machine.setRunData(100, 0, 10, 0);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    HLDXSetGradeValue(4.0f, 0);
    // 4 % means a 200 W load, which is step 40.
    ASSERT_TRUE(eventually([&] { return powerStepSent(40); }));
    EXPECT_TRUE(eventually([] { return HLDXGetWatts(0) == 200; }));
    EXPECT_NEAR(HLDXGetSpeed(0), 6.21f, 1e-3f);
}

// Replies that are not the machine's run data give no values and, like
// silence, leave the rider standing.
TEST_F(Daum, ForeignRepliesAndSilenceStand) {
    selectProfileCourse(kConstantPowerCourse);
    ComStuffSetSport(0);
    ComStuffSetDeviceID(12);
    machine.setRunData(150, 90, 31, 140);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 150; }));
    // Damage comes before the new values, so 99 can arrive only in damaged replies until the
    // damage is lifted. Seeing 99 at the end then shows that the same session recovers without a
    // new start.
    machine.damageRunData(true);
    machine.setRunData(250, 99, 40, 99);
    ASSERT_TRUE(eventually([&] { return fakes::logHas(prefix, "a run-data reply that is not its own"); }));
    EXPECT_NE(HLDXGetCadence(0), 99);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 0 && HLDXGetCadence(0) == 0; }));
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "No answer from the Daum ergometer"); }));
    machine.damageRunData(false);
    EXPECT_TRUE(eventually([] { return HLDXGetCadence(0) == 99; }));
}

// With no reply to the address query the start returns 102 and must leave no open port behind.
TEST_F(Daum, SilentMachineDoesNotConnect) {
    machine.pty().setSilent(true);
    ComStuffSetSport(0);
    ComStuffSetDeviceID(12);
    EXPECT_EQ(MovantrisComStart(true, true), 102);
    EXPECT_EQ(g_ComStuff.hPort, kInvalidHandle);
    EXPECT_TRUE(fakes::logHas(prefix, "did not answer its address query"));
}

}  // namespace
