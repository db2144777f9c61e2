// Sessions with the Inside Ride bike treadmill on a simulated treadmill. Its
// belt runs only between the session's start and its end, whatever ends it.

#include "Ergolink/devices/insideride/inside_ride.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/tests/debug_log_text.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "testing/machines/inside_ride_sim.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace ergolink;
using mv2::testing::eventually;
using Replies = mv2::testing::InsideRideSim::Replies;

// The tests pass both strings only to machine.count, so they check how often each command arrived
// and not just whether the belt ends up on or off.
constexpr const char* kSwitchOn = "76E08";
constexpr const char* kSwitchOff = "86E08";

class InsideRide : public fakes::SerialMachineSession<mv2::testing::InsideRideSim> {
protected:
    // Returns the result of MovantrisComStart unchanged, so a test can expect 0 for a connection
    // or 102 for a treadmill that does not acknowledge. InitErgolink comes before the setters
    // because it begins a new session; sport, device and port have to be set after it and before
    // the start.
    int start(bool andStart = true) {
        InitErgolink(nullptr, prefix.c_str());
        ComStuffSetSport(0);
        ComStuffSetDeviceID(GetEquipmentID(0, 21));  // "Inside Ride Bike Treadmill"
        ComStuffSetCOMPort(1);
        return MovantrisComStart(true, andStart);
    }
    // Counts how often the message stands in the whole debug log. The log grows over a test, so a
    // caller that wants one particular stop must take the count before it and compare. The text
    // has to match the library's message exactly: reword the message there and this returns 0.
    size_t stopsLogged() const {
        const std::string log = fakes::debugLogText(prefix);
        size_t n = 0;
        // Each search resumes one character after the last hit, or it would find the same hit for
        // ever. An empty log gives npos at once and so a count of 0.
        for (size_t at = log.find("belt is switched off"); at != std::string::npos;
             at = log.find("belt is switched off", at + 1))
            ++n;
        return n;
    }
};

TEST_F(InsideRide, BeltSpeedAndIncline) {
    machine.setSpeedTenths(300);
    ASSERT_EQ(start(), 0);
    EXPECT_TRUE(machine.beltOn());
    EXPECT_TRUE(eventually([] { return HLDXGetSpeed(0) == 30.0f; }));
    // 3.5 is 35 tenths, which is 23 in hexadecimal, the text the treadmill must receive. The grade
    // of -2.0 further down has to arrive as 00, so a downhill is sent as level.
    HLDXSetGradeValue(3.5f, 0);
    EXPECT_TRUE(eventually([&] { return !machine.inclines().empty() && machine.inclines().back() == "23"; }));
    HLDXSetGradeValue(-2.0f, 0);
    EXPECT_TRUE(eventually([&] { return machine.inclines().back() == "00"; }));
}

// The loop's own wait for an incline's ACK is no silence of the treadmill: the
// belt runs on while speed replies keep coming, and the incline goes out again at
// the next set-load call until it is acknowledged.
TEST_F(InsideRide, UnacknowledgedInclineIsSentAgainAndTheBeltRunsOn) {
    machine.setSpeedTenths(150);
    // Switched off before the start, so that not even the first incline is acknowledged.
    machine.acknowledgeInclines(false);
    ASSERT_EQ(start(), 0);
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) == 15.0f; }));
    HLDXSetGradeValue(3.5f, 0);
    // The grade is set once only, so four inclines on the machine can come only from repeats.
    ASSERT_TRUE(eventually([&] { return machine.inclines().size() >= 4; }));
    EXPECT_TRUE(machine.beltOn());
    EXPECT_EQ(stopsLogged(), 0u);
    // The connection test sends one switch-off of its own before the belt starts. A second one
    // would mean that the missing ACK was taken for silence and stopped the belt.
    EXPECT_EQ(machine.count(kSwitchOff), 1u) << "only the test's";
    for (const std::string& incline : machine.inclines()) EXPECT_EQ(incline, "23");
    EXPECT_EQ(HLDXGetSpeed(0), 15.0f);

    machine.acknowledgeInclines(true);
    // The first 3 s leave room for one more repeat, which now gets its ACK. The count taken then
    // must still be the same another 3 s later.
    const uint32_t acknowledgedAt = clock.milliseconds();
    ASSERT_TRUE(eventually([&] { return clock.milliseconds() - acknowledgedAt > 3000; }));
    const size_t sent = machine.inclines().size();
    ASSERT_TRUE(eventually([&] { return clock.milliseconds() - acknowledgedAt > 6000; }));
    EXPECT_EQ(machine.inclines().size(), sent) << "an acknowledged incline is not sent again";
}

