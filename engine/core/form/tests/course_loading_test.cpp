// The riders a course load makes, the rider a departed network player leaves behind,
// and the ride's teardown, over empty rider records (no rendering device).

#include "engine/core/form/course_riders.h"
#include "engine/core/form/tests/form_fixture.h"
#include "engine/riders/ei_bike.h"

namespace mv2::core::testing {
namespace {

// A record counts as in use by its Pacer flag alone; every other field keeps its default. The
// slots index the block directly, so they must lie within it.
CharacterBlock recordsInUse(std::initializer_list<int> slots) {
    CharacterBlock records{};
    for (int slot : slots) records[static_cast<std::size_t>(slot)].Pacer = true;
    return records;
}

// Each case runs one rule set over a fresh block. With records 0, 1 and 3 in use and the user in
// 0, the count ends at the gap in 2 and gives 2. With the user in 3 the count has to reach slot 3,
// so it is 4 and the gap is filled.
TEST(CourseRiders, TheRiderCountFollowsTheRecordsInUse) {
    struct Case {
        const char* name;
        std::initializer_list<int> inUse;
        RiderCountRules rules;
        int count;
        int ownSlot;
    } cases[] = {
        {"records 0, 1 and 3 with the user in 0: record 2 stops the count", {0, 1, 3}, {0}, 2, 0},
        {"the user in 3 takes records 1 and 2 into use", {0, 1, 3}, {3}, 4, 3},
        {"the skating style has two riders at most", {0, 1, 2, 3, 4, 5}, {.ownSlot = 0, .skating = true}, 2, 0},
        {"a spectator has one rider at least", {}, {.ownSlot = -1, .spectator = true}, 1, -1},
        {"a network race has as many riders as players", {0}, {.ownSlot = 0, .networkPlayers = 3}, 3, 0},
        {"an exhibit station rides its own slot with 3 riders", {0}, {.ownSlot = 0, .kardosaBikeIndex = 2}, 3, 2},
        {"a peloton demonstration has 16", {0, 1}, {.ownSlot = 0, .pelotonDemo = true}, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharacterBlock records = recordsInUse(c.inUse);
        // CountRiders takes the rules by reference and may move the own slot, so each case works
        // on a copy. The exhibit case starts with slot 0 and ends with slot 2, its bike index.
        RiderCountRules rules = c.rules;
        EXPECT_EQ(CountRiders(records, rules), c.count);
        EXPECT_EQ(rules.ownSlot, c.ownSlot);
        for (int i = 0; i < c.count; ++i) {
            // The user's own slot is exempt, as its record need not be a pacer. Every other record
            // below the count must be in use afterwards, including those that were not before.
            if (i != c.ownSlot) {
                EXPECT_TRUE(records[static_cast<std::size_t>(i)].Pacer) << "record " << i;
            }
        }
    }
    // Records a rule adds ride as empty riders.
    CharacterBlock records = recordsInUse({0});
    // Record 1 is not in use but carries leftovers. Two network players bring it into the count,
    // which must clear the name and the speed of 150 so that no earlier rider shows through.
    records[1].Name = "old";
    records[1].Speed = 150;
    RiderCountRules rules{.ownSlot = 0, .networkPlayers = 2};
    CountRiders(records, rules);
    EXPECT_EQ(records[1].Loaded, 1);
    EXPECT_EQ(records[1].Speed, 0);
    EXPECT_TRUE(records[1].Name.empty());
}

// The order of the tests decides the mode: a file wins over a power of 200, and a power of 150
// wins over a speed of 100. Only without both does the speed choose, and 998 and 999 lie on either
// side of the border between modes 2 and 3.
TEST(CourseRiders, ComputerRiderModesByRecord) {
    struct Case {
        const char* file;
        int power, speed, mode;
    } cases[] = {{"ride.m2p", 200, 100, 4}, {"", 150, 100, 1}, {"", 0, 998, 2}, {"", 0, 999, 3}};
    for (const Case& c : cases) {
        _CharacterDataStruct record;
        record.File = c.file;
        record.Power = c.power;
        record.Speed = c.speed;
        EXPECT_EQ(ComputerRiderMode(record), c.mode) << c.file << " " << c.power << " " << c.speed;
    }
}

// Three riders, the user's in slot 0 and network players in 1 and 2. The engine sees plain
// pointers in `slots` while `owned` holds the ownership, so a test must release a rider that the
// engine deletes.
class DepartedPlayer : public FormTest {
protected:
    DepartedPlayer() {
        // The records must exist before the bikes, because each bike is given a pointer to its own
        // record.
        game->CharacterData = std::make_unique<CharacterBlock>();
        for (int i = 0; i < 3; ++i) {
            owned[i] = std::make_unique<EIBike>(0, i == 0 ? BikeControlMode::OwnRider : BikeControlMode::Network, i,
                                                nullptr, game->GameData.get(), game->CourseData.get(),
                                                &(*game->CharacterData)[i], 0, false, nullptr, nullptr, "", nullptr);
            slots[i] = owned[i].get();
        }
        game->Bikes = slots.data();
        game->GameData->NumBikes = 3;
    }
    // The slot array is a member and goes before the base class is torn down, so the engine must
    // let go of it here.
    ~DepartedPlayer() override { game->Bikes = nullptr; }
    std::array<std::unique_ptr<EIBike>, 3> owned;
    std::array<EIBike*, 32> slots{};
};

TEST_F(DepartedPlayer, BecomesAComputerRider) {
    auto& records = *game->CharacterData;
    records[1].Name = "Sam";
    records[1].Power = 150;
    game->RemoveLiveBike(1);
    EXPECT_EQ(owned[1]->controlMode, BikeControlMode::ByPower) << "a named pacer with power rides by power";
    EXPECT_EQ(owned[1]->riderName, "Sam");

    // Without a name it rides with the user under a pacer's name.
    game->RemoveLiveBike(2);
    EXPECT_EQ(owned[2]->controlMode, BikeControlMode::RideWithUser);
    EXPECT_EQ(owned[2]->riderName, "Pacer3");

    // The user's own rider and slots past the riders stay as they are.
    game->RemoveLiveBike(0);
    EXPECT_EQ(owned[0]->controlMode, BikeControlMode::OwnRider);
    game->RemoveLiveBike(40);

    // A spectator's departed player goes.
    game->GlobalData->GSSpectator = true;
    // Ownership is given up before the call, or the fixture would delete the same rider a second
    // time.
    EIBike* gone = owned[2].release();
    game->RemoveLiveBike(2);
    EXPECT_EQ(slots[2], nullptr);
    (void)gone;  // deleted by RemoveLiveBike
}

// Covers the bounds of RemoveBike: an occupied slot, an empty one, a slot equal to the count, and
// indexes just outside the 32 entries.
TEST_F(DepartedPlayer, RemoveBikeDeletesTheRiderOfASlotBelowTheCount) {
    game->RemoveBike(1);
    owned[1].release();  // deleted by RemoveBike
    EXPECT_EQ(slots[1], nullptr);
    EXPECT_EQ(game->GameData->NumBikes, 3) << "the count stays";
    game->RemoveBike(1);  // an empty slot
    // With the count lowered to 2, slot 2 still holds a rider but is no longer below the count.
    game->GameData->NumBikes = 2;
    game->RemoveBike(2);
    EXPECT_EQ(slots[2], owned[2].get()) << "a slot at the count is left alone";
    game->RemoveBike(-1);
    game->RemoveBike(32);
    EXPECT_EQ(slots[0], owned[0].get());
}

TEST_F(DepartedPlayer, TheTeardownFreesTheRidersAndKeepsTheRecords) {
    for (auto& bike : owned) bike.release();  // the teardown deletes them
    // The teardown also disposes of the slot array, so it gets one from the heap in place of the
    // fixture's member array.
    game->Bikes = new EIBike* [32] {};
    for (int i = 0; i < 3; ++i) game->Bikes[i] = slots[i];
    game->FrameTimer = std::make_unique<FrameTimer>(false, clock);
    game->Shutdown(true);
    EXPECT_EQ(game->Bikes, nullptr);
    EXPECT_EQ(game->GameData->NumBikes, 0);
    EXPECT_EQ(game->FrameTimer, nullptr);
    EXPECT_TRUE(game->GameData->ShowStartMessage);
    EXPECT_NE(game->CharacterData, nullptr);
}

}  // namespace
}  // namespace mv2::core::testing
