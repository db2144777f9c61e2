/*
 * Checks that a Cadence grants one turn per 100 ms period, whatever the rhythm of the calls. Turns
 * plays a frame loop with made-up microsecond times, so no real time passes, and the tests judge
 * the count of the granted turns and the gaps between them.
 */
#include "engine/mp/cadence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mv2::mp {
namespace {

constexpr uint64_t kPeriodUs = 100'000;

// The times of the turns of calls every frameUs from startUs for durationUs.
std::vector<uint64_t> Turns(Cadence& c, uint64_t startUs, uint64_t frameUs, uint64_t durationUs) {
    std::vector<uint64_t> turns;
    for (uint64_t t = startUs; t < startUs + durationUs; t += frameUs)
        if (c.Take(t)) turns.push_back(t);
    return turns;
}

TEST(CadenceTest, TurnsOncePerPeriodAtAnyFrameRate) {
    for (uint64_t fps : {30, 45, 60, 100, 144}) {
        SCOPED_TRACE(std::to_string(fps) + " frames a second");
        Cadence c(kPeriodUs);
        // Rounded up to whole microseconds: 60 frames a second give 16667, not 16666.
        const uint64_t frameUs = (1'000'000 + fps - 1) / fps;
        auto turns = Turns(c, 5'000'000, frameUs, 10'000'000);
        EXPECT_GE(turns.size(), 99u);
        EXPECT_LE(turns.size(), 101u);
        for (size_t i = 1; i < turns.size(); ++i) {
            // A turn can fall only on a call, so a gap may miss the period by up to one frame.
            EXPECT_GE(turns[i] - turns[i - 1], kPeriodUs - frameUs) << i;
            EXPECT_LT(turns[i] - turns[i - 1], kPeriodUs + frameUs) << i;
        }
    }
}

TEST(CadenceTest, APauseStartsTheScheduleAgainWithoutABurst) {
    Cadence c(kPeriodUs);
    auto before = Turns(c, 1'000'000, 16'667, 1'000'000);
    ASSERT_FALSE(before.empty());
    const uint64_t resume = before.back() + 350'000;  // no calls for a third of a second
    auto after = Turns(c, resume, 16'667, 1'000'000);
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0], resume) << "the first call after a pause takes a turn";
    EXPECT_GE(after[1] - after[0], kPeriodUs - 16'667);
    // Ten periods fit in this second; turns made up for the pause would exceed that.
    EXPECT_LE(after.size(), 10u);

    // A turn scheduled ahead waits for its time.
    Cadence later(kPeriodUs);
    later.ScheduleAt(2'000'000);
    EXPECT_FALSE(later.Take(1'999'999));
    EXPECT_TRUE(later.Take(2'000'000));
    EXPECT_FALSE(later.Take(2'050'000));
}

}  // namespace
}  // namespace mv2::mp
