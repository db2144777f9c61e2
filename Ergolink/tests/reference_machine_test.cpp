/*
 * Runs whole sessions against the simulated machine and checks both what the public calls report
 * and which frames reach the machine. The fixture maps a COM port to the simulator's device and
 * gives the library a paced clock, so the limits in the tests are mostly in that clock's
 * milliseconds. A test sets the simulator's replies, configures the library and starts it. Values
 * arrive after the start has returned, so tests wait for them with eventually before they compare
 * anything.
 */
#include "Ergolink/devices/reference/reference_machine.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/tests/reference_machine_sim.h"
#include "platform/serial/serial_port.h"
#include "testing/com_port_map.h"
#include "testing/eventually.h"
#include "testing/paced_clock.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace ergolink {
namespace {

using mv2::testing::eventually;

using testing::referenceFrame;
using testing::ReferenceMachineSim;

// The COM number the library is told to open; SetUp maps it to the simulator's pseudo-terminal.
constexpr int kPort = 3;

// The clock is declared before the machine, which keeps a pointer to it, so it also outlives the
// machine.
class ReferenceMachineTest : public ::testing::Test {
protected:
    mv2::testing::TempDataRoot root;
    mv2::testing::ComPortMap ports;
    mv2::testing::PacedClock clock{0, mv2::testing::PacedClock::Timeline::Ordered};
    ReferenceMachineSim machine{&clock};

    // The clock and the port mapping must be in place before a test starts the library. The data
    // reply is a good one of 200 W, which the tests use as the sign that data is flowing.
    void SetUp() override {
        clock.watch(machine.port);
        setLibraryClock(&clock);
        ports.assign(kPort, machine.port.devicePath());
        machine.setDataReply(referenceFrame("0300C800C85A8C7F01"));
    }
    // Ends the session before the library's clock is taken away, since the clock is a member of
    // this fixture. Several tests have already stopped by then, so stopping must bear a second
    // call.
    void TearDown() override {
        MovantrisComStop();
        ShutdownErgolink();
        setLibraryClock(nullptr);
    }
    // Initializes the library and makes the settings, but does not start it, so a test can change
    // more of them in between. The log goes into the test's own folder, where log() finds it.
    void configure(int sport, int code) {
        const std::string logFolder = root.path().string() + "/";
        InitErgolink(nullptr, logFolder.c_str());
        ComStuffSetSport(sport);
        ComStuffSetDeviceID(code);
        ComStuffSetCOMPort(kPort);
        ComStuffSetBodyWeight(150, false);
        HLDXSetCourseIsLoaded(true);
    }
    std::string log() const {
        std::ifstream in(root.path() / "COMDebug.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Returns once the first data reply has been taken, so what a test does next meets a session
    // that is already running.
    void startBike() {
        configure(0, 40);
        ASSERT_EQ(MovantrisComStart(true, true), 0);
        ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 200; }));
    }
};

TEST_F(ReferenceMachineTest, BikeDataReplyGivesTheRidersValues) {
    startBike();
    // The raw speed of 200 is in tenths, and the simulator's default unit is mph.
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 20.0f);
    EXPECT_EQ(HLDXGetWatts(0), 200);
    EXPECT_EQ(HLDXGetCadence(0), 90);
    EXPECT_EQ(HLDXGetHR(0), 140);
    EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
    auto frames = machine.frames();
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[0].text, std::string("\x02"
                                          "00"
                                          "\x03"
                                          "65"));  // identify
    // Nine characters are STX and the whole body: command 01, weight 0x00AA = 170 and unit 00.
    EXPECT_EQ(frames[1].text.substr(0, 9), std::string("\x02"
                                                       "0100AA00"));  // start, 150 lb + 20

    // Stopping ends the module loop, then the generic loop after it, and the bike is told.
    MovantrisComStop();
    EXPECT_TRUE(eventually([&] { return machine.framesWithCommand("02").size() == 1; }));
    std::ifstream log(root.path() / "COMDebug.txt");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("exit communication loop"), std::string::npos);
}

