/*
 * Drives traffic vehicles through scripted situations and checks their state after each call:
 * model parts, speed phases, gaps, obstacles, visibility and attaching. The tests take their
 * vehicles from the fixture's vehicle(), which leaves them attached, placed and at a steady speed
 * on a straight path, so the expected numbers follow from known starting values. They then write
 * fields such as speed or braking directly and call Move, whose argument is in seconds. Speeds are
 * in mph and distances in feet, so travel needs a conversion factor.
 */
#include "engine/riders/traffic_vehicle.h"
#include "engine/riders/tests/traffic_fixture.h"

namespace mv2::riders::testing {
namespace {

// One mph is 5280 / 3600 feet per second.
constexpr float kFeetPerMphSecond = 1.4666667f;

// Plain vehicles of the car model on a straight path of 300 ft along +z over flat ground.
class TrafficVehicle : public TrafficTest {
protected:
    void SetUp() override {
        path = makePath(straightPoints(300), false);
        ASSERT_TRUE(path);
        carFile = writeCar("car", false);
    }
    // Distance and speed are written after attaching so that they are the values that hold;
    // Move(0) then puts the model there without any time passing. The reference stays good while
    // more vehicles are added, as the vector holds pointers, but not after vehicles.clear().
    EIVehicle& vehicle(float distance, float atSpeed = 0) {
        vehicles.push_back(std::make_unique<EIVehicle>(&device, carFile, ground.get(), folder(), path.get(), true));
        EIVehicle& v = *vehicles.back();
        EXPECT_TRUE(v.constructed);
        v.AttachToPath(path.get(), ground.get(), true);
        v.pathDistance = v.travelledDistance = distance;
        v.speed = v.targetSpeed = atSpeed;
        v.Move(0);
        return v;
    }
    V3d position(const EIVehicle& v) const { return v.ModelFrame()->ltm().pos; }