TEST_F(InsideRide, TheBeltIsNeverStartedWithoutTheSessionsStart) {
    ASSERT_EQ(start(false), 0) << "a test only";
    EXPECT_EQ(machine.count(kSwitchOn), 0u);
    EXPECT_EQ(machine.count(kSwitchOff), 1u) << "the test asks for a switch-off";
    EXPECT_FALSE(insideRideBeltRunning());

    // The first session is closed before the second start. That one asks for a full session, so
    // the zero count of switch-ons also shows that a failed connection test keeps the belt from
    // starting.
    MovantrisComStop();
    machine.setReplies(Replies::Silent);
    EXPECT_EQ(start(), 102) << "a treadmill that does not acknowledge is not connected";
    EXPECT_EQ(machine.count(kSwitchOn), 0u);
}

// Every way a session ends switches the belt off, and nothing switches it on again.
TEST_F(InsideRide, EveryEndingPathStopsTheBelt) {
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    // Two cases call into the library and three only change how the simulated treadmill replies,
    // so in those the library has to notice the fault by itself.
    const Case cases[] = {
        {"the session stops", [] { MovantrisComStop(); }},
        {"the library starts a new session", [this] { InitErgolink(nullptr, prefix.c_str()); }},
        {"the treadmill falls silent", [this] { machine.setReplies(Replies::Silent); }},
        {"its speed replies are garbled", [this] { machine.setReplies(Replies::Garbled); }},
        {"its speed replies are cut off", [this] { machine.setReplies(Replies::CutOff); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.setReplies(Replies::Good);
        machine.setSpeedTenths(120);
        // The machine keeps its counts across all the cases, so each round compares with the
        // number it began with.
        const size_t switchedOn = machine.count(kSwitchOn);
        ASSERT_EQ(start(), 0);
        ASSERT_TRUE(machine.beltOn());
        ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) == 12.0f; }));

        // Taken before the ending, because a stop may already be logged by the time c.end()
        // returns.
        const size_t stopsBefore = stopsLogged();
        c.end();
        ASSERT_TRUE(eventually([&] { return stopsLogged() > stopsBefore; }));
        // A silent treadmill is stopped once it hears again: the switch-off is repeated.
        machine.setReplies(Replies::Good);
        EXPECT_TRUE(eventually([&] { return !machine.beltOn(); }));
        EXPECT_TRUE(eventually([] { return !insideRideBeltRunning(); })) << "and the module knows it";
        if (g_ComStuff.bRunning) {
            EXPECT_TRUE(eventually([] { return HLDXGetSpeed(0) == 0.0f; })) << "a session that goes on shows 0";
        }
        const uint32_t stoppedAt = clock.milliseconds();
        // The result is dropped on purpose: this wait only gives a wrong restart time to happen.
        // It lasts 2 s on the session's clock, or less when the loop has stopped and can send
        // nothing more.
        eventually([&] { return clock.milliseconds() - stoppedAt > 2000 || g_bLoopStopped; }, 1000);
        // The one extra switch-on is this round's own start.
        EXPECT_EQ(machine.count(kSwitchOn), switchedOn + 1) << "nothing switched it on again";
        EXPECT_FALSE(machine.beltOn());
        // Closes the sessions that went on after their fault, so that the next round starts from a
        // stopped library.
        MovantrisComStop();
    }
}

}  // namespace
