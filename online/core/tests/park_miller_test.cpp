#include "online/core/park_miller.h"

#include <gtest/gtest.h>

namespace mv2::online {
namespace {

TEST(ParkMiller, FromStateOneGivesTheMinimalStandardSequence) {
    OnlineRandSeed(1);
    EXPECT_EQ(OnlineRandNext(), 16807);
    EXPECT_EQ(OnlineRandNext(), 282475249);
    EXPECT_EQ(OnlineRandNext(), 1622650073);
    // The published check value of the minimal-standard generator: the
    // 10000th value from seed 1.
    OnlineRandSeed(1);
    int32_t v = 0;
    for (int i = 0; i < 10000; ++i) v = OnlineRandNext();
    EXPECT_EQ(v, 1043618065);
}

TEST(ParkMiller, SeedZeroAndTheTopBitFallBackToValidStates) {
    OnlineRandSeed(0);
    EXPECT_EQ(OnlineRandNext(), 16807);
    OnlineRandSeed(0x80000001u);
    EXPECT_EQ(OnlineRandNext(), 16807);
    // The largest state stays inside 1 .. 2^31 - 2.
    OnlineRandSeed(0x7FFFFFFEu);
    const int32_t v = OnlineRandNext();
    EXPECT_GE(v, 1);
    EXPECT_LE(v, 0x7FFFFFFE);
    EXPECT_EQ(v, 2147466840);  // (2^31 - 2) * 16807 mod (2^31 - 1)
}

TEST(ParkMiller, RangeUsesTheNextValueAndEqualBoundsDoNotStep) {
    OnlineRandSeed(1);
    EXPECT_EQ(OnlineRandRange(7, 7), 7);
    // Still the first value of the sequence: 10 + 16807 mod 10.
    EXPECT_EQ(OnlineRandRange(10, 20), 17);
    // 282475249 mod 255 = 19.
    EXPECT_EQ(OnlineRandRange(0, 255), 19);
}

}  // namespace
}  // namespace mv2::online
