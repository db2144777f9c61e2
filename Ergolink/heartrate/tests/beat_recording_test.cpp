/*
 * Checks the built-in beat recording by its length, total time and extreme intervals, so an
 * edited, lost or added beat shows up.
 */
#include "Ergolink/heartrate/beat_recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace mv2::heartrate {
namespace {

TEST(BeatRecording, AnHourOfBeatsWithinTheBeltRange) {
    auto r = BeatRecording();
    ASSERT_EQ(r.size(), kBeatRecordingLength);
    // The 64-bit start value sets the type accumulate adds in.
    EXPECT_EQ(std::accumulate(r.begin(), r.end(), uint64_t(0)), kBeatRecordingTotalMs);
    EXPECT_EQ(*std::min_element(r.begin(), r.end()), 250);
    EXPECT_EQ(*std::max_element(r.begin(), r.end()), 4000);
}

}  // namespace
}  // namespace mv2::heartrate
