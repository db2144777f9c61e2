/*
 * Moves bikes, four-wheelers, a runner and a rower through single frames over small quad worlds
 * and checks the pose, speed and state that result. Where the ground matters a test first lays
 * floors and walls, then takes a rider from the fixture, sets the fields the case depends on, and
 * either steps the whole motion or calls one smaller method of the rider directly. Results are
 * read from the vehicle frame's matrices and from the rider's own fields. The fixture holds one
 * rider at a time, so building the next one destroys the last. Lengths are in feet and speeds in
 * miles an hour; the factor 1.4666667 turns the latter into feet a second.
 */
#include "engine/riders/frame_turns.h"
#include "engine/riders/tests/bike_fixture.h"
#include "platform/scene/material.h"
#include "platform/scene/spline.h"
#include "platform/scene/world.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mv2::riders {
namespace {
using scene::Frame;
using scene::V3d;
using testing::EmptyBikeRecords;
using testing::FakeBikeServices;

// With a radius of 1 a wheel standing on ground at height 0 has its centre at y = 1, so the height
// checks below subtract or expect exactly this value.
constexpr float kWheelRadius = 1;
constexpr float kWheelBase = 3.5f;

// Riders moved over small worlds made of flat quads: floors, a wall, a ledge.
class BikeMotion : public ::testing::Test {
protected:
    // The world and its material must exist before a test calls quad(). Slot 0 is made the user's
    // own slot, and bike() builds its riders in slot 0, so they count as the own rider; the slower
    // rider of the passing test sits in slot 1 and does not.
    BikeMotion() {
        world = scene::World::create();
        world->materials.push_back(scene::Material::create());
        records.game.OwnSlot = 0;
    }

    // A quad a-b-c-d (counter-clockwise seen from the side it faces).
    void quad(V3d a, V3d b, V3d c, V3d d) {
        auto sector = std::make_unique<scene::WorldSector>();
        sector->vertices = {a, b, c, d};
        // Each corner gets an upward normal, the wall's corners too, so the way a quad faces is
        // carried by the order of its corners and not by these normals.
        sector->normals.assign(4, {0, 1, 0});
        sector->triangles = {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}};
        // A failed ASSERT returns from this helper only, which is why the helper returns void; the
        // calling test goes on and reports its own failures as well.
        ASSERT_TRUE(world->addSector(std::move(sector)));
    }
    // A floor at height y over x, z in [x0, x1] x [z0, z1].
    void floor(float y, float x0, float x1, float z0, float z1) {
        quad({x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0});
    }
    // A wall across the z axis at z, facing -z.
    void wallAt(float z) { quad({-50, -5, z}, {-50, 20, z}, {50, 20, z}, {50, -5, z}); }

    // A bicycle with its wheels on the ground at `position`, heading along +z, or a
    // four-wheeler with a steering wheel.
    EIBike& bike(V3d position, int wheels = 2, BikeControlMode mode = BikeControlMode::OwnRider) {
        // Assigning to the fixture's pointer destroys the previous rider, so a reference from an
        // earlier bike() call must not be used after this. A four-wheeler is sport 3 with style
        // 301, a bicycle sport 0 with style 1.
        rider = records.make(wheels == 4 ? 3 : 0, wheels == 4 ? 301 : 1, 0, 0, mode);
        rider->world = world.get();
        rider->vehicleClump = scene::Clump::create();
        rider->vehicleClump->setFrame(Frame::create());
        Frame& vehicle = *rider->vehicleClump->frame();
        vehicle.matrix().pos = position;
        // Wheel positions are local to the vehicle frame, whose origin lies on the ground midway
        // between the axles. Even indices are front wheels and odd ones rear wheels, on two wheels
        // as on four; the tests rely on this when they read wheel 1 as the rear and wheels 0 and 2
        // as the steered pair.
        const auto wheelAt = [&](int i, V3d local) {
            auto frame = Frame::create();
            frame->matrix().pos = local;
            rider->wheelFrames[i] = &vehicle.addChild(std::move(frame));
            rider->wheelSpheres[i].radius = kWheelRadius;
            rider->wheelWidths[i] = 0.5f;
        };
        wheelAt(0, {0, kWheelRadius, kWheelBase / 2});
        wheelAt(1, {0, kWheelRadius, -kWheelBase / 2});
        if (wheels == 4) {
            wheelAt(0, {-1, kWheelRadius, kWheelBase / 2});
            wheelAt(1, {-1, kWheelRadius, -kWheelBase / 2});
            wheelAt(2, {1, kWheelRadius, kWheelBase / 2});
            wheelAt(3, {1, kWheelRadius, -kWheelBase / 2});
            auto steering = Frame::create();
            rider->steeringFrame = &vehicle.addChild(std::move(steering));
            rider->wheelBase = {kWheelBase, 2, 2};
        } else {
            rider->wheelBase = {kWheelBase, 0, 0};
        }
        rider->wheelCount = wheels;
        // Needed after writing a matrix by hand and before ltm() is read. Tests that move or turn
        // the vehicle themselves repeat this call for the same reason.
        vehicle.updateObjects();
        return *rider;
    }
    const scene::Matrix& pose() const { return rider->vehicleClump->frame()->ltm(); }

