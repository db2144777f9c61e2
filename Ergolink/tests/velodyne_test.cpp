// Sessions with the Velodyne trainer on a simulated trainer.

#include "Ergolink/Ergolink.h"
#include "Ergolink/tests/debug_log_text.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "testing/machines/velodyne_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace ergolink;
using mv2::testing::eventually;

// The bound is absolute and strict, and a NaN on either side compares false, so it never counts as
// near.
bool near(float value, float expected) { return std::fabs(value - expected) < 1e-3f; }

class Velodyne : public fakes::SerialMachineSession<mv2::testing::VelodyneSim> {
protected:
    // Each test calls this itself, after giving the simulator its values. A failed ASSERT leaves
    // start() alone, not the calling test. The weight of 165 set here comes back as the command
    // "W165".
    void start() {
        ComStuffSetSport(0);
        ComStuffSetDeviceID(24);
        ComStuffSetCOMPort(1);
        ComStuffSetBodyWeight(165, false);
        ASSERT_EQ(MovantrisComStart(true, true), 0);
    }
};

TEST_F(Velodyne, AsciiAnswersAndTheGrade) {
    machine.set(120, 25.3f, 250);
    start();
    // The simulator reads the port on its own thread: the last command may still be on its way.
    ASSERT_TRUE(eventually([&] { return machine.commands().size() >= 5u; }));
    const std::vector<std::string> commands = machine.commands();
    // Just the first five are compared, since grade commands may follow; the assertion above makes
    // begin() + 5 a valid position.
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 5),
              (std::vector<std::string>{"W165\r", "S\r", "T\r", "W165\r", "S\r"}))
        << "the test's weight, start and stop, then the start";
    EXPECT_TRUE(eventually([] { return near(HLDXGetSpeed(0), 25.3f) && HLDXGetHR(0) == 120; }));
    EXPECT_EQ(HLDXGetWatts(0), 250);
    EXPECT_EQ(HLDXGetCadence(0), 0);
    HLDXSetGradeValue(-3.4f, 0);
    // Comparing the last grade lets earlier ones pass; the empty check must come first because
    // back() needs an element.
    EXPECT_TRUE(eventually([&] { return !machine.grades().empty() && machine.grades().back() == "G-3.4\r"; }));
}

TEST_F(Velodyne, BinaryAnswersAndSilence) {
    machine.set(130, 20.0f, 300, true);
    start();
    EXPECT_TRUE(eventually([] { return near(HLDXGetSpeed(0), 20.0f) && HLDXGetWatts(0) == 300; }));
    EXPECT_EQ(HLDXGetHR(0), 130);

    // The simulator still holds 130, 20.0 and 300, so the zeros must come from how the library
    // treats silence.
    machine.pty().setSilent(true);
    EXPECT_TRUE(eventually([] { return HLDXGetSpeed(0) == 0.0f && HLDXGetWatts(0) == 0 && HLDXGetHR(0) == 0; }));
    EXPECT_TRUE(fakes::logHas(prefix, "No answer from the Velodyne trainer"));
}

}  // namespace
