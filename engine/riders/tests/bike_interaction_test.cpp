/*
 * Exercises InteractWithRiders, the step in which a rider reacts to the others by drafting,
 * passing, looking back or touching. A test builds riders into a 32-slot table, adds frames, clips
 * or bodies where the behaviour needs them, calls the method with the table and a count, and reads
 * the fields it leaves behind. Riders keep their state between calls, so several tests change a
 * field and call again to see what that alters. Switches live in records.game and in the fake
 * services, and are written before the call they should affect.
 */
#include "engine/riders/tests/bike_fixture.h"
#include "platform/physics/shape.h"
#include "platform/physics/world.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mv2::riders {
namespace {
using scene::V3d;
using testing::EmptyBikeRecords;
using testing::FakeBikeServices;

// `bikes` owns the riders while `table` lends them out as raw pointers, with null for a free slot.
// Both are indexed by slot, 0 to 31, without a bounds check.
class BikeInteraction : public ::testing::Test {
protected:
    // Slot 0 is the user's, which is why the tests put their OwnRider there.
    BikeInteraction() { records.game.OwnSlot = 0; }

    // A rider of `mode` in `slot`, `lapDistance` along the course at `speed`.
    EIBike& rider(int slot, BikeControlMode mode, float lapDistance, float speed, int sport = 0, int style = 1) {
        // Filling a slot a second time destroys the rider that was in it, so references from the
        // earlier call dangle. The tests that loop over cases rely on this to begin each case with
        // fresh riders.
        bikes[slot] = records.make(sport, style, 0, slot, mode);
        EIBike& bike = *bikes[slot];
        bike.lapDistance = lapDistance;
        bike.speed = speed;
        table[slot] = &bike;
        return bike;
    }

    // Gives the rider a vehicle frame at `position` heading along `heading`.
    static void place(EIBike& bike, V3d position, V3d heading) {
        bike.vehicleClump = scene::Clump::create();
        bike.vehicleClump->setFrame(scene::Frame::create());
        scene::Matrix& m = bike.vehicleClump->frame()->matrix();
        // The axes are perpendicular only for a level heading, since up is fixed at +Y. A heading
        // of {0, 0, 1} gives right = {1, 0, 0}.
        m.at = scene::normalized(heading);
        m.up = {0, 1, 0};
        m.right = cross(m.up, m.at);
        m.pos = position;
    }

    // Gives the rider's vehicle clips 0..count-1, each in its own file.
    static void giveClips(EIBike& bike, int count) {
        // The tests look at the index a rider asks for, not at motion, so one default key is
        // enough. `count` has to exceed the highest index expected, as 6 does for clip 5.
        for (int i = 0; i < count; ++i) bike.vehicleAnims.push_back(scene::AnimClip::create(1, {{scene::AnimKey{}}}));
        bike.vehicleAnimCount = bike.vehicleAnimFiles = count;
    }

    void interactAll(float raceTime = 0) {
        // Riders act in slot order on shared state, so a later rider already sees what an earlier
        // one changed, such as a crash. Free slots are skipped here, but their nulls still reach
        // InteractWithRiders inside the table.
        for (int i = 0; i < 32; ++i)
            if (table[i]) table[i]->InteractWithRiders(table.data(), 32, raceTime);
    }