    // Leaving wheelPhysics on suits the wall and ground tests; the steering, lane and passing
    // tests turn it off so that only the planar motion is measured. The advance is passed
    // separately from the rider's speed, so a test has to keep the two consistent where the result
    // depends on both.
    float step(float dt, float advance, int turn = 0, bool wheelPhysics = true) {
        return rider->StepVehicleMotion(dt, advance, turn, wheelPhysics, false);
    }

    // Members are destroyed in reverse order, so the rider goes first, while the world it points
    // to and the records and services are still alive. Keep it declared last.
    FakeBikeServices services;
    testing::ScriptedRandom random;
    EmptyBikeRecords records;
    std::unique_ptr<scene::World> world;
    std::unique_ptr<EIBike> rider;
};

// ---- steering freely ----

TEST_F(BikeMotion, AFreeSteeringRiderTurnsByItsSteeringAndMovesAlongItsHeading) {
    floor(0, -100, 100, -100, 100);
    struct Case {
        const char* name;
        int wheels;
        float speed;
        int turn;
        float steerAngle;  // degrees
        float yaw;         // degrees this frame (0.1 s)
        float moved;       // ft
    };
    // The two-wheeler turns a third of its turn value, 30 giving 10 degrees of steering. It then
    // yaws at -20 degrees a second, so 0.1 s gives -2 degrees.
    const Case cases[] = {
        {"standing still: no move", 2, 0, 0, 0, 0, 0},
        {"straight ahead by the advance", 2, 10, 0, 0, 0, 1.5f},
        {"turn 30 on two wheels: 10 degrees, yaw -20 dt", 2, 10, 30, 10, -2, 1.5f},
        {"a four-wheeler with turn 0 moves straight", 4, 10, 0, 0, 0, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EIBike& b = bike({0, 0, 0}, c.wheels);
        b.freeSteering = true;
        b.speed = c.speed;
        // The distance comes from the advance and not from the speed: 10 mph over 0.1 s would be
        // 1.467 ft, yet the bike is expected to move the 1.5 ft handed in.
        const float returned = step(0.1f, c.moved, c.turn, false);
        EXPECT_FLOAT_EQ(returned, c.speed);
        EXPECT_NEAR(b.steerAngle, c.steerAngle, 1e-4f);
        // Yaw is measured from +z toward +x, so the expected -2 degrees points to the -x side.
        const float yaw = scene::radToDeg(std::atan2(pose().at.x, pose().at.z));
        EXPECT_NEAR(yaw, c.yaw, 1e-3f);
        EXPECT_NEAR(std::hypot(pose().pos.x, pose().pos.z), c.moved, 1e-3f);
    }
    EIBike& car = bike({0, 0, 0}, 4);
    car.freeSteering = true;
    car.speed = 10;
    // A four-wheeler divides the turn by 4.23 instead of 3, so a turn of 4 becomes about 0.946
    // degrees.
    step(0.1f, 1.5f, 4, false);
    EXPECT_NEAR(car.steerAngle, 4 / 4.23f, 1e-4f) << "4.23 turn units a degree";
}

// ---- walls ----

TEST_F(BikeMotion, AHeadOnWallStopsAndCrashesAGlancingOneTurnsTheBikeAlongIt) {
    floor(0, -100, 100, -100, 100);
    wallAt(2.6f);
    auto spline = scene::Spline::create(scene::SplineType::Open,
                                        std::vector<V3d>{{0, 0, -90}, {0, 0, -30}, {0, 0, 30}, {0, 0, 90}});
    struct Case {
        const char* name;
        float headingDegrees;  // from +z toward +x
        bool crashes;
    };
    // The heading is also the angle to the wall's normal, because the wall lies across z. The
    // cases at 40 and 70 degrees fall on either side of the 49 degree limit.
    const Case cases[] = {
        {"head on", 0, true},
        {"40 degrees off: still within 49", 40, true},
        {"glancing at 70 degrees", 70, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Near enough that the line over the wheels reaches the wall this frame.
        // (The line runs past the front wheel by 1.1 radii and the advance, after
        // the frame moved by the advance.)
        const float reach =
            (kWheelBase / 2 + 1.1f * kWheelRadius + 2 * 0.5f) * std::cos(scene::degToRad(c.headingDegrees));
        // Head on, the reach is 1.75 + 1.1 + 1 = 3.85, so the bike starts at z = -0.95 and its
        // line ends 0.3 ft beyond the wall. At 70 degrees the reach shrinks to about 1.32 and the
        // start moves up to z = 1.58, which keeps the same overlap.
        EIBike& b = bike({0, 0, 2.6f - reach + 0.3f});
        b.spline = spline.get();
        b.freeSteering = true;
        b.speed = 15;
        Frame& vehicle = *b.vehicleClump->frame();
        TurnAboutWorldUp(vehicle, c.headingDegrees);
        vehicle.updateObjects();
        const float returned = step(0.05f, 0.5f);
        EXPECT_EQ(b.crashed, c.crashes);
        // A crash is reported twice, by the flag and by a returned speed of 0; a glancing hit must
        // do neither.
        EXPECT_EQ(returned == 0, c.crashes);
        if (!c.crashes) {
            // Now running 1 degree off parallel to the wall, turned away from it.
            const float off = scene::radToDeg(std::asin(std::fabs(pose().at.z)));
            // The wall runs along x, so the z part of the heading is the sine of the angle to the
            // wall. It starts at cos 70 = 0.34 and has to drop to about sin 1 = 0.017.
            EXPECT_NEAR(off, 1, 0.5f);
            EXPECT_LT(pose().at.z, 0.1f);
        }
    }
}

TEST_F(BikeMotion, ARiderFollowingTheSplineExactlyIsNeverTestedForWalls) {
    floor(0, -100, 100, -100, 100);
    wallAt(2.6f);
    auto spline = scene::Spline::create(scene::SplineType::Open,
                                        std::vector<V3d>{{0, 0, -90}, {0, 0, -30}, {0, 0, 30}, {0, 0, 90}});
    // No free steering here, so the pose comes from the spline. The front wheel at 1.75 plus 1.1
    // radii plus the advance of 1 would reach 3.85, well past the wall at 2.6, so a wall test
    // would have found it.
    EIBike& b = bike({0, 0, 0}, 2, BikeControlMode::BySpeed);
    b.spline = spline.get();
    services.courseLength = spline->length();
    b.speed = 15;
    // The control points lie symmetrically about z = 0, so half the length puts the rider where
    // bike() placed it.
    b.lapDistance = spline->length() / 2;
    EXPECT_FLOAT_EQ(step(0.05f, 1), 15);
    EXPECT_FALSE(b.crashed);
}

// ---- the ground ----

TEST_F(BikeMotion, ABikeOffALedgeFallsFasterEachFrameAndLandsOnTheGroundBelow) {
    floor(10, -100, 100, -100, 3);  // the ledge ends at z = 3
    floor(0, -100, 100, 3, 100);
    EIBike& b = bike({0, 10, 10});  // already past the edge, 10 ft above the ground
    b.freeSteering = true;
    b.speed = 0.001f;  // moving, hardly
    const float dt = 0.05f;
    float lastStep = 0;
    for (int frame = 0; frame < 4; ++frame) {
        // An advance of 0 keeps the bike over the lower floor, so only the height changes.
        step(dt, 0);
        SCOPED_TRACE(frame);
        // The first frame has no earlier step to compare with. From then on each step is 32.152 x
        // 0.05 x 0.05, about 0.08 ft, longer than the one before, which shows that fallOffset is
        // the drop of one frame and not the sum.
        if (frame > 0) {
            EXPECT_NEAR(b.fallOffset - lastStep, -32.152f * dt * dt, 1e-4f) << "gravity adds to the step";
        }
        lastStep = b.fallOffset;
    }
    EXPECT_GT(b.fallTime, 0);
    // A fall of 10 ft takes about 0.8 s, or 16 frames of this length. The limit of 200 ends the
    // loop even if landing fails to clear fallTime, and the check below then reports it.
    for (int frame = 0; frame < 200 && b.fallTime > 0; ++frame) step(dt, 0);
    EXPECT_FLOAT_EQ(b.fallTime, 0) << "landing ends the fall";
    EXPECT_NEAR(b.wheelFrames[1]->ltm().pos.y, kWheelRadius, 0.1f) << "the rear wheel stands on the ground below";
}

TEST_F(BikeMotion, ABikeFoundBelowTheGroundIsPutBackOnTop) {
    floor(0, -100, 100, -100, 100);
    EIBike& b = bike({0, -30, 0});
    b.freeSteering = true;
    b.speed = 5;
    step(0.05f, 0);
    EXPECT_NEAR(pose().pos.y, 0, 1.5f);
}

// ---- lanes ----

TEST_F(BikeMotion, ARiderOffTheSplineDriftsBackAndBiasesItsSteering) {
    floor(0, -100, 100, -100, 100);
    auto spline = scene::Spline::create(scene::SplineType::Open,
                                        std::vector<V3d>{{0, 0, -90}, {0, 0, -30}, {0, 0, 30}, {0, 0, 90}});
    services.courseLength = spline->length();
    EIBike& b = bike({0, 0, 0}, 2, BikeControlMode::BySpeed);
    b.spline = spline.get();
    b.lapDistance = 50;
    b.laneWidth = 3;
    b.speed = 20;
    b.lateralOffset = 2.5f;
    // 20 mph for 0.1 s is an advance of 2.933 ft, and 5 % of it takes 0.147 ft off the offset,
    // leaving 2.353.
    step(0.1f, 0.1f * 20 * 1.4666667f, 0, false);
    EXPECT_NEAR(b.lateralOffset, 2.5f - 0.05f * 0.1f * 20 * 1.4666667f, 1e-4f) << "5 % of the distance travelled";
    EXPECT_NEAR(b.steerBias, 1.5f, 1e-4f) << "toward 3 at 15 a second";
    b.lateralOffset = 0.5f;
    b.steerBias = 1;
    // The bias goes from 1 to 0 within this one frame, so the way back is quicker than the 0.6 a
    // frame seen on the left below.
    step(0.1f, 0.1f * 20 * 1.4666667f, 0, false);
    EXPECT_FLOAT_EQ(b.steerBias, 0) << "under a foot the bias goes back to 0";
    b.lateralOffset = -2.5f;
    // The two sides differ in rate: 0.1 s gives 1.5 at 15 a second on the right, but only -0.6 at
    // 6 a second on the left.
    step(0.1f, 0.1f * 20 * 1.4666667f, 0, false);
    EXPECT_NEAR(b.steerBias, -0.6f, 1e-4f) << "on the left toward -3 at 6";
}

// ---- curves ----

TEST_F(BikeMotion, TheLeanFollowsTheCurveAheadAndFadesPastTheEndOfAnOpenCourse) {
    // A circle of 100 ft radius: the samples ahead bend away from the heading.
    std::vector<V3d> points;
    for (int k = 0; k <= 16; ++k) {
        const float a = static_cast<float>(k) / 16 * 2 * scene::kPi;
        points.push_back({100 * std::cos(a), 0, 100 * std::sin(a)});
    }
    // The last point repeats the first, but the spline is open, so samples past its end find no
    // course there instead of wrapping to the start.
    auto circle = scene::Spline::create(scene::SplineType::Open, points);
    services.courseLength = circle->length();
    EIBike& b = bike({0, 0, 0}, 2, BikeControlMode::BySpeed);
    b.spline = circle.get();
    b.lapDistance = circle->length() / 4;
    const scene::Matrix on = *circle->findMatrix(scene::SplinePath::Smooth, 0.25f);
    b.vehicleClump->frame()->matrix() = on;
    b.vehicleClump->frame()->updateObjects();
    b.speed = 60;  // fast enough that the target passes the limit
    // Ten seconds of frames give the lean time to settle at its limit. The absolute value is
    // checked because the sign depends on which way the circle bends.
    for (int frame = 0; frame < 100; ++frame) b.ComputeCurveAngle(0.1f, false);
    EXPECT_NEAR(std::fabs(b.curveAngle), 35, 0.01f) << "the lean never passes 35 degrees";

    b.lapDistance = circle->length() - 1;  // the samples run past the end
    const float before = b.curveAngle;
    b.ComputeCurveAngle(0.1f, false);
    EXPECT_NEAR(b.curveAngle, before * 0.5f, 1e-3f) << "toward 0 at 5 a second";

    // At two frames a second (a loaded machine) the lean settles all the same: it takes
    // the target and never swings past it.
    b.lapDistance = circle->length() / 4;
    // At 5 a second a frame of 0.5 s would cover 2.5 times the gap. Unless that share is held to
    // 1, a fade from 35 would land at -52.5, so the limit is checked on every frame and not just
    // at the end.
    for (int frame = 0; frame < 20; ++frame) {
        b.ComputeCurveAngle(0.5f, false);
        EXPECT_LE(std::fabs(b.curveAngle), 35.0f) << "frame " << frame;
    }
    EXPECT_NEAR(std::fabs(b.curveAngle), 35, 0.01f);
    b.lapDistance = circle->length() - 1;
    b.ComputeCurveAngle(0.5f, false);
    EXPECT_NEAR(b.curveAngle, 0, 1e-3f) << "faded to 0 in one slow frame, not past it";
}

// ---- wheels ----

TEST_F(BikeMotion, WheelQueriesAnswerForTheWheelsThereAre) {
    floor(0, -100, 100, -100, 100);
    EIBike& b = bike({0, 0, 0});
    EXPECT_FLOAT_EQ(b.GetWheelRadius(1), kWheelRadius);
    // Index 2 is a wheel a bicycle lacks and index 4 lies beyond even a four-wheeler's last wheel;
    // both must give 0.
    EXPECT_FLOAT_EQ(b.GetWheelRadius(2), 0);
    EXPECT_FLOAT_EQ(b.GetWheelRadius(4), 0);
    // A trigger line across the course 2 ft above the rear wheel is caught, one 4 ft above is not.
    EXPECT_TRUE(b.HitsTriggerLine({-5, kWheelRadius + 2, -kWheelBase / 2 + 0.1f}, {10, 0, 0}));
    EXPECT_FALSE(b.HitsTriggerLine({-5, kWheelRadius + 4, -kWheelBase / 2 + 0.1f}, {10, 0, 0}));

    // Three rows are needed for a four-wheeler, which fills all of them. In a row the first three
    // floats are the front end and the last three the rear end, so elements 2 and 5 are the z
    // values.
    float lines[3][6] = {};
    b.speed = 10;
    ASSERT_EQ(b.GetSweptWheelLines(lines, 0.1f), 1);
    EXPECT_NEAR(lines[0][2], kWheelBase / 2 + 1.4666667f, 1e-4f) << "the front end moves on by this frame's travel";
    EXPECT_NEAR(lines[0][5], -kWheelBase / 2, 1e-4f);
    EIBike& car = bike({0, 0, 0}, 4);
    EXPECT_EQ(car.GetSweptWheelLines(lines, 0.1f), 3);
}

TEST_F(BikeMotion, APedalCarsFrontWheelsTurnAtMost30DegreesAndTheSteeringWheelTwice) {
    EIBike& car = bike({0, 0, 0}, 4);
    car.SteerWheels(45);
    // Reads the local matrix, so the angle is relative to the vehicle. The direction is dropped;
    // only the size of the turn is compared.
    const auto turned = [](const Frame* f) {
        return std::fabs(scene::radToDeg(std::atan2(f->matrix().at.x, f->matrix().at.z)));
    };
    EXPECT_NEAR(turned(car.wheelFrames[0]), 30, 1e-3f);
    EXPECT_NEAR(turned(car.wheelFrames[2]), 30, 1e-3f);
    EXPECT_NEAR(turned(car.steeringFrame), 60, 1e-3f);

    // Frame after frame the wheels show the steering angle, not a sum of them.
    EIBike& other = bike({0, 0, 0}, 4);
    other.steerAngle = 10;
    other.AnimateAfterMotion(0.1f, true);
    // The second call would show 20 degrees if the turn were added to the wheel's present matrix
    // instead of being set afresh.
    other.AnimateAfterMotion(0.1f, true);
    EXPECT_NEAR(turned(other.wheelFrames[0]), 10, 1e-3f);
}

// ---- the spline a free-steering rider passes ----

TEST_F(BikeMotion, AFreeSteeringRiderCountsItsDistanceByTheControlPointItPasses) {
    std::vector<V3d> points;
    // Points run from z = -10 to 100 in steps of 10, so point k lies 10 x k ft along the line but
    // at z = 10 x k - 10.
    for (int k = 0; k < 12; ++k) points.push_back({0, 0, -10 + 10 * static_cast<float>(k)});
    auto line = scene::Spline::create(scene::SplineType::Open, points);
    services.courseLength = line->length();
    EIBike& b = bike({0, 0, 25});
    b.spline = line.get();
    b.freeSteering = true;
    b.UpdateSplineIndex();
    // z = 25 is equally far from point 3 at 20 and point 4 at 30, and the tie stays with the lower
    // index. The distance is then that of the point, 30, and not the 35 ft the rider has really
    // covered. At z = 55 the same tie gives point 6 and 60.
    EXPECT_EQ(b.splineIndex, 3) << "the last of the points that came nearer";
    EXPECT_NEAR(b.freeSteerDistance, 30, 0.5f);
    EXPECT_FLOAT_EQ(b.splineSegmentLength, 10);
    b.vehicleClump->frame()->matrix().pos.z = 55;
    b.vehicleClump->frame()->updateObjects();
    b.UpdateSplineIndex();
    EXPECT_EQ(b.splineIndex, 6);
    EXPECT_NEAR(b.freeSteerDistance, 60, 0.5f);
    // The argument is a distance along the line: 41 is closest to point 4, which lies 40 ft from
    // the start and at z = 30.
    EXPECT_EQ(b.FindNearestSplinePoint(41), 4) << "the point at 30 ft along";
}

// ---- the stop before a pedestrian ----

TEST_F(BikeMotion, ARiderStoppingForAPedestrianLiftsItsRearWheelToTheThreshold) {
    floor(0, -100, 100, -100, 100);
    EIBike& b = bike({0, 0.01f, 0});
    // Four clips make both animation numbers checked below, 3 and 0, valid indices.
    for (int i = 0; i < 4; ++i) {
        b.vehicleAnims.push_back(scene::AnimClip::create(1, {{scene::AnimKey{}}}));
        b.animDurations.push_back(1);
    }
    b.vehicleAnimCount = b.vehicleAnimFiles = 4;
    b.animIndex = 2;
    // The lift to 0.8 ft is done after about nine frames, so the remaining calls show that the
    // bike holds its position there.
    for (int frame = 0; frame < 100; ++frame) b.UpdateBeforeStart(0.8f, 0.05f);
    EXPECT_EQ(b.animIndex, 3) << "the rider stood up on the pedals at once";
    EXPECT_EQ(b.requestedAnim, 0) << "and then asks to stand";
    const float gap = b.wheelFrames[1]->ltm().pos.y - kWheelRadius;
    EXPECT_GE(gap, 0.8f);
    // The lift turns the bike 30 degrees a second, or 1.5 degrees a frame, so it may pass the
    // threshold by one frame's rise at most: 3.5 x sin 1.5, about 0.09 ft.
    EXPECT_LT(gap, 0.8f + kWheelBase * std::sin(scene::degToRad(30 * 0.05f)));
    EXPECT_NEAR(b.wheelFrames[0]->ltm().pos.y, kWheelRadius, 0.05f) << "about the front wheel";
}

TEST_F(BikeMotion, APassMovesOutOnTheCoursesSideFasterWhileFarFromThePassLane) {
    floor(0, -100, 100, -100, 100);
    auto spline = scene::Spline::create(scene::SplineType::Open,
                                        std::vector<V3d>{{0, 0, -90}, {0, 0, -30}, {0, 0, 30}, {0, 0, 90}});
    services.courseLength = spline->length();
    auto slower = records.make(0, 1, 0, 1, BikeControlMode::BySpeed);
    slower->speed = 10;
    const float advance = 0.1f * 20 * 1.4666667f;
    for (const int side : {0, 1}) {
        SCOPED_TRACE(side);
        EIBike& b = bike({0, 0, 0}, 2, BikeControlMode::BySpeed);
        b.spline = spline.get();
        b.lapDistance = 50;
        b.speed = 20;
        b.passSideSetting = side;
        b.passTarget = 1;
        b.passTargetBike = slower.get();
        b.laneOffset = 3;
        step(0.1f, advance, 0, false);
        EXPECT_EQ(b.laneDirection, side == 0 ? 1 : -1);
        // The plain step is a tenth of the advance, 0.293 ft; doubled, it gives 0.587. The rider
        // starts at offset 0 with its pass lane 3 ft out, so the doubling applies.
        EXPECT_NEAR(b.lateralOffset, (side == 0 ? 2 : -2) * advance * 0.1f, 1e-4f) << "twice the step while 2 ft off";
        // The bias has the opposite sign to the sideways movement, just as it does when a rider
        // drifts back to the spline.
        EXPECT_NEAR(b.steerBias, side == 0 ? -1.5f : 1.5f, 1e-4f);
    }
}

TEST_F(BikeMotion, AWheelLessRunnerTakesItsSideOffsetTwiceARowerOnce) {
    floor(0, -100, 100, -100, 100);
    auto spline = scene::Spline::create(scene::SplineType::Open,
                                        std::vector<V3d>{{0, 0, -90}, {0, 0, -30}, {0, 0, 30}, {0, 0, 90}});
    services.courseLength = spline->length();
    struct Case {
        const char* name;
        int sport, style, boat;
        float drawnOff;
    };
    const Case cases[] = {{"runner", 1, 100, 0, 4}, {"rower", 2, 201, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built by hand because bike() would add wheels. With no wheel frames at hand, the step
        // below also has to run without wheel physics.
        rider = records.make(c.sport, c.style, c.boat, 0, BikeControlMode::BySpeed);
        rider->world = world.get();
        rider->spline = spline.get();
        rider->vehicleClump = scene::Clump::create();
        rider->vehicleClump->setFrame(Frame::create());
        rider->lapDistance = 50;
        rider->speed = 5;
        rider->lateralOffset = 2;
        step(0.1f, 0.5f, 0, false);
        // The spline runs along z at x = 0, so x alone is the side offset: the lateral offset of 2
        // is drawn at 4 for the runner and at 2 for the rower.
        EXPECT_NEAR(std::fabs(pose().pos.x), c.drawnOff, 0.05f);
    }
}

}  // namespace
}  // namespace mv2::riders
