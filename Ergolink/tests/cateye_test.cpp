// Sessions with the Cateye trainer on a simulated trainer.

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/tests/debug_log_text.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "testing/machines/cateye_sim.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace ergolink;
using mv2::testing::eventually;
using Fault = mv2::testing::CateyeSim::Fault;

class Cateye : public fakes::SerialMachineSession<mv2::testing::CateyeSim> {
protected:
    int start() {
        ComStuffSetSport(0);
        ComStuffSetDeviceID(GetEquipmentID(0, 7));  // "Cateye w/ RS232C Kit"
        ComStuffSetCOMPort(1);
        ComStuffSetBodyWeight(165, false);
        HLDXSetCourseIsLoaded(true);
        return MovantrisComStart(true, true);
    }
};

TEST_F(Cateye, HandshakeStartAndRecords) {
    machine.set(150, 120, 85);
    ASSERT_EQ(start(), 0);
    EXPECT_TRUE(eventually([] { return HLDXGetWatts(0) == 150 && HLDXGetHR(0) == 120 && HLDXGetCadence(0) == 85; }));
    EXPECT_GT(HLDXGetSpeed(0), 0.0f);
    const std::vector<std::string> opening = {"r\r",   "r\r",    "x\r",    "K5\r",   "g\r", "B200\r",
                                              "C00\r", "D165\r", "H000\r", "I000\r", "y\r", "g\r"};
    ASSERT_TRUE(eventually([&] { return machine.commands().size() >= opening.size(); }));
    const std::vector<std::string> commands = machine.commands();
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + long(opening.size())), opening);
    EXPECT_TRUE(eventually([&] { return !machine.loads().empty() && machine.loads().back() > 0; }))
        << "each record is answered with the cadence model's load";
}

TEST_F(Cateye, RecordsWithAWrongCheckOrWithoutALineEndAreRefused) {
    machine.set(150, 120, 85, Fault::WrongCheck);
    ASSERT_EQ(start(), 0);
    ASSERT_TRUE(eventually([&] { return machine.loads().size() > 3; })) << "a wrong check is still answered";
    EXPECT_EQ(HLDXGetWatts(0), 0);
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "a record that fails its check"); }));
    machine.set(150, 120, 85);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 150; }));

    // The trainer stops ending its records: after three seconds it stands and
    // is sent its load again, and the cut record is refused when the next begins.
    machine.set(150, 120, 85, Fault::NoLineEnd);
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "a record without its line end"); }));
    EXPECT_TRUE(eventually([] { return HLDXGetWatts(0) == 0 && HLDXGetCadence(0) == 0; }));
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "No answer from the Cateye trainer"); }));

    machine.set(150, 120, 85);
    EXPECT_TRUE(eventually([] { return HLDXGetWatts(0) == 150; }));
}

// A silent trainer is not connected, and the stop that follows says no goodbye
// to the port its refused start closed: it waits for nothing.
TEST_F(Cateye, ASilentTrainerIsNotConnectedAndItsStopIsQuick) {
    machine.pty().setSilent(true);
    EXPECT_EQ(start(), 102);
    EXPECT_EQ(g_ComStuff.hPort, kInvalidHandle);
    const uint64_t slept = clock.sleptMs();
    MovantrisComStop();
    EXPECT_LT(clock.sleptMs() - slept, 100u);
}

}  // namespace
