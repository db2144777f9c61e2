/*
 * Drives ambient traffic cars on a straight open path against a real physics world, with riders
 * reduced to a record, a frame and a box body. Some tests call one car's steps by hand, others the
 * loops over lists of cars and riders that run each frame and each physics step. A car's body
 * begins frozen, follows the car while a rider is near and, once the car is thrown, moves the car
 * instead. The cars share the path's ring, the physics world and the hull slot, so they have to be
 * released before these.
 */
#include "engine/riders/traffic_car.h"
#include "engine/riders/ambient_traffic.h"
#include "engine/riders/car_body_data.h"
#include "engine/riders/tests/traffic_fixture.h"
#include "platform/physics/world.h"

namespace mv2::riders::testing {
namespace {

// Cars of the test model on a straight path of 300 ft along +z over flat ground,
// with a physics world and the hull slot their model shares.
class TrafficCar : public TrafficTest {
protected:
    void SetUp() override {
        // straightPoints(300) gives z = 0, 10, ... 310, and loading drops the last point, which
        // leaves a path from 0 to 300.
        path = makePath(straightPoints(300), false, 2);
        ASSERT_TRUE(path);
        carFile = writeCar("car");
    }
    // Cars take themselves out of the path's ring and their bodies out of the physics world when
    // they go, so both must still exist here.
    void TearDown() override {
        cars.clear();
        bikes.clear();
    }

    // The reference stays good while more cars are added, because the vector holds pointers.
    // Random values that choose the lane must be scripted before this call, since creation uses
    // them up. The speeds are set last, in place of those that creation gives.
    EITrafficCar& car(float distance, float atSpeed = 0) {
        auto made = EITrafficCar::Create(&device, carFile, ground.get(), folder(), path.get(), true, &physics, &hull);
        EXPECT_TRUE(made);
        cars.push_back(std::move(made));
        EITrafficCar& c = *cars.back();
        EXPECT_TRUE(c.PlaceAtDistance(distance));
        c.speed = c.targetSpeed = atSpeed;
        return c;
    }
    V3d position(const EITrafficCar& c) const { return c.ModelFrame()->ltm().pos; }

    // A rider at `at`, heading along +z and a little uphill, whose vehicle body is a box
    // 2 ft wide and 6 ft long.
    EIBike& rider(V3d at, float atSpeed) {
        bikes.push_back(records.make(0, 1, 0, static_cast<int>(bikes.size()) + 1));
        EIBike& bike = *bikes.back();
        bike.vehicleClump = scene::Clump::create();
        bike.vehicleClump->setFrame(scene::Frame::create());
        scene::Matrix& frame = bike.vehicleClump->frame()->matrix();
        // The two axes stay perpendicular: 0.2 * 1 - 1 * 0.2 = 0.
        frame.at = scene::normalized(V3d{0, 0.2f, 1});
        frame.up = scene::normalized(V3d{0, 1, -0.2f});
        frame.pos = at;
        frame.update();
        bike.vehicleClump->frame()->updateObjects();
        bike.startPosition = at;
        bike.speed = atSpeed;
        physics::Matrix m;
        // The box is 4 ft high, so raising its centre by 2 ft stands it on the ground. Along z it
        // reaches 3 ft to either side of `at`.
        m.pos = at + V3d{0, 2, 0};
        bike.vehicleBody = physics.createBody(physics::Shape::box(2, 4, 6), m);
        bike.vehicleBody->setMassMatrix(10, 1, 1, 1);
        return bike;
    }

