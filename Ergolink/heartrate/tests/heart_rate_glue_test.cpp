#include "Ergolink/heartrate/heart_rate_glue.h"

#include "Ergolink/heartrate/beat_recording.h"
#include "Ergolink/heartrate/tests/fake_pod_control.h"
#include "testing/fake_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace mv2::heartrate {
namespace {

class FakeHost final : public HeartRateHost {
public:
    bool running() const override { return isRunning; }
    HeartRateProfile profile() const override { return rider; }
    uint32_t now() const override { return clock.milliseconds(); }
    void setMonitorOpen(bool open) override { monitorOpen = open; }
    void publish(const FirstBeatData& data) override { published.push_back(data); }
    void report(const std::string& line) override { reports.push_back(line); }

    bool isRunning = true;
    HeartRateProfile rider{0, 50, 40, 180, 165, 1};
    mv2::testing::FakeClock clock{100000};
    bool monitorOpen = false;
    std::vector<FirstBeatData> published;
    std::vector<std::string> reports;
};

class HeartRateGlueTest : public ::testing::Test {
protected:
    FakeHost host;
    testing::FakePodControl pod;
};

TEST_F(HeartRateGlueTest, IntervalModeFillsADropoutWithThePreviousBeat) {
    HeartRateGlue glue(host);
    ASSERT_TRUE(glue.HRAnalysisStart());
    host.clock.advanceMs(60000);
    // First beat a minute after the start: 74 copies of 800 ms, then the beat itself.
    EXPECT_EQ(glue.HRAnalysisUpdate(800), 75);
    EXPECT_EQ(glue.beatTimeFed(), 75u * 800u);
    EXPECT_EQ(glue.analyzerState().stepCount, 12);
    EXPECT_EQ(glue.analyzerState().maxHeartRate, 184);  // estimated from age 40

    // Beats that keep up with real time are fed once each and published every time.
    size_t publications = host.published.size();
    for (int i = 0; i < 10; ++i) {
        host.clock.advanceMs(600);
        glue.HRAnalysisUpdate(600);
    }
    EXPECT_EQ(glue.beatTimeFed(), 75u * 800u + 6000u);
    EXPECT_EQ(host.published.size(), publications + 10);
}

TEST_F(HeartRateGlueTest, NothingWhileTheSessionIsNotRunning) {
    HeartRateGlue glue(host);
    ASSERT_TRUE(glue.HRAnalysisStart());
    host.isRunning = false;
    EXPECT_EQ(glue.HRAnalysisUpdate(800), 0);
    EXPECT_EQ(glue.beatTimeFed(), 0u);
}

TEST_F(HeartRateGlueTest, BeltModeReadsTheFirstBeltTheMonitorFinds) {
    pod.reset(false, 1);
    HeartRateGlue glue(host);  // the kit is found by name through MV2_LIBRARY_PATH
    ASSERT_EQ(glue.SuuntoOpen(true), 0);
    EXPECT_TRUE(host.monitorOpen);
    ASSERT_TRUE(glue.HRAnalysisStart());
    size_t publications = host.published.size();

    // No beats yet: the belt is taken and collects, nothing is published.
    EXPECT_EQ(glue.HRAnalysisUpdate(-1), 0);
    EXPECT_TRUE(pod.collecting(0));
    EXPECT_EQ(host.published.size(), publications);

    pod.push(0, 800, 40);
    EXPECT_EQ(glue.HRAnalysisUpdate(-1), 75);
    EXPECT_EQ(pod.pending(0), 0);
    EXPECT_EQ(glue.beatTimeFed(), 0u);  // belt beats are not counted against real time
    EXPECT_EQ(glue.analyzerState().beatTimeSum, 32000u);
    EXPECT_EQ(host.published.size(), publications + 1);

    // A second belt is taken into the list and collects, but the first one is read.
    pod.setBeltsPresent(2);
    pod.push(1, 400, 20);
    glue.HRAnalysisUpdate(-1);
    EXPECT_TRUE(pod.collecting(1));
    EXPECT_EQ(pod.pending(1), 20);

    // A kit that keeps answering is read a bounded number of times per poll.
    pod.push(0, 800, HeartRateGlue::kMaxIntervalsPerPoll + 5);
    glue.HRAnalysisUpdate(-1);
    EXPECT_EQ(pod.pending(0), 5);

    glue.SuuntoClose();
    EXPECT_EQ(pod.monitorsOpen(), 0);
    EXPECT_FALSE(host.monitorOpen);
    // No belt handle of the closed monitor is used again.
    EXPECT_EQ(glue.HRAnalysisUpdate(-1), 0);
    EXPECT_EQ(pod.pending(0), 5);
}

TEST_F(HeartRateGlueTest, MissingKitIsReportedNotReplaced) {
    struct Case {
        const char* library;
        bool openFails;
        const char* reason;
    } cases[] = {
        {"NoSuchPodKit", false, "cannot load"},
        {"SuuntoPodIncomplete", false, "HRBELT_GetIbi"},
        {"SuuntoPod", true, "did not open"},
    };
    for (auto c : cases) {
        pod.reset(c.openFails, 1);
        host.reports.clear();
        HeartRateGlue glue(host, c.library);
        EXPECT_EQ(glue.SuuntoOpen(true), -1) << c.library;
        EXPECT_EQ(glue.SuuntoLoadLibrary(), -1);
        EXPECT_FALSE(host.monitorOpen);
        EXPECT_EQ(pod.monitorsOpen(), 0);
        ASSERT_FALSE(host.reports.empty());
        EXPECT_NE(host.reports.back().find(c.reason), std::string::npos) << host.reports.back();

        // Without a replay asked for, a poll gives no heart rate rather than a made-up one.
        ASSERT_TRUE(glue.HRAnalysisStart());
        host.clock.advanceMs(20000);
        EXPECT_EQ(glue.HRAnalysisUpdate(-1), 0);
        EXPECT_EQ(glue.beatTimeFed(), 0u);
    }
}

TEST_F(HeartRateGlueTest, ReplayRunsAtTenTimesRealTimeWhenAskedFor) {
    HeartRateGlue glue(host, "NoSuchPodKit");
    glue.setReplayRequested(true);
    EXPECT_EQ(glue.SuuntoOpen(true), 0);
    ASSERT_TRUE(glue.HRAnalysisStart());
    size_t publications = host.published.size();

    host.clock.advanceMs(30000);
    int hr = glue.HRAnalysisUpdate(-1);
    EXPECT_GE(glue.beatTimeFed(), 300000u);
    EXPECT_GT(hr, 60);
    EXPECT_EQ(host.published.size(), publications + 1);
    // Published at most every 5000 ms of real time.
    host.clock.advanceMs(2000);
    glue.HRAnalysisUpdate(-1);
    EXPECT_EQ(host.published.size(), publications + 1);

    // The recording ends after its last interval; the last heart rate stays.
    host.clock.advanceMs(400000);
    int last = glue.HRAnalysisUpdate(-1);
    EXPECT_EQ(glue.beatTimeFed(), uint32_t(kBeatRecordingTotalMs));
    size_t finalPublications = host.published.size();
    host.clock.advanceMs(10000);
    EXPECT_EQ(glue.HRAnalysisUpdate(-1), last);
    EXPECT_EQ(host.published.size(), finalPublications);
}

TEST_F(HeartRateGlueTest, ActivityLevelOutsideTheClassesDoesNotStart) {
    pod.reset(false, 1);
    HeartRateGlue glue(host);
    ASSERT_EQ(glue.SuuntoOpen(true), 0);
    host.rider.activityLevel = 73;
    EXPECT_FALSE(glue.HRAnalysisStart());
    EXPECT_FALSE(glue.analysisRunning());
    EXPECT_EQ(pod.monitorsOpen(), 0);
    EXPECT_FALSE(host.monitorOpen);

    host.rider.activityLevel = 75;
    EXPECT_TRUE(glue.HRAnalysisStart());
    EXPECT_TRUE(glue.analysisRunning());
}

TEST_F(HeartRateGlueTest, ANewSessionStartsFromNothing) {
    HeartRateGlue glue(host);
    host.rider.maxHR = 170;
    ASSERT_TRUE(glue.HRAnalysisStart());
    for (int i = 0; i < 5000; ++i) {
        host.clock.advanceMs(380);
        glue.HRAnalysisUpdate(380);
    }
    ASSERT_GT(host.published.back().peakTrainingEffect, 2.0f);
    ASSERT_GT(host.published.back().energyTotalKcal, 0);

    // The next rider gives no maximal heart rate: it is estimated from the age, not
    // taken over from the rider before, and nothing of the last session shows.
    host.rider.maxHR = 0;
    ASSERT_TRUE(glue.HRAnalysisStart());
    const FirstBeatData& shown = host.published.back();
    EXPECT_EQ(shown.peakTrainingEffect, 0.0f);
    EXPECT_EQ(shown.trainingLoad, 0.0f);
    EXPECT_EQ(shown.energyTotalKcal, 0);
    EXPECT_EQ(shown.targetPercent, 0);
    EXPECT_EQ(glue.output().peakTrainingLoad, 0.0);
    EXPECT_EQ(glue.analyzerState().trainingLoad, 0);
    EXPECT_EQ(glue.analyzerState().maxHeartRate, 184);
}

TEST_F(HeartRateGlueTest, PushedSourceKeepsAnOpenMonitor) {
    pod.reset(false, 1);
    HeartRateGlue glue(host);
    ASSERT_EQ(glue.SuuntoOpen(true), 0);
    EXPECT_EQ(glue.SuuntoOpen(false), 0);
    EXPECT_TRUE(host.monitorOpen);
    EXPECT_EQ(pod.monitorsOpen(), 1);
    glue.SuuntoClose();
    EXPECT_EQ(pod.monitorsOpen(), 0);
    // Opening again after a close finds the belts anew.
    ASSERT_EQ(glue.SuuntoOpen(true), 0);
    EXPECT_EQ(pod.monitorsOpen(), 1);
}

}  // namespace
}  // namespace mv2::heartrate
