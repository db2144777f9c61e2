// Sessions with the h/p/cosmos treadmill on a simulated treadmill.

#include "Ergolink/Ergolink.h"
#include "Ergolink/tests/debug_log_text.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "testing/machines/hpcosmos_sim.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ergolink;
using mv2::testing::eventually;

// Runs the library against a simulated h/p/cosmos treadmill. start() connects it and expects it to
// be ready for the countdown. inclinesAfter() counts all inclines the treadmill has received so
// far, so each further call in a test asks for one more than the last.
class HPCosmos : public fakes::SerialMachineSession<mv2::testing::HPCosmosSim> {
protected:
    void start() {
        ComStuffSetSport(1);
        ComStuffSetDeviceID(GetEquipmentID(1, 9));  // "H-P-Cosmos"
        ComStuffSetCOMPort(1);
        ASSERT_EQ(MovantrisComStart(true, true), 0);
        EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
    }
    // Sets the grade and waits until the treadmill has been sent `count` inclines.
    bool inclinesAfter(float grade, size_t count) {
        HLDXSetGradeValue(grade, 0);
        return eventually([&] { return machine.inclines().size() >= count; });
    }
};

TEST_F(HPCosmos, PollsSpeedThreeTimesPerHeartRateAndSendsTheIncline) {
    machine.set("3.5", 130);
    start();
    // The treadmill gives metres per second: 3.5 * 2.2356 is 7.8246 mph.
    EXPECT_TRUE(eventually([] { return std::fabs(HLDXGetSpeed(0) - 7.8246f) < 1e-3f && HLDXGetHR(0) == 130; }));
    ASSERT_TRUE(eventually([&] { return machine.commands().size() >= 10; }));
    const std::vector<std::string> commands = machine.commands();
    // V00 and E00 go out once at the start; then three speed queries S01 are followed by one heart
    // rate query P01, over and over.
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 10),
              (std::vector<std::string>{"V00", "E00", "S01", "S01", "S01", "P01", "S01", "S01", "S01", "P01"}));

    // The incline is sent with one decimal: 4.25 goes out as 4.2, and 12.5 is held to 9.9.
    ASSERT_TRUE(inclinesAfter(4.25f, 1));
    EXPECT_EQ(machine.inclines().back(), "4.2");
    ASSERT_TRUE(inclinesAfter(12.5f, 2));
    EXPECT_EQ(machine.inclines().back(), "9.9");
    ASSERT_TRUE(inclinesAfter(0.0f, 3));
    EXPECT_EQ(machine.inclines().back(), "0.0");
    const size_t polled = machine.commands().size();
    // More than eight further commands are two whole rounds of four queries, time enough for a
    // repeated incline to show.
    ASSERT_TRUE(eventually([&] { return machine.commands().size() > polled + 8; }));
    EXPECT_EQ(machine.inclines().size(), 3u) << "a flat road that stays flat is not sent again";
}

// A treadmill that sends its value without check digits: the value is read
// whole, not cut by two characters.
TEST_F(HPCosmos, RepliesWithoutCheckDigitsKeepTheirWholeValue) {
    machine.setReplies(mv2::testing::HPCosmosSim::Replies::ValueOnly);
    // Cut by two characters, 3.5 would be read as 3 and 140 as 1.
    machine.set("3.5", 140);
    start();
    EXPECT_TRUE(eventually([] { return std::fabs(HLDXGetSpeed(0) - 7.8246f) < 1e-3f && HLDXGetHR(0) == 140; }));
}

// A reply that reaches no ETB within its 48 bytes is not read but is
// acknowledged, and polling goes on.
TEST_F(HPCosmos, AReplyWithoutItsEtbIsAcknowledged) {
    machine.set("3.5", 130);
    start();
    // A good reply has to be read first, so that there is a 130 to keep when the broken ones
    // begin.
    ASSERT_TRUE(eventually([] { return HLDXGetHR(0) == 130; }));
    machine.setReplies(mv2::testing::HPCosmosSim::Replies::NoEtb);
    // Acknowledgements still on their way are let in before the count is taken.
    ASSERT_TRUE(machineCaughtUp());
    const size_t acks = machine.acks();
    ASSERT_TRUE(eventually([&] { return machine.repliesWithoutEtb() >= 3; }));
    ASSERT_TRUE(machineCaughtUp());
    // Three broken replies prove only two acknowledgements, since the third may still be waiting
    // for its own.
    EXPECT_GE(machine.acks(), acks + 2) << "each reply is acknowledged before the next query";
    EXPECT_EQ(HLDXGetHR(0), 130) << "and nothing of it is read";
    EXPECT_TRUE(fakes::logHas(prefix, "h/p/cosmos treadmill sends data that cannot be read"));
}

TEST_F(HPCosmos, ATreadmillThatCannotElevateRunsWithoutIncline) {
    machine.canElevate(false);
    machine.set("10.0", 0);
    start();
    // The grade leads to no incline on this treadmill, while the speed is still read: 10 * 2.2356
    // is 22.356 mph.
    HLDXSetGradeValue(5.0f, 0);
    EXPECT_TRUE(eventually([] { return std::fabs(HLDXGetSpeed(0) - 22.356f) < 1e-3f; }));
    const size_t polled = machine.commands().size();
    ASSERT_TRUE(eventually([&] { return machine.commands().size() > polled + 8; }));
    EXPECT_TRUE(machine.inclines().empty());
}

TEST_F(HPCosmos, ImplausibleHeartRateAndATreadmillThatStopsReplying) {
    machine.set("3.5", 230);
    start();
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) > 7.0f; }));
    const size_t polled = machine.commands().size();
    // One query in four asks for the heart rate, so five more commands hold at least one P01 and
    // the 230 has been offered.
    ASSERT_TRUE(eventually([&] { return machine.commands().size() > polled + 4; }));
    EXPECT_EQ(HLDXGetHR(0), 0) << "above 220 is no heart rate";

    // Queries are acknowledged but never answered: the next one follows, and the belt's values fall to 0.
    machine.answerQueries(false);
    EXPECT_TRUE(eventually([] { return HLDXGetSpeed(0) == 0.0f; }));
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "No answer from the h/p/cosmos treadmill"); }));
    const size_t asked = machine.commands().size();
    EXPECT_TRUE(eventually([&] { return machine.commands().size() > asked + 2; }));
}

}  // namespace