    physics::World physics;
    // Empty until the first car is made; creation fills it and later cars of the model take the
    // same shape from it.
    std::shared_ptr<const physics::Shape> hull;
    std::unique_ptr<scene::World> ground = flatGround(1000);
    std::unique_ptr<EIPath> path;
    std::string carFile;
    FakeBikeServices services;
    EmptyBikeRecords records;
    std::vector<std::unique_ptr<EIBike>> bikes;
    std::vector<std::unique_ptr<EITrafficCar>> cars;
};

TEST_F(TrafficCar, CarsOfAModelShareOneHullOnAFrozenBodyAroundItsCentre) {
    EITrafficCar& first = car(50);
    EITrafficCar& second = car(150);
    ASSERT_TRUE(first.body && second.body && hull);
    EXPECT_EQ(first.body->shape(), second.body->shape());
    EXPECT_EQ(first.body->shape(), hull);
    EXPECT_FLOAT_EQ(first.body->mass(), EITrafficCar::kMass);
    // The collision model is a box 6 x 4 x 14 around (0, 2, 1); the inertia is a 105 box's.
    EXPECT_NEAR(length(first.hullCentre - V3d{0, 2, 1}), 0, 1e-4f);
    // A solid box's inertia about x comes from its height and length: (4 * 4 + 14 * 14) * 105 / 12
    // = 1855. The width has no part in it.
    EXPECT_NEAR(first.body->inertia().x, (16 + 196) * 105.0f / 12, 0.01f);
    EXPECT_TRUE(first.body->isFrozen());
    EXPECT_EQ(first.hullEdges.size(), 12u * 3);
    EXPECT_EQ(path->RingSize(), 2);

    // Without a collision model the car's own model is its hull.
    const std::string bare = writeCar("bare", false);
    // A slot of its own, because a filled slot would hand this car the other model's hull.
    std::shared_ptr<const physics::Shape> bareHull;
    auto own = EITrafficCar::Create(&device, bare, ground.get(), folder(), path.get(), true, &physics, &bareHull);
    ASSERT_TRUE(own && own->body && bareHull);
    EXPECT_EQ(own->targetSpeed, 35);
    EXPECT_TRUE(own->accelerating);
    EXPECT_FALSE(EITrafficCar::Create(&device, folder() + "none.dff", ground.get(), folder(), path.get(), true,
                                      &physics, &bareHull));

    // The body goes with the car, and a car outliving its world forgets the body.
    const std::size_t bodies = physics.bodyCount();
    own.reset();
    EXPECT_EQ(physics.bodyCount(), bodies - 1);
    {
        // This world dies at the end of the block while the car lives on in `cars`. The car's
        // pointer must be null by then, or its destructor would reach into a world that is gone.
        physics::World shortLived;
        auto orphan =
            EITrafficCar::Create(&device, bare, ground.get(), folder(), path.get(), true, &shortLived, nullptr);
        ASSERT_TRUE(orphan && orphan->body);
        cars.push_back(std::move(orphan));
    }
    EXPECT_EQ(cars.back()->body, nullptr);
    cars.pop_back();
}

TEST_F(TrafficCar, PlacementWrapsAtThePathLengthAndLanesShiftTheCar) {
    random.values = {0, 1};  // lane-change period 60 s, lane 2
    // For a car the path length wraps to 0, whereas EIPath::GetPositionAt takes the same distance
    // as the path's end.
    EITrafficCar& c = car(path->length);
    EXPECT_FLOAT_EQ(c.pathDistance, 0);
    EXPECT_NEAR(position(c).z, 0, 0.05f) << "a car placed at the length stands at the start";
    EXPECT_EQ(c.lane, 2);
    EXPECT_FLOAT_EQ(c.laneOffset, EITrafficCar::kLaneTwoOffset);

    c.speed = c.targetSpeed = 10;
    c.Update(0.1f, nullptr, {});
    const scene::Matrix& m = c.ModelFrame()->ltm();
    // The path runs along x = 0, so the position's component along the car's own right axis is its
    // sideways shift, whichever way that axis points in the world.
    EXPECT_NEAR(scene::dot(m.pos, m.right), 9, 0.05f) << "lane 2 lies 9 ft to the right";

    c.laneChangeClock = 60;
    c.Update(0.5f, nullptr, {});
    EXPECT_EQ(c.lane, 1) << "after its period the car changes back";
    // The lane number changes at once but the car slides over: half a second at 1.8 ft/s brings
    // the offset from -9 to -8.1.
    EXPECT_NEAR(c.laneOffset, -9 + 1.8f * 0.5f, 1e-4f);
}

TEST_F(TrafficCar, ItSlowsForACurveAheadButNotOnTheStraight) {
    EITrafficCar& straight = car(50, 30);
    // A new car starts out accelerating, so both flags are cleared to show what the call itself
    // sets.
    straight.accelerating = straight.braking = false;
    EXPECT_FALSE(straight.SlowForCurveAhead());
    EXPECT_FALSE(straight.braking);

    auto loop = makePath(circlePoints(60, 24));
    ASSERT_TRUE(loop);
    auto curving = EITrafficCar::Create(&device, carFile, ground.get(), folder(), loop.get(), true, nullptr, nullptr);
    ASSERT_TRUE(curving && curving->PlaceAtDistance(10));
    curving->speed = 30;
    EXPECT_TRUE(curving->SlowForCurveAhead());
    EXPECT_TRUE(curving->braking);
    // The result tells that a curve lies ahead, not that the car must brake; the flags carry that
    // decision. The curve speed of this loop lies between 12 and 30.
    curving->speed = 12;
    EXPECT_TRUE(curving->SlowForCurveAhead());
    EXPECT_TRUE(curving->accelerating && !curving->braking) << "below the curve speed it picks up again";
}

TEST_F(TrafficCar, TheBodyFollowsTheCarOnlyWhileARiderIsNear) {
    EITrafficCar& c = car(100, 20);
    // This rider is 50 ft ahead of the car and the next one about 12.6 ft away, so the two lie on
    // either side of the limit for being near.
    EIBike& far = rider({0, 0, 150}, 15);
    std::vector<EIBike*> list{&far};
    c.SyncPhysicsBody(list);
    EXPECT_TRUE(c.body->isFrozen());

    EIBike& near = rider({4, 0, 112}, 15);
    list.push_back(&near);
    c.SyncPhysicsBody(list);
    EXPECT_FALSE(c.body->isFrozen());
    EXPECT_NEAR(length(c.body->matrix().pos - (position(c) + c.hullCentre)), 0, 1e-3f);
    EXPECT_NEAR(length(c.body->velocity() - V3d{0, 0, 20}), 0, 1e-3f) << "the mph figure as ft/s";

    list.pop_back();
    c.SyncPhysicsBody(list);
    EXPECT_TRUE(c.body->isFrozen());
    EXPECT_NEAR(c.body->matrix().pos.y, position(c).y - 5000, 1e-2f) << "parked below the course";
}

TEST_F(TrafficCar, ATouchedRiderCrashesUnlessTheCourseLetsCarsBeThrown) {
    EITrafficCar& c = car(100, 20);
    // The car's hull is centred 1 ft ahead of it and is 14 ft long, so it covers z = 94 to 108.
    // The rider's box covers 105 to 111, and the two overlap by 3 ft.
    EIBike& touching = rider({0, 0, 108}, 12);
    std::vector<EIBike*> list{&touching};
    EXPECT_EQ(c.CollideWithBikes(list), &touching);
    EXPECT_NEAR(c.body->velocity().z, 20, 1e-3f);
    // CollideWithBikes reports the rider it touched but leaves marking the crash to its caller. A
    // crashed rider does not count as near either, which is why the body freezes again.
    touching.crashed = true;
    EXPECT_EQ(c.CollideWithBikes(list), nullptr) << "a crashed rider is passed over";
    EXPECT_TRUE(c.body->isFrozen());

    touching.crashed = false;
    game.CourseData->CrashCars = true;
    EXPECT_EQ(c.CollideWithBikes(list), nullptr) << "the car is thrown instead";
    EXPECT_TRUE(c.knockedOut);
    EXPECT_EQ(path->RingSize(), 0);
    EXPECT_TRUE(CarBodyDataOf(*c.body)->followsBody);
    EXPECT_GT(c.body->velocity().y, 12 * 1.5f) << "lifted steeply";

    // From now on only the physics world moves it; its path no longer does.
    const V3d before = position(c);
    const float placedAt = c.pathDistance;
    // The call still reports success for a thrown car, but changes nothing.
    EXPECT_TRUE(c.PlaceAtDistance(20));
    EXPECT_FLOAT_EQ(c.pathDistance, placedAt);
    const V3d obstacle{0, 0, 130};
    EXPECT_FALSE(c.CheckObstacleAhead(&obstacle));
    // The step alone moves the model, because followsBody makes the car's frame go with its body;
    // no Update has run since the throw.
    physics.step(0.1f);
    EXPECT_GT(position(c).y, before.y + 0.5f);
    c.Update(0.1f, nullptr, {});
    const V3d flown = position(c);
    const V3d velocity = c.body->velocity();
    physics::Matrix touch;
    touch.pos = c.body->matrix().pos;  // at the hull's centre
    // The car has flown off by now, so the rider's body and position are both brought to it to
    // make a second contact certain.
    touching.vehicleBody->setMatrix(touch);
    touching.startPosition = touch.pos;
    EXPECT_EQ(c.CollideWithBikes(list), nullptr) << "a second touch";
    EXPECT_GT(length(c.body->velocity() - velocity), 1) << "adds a second impulse";
    // An impulse changes the velocity at once, but the position waits for the next physics step.
    EXPECT_EQ(position(c), flown);
}

TEST_F(TrafficCar, EachFrameCarsStopForRidersInTheirWayButLaneTwoPassesThoseOnTheirLine) {
    random.values = {0, 0};  // lane 1
    EITrafficCar& first = car(100, 20);
    random.values = {0, 1};  // lane 2
    EITrafficCar& second = car(200, 20);
    EIBike& aheadOfFirst = rider({0, 0, 130}, 10);
    EIBike& aheadOfSecond = rider({0, 0, 230}, 10);
    // Both lists may hold null entries, which the loop has to pass over.
    const std::vector<EITrafficCar*> list{&first, nullptr, &second};
    const std::vector<EIBike*> riders{&aheadOfFirst, nullptr, &aheadOfSecond};
    MoveAmbientObjects(0.1f, nullptr, {}, {}, list, riders);
    EXPECT_TRUE(first.braking);
    EXPECT_FALSE(second.braking) << "lane 2 passes a rider on the course's line";
    // Nothing else changes between the two calls, so this flag alone makes the lane 2 car brake
    // for a rider 9 ft to its side.
    aheadOfSecond.freeSteering = true;
    MoveAmbientObjects(0.1f, nullptr, {}, {}, list, riders);
    EXPECT_TRUE(second.braking) << "but not one who steers freely";
}

TEST_F(TrafficCar, EachPhysicsStepTheFirstCarThatTouchesARiderCrashesIt) {
    EITrafficCar& touching = car(100, 20);
    EITrafficCar& later = car(200, 20);
    EIBike& network = rider({0, 0, 108}, 12);
    network.controlMode = BikeControlMode::Network;
    EIBike& nearLater = rider({0, 0, 208}, 12);
    const std::vector<EITrafficCar*> list{&touching, &later};
    std::vector<EIBike*> riders{&network, &nearLater};
    // A touched network rider does not end the loop, so the second car is still tested and crashes
    // its own rider.
    CollideCarsWithRiders(list, riders);
    EXPECT_FALSE(network.crashed) << "another computer's rider crashes there";
    EXPECT_TRUE(nearLater.crashed);
    EXPECT_FLOAT_EQ(nearLater.crashSpeed, 12);

    EIBike& own = rider({0, 0, 108}, 12);
    riders = {&own, &nearLater};
    CollideCarsWithRiders(list, riders);
    EXPECT_TRUE(own.crashed);
    // The first call left this body unfrozen. Had the second call tested the car, its one near
    // rider, already crashed, would have been passed over and the body frozen, so being unfrozen
    // shows that the loop ended at the first crash.
    EXPECT_FALSE(later.body->isFrozen()) << "the car after it is not tested in this step";
}

}  // namespace
}  // namespace mv2::riders::testing
