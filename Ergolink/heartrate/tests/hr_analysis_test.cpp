#include "Ergolink/heartrate/hr_analysis.h"

#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/heartrate/tests/fake_pod_control.h"
#include "testing/fake_clock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ergolink {
namespace {

class HeartRateLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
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
    EXPECT_EQ(HRAnalysisUpdate(-1), 75);

    mv2::heartrate::FirstBeatData shown;
    {
        std::lock_guard lock(g_csStats);
        std::memcpy(&shown, g_ComStuff.FirstBeatData, sizeof(shown));
    }
    mv2::heartrate::FirstBeatData expected = FirstBeatDataOf(heartRateAnalysis().output());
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
        clock.advanceMs(500);
        HRAnalysisUpdate(500);
    }
    EXPECT_EQ(HRAnalysisUpdate(500), 120);
    g_ComStuff.bRunning = false;
    EXPECT_EQ(HRAnalysisUpdate(500), 0);
}

}  // namespace
}  // namespace ergolink