TEST_F(ReferenceMachineTest, GradeGoesOutWithin500ms) {
    startBike();
    // Read before the grade is set, so the limit covers the whole way to the machine. The arrival
    // time comes from the simulator, not from the moment the test notices the frame.
    const uint32_t t0 = clock.milliseconds();
    HLDXSetGradeValue(-2.5f, 0);
    ASSERT_TRUE(eventually([&] { return !machine.framesWithCommand("04").empty(); }));
    auto grade = machine.framesWithCommand("04").front();
    EXPECT_EQ(grade.text.substr(1, 6), "040119");  // sign 01, magnitude 25 tenths
    EXPECT_LE(grade.atMs - t0, 500u);
    // Sent once: an unchanged grade is not repeated.
    const uint32_t t1 = clock.milliseconds();
    // A second without another frame is twice the time that a new grade is allowed.
    ASSERT_TRUE(eventually([&] { return clock.milliseconds() - t1 > 1000; }));
    EXPECT_EQ(machine.framesWithCommand("04").size(), 1u);
}

// A new grade goes out with the next request (one every two passes of 50 ms)
// once its period of 250 ms since the last one has passed.
TEST_F(ReferenceMachineTest, GradeIsTakenOnTime) {
    startBike();
    for (int i = 1; i <= 3; ++i) {
        const uint32_t quiet = clock.milliseconds();
        // Waits out the 250 ms period of the grade before, so that what is measured is the wait
        // for the next request alone.
        ASSERT_TRUE(eventually([&] { return clock.milliseconds() - quiet > 300; }));
        // The count so far is also the index of the next grade frame, which is the one timed
        // below.
        const size_t before = machine.framesWithCommand("04").size();
        const uint32_t t0 = clock.milliseconds();
        HLDXSetGradeValue(float(i), 0);
        ASSERT_TRUE(eventually([&] { return machine.framesWithCommand("04").size() > before; }));
        EXPECT_LE(machine.framesWithCommand("04")[before].atMs - t0, 150u) << i;
    }
}

TEST_F(ReferenceMachineTest, TwoSecondsOfSilenceGiveZerosWithSteeringCentred) {
    startBike();
    // Sets a turn other than 0, so the 0 checked later has to come from the time-out.
    HLDXSetTurn(37, 0);
    machine.port.setSilent(true);
    const uint32_t t0 = clock.milliseconds();
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 0; }));
    EXPECT_GE(clock.milliseconds() - t0, 1900u);  // timed from the last answer, just before t0
    // Above the two seconds there is room for the loop's passes and for the test to notice the
    // change.
    EXPECT_LE(clock.milliseconds() - t0, 2300u);
    EXPECT_EQ(HLDXGetSpeed(0), 0.0f);
    EXPECT_EQ(HLDXGetCadence(0), 0);
    EXPECT_EQ(HLDXGetHR(0), 0);
    EXPECT_EQ(HLDXGetTurn(0), 0);
    // The bike keeps being asked, and its values return when it answers again.
    machine.port.setSilent(false);
    // No new start is made: the session that timed out takes up the values again.
    EXPECT_TRUE(eventually([] { return HLDXGetWatts(0) == 200; }));
}

// A port that vanishes mid-session leaves one line naming it and the system's reason.
TEST_F(ReferenceMachineTest, APortThatVanishesIsLoggedOnce) {
    startBike();
    machine.port.hangUp();
    const uint32_t t0 = clock.milliseconds();
    // Three seconds give the loop time to meet the lost port again, so a repeated message would
    // show.
    ASSERT_TRUE(eventually([&] { return clock.milliseconds() - t0 > 3000; }));
    const std::string text = log();
    const size_t at = text.find("the line was lost");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.find("the line was lost", at + 1), std::string::npos) << "logged once";
    // Finds the start of the message's line, so that the COM name is looked for in that line and
    // not elsewhere in the log.
    const size_t line = text.rfind('\n', at);
    EXPECT_NE(text.substr(line + 1, at - line).find("COM3: "), std::string::npos) << text.substr(line + 1, 200);
    EXPECT_NE(text.find(machine.port.devicePath(), line), std::string::npos);
}

