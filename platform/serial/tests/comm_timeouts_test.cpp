#include "platform/serial/comm_timeouts.h"

#include <gtest/gtest.h>

namespace mv2::serial {
namespace {

TEST(CommTimeouts, ReadPlans) {
    // Interval "maximum" with no totals: the non-blocking form the machines use most.
    ReadWaitPlan atOnce = planRead(CommTimeouts::returnAtOnce(0, 2000), 7);
    EXPECT_TRUE(atOnce.returnAtOnce);

    // Totals: multiplier x bytes + constant.
    ReadWaitPlan total = planRead({0, 10, 70, 0, 0}, 7);
    EXPECT_FALSE(total.returnAtOnce);
    EXPECT_EQ(total.totalMs, 140u);
    EXPECT_FALSE(total.intervalMs.has_value());

    // An interval time-out applies between bytes, beside the total.
    ReadWaitPlan interval = planRead({30, 0, 100, 0, 0}, 7);
    ASSERT_TRUE(interval.intervalMs.has_value());
    EXPECT_EQ(*interval.intervalMs, 30u);
    EXPECT_EQ(interval.totalMs, 100u);

    // Interval and multiplier "maximum" with a constant: wait for the first byte only.
    ReadWaitPlan first = planRead({kMaxDword, kMaxDword, 250, 0, 0}, 7);
    EXPECT_TRUE(first.returnOnFirstByte);
    EXPECT_EQ(first.totalMs, 250u);

    // No time-outs at all would wait for ever; it is capped.
    EXPECT_EQ(planRead({0, 0, 0, 0, 0}, 7).totalMs, kUnboundedWaitCapMs);
}

TEST(CommTimeouts, WritePlans) {
    EXPECT_EQ(planWriteMs({0, 0, 0, 0, 2000}, 7), 2000u);
    EXPECT_EQ(planWriteMs({0, 0, 0, 2, 20}, 10), 40u);
    EXPECT_EQ(planWriteMs({0, 0, 0, 0, 0}, 10), kUnboundedWaitCapMs);
    // A huge multiplier saturates instead of wrapping into a short wait.
    EXPECT_GT(planWriteMs({0, 0, 0, kMaxDword, kMaxDword}, 1000), 1000000u);
}

}  // namespace
}  // namespace mv2::serial
