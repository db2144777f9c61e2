#include "Ergolink/devices/cycleops/cycleops_trainer.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/tests/debug_log_text.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "testing/machines/cycleops_sim.h"

#include <gtest/gtest.h>

namespace {

using namespace ergolink;
using mv2::testing::eventually;
using mv2::testing::hexBytes;

TEST(CycleOpsFrames, PowerTargetHighByteFirst) {
    EXPECT_EQ(cycleOpsPowerFrame(300), hexBytes("F1 B4 01 2C F2"));
    EXPECT_EQ(cycleOpsPowerFrame(1), hexBytes("F1 B4 00 01 F2"));
}

class CycleOps : public fakes::SerialMachineSession<mv2::testing::CycleOpsSim> {
protected:
    void SetUp() override {
        SerialMachineSession::SetUp();
        ComStuffSetSport(0);
        ComStuffSetDeviceID(GetEquipmentID(0, 16));
        ComStuffSetCOMPort(1);
        ComStuffSetBodyWeight(165, false);
    }
    // Started by the console's start key, with the trainer running in mode 1.
    void startRide() {
        ASSERT_EQ(g_ComStuff.nDeviceType, 10);
        ASSERT_EQ(MovantrisComStart(true, true), 0);
        ASSERT_TRUE(eventually([&] { return machine.startRequests() == 1; }));
        EXPECT_FALSE(MovantrisGetEquipOKToStartCountdown());
        machine.status(0x00);
        machine.key(0x01);
        ASSERT_TRUE(eventually([] { return MovantrisGetEquipOKToStartCountdown(); }));
        EXPECT_EQ(HLDXGetButton(0), 4);
    }
};

TEST_F(CycleOps, ReportsReachTheGettersAndThePowerTargetGoesOut) {
    startRide();
    machine.speed(0x0A28);
    machine.report(0xA7, {90});
    machine.report(0xB0, {140});
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 140; }));
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 26.0f);
    EXPECT_EQ(HLDXGetCadence(0), 90);
    EXPECT_GT(HLDXGetWatts(0), 1) << "the model's power for 26 mph";
    // The target follows the model's power within a load period.
    EXPECT_TRUE(eventually([&] {
        const std::vector<int> targets = machine.targets();
        return !targets.empty() && targets.back() == g_nCycleOpsWatts && g_nCycleOpsWatts > 1;
    }));
    machine.speed(5001);
    machine.report(0xA7, {91});
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 91; }));
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 26.0f) << "50.01 mph is no speed";

    machine.key(0x04);
    EXPECT_TRUE(eventually([] { return HLDXGetButton(0) == (4 | 8); })) << "key 4 adds its bit";
}

// Two pause reports set the paused byte once and report button 2 twice; while
// paused the speed is 0; the resume key ends the pause.
TEST_F(CycleOps, PauseAndResume) {
    startRide();
    machine.speed(2000);
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) == 20.0f; }));
    machine.status(0x10);
    ASSERT_TRUE(eventually([] { return HLDXGetButton(0) == 2; }));
    HLDXSetButton(0, 0);
    machine.status(0x10);
    ASSERT_TRUE(eventually([] { return HLDXGetButton(0) == 2; }));
    EXPECT_EQ(g_ComStuff.cycleOpsPrivate, 1);
    machine.speed(2000);
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) == 0.0f; }));
    machine.key(0x01);
    machine.speed(2100);
    EXPECT_TRUE(eventually([] { return HLDXGetSpeed(0) == 21.0f; }));
    EXPECT_EQ(g_ComStuff.cycleOpsPrivate, 0);

    // A pause the trainer ends itself: the running report ends it here too.
    machine.status(0x14);  // pause kind 1 ignores the key
    ASSERT_TRUE(eventually([] { return g_ComStuff.cycleOpsPrivate == 1; }));
    machine.key(0x01);
    machine.status(0x00);
    machine.speed(2200);
    EXPECT_TRUE(eventually([] { return HLDXGetSpeed(0) == 22.0f; }));
}

TEST_F(CycleOps, EndKeyInAPauseEndsTheSession) {
    startRide();
    machine.status(0x1C);  // pause kind 3
    ASSERT_TRUE(eventually([] { return HLDXGetButton(0) == 2; }));
    const uint64_t before = clock.sleptMs();
    machine.key(0x01);
    ASSERT_TRUE(eventually([] { return !g_ComStuff.bRunning; }));
    EXPECT_EQ(HLDXGetButton(0), 1);
    EXPECT_GE(clock.sleptMs() - before, 3000u) << "button 1 for three seconds first";
}

// With an external steering device the status reports are ignored, so the
// trainer stays in its first mode (0) until a key: the first start key leaves
// it, the second starts the ride.
TEST_F(CycleOps, ExternalSteeringIgnoresTheStatusAndUnknownsAreLoggedOnce) {
    ComStuffSetSteering(1);
    ComStuffSetExternalSteeringDevice(1);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_TRUE(eventually([&] { return machine.startRequests() == 1; }));
    machine.status(0x00);
    machine.key(0x01);
    machine.key(0x01);
    ASSERT_TRUE(eventually([] { return MovantrisGetEquipOKToStartCountdown(); }));
    machine.status(0x10);
    machine.report(0x77, {1, 2, 3});
    machine.report(0x77, {1, 2, 3});
    machine.key(0x42);
    ASSERT_TRUE(eventually([&] { return fakes::logHas(prefix, "Unknown key press response from trainer: 42"); }));
    EXPECT_TRUE(fakes::logHas(prefix, "--> Unknown msg from trainer: f1 77 1 2 3 f2 0 0 0 0"));
    const std::string log = fakes::debugLogText(prefix);
    EXPECT_EQ(log.find("Unknown msg", log.find("Unknown msg") + 1), std::string::npos) << "once";
    EXPECT_EQ(HLDXGetButton(0), 4) << "no pause with an external steering device";
    EXPECT_EQ(g_ComStuff.cycleOpsPrivate, 0);
}

// A trainer that stops talking stands after two seconds, and after twenty is
// asked to start again; cut and short frames give no values.
TEST_F(CycleOps, SilenceAndBrokenFrames) {
    startRide();
    machine.speed(1500);
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) == 15.0f; }));
    machine.pty().send(hexBytes("F1 A5 0B"));
    ASSERT_TRUE(eventually([&] { return fakes::logHas(prefix, "a frame cut off: F1 A5 0B"); }));
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 15.0f);
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) == 0.0f; }));
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "No answer from the CycleOps trainer"); }));
    // Twenty seconds of passes that wait 5 ms each for a byte: a bound far past them.
    EXPECT_TRUE(eventually([&] { return machine.startRequests() == 2; }, 60000));
}

}  // namespace
