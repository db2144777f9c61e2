/*
 * Checks where riders stand: at the start, when placed ahead of another rider, while riding by
 * themselves and after a reset. Each test takes riders from shared records, calls one placement
 * method and compares lane, side offset and the distances along the course. Start rows lie behind
 * the line, so their distances are negative. The records, services and scripted random numbers are
 * set before the call, because the rider reads them during it.
 */
#include "engine/riders/tests/bike_fixture.h"

#include <gtest/gtest.h>

namespace mv2::riders {
namespace {
using testing::EmptyBikeRecords;
using testing::FakeBikeServices;

class BikePlacement : public ::testing::Test {
protected:
    // These are not handed to a rider by the tests, yet their values reach it, so they have to
    // stay alive as long as any rider is in use.
    FakeBikeServices services;
    testing::ScriptedRandom random;
    EmptyBikeRecords records;
};

TEST_F(BikePlacement, StartLanesAndRowsBySportAndSlot) {
    struct Case {
        const char* name;
        int sport, style, boatType, slot;
        int lane;  // also the target lane
        float offset, courseDistance;
    };
    // The offset is lane times lane width, plus a shift in odd rows that puts riders in the gaps
    // of the row ahead. Cycling slot 5 gives -1 x 2.2 + 1.1 = -1.1, and shell slot 7 gives -1 x 12
    // + 6 = -6. Rows are 8 ft apart on land and 16 ft on water; slot 12 is two rows back in a
    // shell but only one in a kayak.
    const Case cases[] = {
        {"cycling slot 2, front row", 0, 1, 0, 2, 1, 2.2f, 0},
        {"cycling slot 5, odd row", 0, 1, 0, 5, -1, -1.1f, -8},
        {"cycling slot 9, even row", 0, 1, 0, 9, -1, -2.2f, -16},
        {"runner slot 6", 1, 100, 0, 6, 1, 2.9f, -8},
        {"skier slot 3", 1, 101, 0, 3, 2, 3.6f, 0},
        {"shell slot 3", 2, 201, 1, 3, -2, -24, 0},
        {"shell slot 7", 2, 201, 1, 7, -1, -6, -16},
        {"shell slot 12, even row", 2, 201, 1, 12, 0, 0, -32},
        {"kayak slot 12", 2, 201, 0, 12, -2, -6, -16},
        {"surf ski slot 9", 2, 201, 2, 9, -1, -2, -16},
        {"kayak slot 7, front row", 2, 201, 0, 7, 4, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bike = records.make(c.sport, c.style, c.boatType, c.slot);
        bike->SetStartLane();
        EXPECT_EQ(bike->lane, c.lane);
        EXPECT_EQ(bike->targetLane, c.lane);
        EXPECT_NEAR(bike->lateralOffset, c.offset, 1e-5f);
        EXPECT_NEAR(bike->courseDistance, c.courseDistance, 1e-5f);
    }
}

TEST_F(BikePlacement, PedalCarsKeepTheirLaneAndSkatersStartAcrossTheOval) {
    auto car = records.make(3, 301, 0, 6);
    // The lane is set beforehand because a pedal car's start lane is an input here: the offset is
    // worked out from it and it must come back unchanged.
    car->lane = car->targetLane = 3;
    car->SetStartLane();
    EXPECT_NEAR(car->lateralOffset, 4.1f, 1e-5f);
    EXPECT_FLOAT_EQ(car->courseDistance, -8);
    EXPECT_EQ(car->lane, 3);
    EXPECT_EQ(car->targetLane, 3);

    records.course.Length = 1000;
    auto second = records.make(1, 102, 0, 1);
    second->SetStartLane();
    EXPECT_FLOAT_EQ(second->courseDistance, 500) << "the far side of the oval";
    EXPECT_FLOAT_EQ(second->lateralOffset, 0);
    auto fifth = records.make(1, 102, 0, 5);
    // A value no start row would produce, so any write to the distance would show.
    fifth->courseDistance = 7;
    fifth->SetStartLane();
    EXPECT_FLOAT_EQ(fifth->courseDistance, 7) << "skaters start in no rows";
}

TEST_F(BikePlacement, TheSecondSkaterCountsFromTheFarSide) {
    records.game.Length = 1000;
    auto skater = records.make(1, 102, 0, 1);
    skater->lapDistance = 300;
    // Half the course is added and the sum wrapped: 300 + 500 = 800, while 700 + 500 = 1200
    // becomes 200.
    EXPECT_FLOAT_EQ(skater->GetCourseDistance(), 800);
    skater->lapDistance = 700;
    EXPECT_FLOAT_EQ(skater->GetCourseDistance(), 200);
    auto first = records.make(1, 102, 0, 0);
    first->lapDistance = 300;
    EXPECT_FLOAT_EQ(first->GetCourseDistance(), 300);
    first->freeSteering = true;
    first->freeSteerDistance = 42;
    // With free steering the distance counted from the control points replaces the lap distance.
    EXPECT_FLOAT_EQ(first->GetCourseDistance(), 42);
}

TEST_F(BikePlacement, PlacedFourSecondsAheadOfAnotherRider) {
    records.game.StartFeet = 0;
    auto other = records.make(0, 1, 0, 0);
    other->speed = 15;
    other->lapDistance = 100;
    other->courseDistance = 100;
    auto bike = records.make(0, 1, 0, 1);
    // The start distance in the game record moves along with the rider: 15 x 1.4666667 x 4 = 88,
    // added to 100.
    bike->PlaceAheadOf(other.get());
    EXPECT_NEAR(records.game.StartFeet, 188, 1e-3f) << "88 ft of travel at 15 mph";
    EXPECT_NEAR(bike->lapDistance, 188, 1e-3f);
    EXPECT_NEAR(bike->courseDistance, 188, 1e-3f);

    other->lapDistance = other->courseDistance = 990;
    bike->PlaceAheadOf(other.get());
    // The course distance keeps counting past the 1000 ft lap; only the lap distance starts again.
    EXPECT_NEAR(bike->courseDistance, 1078, 1e-3f);
    EXPECT_NEAR(bike->lapDistance, 78, 1e-3f) << "wrapped by the course length";
}

TEST_F(BikePlacement, RidingByItselfSavesTheDistancesOnce) {
    auto bike = records.make(0, 1, 0, 3);
    bike->lapDistance = 10, bike->courseDistance = 20, bike->rideDistance = 30;
    bike->SetAutoRide(true);
    EXPECT_FLOAT_EQ(bike->autoRideSpeed, 20);
    bike->lapDistance = 110, bike->courseDistance = 120, bike->rideDistance = 130;
    // Saving a second time would overwrite 10, 20 and 30 with the values reached meanwhile, and
    // switching off would restore those instead.
    bike->SetAutoRide(true);  // already on: nothing is saved again
    bike->SetAutoRide(false);
    EXPECT_FLOAT_EQ(bike->autoRideSpeed, 0);
    EXPECT_FLOAT_EQ(bike->lapDistance, 10);
    EXPECT_FLOAT_EQ(bike->courseDistance, 20);
    EXPECT_FLOAT_EQ(bike->rideDistance, 30);
    auto runner = records.make(1, 100, 0, 3);
    runner->SetAutoRide(true);
    EXPECT_FLOAT_EQ(runner->autoRideSpeed, 16);
}

TEST_F(BikePlacement, ResetAtTheStartClearsTheRaceAndKeepsTheDistanceOtherwise) {
    records.game.StartFeet = 0;
    services.personal.DrinkInterval = 10;
    random.values = {299};
    auto bike = records.make(0, 1, 0, 5);
    bike->crashed = true;
    bike->lane = 2, bike->passTarget = 4, bike->speed = 12;
    bike->lapDistance = 640, bike->courseDistance = 640, bike->rideDistance = 640;
    // Race state is cleared even when the distance is kept, and the lane goes to 0, not to the
    // start lane.
    bike->ResetToDistance(-1);
    EXPECT_FALSE(bike->crashed);
    EXPECT_EQ(bike->lane, 0);
    EXPECT_EQ(bike->passTarget, -1);
    EXPECT_FLOAT_EQ(bike->speed, 0);
    EXPECT_FLOAT_EQ(bike->lapDistance, 640) << "-1 keeps the distance";
    EXPECT_FLOAT_EQ(bike->drinkClock, 299) << "a computer rider drinks at a random second of the first half";
    EXPECT_TRUE(bike->physicsPending);

    bike->finishTime = 300, bike->lap = 4;
    // A reset to 0 also runs the start placement, so slot 5 ends at -8 rather than 0.
    bike->ResetToDistance(0);
    EXPECT_FLOAT_EQ(bike->finishTime, 0);
    EXPECT_EQ(bike->lap, 1);
    EXPECT_EQ(bike->lane, -1) << "back in its start lane";
    EXPECT_NEAR(bike->lapDistance, -8, 1e-5f) << "slot 5 starts a row back";
    EXPECT_NEAR(bike->rideDistance, -8, 1e-5f);
}

TEST_F(BikePlacement, NoDrinkIntervalNeverDividesByZero) {
    services.personal.DrinkInterval = 0;
    // A large draw makes it plain that the 0 comes from the missing interval and not from the
    // random number.
    random.values = {12345};
    auto bike = records.make(0, 1, 0, 2);
    bike->ResetToDistance(-1);
    EXPECT_FLOAT_EQ(bike->drinkClock, 0);
}

TEST_F(BikePlacement, ThePelotonSetsTheSpeedOthersSee) {
    auto bike = records.make(0, 1, 0, 2);
    // The two speeds differ so that the result shows which one was returned.
    bike->speed = 12, bike->externalSpeed = 25;
    EXPECT_FLOAT_EQ(bike->GetSpeed(), 12);
    services.global.PelotonMode = true;
    EXPECT_FLOAT_EQ(bike->GetSpeed(), 25);
}

}  // namespace
}  // namespace mv2::riders