    std::unique_ptr<scene::World> ground = flatGround(1000);
    std::unique_ptr<EIPath> path;
    std::string carFile;
    // Declared last so that it is destroyed first: the vehicles were given bare pointers to the
    // path and the ground.
    std::vector<std::unique_ptr<EIVehicle>> vehicles;
};

TEST_F(TrafficVehicle, TheModelGivesTheLengthTheTyresAndTheirSides) {
    EIVehicle& v = vehicle(50);
    EXPECT_FLOAT_EQ(v.length, 14);
    EXPECT_FLOAT_EQ(v.halfLength, 7);
    EXPECT_TRUE(v.firstAtomic);
    ASSERT_TRUE(v.frontWheels[EIVehicle::kWheelLeft] && v.frontWheels[EIVehicle::kWheelRight]);
    ASSERT_TRUE(v.rearWheels[EIVehicle::kWheelLeft] && v.rearWheels[EIVehicle::kWheelRight]);
    EXPECT_GT(v.frontWheels[EIVehicle::kWheelLeft]->frame->matrix().pos.x, 0) << "the FTireL tyre is on the left";
    EXPECT_LT(v.frontWheels[EIVehicle::kWheelRight]->frame->matrix().pos.x, 0);
    EXPECT_GT(v.rearWheels[EIVehicle::kWheelLeft]->frame->matrix().pos.z, 0 - 6);

    // Wheels of radius 1 turn half round over pi feet; fixed wheels never turn.
    v.wheelsFixed = false;
    // This is about 2.14 mph, which covers pi feet in one second: half the circumference of 2 pi,
    // so the up vector ends reversed and its dot product with the old one is -1.
    v.speed = v.targetSpeed = scene::kPi / kFeetPerMphSecond;
    const V3d upBefore = v.frontWheels[0]->frame->matrix().up;
    v.Move(1);
    EXPECT_NEAR(scene::dot(v.frontWheels[0]->frame->matrix().up, upBefore), -1, 1e-4f);
    v.wheelsFixed = true;
    v.Move(1);
    // Another half turn would have brought this back to +1.
    EXPECT_NEAR(scene::dot(v.frontWheels[0]->frame->matrix().up, upBefore), -1, 1e-4f);

    EXPECT_FALSE(EIVehicle(&device, folder() + "none.dff", nullptr, folder(), path.get(), true).constructed);
}

TEST_F(TrafficVehicle, SpeedPhasesMoveItAlongThePathOnTheGround) {
    EIVehicle& v = vehicle(50, 30);
    // The base is what the current acceleration falls back to when a phase ends. One second at 3.5
    // mph/s takes 30 to 33.5.
    v.baseAcceleration = v.acceleration = 3.5f;
    v.targetSpeed = 35;
    v.accelerating = true;
    v.Move(1);
    EXPECT_FLOAT_EQ(v.speed, 33.5f);
    v.acceleration = 10;  // an acceleration phase of its own ends where the target is reached
    // 33.5 + 10 would be 43.5, so the speed is cut to the target.
    v.Move(1);
    EXPECT_FLOAT_EQ(v.speed, 35);
    EXPECT_TRUE(v.accelerating);
    EXPECT_FLOAT_EQ(v.acceleration, 3.5f);
    v.targetSpeed = 20;
    v.Move(1);
    EXPECT_FLOAT_EQ(v.speed, 20) << "a target below the speed is taken at once";
    EXPECT_FALSE(v.accelerating);

    v.braking = true;
    // 20 - 12 leaves 8; the next second would give -4, so the speed stops at 0, which ends the
    // braking and restores the default rate.
    v.brakingRate = 12;
    v.Move(1);
    EXPECT_FLOAT_EQ(v.speed, 8);
    v.Move(1);
    EXPECT_EQ(v.speed, 0);
    EXPECT_FALSE(v.braking);
    EXPECT_FLOAT_EQ(v.brakingRate, 7);

    // Cruising: each step is speed x dt x 1.4666667 ft along the path, on the ground.
    v.speed = 30;
    // The target is still 20, but with accelerating and braking both off the speed of 30 is held:
    // 30 x 0.5 x 1.4666667 = 22 ft.
    const float before = v.travelledDistance;
    v.Move(0.5f);
    EXPECT_FLOAT_EQ(v.travelledDistance - before, 22);
    EXPECT_NEAR(position(v).z, v.pathDistance, 0.05f);
    EXPECT_FLOAT_EQ(position(v).y, 0);
    EXPECT_NEAR(v.ModelFrame()->ltm().at.z, 1, 1e-4f);

    // Reversed it goes back, and wraps into the path.
    v.reversed = true;
    // One second at 30 mph is 44 ft, and 10 - 44 = -34 wraps to 34 ft before the end. The model
    // faces the way it drives, hence an `at` of -1 in z.
    v.pathDistance = 10;
    v.Move(1);
    EXPECT_NEAR(v.pathDistance, path->length - 34, 0.01f);
    EXPECT_NEAR(v.ModelFrame()->ltm().at.z, -1, 1e-4f);
}

TEST_F(TrafficVehicle, ItKeepsItsGapToTheVehicleAheadByItsSpeed) {
    // Only the stated length grows: the gap is worked out from distances, and 990 has to lie
    // within the path.
    path->length = 1000;
    const struct {
        const char* name;
        float speed, gap;  // gap: travelled distance of the one ahead less its own
        bool brakes;
        float speedAfter;
    } cases[] = {
        {"at 10 mph and 19 ft it stops at once", 10, 19, true, 0},
        {"at 10 mph 19.5 ft is enough", 10, 19.5f, false, 10},
        {"at 10.5 mph it keeps 1 ft more and slows by speed x dt", 10.5f, 20, true, 10.5f - 1.05f},
        {"at 10.5 mph 20.5 ft is enough", 10.5f, 20.5f, false, 10.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vehicles.clear();
        EIVehicle& behind = vehicle(100, c.speed);
        EIVehicle& ahead = vehicle(100 + c.gap);
        // The neighbour is found through ringNode, so the node that InsertVehicle returns has to
        // be stored.
        behind.ringNode = path->InsertVehicle(&behind, behind.pathDistance);
        ahead.ringNode = path->InsertVehicle(&ahead, ahead.pathDistance);
        EXPECT_EQ(behind.KeepGapToVehicleAhead(0.1f), c.brakes);
        EXPECT_FLOAT_EQ(behind.speed, c.speedAfter);
    }

    // Across the head the one ahead is a lap further on; a vehicle alone keeps no gap.
    vehicles.clear();
    EIVehicle& head = vehicle(5);
    // The next vehicle after 990 is at 5 + 1000 = 1005, a gap of 15 ft, too little even at 8 mph.
    EIVehicle& last = vehicle(990, 8);
    head.ringNode = path->InsertVehicle(&head, 5);
    last.ringNode = path->InsertVehicle(&last, 990);
    EXPECT_TRUE(last.KeepGapToVehicleAhead(0.1f));
    EXPECT_EQ(last.speed, 0);
    path->RemoveVehicle(&last);
    head.speed = 5;
    EXPECT_FALSE(head.KeepGapToVehicleAhead(0.1f));
    EXPECT_FALSE(last.KeepGapToVehicleAhead(0.1f)) << "without a ring entry nothing is kept";
}

TEST_F(TrafficVehicle, ItBrakesForAPointInTheConeAheadUntilItStands) {
    // The sideways and forward factors are the sine and cosine of the angle off the heading: 0.935
    // is about 20.8 degrees and 0.933 about 21.1, so the edge of the cone lies between them. The
    // car stands at z = 50.
    const struct {
        const char* name;
        V3d point;
        bool stops;
    } cases[] = {
        {"30 ft ahead", {0, 3, 80}, true},
        {"just inside the cone", {0.3546f * 30, 0, 50 + 0.935f * 30}, true},
        {"just outside the cone", {0.3599f * 30, 0, 50 + 0.933f * 30}, false},
        {"behind", {0, 0, 20}, false},
        {"75 ft ahead", {0, 0, 125}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vehicles.clear();
        EIVehicle& v = vehicle(50, 20);
        EXPECT_EQ(v.StopIfObstacleAhead(&c.point), c.stops);
        EXPECT_EQ(v.braking, c.stops);
        EXPECT_EQ(v.accelerating, !c.stops);
    }

    // The braking rate is the speed braking began at, until the vehicle stands.
    vehicles.clear();
    EIVehicle& v = vehicle(50, 20);
    const V3d rider{0, 0, 80};
    v.StopIfObstacleAhead(&rider);
    // Braking began at 20 mph, so a quarter of a second takes off 5. The next call comes at 15 mph
    // and must leave the rate at 20.
    v.Move(0.25f);
    EXPECT_FLOAT_EQ(v.speed, 15);
    v.StopIfObstacleAhead(&rider);
    EXPECT_FLOAT_EQ(v.brakingRate, 20);
    // At the kept rate, 0.5 s takes 15 down to 5 and another 0.1 s takes it to 3.
    v.Move(0.5f);
    v.Move(0.1f);
    EXPECT_FLOAT_EQ(v.speed, 3);
    v.StopIfObstacleAhead(&rider);
    EXPECT_EQ(v.speed, 0) << "below 5 mph it stands at once";
    v.Move(0.1f);
    EXPECT_FLOAT_EQ(v.brakingRate, 7);
    EXPECT_FALSE(v.StopIfObstacleAhead(nullptr));
    EXPECT_TRUE(v.accelerating);
}

TEST_F(TrafficVehicle, VisibilityGoesByRangeAndBeyond30FtByTheView) {
    EIVehicle& v = vehicle(50);
    // The range is a squared distance, here 100 ft. The car is at z = 50, so the camera at z = -80
    // is 130 ft away.
    v.visibilityRange = 100 * 100;
    const struct {
        const char* name;
        V3d camera, heading;
        bool visible;
    } cases[] = {
        {"in view", {0, 5, 0}, {0, 0, 1}, true},
        {"behind the camera, 50 ft away", {0, 5, 0}, {0, 0, -1}, false},
        {"behind the camera, 15 ft away", {0, 5, 35}, {0, 0, -1}, true},
        {"in view beyond the range", {0, 5, -80}, {0, 0, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        placeCamera(c.camera, c.heading);
        EXPECT_EQ(v.UpdateVisibility(c.camera), c.visible);
        EXPECT_EQ(v.visible, c.visible);
    }
    v.visibilityRange = 0;
    EXPECT_TRUE(v.UpdateVisibility({0, 5, 5000})) << "without a range it is always seen";
    v.active = false;
    EXPECT_FALSE(v.UpdateVisibility({0, 5, 0}));

    // Update tests on every fifth call only.
    v.active = true;
    // The camera is 50 ft away, far outside a squared range of 1, so a test that runs clears
    // `visible`; setting it before each call shows which calls tested. Those are the first, sixth
    // and eleventh.
    v.visibilityRange = 1;
    v.visibilityTestPeriod = 5;
    int tested = 0;
    for (int call = 0; call < 11; ++call) {
        v.visible = true;
        v.Update(0.01f, ground.get(), {0, 5, 0});
        tested += v.visible ? 0 : 1;
    }
    EXPECT_EQ(tested, 3);
}

TEST_F(TrafficVehicle, AttachingStartsAtARandomMultipleOf20FtAndFollowsTheRing) {
    EIVehicle& v = vehicle(0);
    // The scripted draw of 3 gives 3 x 20 = 60 ft.
    random.values = {3};
    v.active = false;
    v.AttachToPath(path.get(), ground.get(), false);
    EXPECT_FLOAT_EQ(v.pathDistance, 60);
    EXPECT_FLOAT_EQ(v.travelledDistance, 60);
    EXPECT_TRUE(v.active);
    EXPECT_NEAR(position(v).z, 60, 0.05f);

    path->length = 15;  // shorter than one multiple: the start
    random.values = {7};
    v.AttachToPath(path.get(), ground.get(), false);
    EXPECT_EQ(v.pathDistance, 0);

    // Detached, a car of the ring leaves it, so nobody keeps a gap to it; attached
    // again it joins.
    path->length = 300;
    v.ringNode = path->InsertVehicle(&v, 0);
    v.visible = false;
    v.active = false;
    v.AttachToPath(nullptr, nullptr, true);
    EXPECT_TRUE(v.visible);
    EXPECT_FALSE(v.ringNode);
    EXPECT_EQ(path->RingSize(), 0);
    EXPECT_FALSE(v.active) << "detached it stays inactive";
    random.values = {4};
    v.AttachToPath(path.get(), ground.get(), false);
    ASSERT_TRUE(v.ringNode);
    // The new entry takes the drawn start, 4 x 20 = 80 ft, not the 0 it was inserted at before.
    EXPECT_FLOAT_EQ(v.ringNode->travelledDistance, 80);
}

}  // namespace
}  // namespace mv2::riders::testing
