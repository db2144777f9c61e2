#include "engine/riders/traffic_placement.h"
#include "engine/riders/tests/bike_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace mv2::riders {
namespace {

TEST(TrafficPlacement, SlotsKeepTheirGapToTakenOnesAndRunOutAfterOneRound) {
    testing::ScriptedRandom random;
    const std::vector<int> taken{3, 7};
    struct Case {
        int drawn, minGap;
        std::optional<int> slot;
    };
    // Ten slots: 1..9 can be drawn (drawn value d gives slot 1 + d % 9).
    const Case cases[] = {
        {0, 2, 1},  // slot 1 is two away from 3
        {2, 2, 5},  // 3 is taken, 4 too near it, 5 is free
        {5, 2, 9},  // 6, 7 and 8 are too near 7
        {2, 1, 4},  // walkers need only a slot of their own
    };
    for (const Case& c : cases) {
        random.values = {c.drawn};
        EXPECT_EQ(ChooseTrafficSlot(random, 10, taken, c.minGap), c.slot) << c.drawn << " gap " << c.minGap;
    }
    random.values = {0};
    const std::vector<int> full{1, 3, 5, 7, 9};
    EXPECT_EQ(ChooseTrafficSlot(random, 10, full, 2), std::nullopt);
    EXPECT_EQ(ChooseTrafficSlot(random, 1, {}, 2), std::nullopt) << "no slot but the start";
}

TEST(TrafficPlacement, APathCarriesOneVehiclePer75FtScaledByItsDensity) {
    EXPECT_EQ(TrafficBudget(10, 300, 75, 100), 4);
    EXPECT_EQ(TrafficBudget(3, 300, 75, 100), 3);
    EXPECT_EQ(TrafficBudget(10, 300, 75, 50), 2);
    EXPECT_EQ(TrafficBudget(10, 0, 75, 100), 0);
    EXPECT_EQ(TrafficBudget(10, 300, 75, 0), 0);
}

}  // namespace
}  // namespace mv2::riders