TEST_F(ReferenceMachineTest, MissingPortGives102AndStopReturnsAtOnce) {
    ports.unassign(kPort);
    configure(0, 40);
    EXPECT_EQ(MovantrisComStart(true, true), 102);
    // Stop is timed in two ways: by real time, and by the library clock's count of slept time,
    // which must not grow at all.
    const uint64_t slept = clock.sleptMs();
    const auto t0 = std::chrono::steady_clock::now();
    MovantrisComStop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
    EXPECT_EQ(clock.sleptMs(), slept);
}

TEST_F(ReferenceMachineTest, StartWithoutAckFailsAndFreesThePort) {
    // Identify is still answered, so the start gets as far as its own frame and fails there.
    machine.setAcknowledgeStart(false);
    configure(0, 40);
    EXPECT_EQ(MovantrisComStart(true, true), 102);
    mv2::serial::SerialPort again;
    // Opening the same port from here works only if the failed start has closed it.
    EXPECT_EQ(again.open(kPort), 0u);
}

TEST_F(ReferenceMachineTest, NoiseSplitRepliesAndDamagedFrames) {
    // Noise before the STX, a reply split over reads: joined and read.
    const std::string reply = referenceFrame("0300FA00C85A8C7F01");
    // The speed 0x00FA is 250 tenths, so 25 shows that the frame was found behind two bytes that
    // are not part of it.
    machine.setDataReply("\x13\x7F" + reply);
    configure(0, 40);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_TRUE(eventually([] { return HLDXGetSpeed(0) > 24.9f; }));
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 25.0f);
    // A damaged checksum is not taken.
    std::string damaged = referenceFrame("03012C00C85A8C7F01");
    // Any last digit other than 0 becomes 0, and 0 becomes 1, so the checksum is wrong whatever it
    // was. The speed 0x012C would read 30 if the frame were taken.
    damaged.back() = damaged.back() == '0' ? '1' : '0';
    machine.setDataReply(damaged);
    const uint32_t t0 = clock.milliseconds();
    ASSERT_TRUE(eventually([&] { return clock.milliseconds() - t0 > 1000; }));
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 25.0f);
    // Each refused frame leaves one line in the log.
    const size_t asked = machine.framesWithCommand("03").size();
    const std::string text = log();
    size_t lines = 0;
    for (size_t at = text.find("refused frame"); at != std::string::npos; at = text.find("refused frame", at + 1))
        ++lines;
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, asked);
    // The 18 characters after STX are the whole body of the frame.
    EXPECT_NE(text.find(damaged.substr(1, 18)), std::string::npos) << "the line shows the frame";
}

TEST_F(ReferenceMachineTest, RunningMachineKeepsItsOwnState) {
    // A metric bike first, at 3 %.
    machine.setIdentify(0x0E, /*metric=*/true);
    configure(0, 40);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 200; }));
    // The raw 200 is now 20.0 km/h, and the library reports mph: 200 * 0.06213 = 12.426.
    EXPECT_NEAR(HLDXGetSpeed(0), 200 * 0.06213f, 1e-3);
    HLDXSetGradeValue(3.0f, 0);
    ASSERT_TRUE(eventually([&] { return !machine.framesWithCommand("04").empty(); }));
    MovantrisComStop();
    ShutdownErgolink();
    // The bike's unit and its grade in tenths are still there after the shutdown, which is what
    // makes the later checks on the treadmill meaningful.
    EXPECT_TRUE(g_bBikeRefMetric);
    EXPECT_EQ(g_nBikeRefGrade, 30);

    // Then a treadmill in mph: nothing of the bike's carries over.
    machine.setIdentify(0x0E, /*metric=*/false);
    // The simulator keeps the frames of the bike session, so the treadmill's grade is awaited as
    // one more than these.
    const size_t before = machine.framesWithCommand("04").size();
    configure(1, 119);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 200; }));
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 20.0f);
    EXPECT_FALSE(g_bRunRefMetric);
    HLDXSetGradeValue(3.5f, 0);
    ASSERT_TRUE(eventually([&] { return machine.framesWithCommand("04").size() > before; }));
    EXPECT_EQ(machine.framesWithCommand("04").back().text.substr(1, 6), "040023");
    EXPECT_EQ(g_nRunRefGrade, 35);
    // Bike and treadmill keep their grades apart: 35 for the one leaves the other's 30 as it was.
    EXPECT_EQ(g_nBikeRefGrade, 30);
}

