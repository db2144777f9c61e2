/*
 * Runs complete sessions of the library, from InitErgolink through MovantrisComStart to the stop
 * and shutdown, and then the keyboard, joystick and game-bike passes by themselves. In a session
 * the library's own threads do the polling: a test sets host values or the fake joystick and looks
 * for the results in the HLDXGet calls, the global g_ComStuff or the debug log. The pass tests
 * start no threads and call a pass directly, so their results can be counted pass by pass. Both
 * kinds work on the same g_ComStuff, so each fixture starts with an initialising call.
 */
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/device_module.h"
#include "Ergolink/core/equip_threads.h"
#include "Ergolink/core/generic_loop.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/devices/input/input_devices.h"
#include "Ergolink/tests/fake_joystick.h"
#include "testing/com_port_map.h"
#include "testing/fake_clock.h"
#include "testing/pty_machine.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace ergolink;
using Ms = std::chrono::milliseconds;

// Polls a condition for at most two seconds of real time.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(Ms(1));
    }
    // One last look, in case the condition came true during the final sleep. A condition may
    // therefore run many times and must bear it.
    return condition();
}

long elapsedMs(std::chrono::steady_clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - since).count());
}

// A session of the library on a fake clock, logging into a temporary folder.
class Session : public mv2::testing::DataRootTest {
protected:
    void SetUp() override {
        setLibraryClock(&clock);
        prefix = tempRoot.path().string() + "/";
        InitErgolink(nullptr, prefix.c_str());
    }
    // The library's threads use the clock, so it is taken away only after the stop and the
    // shutdown. The stop time-out is global and one test shortens it, so it is restored here for
    // the tests that follow. Tests that have already stopped simply stop a second time.
    void TearDown() override {
        MovantrisComStop();
        ShutdownErgolink();
        setStopTimeoutMs(kDefaultStopTimeoutMs);
        setLibraryClock(nullptr);
    }
    // Gives one fixed rider on COM1 with steering and external devices off. It overwrites all
    // these settings, so a test that wants one different must set it after this call.
    void configure(int sport, int index) {
        ComStuffSetSport(sport);
        ComStuffSetDeviceID(GetEquipmentID(sport, index));
        ComStuffSetCOMPort(1);
        ComStuffSetWheelCir(2096.0f);
        ComStuffSetSteering(false);
        ComStuffSetBodyWeight(165, false);
        ComStuffSetAge(40);
        ComStuffSetMaxHR(180);
        ComStuffSetHeightInCM(178);
        ComStuffSetGender(0);
        ComStuffSetActivityLevel(50);
        ComStuffSetExternalSteeringDevice(0);
        ComStuffSetExternalHRDevice(0);
    }
    std::string log() const {
        std::ifstream in(tempRoot.path() / "COMDebug.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Installed for every session, so that no test reaches a real joystick.
    fakes::FakeJoystick stick;
    mv2::testing::FakeClock clock{1000};
    std::string prefix;
};

TEST_F(Session, KeyboardRideWithoutHardware) {
    configure(0, 0);
    EXPECT_EQ(MovantrisGetEquipCaps(0), 0x0000);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
    HLDXSetSpeed(10.0f, 0);
    HLDXSetCourseIsLoaded(true);

    // Keeps a reading only when it differs from the last one. Polling may miss steps, so the
    // checks below ask for a range and a rise, not for every value in between.
    std::vector<int> rates;
    ASSERT_TRUE(eventually([&] {
        const int rate = HLDXGetHR(0);
        if (rates.empty() || rates.back() != rate) rates.push_back(rate);
        return HLDXGetCadence(0) == 70 && rate >= 80;
    }));
    // The heart rate starts at the resting 75 and climbs toward 115 (10 mph, flat).
    for (size_t i = 0; i < rates.size(); ++i) {
        // Zero is what is read before the first simulated heart rate is stored.
        if (rates[i] == 0) continue;
        EXPECT_GE(rates[i], 75);
        EXPECT_LE(rates[i], 115);
        if (i > 0) {
            EXPECT_GE(rates[i], rates[i - 1]);
        }
    }
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 10.0f);
    EXPECT_TRUE(eventually([] { return HLDXGetWatts(0) > 30 && HLDXGetWatts(0) < 40; }));

    const auto before = std::chrono::steady_clock::now();
    MovantrisComStop();
    EXPECT_LT(elapsedMs(before), 1000);
    EXPECT_EQ(pCSComStuff, nullptr);
    EXPECT_FALSE(threadsExist());

    const std::string text = log();
    for (const char* line :
         {"before InitComStuff()", "after creating threads (suspended)", "Device in use is: 0 (sport: 0)",
          "HLDXTestConnection() success", "before opening tracker port (skipping)", "HLDXStart() success",
          "starting communication loop", "exit communication loop"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

TEST_F(Session, RunningKeyboardOffersNoCadenceOrPower) {
    configure(1, 0);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_TRUE(g_ComStuff.bHasHR);
    EXPECT_FALSE(g_ComStuff.bHasCadence);
    EXPECT_FALSE(g_ComStuff.bHasPower);
    // The cadence is still worked out, 30 plus the 6 whole mph; the flags above only say what the
    // machine offers.
    HLDXSetSpeed(6.0f, 0);
    EXPECT_TRUE(eventually([] { return HLDXGetCadence(0) == 36; }));
}

TEST_F(Session, ConnectWithoutStartLeavesTheThreadsSuspended) {
    configure(0, 0);
    // The first argument asks for the connection test, the second for the start of the loop.
    EXPECT_EQ(MovantrisComStart(false, false), 0);
    EXPECT_TRUE(g_bLoopStopped);
    EXPECT_FALSE(g_ComStuff.bRunning);
    EXPECT_EQ(log().find("starting communication loop"), std::string::npos);
    const auto before = std::chrono::steady_clock::now();
    MovantrisComStop();
    EXPECT_LT(elapsedMs(before), 50);
}

TEST_F(Session, TestNowStartLater) {
    configure(0, 0);
    EXPECT_EQ(MovantrisComStart(true, false), 0);
    EXPECT_FALSE(g_ComStuff.bRunning);
    EXPECT_EQ(MovantrisComStart(false, true), 0);
    HLDXSetSpeed(30.0f, 0);
    EXPECT_TRUE(eventually([] { return HLDXGetCadence(0) == 100; }));
}

TEST_F(Session, AMachineThatIsNotThereGivesNoConnection) {
    // A Computrainer on a serial port that does not exist.
    setenv("MV2_COMPORT_1", (tempRoot.path() / "no-such-port").c_str(), 1);
    configure(0, 10);
    EXPECT_EQ(MovantrisComStart(true, true), 102);
    EXPECT_TRUE(g_bLoopStopped);
    EXPECT_FALSE(MovantrisGetEquipOKToStartCountdown());
    EXPECT_NE(log().find("HLDXTestConnection() failed!"), std::string::npos);
    EXPECT_STREQ(GetComMsg(), "");
    const auto before = std::chrono::steady_clock::now();
    MovantrisComStop();
    EXPECT_LT(elapsedMs(before), 50);
    // The variable belongs to the whole process and would redirect COM1 in later tests. The checks
    // above are all EXPECTs, so a failure does not skip this line.
    unsetenv("MV2_COMPORT_1");
}

TEST_F(Session, ExternalDevicesThatDoNotOpenAreSwitchedOff) {
    configure(0, 0);
    ComStuffSetSteering(true);
    ComStuffSetExternalSteeringDevice(2);
    ComStuffSetExternalHRDevice(1);
    // Neither external device opens, yet the start succeeds: they are dropped and the ride goes on
    // without them.
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_EQ(g_ComStuff.nExtSteeringDevice, 0);
    EXPECT_FALSE(g_ComStuff.bSteering);
    EXPECT_EQ(g_ComStuff.nExtHRDevice, 0);
}

TEST_F(Session, HostPushedStatistics) {
    struct Case {
        int code;
        float speed;
        int cadence, heartRate, watts, turn, gear;
    };
    // What each code keeps of the push 12.5 mph, 90 rpm, 140 bpm, 200 W, turn 40, gear 9.
    const Case cases[] = {
        {199, 12.5f, 0, 140, 0, 0, 0},
        {399, 12.5f, 90, 140, 200, 0, 0},
        {499, 12.5f, 90, 140, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ComStuffSetDeviceID(c.code);
        ASSERT_EQ(MovantrisComStart(true, true), 0);
        EXPECT_TRUE(MovantrisGetEquipOKToStartCountdown());
        ProcessExternalEquipStats(12.5f, 90, 140, 200, 40, 9);
        EXPECT_FLOAT_EQ(HLDXGetSpeed(0), c.speed);
        EXPECT_EQ(HLDXGetCadence(0), c.cadence);
        EXPECT_EQ(HLDXGetHR(0), c.heartRate);
        EXPECT_EQ(HLDXGetWatts(0), c.watts);
        EXPECT_EQ(HLDXGetTurn(0), c.turn);
        EXPECT_EQ(HLDXGetGear(0), c.gear);
        // The thread ended at once: stopping does not wait.
        const auto before = std::chrono::steady_clock::now();
        MovantrisComStop();
        EXPECT_LT(elapsedMs(before), 200);
        // The stop leaves pCSComStuff null, so the library is set up again for the next code.
        InitErgolink(nullptr, prefix.c_str());
    }
}

TEST_F(Session, HostPushedCadenceIsModelledIntoSpeedAndPower) {
    ComStuffSetBodyWeight(165, false);
    ComStuffSetDeviceID(99);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_TRUE(g_ComStuff.bHasPower);
    EXPECT_TRUE(g_ComStuff.bButtonEvent);
    ProcessExternalEquipStats(0.0f, 90, 130, 999, 0, 14);
    // 90 rpm in gear 14 gives 90 x 3 x 0.078125 = 21.09 mph. The pushed speed of 0 and power of
    // 999 are replaced by modelled values.
    const float speed = 90 * 3.0f * 0.078125f;
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), speed);
    EXPECT_EQ(HLDXGetGear(0), 14);
    const int flat = HLDXGetWatts(0);
    EXPECT_EQ(flat, HLDXGetTestNUGSWatts(speed, 0.0f, 0, 0, 20));
    HLDXSetGradeValue(5.0f, 0);
    ProcessExternalEquipStats(0.0f, 90, 130, 999, 0, 14);
    EXPECT_GT(HLDXGetWatts(0), flat);

    // Pushes for a machine code are ignored.
    ComStuffSetDeviceID(0);
    ProcessExternalEquipStats(3.0f, 1, 1, 1, 1, 1);
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), speed);
}

TEST_F(Session, JoystickThrottleSession) {
    configure(0, 1);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_EQ(g_ComStuff.nPollMs, 50);
    // (32768 - 50) / 655 is just under 50. The speed nears its target by 0.2 mph a pass, so
    // passing 5 mph takes some 26 passes.
    stick.set(32768, 50);  // full forward: target about 50 mph
    EXPECT_TRUE(eventually([] { return HLDXGetSpeed(0) > 5.0f; }));
    EXPECT_EQ(HLDXGetTurn(0), 0);
}

TEST_F(Session, JoystickSteeringSwitchedOffWithoutAJoystick) {
    stick.attachedId = -1;
    configure(0, 0);
    ComStuffSetJoystickSteering(true);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_FALSE(g_ComStuff.bJoystickSteering);
}

TEST_F(Session, ShutdownEndsASessionTheHostDidNotStop) {
    configure(0, 0);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_TRUE(eventually([] { return HLDXGetHR(0) >= 75; }));
    ShutdownErgolink();
    EXPECT_FALSE(threadsExist());
    EXPECT_TRUE(g_bLoopStopped);
    EXPECT_NE(log().find("Exiting ShutdownErgolink()"), std::string::npos);
}

TEST_F(Session, AStopThatTimesOutIsLoggedAndReturns) {
    configure(0, 1);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_TRUE(eventually([&] { return stick.reads.load() > 2; }));
    setStopTimeoutMs(300);
    stick.holdReadMs = 1500;
    // Gives the loop time to enter a read that is held for 1500 ms, well past the 300 ms time-out.
    std::this_thread::sleep_for(Ms(20));
    const auto before = std::chrono::steady_clock::now();
    MovantrisComStop();
    // Less than the held read, so the stop returned on its time-out and not because the loop
    // ended.
    EXPECT_LT(elapsedMs(before), 1200);
    EXPECT_NE(log().find("Ergolink: ERROR - \"polling loop did not stop within 300 ms\""), std::string::npos);
    // The loop still ends by itself once its pass is over.
    stick.holdReadMs = 0;
    // The loop thread still uses the fixture's stick and clock, so it must be finished before they
    // are destroyed.
    EXPECT_TRUE(g_bLoopStopped.waitFor(Ms(3000)));
}

// A start that waits at the console resumes the threads before bRunning is
// set; the polling loop ends at once, but a tracker thread that starts late
// sees bRunning set again by the console's start. Freeing the threads must
// still end it.
TEST_F(Session, FreeingTheThreadsEndsATrackerThatOutlivedTheLoop) {
    ComStuffSetDeviceID(99);  // its polling thread ends at once
    // Stands in for the console's late start: the flag is set although the polling loop is about
    // to end.
    g_ComStuff.bRunning = true;
    resumeThreads();
    ASSERT_TRUE(g_bLoopStopped.waitFor(Ms(2000)));
    // Run on another thread so that a join that does not return shows up as a failed wait after
    // three seconds instead of a hung test.
    auto freed = std::async(std::launch::async, [] { freeThreads(true); });
    const bool ended = freed.wait_for(Ms(3000)) == std::future_status::ready;
    // Must come before freed.wait(), which would otherwise block for as long as the tracker runs.
    g_ComStuff.bRunning = false;  // lets a stuck join finish either way
    freed.wait();
    EXPECT_TRUE(ended) << "the tracker thread kept the join waiting";
    EXPECT_FALSE(threadsExist());
}

// The pass bodies, one pass at a time.
class InputPasses : public ::testing::Test {
protected:
    void SetUp() override {
        InitComStuff();
        ComStuffSetBodyWeight(165, false);
        // The passes work from this elapsed time, so each call counts as 50 ms without any clock.
        g_ComStuff.dwElapsedMs = 50;
    }
    GenericLoop loop;
};

TEST_F(InputPasses, KeyboardHeartRateStepsEveryHalfSecond) {
    HLDXSetSpeed(10.0f, 0);
    for (int pass = 0; pass < 10; ++pass) KeyboardPass(loop);
    EXPECT_EQ(HLDXGetHR(0), 0);
    KeyboardPass(loop);  // 11 x 50 ms > 500 ms
    EXPECT_EQ(HLDXGetHR(0), 75);
    EXPECT_EQ(HLDXGetCadence(0), 70);
    for (int pass = 0; pass < 11; ++pass) KeyboardPass(loop);
    EXPECT_EQ(HLDXGetHR(0), 76);
}

TEST_F(InputPasses, KeyboardDerivedValues) {
    // Sport 0 is held between 60 and 100; sports 1 and 2 take 30 plus the whole mph, at most 50:
    // 12.7 gives 42, 21 gives 50.
    EXPECT_EQ(keyboardCadence(10.0f, 0), 70);
    EXPECT_EQ(keyboardCadence(4.0f, 0), 60);
    EXPECT_EQ(keyboardCadence(26.0f, 0), 100);
    EXPECT_EQ(keyboardCadence(0.5f, 2), 30);
    EXPECT_EQ(keyboardCadence(12.7f, 2), 42);
    EXPECT_EQ(keyboardCadence(21.0f, 1), 50);
    EXPECT_EQ(keyboardHeartRateTarget(10.0f, 0.0f), 115);
    // Each percent up adds 10 beats, each percent down takes off 5: 115 + 30 = 145, 115 - 20 = 95.
    // At a standstill the grade does not count.
    EXPECT_EQ(keyboardHeartRateTarget(10.0f, 3.0f), 145);
    EXPECT_EQ(keyboardHeartRateTarget(10.0f, -4.0f), 95);
    EXPECT_EQ(keyboardHeartRateTarget(0.0f, 8.0f), 75);
}

TEST_F(InputPasses, KeyboardWithAnExternalBeltKeepsItsRate) {
    ComStuffSetExternalHRDevice(2);
    loop.heartRate = 133;
    HLDXSetSpeed(10.0f, 0);
    for (int pass = 0; pass < 30; ++pass) KeyboardPass(loop);
    EXPECT_EQ(HLDXGetHR(0), 133);
}

TEST_F(InputPasses, JoystickThrottleAndBrakes) {
    loop.joystickReadOk = true;
    // 655 units of stick travel are 1 mph. Ten passes at 0.2 mph each reach 2, not yet the target
    // of 10.
    g_ComStuff.joyInfo.y = 32768 - 655 * 10;  // target 10 mph
    for (int pass = 0; pass < 10; ++pass) JoystickPass(loop);
    EXPECT_NEAR(HLDXGetSpeed(0), 2.0f, 1e-4f);
    g_ComStuff.joyInfo.y = 32768;  // centred: back to 0 by 0.2 a pass
    for (int pass = 0; pass < 9; ++pass) JoystickPass(loop);
    EXPECT_NEAR(HLDXGetSpeed(0), 0.2f, 1e-4f);
    JoystickPass(loop);
    JoystickPass(loop);
    EXPECT_NEAR(HLDXGetSpeed(0), 0.0f, 1e-4f);

    struct Brake {
        uint32_t y;
        float after;  // from 10 mph
    };
    // Pulled back, the stick brakes in bands: 25 mph worth of travel takes off 0.3 a pass, 35
    // takes 0.6, 45 takes 1.0, and the full travel stops at once, while 10 leaves the speed alone.
    const Brake brakes[] = {{65535, 0.0f},
                            {32768 + 655 * 45, 9.0f},
                            {32768 + 655 * 35, 9.4f},
                            {32768 + 655 * 25, 9.7f},
                            {32768 + 655 * 10, 10.0f}};
    for (const Brake& b : brakes) {
        SCOPED_TRACE(b.y);
        loop.speed = 10.0f;
        g_ComStuff.joyInfo.y = b.y;
        JoystickPass(loop);
        EXPECT_NEAR(HLDXGetSpeed(0), b.after, 1e-4f);
    }
    // The last brake case stored 10, so 10 must still be read although loop.speed is now 3.
    // Another case placed last in the table would change this number.
    loop.joystickReadOk = false;
    loop.speed = 3.0f;
    JoystickPass(loop);
    EXPECT_NEAR(HLDXGetSpeed(0), 10.0f, 1e-4f) << "a failed read stores nothing";
}

TEST_F(InputPasses, GameBikeLearnsItsRestBeforeTheCourse) {
    loop.joystickReadOk = true;
    // Before the course loads, the current turn and stick position are taken as rest. A later turn
    // of 20 is then reported as 20 - 12 = 8.
    loop.turn = 12;
    g_ComStuff.joyInfo.y = 60000;
    GameBikePass(loop);
    EXPECT_FALSE(g_ComStuff.bNewData) << "nothing stored before the course loads";
    EXPECT_EQ(loop.restY, 60000u);

    HLDXSetCourseIsLoaded(true);
    g_ComStuff.joyInfo.y = 60000 - 20000;  // T = 16.5
    loop.turn = 20;
    for (int pass = 0; pass < 5; ++pass) GameBikePass(loop);
    EXPECT_NEAR(HLDXGetSpeed(0), 1.0f, 1e-4f);
    EXPECT_EQ(HLDXGetTurn(0), 8);
    g_ComStuff.joyInfo.y = 60000;  // pedals still
    GameBikePass(loop);
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 0.0f);
}

// A catalogue machine whose module is not built yet has no hand-shake to tell
// it from any other device on its port: its start fails and the log says why, even
// with a terminal there that would open.
TEST_F(Session, MachinesWithoutAModuleDoNotStart) {
    mv2::testing::PtyMachine line;
    mv2::testing::ComPortMap ports;
    ports.assign(1, line.devicePath());
    for (int code = 1; code <= 601; ++code) {
        if (!awaitedModuleFamily(code)) continue;
        SCOPED_TRACE(code);
        ComStuffSetDeviceID(code);
        ComStuffSetCOMPort(1);
        EXPECT_EQ(MovantrisComStart(true, true), 102);
        EXPECT_FALSE(g_ComStuff.bRunning);
        EXPECT_EQ(g_ComStuff.hPort, kInvalidHandle);
        // The log grows over the loop; the bracket after the number keeps code 10 from matching a
        // line about code 100.
        EXPECT_NE(log().find("Device " + std::to_string(code) + " ("), std::string::npos) << "one line says which";
    }
    EXPECT_TRUE(line.received().empty()) << "nothing was sent to the port";
}

}  // namespace
