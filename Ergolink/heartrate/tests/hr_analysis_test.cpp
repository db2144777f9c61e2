/*
 * Runs the heart-rate analysis through the library's public functions and its shared g_ComStuff
 * record. The first fixture calls the open, start and update functions directly, with the fake
 * clock and fake pod in place of time and hardware. The second starts a whole session, where the
 * equipment thread does the polling, so its test waits for results instead of reading them at
 * once. Both fixtures detach the fake clock before it is destroyed.
 */
#include "Ergolink/heartrate/hr_analysis.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/heartrate/tests/fake_pod_control.h"
#include "Ergolink/tests/fake_joystick.h"
#include "testing/fake_clock.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace ergolink {
namespace {

class HeartRateLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // InitComStuff comes first, so that it cannot overwrite the rider values set below.
        InitComStuff();
        setLibraryClock(&clock);
        g_ComStuff.nAge = 40;
        g_ComStuff.nHeightCm = 180;
        g_ComStuff.nWeightLb = 165;
        g_ComStuff.nGender = 1;
        g_ComStuff.nActivityLevel = 50;
        g_ComStuff.bRunning = true;
    }
    void TearDown() override {
        // The pod is closed while the clock is still attached. The clock pointer must then be
        // withdrawn, because the clock is a member that dies with the fixture.
        SuuntoClose();
        setLibraryClock(nullptr);
        InitComStuff();
    }

    mv2::testing::FakeClock clock{5000};
    mv2::heartrate::testing::FakePodControl pod;
};

TEST_F(HeartRateLibraryTest, BeltBeatsReachTheLiveRecord) {
    ASSERT_EQ(SuuntoOpen(true), 0);
    EXPECT_EQ(g_ComStuff.hExtHR, 1);
    ASSERT_TRUE(HRAnalysisStart());

    pod.push(0, 800, 40);
    HRAnalysisUpdate(-1);  // takes the belt
    // 60000 / 800 ms gives 75 beats per minute.
    EXPECT_EQ(HRAnalysisUpdate(-1), 75);

    mv2::heartrate::FirstBeatData shown;
    {
        // The lock covers just the copy out of the shared record; the comparison works on the
        // local one.
        std::lock_guard lock(g_csStats);
        std::memcpy(&shown, g_ComStuff.FirstBeatData, sizeof(shown));
    }
    mv2::heartrate::FirstBeatData expected = FirstBeatDataOf(heartRateAnalysis().output());
    // Comparing raw bytes checks the whole record, including fields added later.
    EXPECT_EQ(std::memcmp(&shown, &expected, sizeof(shown)), 0);
    // At 75 beats per minute the target level is out of reach within three hours.
    EXPECT_EQ(shown.minutesToTarget, -5);

    SuuntoClose();
    EXPECT_EQ(g_ComStuff.hExtHR, kInvalidHandle);
    EXPECT_EQ(pod.monitorsOpen(), 0);
}

TEST_F(HeartRateLibraryTest, PushedIntervalsFromTheStart) {
    ASSERT_EQ(SuuntoOpen(false), 0);
    ASSERT_TRUE(HRAnalysisStart());
    for (int i = 0; i < 20; ++i) {
        // Moving the clock by the length of each beat keeps beat time level with real time, so no
        // dropout is filled in. The 20 beats make 10000 ms, enough for two analysis steps, and
        // 60000 / 500 gives 120.
        clock.advanceMs(500);
        HRAnalysisUpdate(500);
    }
    EXPECT_EQ(HRAnalysisUpdate(500), 120);
    g_ComStuff.bRunning = false;
    EXPECT_EQ(HRAnalysisUpdate(500), 0);
}

// Polls a condition for at most two seconds of real time.
bool eventually(const std::function<bool()>& condition) {
    // The deadline uses the real steady clock, since the fake one moves just when a test advances
    // it and could never end the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last look catches a condition that became true during the final sleep.
    return condition();
}

// A whole session on the keyboard with the pod kit's belt as the heart-rate device.
class HeartRateSessionTest : public mv2::testing::DataRootTest {
protected:
    void SetUp() override {
        // The fake clock is installed before the library starts, so start-up already runs on it.
        // The prefix is a member, which keeps its c_str() pointer valid for the whole test.
        setLibraryClock(&clock);
        prefix = tempRoot.path().string() + "/";
        InitErgolink(nullptr, prefix.c_str());
        ComStuffSetSport(0);
        ComStuffSetDeviceID(GetEquipmentID(0, 0));
        ComStuffSetBodyWeight(165, false);
        ComStuffSetAge(40);
        ComStuffSetMaxHR(0);
        ComStuffSetHeightInCM(178);
        ComStuffSetGender(1);
        ComStuffSetActivityLevel(50);
        ComStuffSetExternalHRDevice(1);
        ComStuffEnableFirstbeat(true);
    }
    void TearDown() override {
        // The session stops before the library shuts down and the clock goes. A test may have
        // stopped it already, so stopping twice has to work.
        MovantrisComStop();
        ShutdownErgolink();
        setLibraryClock(nullptr);
    }
    std::string log() const {
        // The file is read afresh on each call; if it cannot be opened, the result is an empty
        // string.
        std::ifstream in(tempRoot.path() / "COMDebug.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    mv2::heartrate::FirstBeatData shown() {
        mv2::heartrate::FirstBeatData d;
        EXPECT_NE(HLDXGetFirstBeatData(reinterpret_cast<int32_t*>(&d)), 0);
        return d;
    }

    fakes::FakeJoystick stick;
    mv2::testing::FakeClock clock{1000};
    std::string prefix;
    mv2::heartrate::testing::FakePodControl pod;
};

TEST_F(HeartRateSessionTest, BeltDrivesTheRidersHeartRateAndTheAnalysis) {
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_EQ(g_ComStuff.nExtHRDevice, 1);
    EXPECT_EQ(g_ComStuff.hExtHR, 1);
    EXPECT_TRUE(heartRateAnalysis().analysisRunning());

    pod.push(0, 400, 100);
    // Both conditions are needed: an empty queue shows that the belt was read, and 150 (60000 /
    // 400) that the rate reached the rider. The empty queue also means no leftover beat can raise
    // the load after the restart below.
    ASSERT_TRUE(eventually([&] { return pod.pending(0) == 0 && HLDXGetHR(0) == 150; })) << HLDXGetHR(0);
    EXPECT_GT(shown().trainingLoad, 0.0f);

    // A new ride starts the analysis afresh.
    MovantrisComRestart();
    EXPECT_EQ(shown().trainingLoad, 0.0f);
    EXPECT_EQ(shown().peakTrainingLoad, 0.0f);

    MovantrisComStop();
    EXPECT_EQ(pod.monitorsOpen(), 0);
    EXPECT_EQ(g_ComStuff.hExtHR, kInvalidHandle);
}

TEST_F(HeartRateSessionTest, MissingMonitorSwitchesTheBeltOffAndSaysSo) {
    // A monitor that fails to open does not fail the session: the start still returns 0, and the
    // device setting drops from 1 to 0.
    pod.reset(true, 1);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_EQ(g_ComStuff.nExtHRDevice, 0);
    EXPECT_NE(log().find("Heart-rate pod not available"), std::string::npos) << log();
}

}  // namespace
}  // namespace ergolink