TEST_F(ReferenceMachineTest, SteeringFromTheBike) {
    // The bike reports steering; the first reading is taken as the centre.
    machine.setIdentify(0x1E, false);
    machine.setDataReply(referenceFrame("0300C800C85A8C8A01"));  // raw 0x8A
    configure(0, 40);
    ComStuffSetSteering(true);
    ComStuffSetDeadZone(3);
    ComStuffSetTurnMultiplier(2.0f);
    ComStuffSetReverseSteering(true);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    // With steering on, the machine is polled every 25 ms; without it the interval is 50 ms, as
    // the next test checks.
    EXPECT_EQ(g_ComStuff.nPollMs, 25);
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 200; }));
    EXPECT_EQ(HLDXGetTurn(0), 0);
    // 0xA0 is 22 right of that centre: dead zone 3 takes 2 off, doubled, reversed.
    machine.setDataReply(referenceFrame("0300C800C85A8CA001"));
    ASSERT_TRUE(eventually([] { return HLDXGetTurn(0) != 0; }));
    // The centre is 0x8A = 138 and the reading 0xA0 = 160, so (22 - 2) * 2 = 40, and reversing
    // gives -40.
    EXPECT_EQ(HLDXGetTurn(0), -40);
    // The raw reading is kept as it came, before centre, dead zone and multiplier.
    EXPECT_EQ(g_nTurnRaw, 0xA0);
}

TEST_F(ReferenceMachineTest, BikeWithoutSteeringSwitchesItOff) {
    machine.setIdentify(0x0E, false);
    configure(0, 40);
    ComStuffSetSteering(true);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    // Checked right after the start, with no wait: the identify reply has already overruled the
    // setting by the time MovantrisComStart returns.
    EXPECT_FALSE(g_ComStuff.bSteering);
    EXPECT_EQ(g_ComStuff.nPollMs, 50);
}

TEST_F(ReferenceMachineTest, ButtonsThroughTheWindow) {
    startBike();
    machine.setDataReply(referenceFrame("0300C800C85A8C7F02"));  // button B
    ASSERT_TRUE(eventually([] { return HLDXGetButton(0) == 2; }));
    machine.setDataReply(referenceFrame("0300C800C85A8C7F00"));
    // The release has to be seen before B is sent again, otherwise the status would just stay 02
    // and there would be no second press.
    ASSERT_TRUE(eventually([] { return HLDXGetButton(0) == 0; }));
    machine.setDataReply(referenceFrame("0300C800C85A8C7F02"));
    EXPECT_TRUE(eventually([] { return HLDXGetButton(0) == 1; }));  // B again: the other code
    machine.setDataReply(referenceFrame("0300C800C85A8C7F03"));     // A and B together
    // Two buttons at once do not give the sum of their bits: A and B have a code of their own,
    // 0xFF.
    EXPECT_TRUE(eventually([] { return HLDXGetButton(0) == 0xFF; }));
    machine.setDataReply(referenceFrame("0300C800C85A8C7F0C"));  // D and C: C wins
    EXPECT_TRUE(eventually([] { return HLDXGetButton(0) == 8; }));
}

}  // namespace
}  // namespace ergolink
