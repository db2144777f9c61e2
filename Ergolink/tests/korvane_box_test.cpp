// Sessions with the Korvane sensor box on a simulated box.

#include "Ergolink/Ergolink.h"
#include "Ergolink/tests/debug_log_text.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "testing/machines/korvane_box_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace ergolink;
using mv2::testing::Bytes;
using mv2::testing::eventually;

// Speeds are compared with a tolerance because values such as 19.95, and the same less 1, have no
// exact float form.
bool near(float value, float expected) { return std::fabs(value - expected) < 1e-3f; }

class KorvaneBox : public fakes::SerialMachineSession<mv2::testing::KorvaneBoxSim> {
protected:
    // Returns void because ASSERT_EQ can only be used in such a function. A turn multiplier of 1
    // keeps turns equal to the change in the steering reading: 140 to 150 gives 10.
    void start() {
        ComStuffSetSport(0);
        ComStuffSetDeviceID(2);
        ComStuffSetCOMPort(1);
        ComStuffSetSteering(true);
        ComStuffSetTurnMultiplier(1.0f);
        ASSERT_EQ(MovantrisComStart(true, true), 0);
    }
    // Counts the 0xFF bytes since the box was set up, not since the last call, so callers work
    // with differences.
    long speedQueries() const {
        const Bytes q = machine.queries();
        return std::count(q.begin(), q.end(), uint8_t(0xFF));
    }
    // Answers the next speed queries with `values` and waits until the library
    // has taken them: it asks for speed once more only after that.
    bool answerSpeeds(std::initializer_list<int> values) {
        // Read before the values are queued, or queries answered in between would be missed. With
        // 4 queries so far and one value, the wait ends at 6: one query that fetches the value and
        // one that follows it.
        const long before = speedQueries();
        machine.queueSpeeds(values);
        return eventually([&] { return speedQueries() >= before + long(values.size()) + 1; });
    }
};

TEST_F(KorvaneBox, AsksSpeedCadenceSteeringThenSpeedAndSteeringUntilCadenceIsDueAgain) {
    // The order is speed, cadence, steering. A speed byte of 35 has to come out as 19.95 mph,
    // which is 35 times 0.57.
    machine.set(35, 80, 140);
    start();
    ASSERT_TRUE(machine.pty().waitUntil([&] { return machine.queries().size() >= 6; }));
    const Bytes queries = machine.queries();
    // FF asks for speed, FE for cadence and FD for steering. Only the first six bytes are compared
    // because the library goes on asking while the test looks.
    EXPECT_EQ(Bytes(queries.begin(), queries.begin() + 6), mv2::testing::hexBytes("FF FE FD FF FD FF"));
    EXPECT_TRUE(eventually([] { return near(HLDXGetSpeed(0), 19.95f) && HLDXGetCadence(0) == 80; }));
    EXPECT_EQ(HLDXGetTurn(0), 0) << "the first steering reading is straight ahead";
    machine.set(35, 80, 150);
    EXPECT_TRUE(eventually([] { return HLDXGetTurn(0) == 10; }));

    // Cadence is asked about again once 15.3 s have passed.
    const uint32_t startedAt = clock.milliseconds();
    ASSERT_TRUE(eventually([&] {
        const Bytes q = machine.queries();
        return std::count(q.begin(), q.end(), uint8_t(0xFE)) >= 2;
    }));
    // The bound is 15000 and not 15300 because startedAt is read after the first cadence query has
    // already gone out, so the span measured here is a little short.
    EXPECT_GE(clock.milliseconds() - startedAt, 15000u);
}

TEST_F(KorvaneBox, ZeroSpeedRepliesSlowTheWheelByOneMphEachFromTheSecond) {
    machine.set(60, 80, 128);  // 60 is out of range: such replies leave the speed alone
    start();
    // With the standing reply out of range, only queued values can move the speed, which makes
    // each step below exact: 19.95 stays after the first zero, then 18.95, then 17.95.
    ASSERT_TRUE(answerSpeeds({35}));
    ASSERT_TRUE(near(HLDXGetSpeed(0), 19.95f));
    ASSERT_TRUE(answerSpeeds({0}));
    EXPECT_TRUE(near(HLDXGetSpeed(0), 19.95f)) << "one zero may fall between two wheel pulses";
    EXPECT_EQ(HLDXGetCadence(0), 80);
    // The second zero in a row counts as slowing down: it takes 1 mph off and sets the cadence to
    // 0 at once, although the box still reports 80.
    ASSERT_TRUE(answerSpeeds({0}));
    EXPECT_TRUE(near(HLDXGetSpeed(0), 18.95f));
    EXPECT_EQ(HLDXGetCadence(0), 0);
    ASSERT_TRUE(answerSpeeds({0}));
    EXPECT_TRUE(near(HLDXGetSpeed(0), 17.95f));
}

TEST_F(KorvaneBox, ASilentBoxIsAskedAgainAndStandsAfterOneAndAHalfSeconds) {
    machine.set(35, 80, 128);
    start();
    ASSERT_TRUE(eventually([] { return near(HLDXGetSpeed(0), 19.95f); }));
    machine.pty().setSilent(true);
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) == 0.0f && HLDXGetCadence(0) == 0; }));
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "No answer from the Korvane sensor box"); }));
    // 1.5 s of silence are many queries; all after the first unanswered one are the same.
    const Bytes q = machine.queries();
    // Also makes sure that the step back of five from the end below stays inside the bytes.
    ASSERT_GT(q.size(), 10u);
    // Which query was the first to go unanswered depends on timing, so the last five are compared
    // with the final one and not with a fixed byte.
    EXPECT_TRUE(std::all_of(q.end() - 5, q.end(), [&](uint8_t b) { return b == q.back(); }))
        << "a query without an answer is asked again";

    // The speed must come back without a new start: silence sets the values to 0 but does not end
    // the session.
    machine.pty().setSilent(false);
    EXPECT_TRUE(eventually([] { return near(HLDXGetSpeed(0), 19.95f); }));
}

TEST_F(KorvaneBox, AnswersToNoQueryAreRefusedAndTheCloseSaysGoodbye) {
    machine.set(35, 80, 128);
    // Set before the start, so the box never gives a usable answer. start() still expects 0, so
    // opening the session does not depend on one.
    machine.answerWith({0x12, 0x34});
    start();
    ASSERT_TRUE(eventually([&] { return fakes::logHas(prefix, "Korvane sensor box sends data that cannot be read"); }));
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "No answer from the Korvane sensor box"); }));
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 0.0f);
    EXPECT_EQ(HLDXGetCadence(0), 0);
    MovantrisComStop();
    // The closing bytes may reach the box after MovantrisComStop has returned, so the test waits
    // for them. The size is checked first because end() - 3 needs three bytes.
    EXPECT_TRUE(machine.pty().waitUntil([&] {
        const Bytes q = machine.queries();
        return q.size() >= 3 && Bytes(q.end() - 3, q.end()) == mv2::testing::hexBytes("55 55 55");
    }));
}

}  // namespace
