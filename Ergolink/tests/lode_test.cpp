// Sessions with the Lode ergometer on a simulated machine.

#include "Ergolink/Ergolink.h"
#include "Ergolink/tests/debug_log_text.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "testing/machines/lode_sim.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace ergolink;
using mv2::testing::eventually;

// Each test sets the simulated machine's state before start(), because the first exchange with the
// ergometer already takes place inside MovantrisComStart.
class Lode : public fakes::SerialMachineSession<mv2::testing::LodeSim> {
protected:
    int start() {
        ComStuffSetSport(0);
        ComStuffSetDeviceID(15);
        ComStuffSetCOMPort(1);
        ComStuffSetBodyWeight(165, false);
        return MovantrisComStart(true, true);
    }
    // Whole commands are compared, so the argument must carry its CR: "3,SP0" without it would
    // count 0.
    size_t count(const std::string& command) const {
        const std::vector<std::string> c = machine.commands();
        return size_t(std::count(c.begin(), c.end(), command));
    }
};

TEST_F(Lode, UnitFromTheResetThenItsQueriesInTurnAndTheLoad) {
    machine.set(3, 80, 150, 120);
    ASSERT_EQ(start(), 0);
    EXPECT_TRUE(eventually([] {
        return HLDXGetCadence(0) == 80 && HLDXGetWatts(0) == 150 && HLDXGetHR(0) == 120 && HLDXGetSpeed(0) == 20.0f;
    }));
    const std::vector<std::string> commands = machine.commands();
    ASSERT_GE(commands.size(), 5u);
    EXPECT_EQ(commands[0], "0,RS\r");
    std::vector<std::string> queries;
    // Load commands are left out so that the order checked below holds wherever they fall between
    // the queries; the reset has its own check above.
    for (const std::string& c : commands)
        if (c.find(",SP") == std::string::npos && c != "0,RS\r") queries.push_back(c);
    // Guards begin() + 4 below, which would run past the end if fewer queries had been seen.
    ASSERT_GE(queries.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(queries.begin(), queries.begin() + 4),
              (std::vector<std::string>{"3,RM\r", "3,PM\r", "3,RM\r", "3,HR\r"}));
    EXPECT_TRUE(eventually([&] { return count("3,SP0\r") > 0; })) << "without gear buttons the target stays 0";
}

TEST_F(Lode, GearButtonsSendTheModelsPower) {
    machine.set(2, 90, 150, 120);
    ComStuffSetHasGearButtons(true);
    ASSERT_EQ(start(), 0);
    HLDXSetGear(10, 0);
    HLDXSetGradeValue(4.0f, 0);
    EXPECT_TRUE(eventually([&] {
        // rfind with position 0 is a prefix test. A zero load does not end the wait, because a
        // session without gear buttons sends that as well.
        for (const std::string& c : machine.commands())
            if (c.rfind("2,SP", 0) == 0 && c != "2,SP0\r") return true;
        return false;
    }));
    EXPECT_EQ(HLDXGetGear(0), 10) << "the rider's gear stays";
}

TEST_F(Lode, AnswersWithoutTheirCrNeverOverrunTheBuffer) {
    machine.set(3, 80, 150, 120);
    ASSERT_EQ(start(), 0);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 80; }));
    machine.answerWith("3," + std::string(58, '7'));  // 60 bytes and no CR, to every query
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "50 bytes without a CR"); }));
    // The cadence must drop from 80 to 0 while the answers are unreadable, not keep the last good
    // value.
    EXPECT_TRUE(eventually([] { return HLDXGetCadence(0) == 0; }));
    // Counted only after the drop, so at least three further commands show that the polling
    // outlives the unreadable answers.
    const size_t asked = machine.commands().size();
    EXPECT_TRUE(eventually([&] { return machine.commands().size() > asked + 2; })) << "it is asked again";
    machine.answerWith("");
    EXPECT_TRUE(eventually([] { return HLDXGetCadence(0) == 80; }));
}

TEST_F(Lode, ASilentUnitIsNotConnected) {
    // Silenced before the start, so not even the reset is answered and the start itself has to
    // fail.
    machine.pty().setSilent(true);
    EXPECT_EQ(start(), 102);
}

}  // namespace