    FakeBikeServices services;
    testing::ScriptedRandom random;
    EmptyBikeRecords records;
    physics::World physics;  // outlives the riders' bodies
    std::array<std::unique_ptr<EIBike>, 32> bikes;
    std::array<EIBike*, 32> table{};
};

// ---- drafting ----

TEST_F(BikeInteraction, TheUserDraftsByTheGapToTheRiderAheadAndItsSpeed) {
    records.game.Drafting = 1;
    struct Case {
        const char* name;
        float userSpeed, gap;
        bool drafting;
        float factor;
    };
    // At 20 mph a gap of 12 ft still gives about half the shelter, while at 12 mph 13 ft gives
    // none. Very small gaps lose it too: 2 ft keeps `drafting` true with a factor of 0.15, and 0.5
    // ft turns it off.
    const Case cases[] = {
        {"6 ft at 20 mph: full shelter", 20, 6, true, 1},
        {"12 ft at 20 mph", 20, 12, true, 0.5378f},
        {"2 ft at 20 mph: too close", 20, 2, true, 0.15f},
        {"closer than a foot", 20, 0.5f, false, 0},
        {"9 mph drafts nothing", 9, 6, false, 0},
        {"13 ft is beyond the reach of 12 mph", 12, 13, false, 0},
        {"a rider behind shelters nothing", 20, -6, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EIBike& user = rider(0, BikeControlMode::OwnRider, 100, c.userSpeed);
        // The other rider does 15 mph in each case, so the results vary with the user's speed and
        // the gap alone. The gap becomes course distance: 6 ft puts this rider at 106, -6 ft at
        // 94, behind the user.
        rider(1, BikeControlMode::BySpeed, 100 + c.gap, 15);
        user.InteractWithRiders(table.data(), 2, 0);
        EXPECT_EQ(user.drafting, c.drafting);
        EXPECT_NEAR(user.draftFactor, c.factor, 1e-3f);
    }
}

TEST_F(BikeInteraction, DraftingFollowsItsSwitches) {
    // A gap of 6 ft at 20 mph would give full shelter, so the zeros below come from a switch and
    // not from the distance.
    EIBike& user = rider(0, BikeControlMode::OwnRider, 100, 20);
    EIBike& ahead = rider(1, BikeControlMode::BySpeed, 106, 20);
    user.InteractWithRiders(table.data(), 2, 0);
    EXPECT_FLOAT_EQ(user.draftFactor, 0) << "drafting switched off";

    records.game.Drafting = 1;
    records.game.LiveDraftingOnly = 1;
    user.InteractWithRiders(table.data(), 2, 0);
    EXPECT_FLOAT_EQ(user.draftFactor, 0) << "only network riders shelter";
    ahead.controlMode = BikeControlMode::Network;
    user.InteractWithRiders(table.data(), 2, 0);
    EXPECT_FLOAT_EQ(user.draftFactor, 1);

    // At 94 this rider has the user 6 ft ahead and the network rider 12 ft ahead, a gap that would
    // still shelter a user at this speed.
    EIBike& computer = rider(2, BikeControlMode::BySpeed, 94, 20);
    computer.InteractWithRiders(table.data(), 3, 0);
    EXPECT_FLOAT_EQ(computer.draftFactor, 0) << "only the user drafts";

    // The user's factor is still 1 from its last call and the rider ahead has not moved, so the 0
    // shows that the call clears the old value.
    user.freeSteering = true;
    user.InteractWithRiders(table.data(), 3, 0);
    EXPECT_FLOAT_EQ(user.draftFactor, 0) << "a factor does not outlive the lanes";
}

// ---- passing ----

TEST_F(BikeInteraction, AFasterRiderPassesOnTheCoursesSideAndKeepsItsLaneAfterwards) {
    struct Case {
        int passSide, lane, laneDirection;
    };
    // Side 1 passes in lane 1 with direction -1, side 0 in lane -1 with direction 1: the direction
    // has the opposite sign to the lane.
    for (const Case c : {Case{1, 1, -1}, Case{0, -1, 1}}) {
        SCOPED_TRACE(c.passSide);
        EIBike& fast = rider(0, BikeControlMode::BySpeed, 100, 20);
        EIBike& slow = rider(1, BikeControlMode::BySpeed, 105, 15);
        fast.passSideSetting = c.passSide;
        giveClips(fast, 6);
        fast.animIndex = 2;
        fast.InteractWithRiders(table.data(), 2, 0);
        EXPECT_EQ(fast.passTarget, 1);
        EXPECT_EQ(fast.passTargetBike, &slow);
        EXPECT_EQ(fast.lane, c.lane);
        EXPECT_EQ(fast.targetLane, 0);
        EXPECT_EQ(fast.laneDirection, c.laneDirection);
        EXPECT_FLOAT_EQ(fast.laneOffset, 2) << "one lane of 2 ft";
        EXPECT_EQ(fast.requestedAnim, 3) << "the cyclist stands up to pass";

        // Putting the slower rider 200 ft ahead ends the pass at the next call. The clip index is
        // set by hand because nothing here advances the animation: from clip 4 the rider asks for
        // 5, where from clip 2 it asked for 3.
        slow.lapDistance = 300;
        fast.animIndex = 4;
        fast.InteractWithRiders(table.data(), 2, 0);
        EXPECT_EQ(fast.passTarget, -1);
        EXPECT_FLOAT_EQ(fast.laneOffset, 0);
        EXPECT_EQ(fast.laneDirection, 0);
        EXPECT_EQ(fast.lane, c.lane) << "the lane stays";
        EXPECT_EQ(fast.requestedAnim, 5) << "and sits down again";
    }
}

TEST_F(BikeInteraction, APassLastsWhileTheOtherRiderIsAlongside) {
    EIBike& fast = rider(0, BikeControlMode::BySpeed, 100, 20);
    EIBike& slow = rider(1, BikeControlMode::BySpeed, 105, 15);
    fast.passSideSetting = 1;
    fast.InteractWithRiders(table.data(), 2, 0);
    ASSERT_EQ(fast.passTarget, 1);
    // The rider being passed is now 2 ft behind by course distance, yet the pass holds. Ending it
    // as soon as the distance turns negative would drop the 2 ft offset while the two still
    // overlap.
    slow.lapDistance = 98;  // beside the passing rider now
    fast.InteractWithRiders(table.data(), 2, 0);
    EXPECT_EQ(fast.passTarget, 1);
    EXPECT_FLOAT_EQ(fast.laneOffset, 2);
}

TEST_F(BikeInteraction, ARiderInAnotherLaneIsNotPassedAndASlowerOneIsNotChased) {
    EIBike& fast = rider(0, BikeControlMode::BySpeed, 100, 20);
    EIBike& other = rider(1, BikeControlMode::BySpeed, 105, 15);
    // Gap and speeds are those that start a pass in the tests above; the lane is what differs.
    other.lane = other.targetLane = 2;
    fast.InteractWithRiders(table.data(), 2, 0);
    EXPECT_EQ(fast.passTarget, -1);
    EXPECT_EQ(fast.lane, 0);

    // The rider at 100 is 5 ft ahead in the same lane, so it is the speed, 10 against 20, that
    // rules out a pass.
    EIBike& slowest = rider(2, BikeControlMode::BySpeed, 95, 10);
    slowest.InteractWithRiders(table.data(), 3, 0);
    EXPECT_EQ(slowest.passTarget, -1) << "a slower rider never starts a pass";
}

// ---- looking back ----

TEST_F(BikeInteraction, APedallingCyclistLooksBackAtARiderClosingInThenNotForAWhile) {
    random.values = {2};
    EIBike& ahead = rider(0, BikeControlMode::BySpeed, 108, 20);
    EIBike& behind = rider(1, BikeControlMode::BySpeed, 100, 20);
    // Frames and course distances agree: 8 ft apart along z, and 108 against 100 on the course,
    // with the follower half a foot to one side.
    place(ahead, {0, 0, 8}, {0, 0, 1});
    place(behind, {-0.5f, 0, 0}, {0, 0, 1});
    giveClips(ahead, 8);
    ahead.animIndex = 2;
    ahead.InteractWithRiders(table.data(), 2, 7.9f);
    EXPECT_EQ(ahead.requestedAnim, 0) << "the first look waits 8 s";
    ahead.InteractWithRiders(table.data(), 2, 9);
    EXPECT_EQ(ahead.requestedAnim, 6);
    EXPECT_FLOAT_EQ(ahead.lookBackTime, 9);
    EXPECT_EQ(ahead.lookBackInterval, 10);

    // Reset by hand so that the next check cannot see the old request. The last look came at 9 s
    // with an interval of 10 s, so the next one is due at 19 s, between the two calls below.
    ahead.requestedAnim = 0;
    ahead.InteractWithRiders(table.data(), 2, 18.9f);
    EXPECT_EQ(ahead.requestedAnim, 0) << "not again within the interval";
    ahead.InteractWithRiders(table.data(), 2, 19.1f);
    EXPECT_EQ(ahead.requestedAnim, 6);

    ahead.requestedAnim = 0;
    behind.speed = 10;
    ahead.InteractWithRiders(table.data(), 2, 40);
    EXPECT_EQ(ahead.requestedAnim, 0) << "a rider dropping back is not looked at";
}

// ---- contacts ----

class BikeContacts : public BikeInteraction {
protected:
    // A vehicle body of a bicycle's size where the rider's frame stands.
    void giveBody(EIBike& bike) {
        // Scene and physics matrices are separate types, so the axes and position are copied one
        // by one. The frame has to exist already, which is why cyclist() calls place() first.
        const scene::Matrix& m = bike.vehicleClump->frame()->matrix();
        physics::Matrix at;
        at.right = m.right;
        at.up = m.up;
        at.at = m.at;
        at.pos = m.pos;
        bike.vehicleBody = physics.createBody(physics::Shape::box(1.5f, 4, 6), at);
        bike.physicsWorld = &physics;
    }
    EIBike& cyclist(int slot, BikeControlMode mode, float lapDistance, V3d position, V3d heading) {
        EIBike& bike = rider(slot, mode, lapDistance, 18);
        place(bike, position, heading);
        giveBody(bike);
        return bike;
    }
};

TEST_F(BikeContacts, RidersMeetingAtACrossingHeadOnBothCrash) {
    // The riders are 500 ft apart along the course but about 1.4 ft apart in space, as where a
    // road crosses itself, and their headings are at right angles.
    records.game.CourseID = 8;
    EIBike& user = cyclist(0, BikeControlMode::OwnRider, 100, {0, 0, 0}, {0, 0, 1});
    EIBike& computer = cyclist(1, BikeControlMode::BySpeed, 600, {1, 0, 1}, {1, 0, 0});
    interactAll();
    EXPECT_TRUE(user.crashed);
    EXPECT_TRUE(computer.crashed);
    EXPECT_FLOAT_EQ(computer.crashSpeed, 18);
}

TEST_F(BikeContacts, RidersCloseAlongOneRoadDoNotTouchHere) {
    // Positions and headings match the crossing test. What differs is the course and the distance
    // along it, 10 ft instead of 500.
    records.game.CourseID = 1;
    EIBike& user = cyclist(0, BikeControlMode::OwnRider, 100, {0, 0, 0}, {0, 0, 1});
    EIBike& computer = cyclist(1, BikeControlMode::BySpeed, 110, {1, 0, 1}, {1, 0, 0});
    interactAll();
    EXPECT_FALSE(user.crashed);
    EXPECT_FALSE(computer.crashed);

    user.freeSteering = true;
    interactAll();
    EXPECT_TRUE(user.crashed) << "unless one of them steers freely";
}

TEST_F(BikeContacts, WithTheCrashAngleSetAFreeSteeringUserBouncesOff) {
    services.equipment.CrashAngle = 1;
    EIBike& user = cyclist(0, BikeControlMode::OwnRider, 100, {0, 0, 0}, {0, 0, 1});
    EIBike& computer = cyclist(1, BikeControlMode::BySpeed, 100, {1, 0, 1}, {1, 0, 0.3f});
    user.freeSteering = true;
    // Copied by value, because the bounce rewrites the frame's matrix.
    const V3d before = user.vehicleClump->frame()->matrix().at;
    user.InteractWithRiders(table.data(), 2, 0);
    EXPECT_FALSE(user.crashed);
    EXPECT_FALSE(computer.crashed);
    const V3d after = user.vehicleClump->frame()->matrix().at;
    // Rounding can push the dot product of two unit vectors just above 1, where acos gives NaN,
    // hence the cap.
    const float turned = scene::radToDeg(std::acos(std::fmin(1.0f, dot(before, after))));
    EXPECT_GE(turned, 10);
    // The turn is the angle between the two headings plus 10 degrees. Normalized, {1, 0, 0.3} has
    // a z of about 0.287, which is 73.3 degrees from the user's {0, 0, 1}, so the user turns about
    // 83.3 degrees.
    EXPECT_NEAR(turned, scene::radToDeg(std::acos(dot(before, scene::normalized(V3d{1, 0, 0.3f})))) + 10, 0.1f);
}

TEST_F(BikeContacts, APacerNeverCrashesHereNorIsCrashedByTheUser) {
    // Both riders act in turn, so this covers the user meeting the pacer as well as the pacer
    // meeting the user.
    records.game.CourseID = 12;
    EIBike& user = cyclist(0, BikeControlMode::OwnRider, 100, {0, 0, 0}, {0, 0, 1});
    EIBike& pacer = cyclist(1, BikeControlMode::Pacer, 700, {1, 0, 1}, {1, 0, 0});
    interactAll();
    EXPECT_TRUE(user.crashed);
    EXPECT_FALSE(pacer.crashed);
}

TEST_F(BikeContacts, RidersHeadingAlikeAreSteeredApart) {
    records.game.CourseID = 8;
    cyclist(0, BikeControlMode::OwnRider, 100, {0, 0, 0}, {0, 0, 1});
    // The headings differ by about 5.7 degrees, so the contact ends in a nudge instead of a crash.
    // The user's call is the one that runs, yet it is the other rider's lateralOffset that moves;
    // the absolute value leaves the side open.
    EIBike& computer = cyclist(1, BikeControlMode::BySpeed, 200, {1, 0, 1}, {0.1f, 0, 1});
    table[0]->InteractWithRiders(table.data(), 2, 0);
    EXPECT_FALSE(table[0]->crashed);
    EXPECT_FALSE(computer.crashed);
    EXPECT_NEAR(std::fabs(computer.lateralOffset), 0.1f, 1e-6f);
}

}  // namespace
}  // namespace mv2::riders
