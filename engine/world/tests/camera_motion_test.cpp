/*
 * Moves a camera through its riding, mouse and free-flight controls and compares the resulting
 * matrix with angles and positions worked out by hand. The rider-view tests pass a rider frame and
 * a time step to UpdateRiderViewCamera, which carries swingAngle and pitchOffset over from call to
 * call, so the order and number of updates matter. The mouse and flight tests take their time from
 * a RecordingServices object instead, and without its timing the camera stays where it is.
 */
#include "engine/world/tests/world_test_support.h"
#include "testing/fake_clock.h"

#include <cmath>

namespace mv2::world::testing {
namespace {

using scene::CombineOp;
using scene::Frame;
using scene::V3d;

// Pitch in degrees from the height of the at axis: 0.5 gives 30. The clamp matters because
// rounding can leave a unit axis slightly longer than 1, for which asin returns NaN.
float pitchOf(const scene::Matrix& m) { return scene::radToDeg(std::asin(std::clamp(m.at.y, -1.0f, 1.0f))); }

class CameraMotionTest : public WorldTest {
protected:
    void SetUp() override {
        startWindowed();
        ASSERT_TRUE(camera.Add(320, 240, 0, &lines, 1, true));
    }
    scene::Matrix view() const { return camera.GetCameraMatrix(); }

    EICamera camera;
    std::unique_ptr<Frame> rider = Frame::create();  // at the origin, heading +z
};

TEST_F(CameraMotionTest, LookBackSwingsAtAHundredDegreesASecondHoldsFourSecondsAndSwingsBack) {
    // The look back takes over from a held orbit: the 300 degrees move into swingAngle and the
    // orbit is cleared, so the view does not jump when the swing starts.
    camera.SetOrbitAngle(300);
    camera.SetOrbiting(true);
    camera.SetOrbitHeld(true);
    camera.StartLookBack(true);
    EXPECT_EQ(camera.swingAngle, 300);
    EXPECT_EQ(camera.orbitAngle, 0);
    EXPECT_FALSE(camera.orbiting || camera.orbitHeld);

    // From 300 the angle falls 100 degrees a second: 240 after 600 ms, 200 after 1000 and 180
    // after 1200. It rests there until about 5200 ms, then runs on down to 0 at about 7000. A 20
    // ms frame is worth 2 degrees, so the probes on the way back allow 3.
    const struct {
        uint32_t ms;
        float swing;
        bool lookBack;
        float tolerance;
    } timeline[] = {
        {600, 240, true, 0.01f},  {1000, 200, true, 0.01f}, {1300, 180, true, 0}, {5100, 180, true, 0},
        {5400, 163, false, 3.0f}, {6200, 83, false, 3.0f},  {7300, 0, false, 0},
    };
    mv2::testing::FakeClock clock;
    uint32_t last = 0;
    for (const auto& probe : timeline) {
        // The probe times are multiples of the 20 ms step, so a clock that starts at 0 stops
        // exactly on them.
        while (clock.milliseconds() < probe.ms) {
            clock.advanceMs(20);
            const float dt = static_cast<float>(clock.milliseconds() - last) / 1000.0f;
            last = clock.milliseconds();
            ASSERT_TRUE(camera.UpdateRiderViewCamera(*rider, 0, 0, 0, 0, dt));
        }
        SCOPED_TRACE(probe.ms);
        EXPECT_NEAR(camera.swingAngle, probe.swing, probe.tolerance);
        EXPECT_EQ(camera.lookBack, probe.lookBack);
        if (probe.ms == 5100) {
            EXPECT_NEAR(view().at.z, -1, 1e-4) << "held facing back";
        }
    }
    EXPECT_NEAR(view().at.z, 1, 1e-6) << "facing ahead again";
}

TEST_F(CameraMotionTest, APitchChangeOfThirtyDegreesIsFollowedWithALagOfAtMostTen) {
    // Settles the view on the level rider first, so that the next update sees the 30 degrees as a
    // change between two frames.
    ASSERT_TRUE(camera.UpdateRiderViewCamera(*rider, 0, 0, 0, 0, 0.02f));
    rider->rotate(rider->matrix().right, -30, CombineOp::Post);  // the road climbs 30 degrees
    ASSERT_NEAR(pitchOf(rider->matrix()), 30, 1e-3);
    ASSERT_TRUE(camera.UpdateRiderViewCamera(*rider, 0, 0, 0, 0, 0.02f));
    EXPECT_NEAR(pitchOf(view()), 20, 0.01) << "the view lags the rider by the full ten degrees";
    EXPECT_NEAR(camera.pitchOffset, -10, 1e-4);
    float previous = pitchOf(view());
    // Sixty frames of 0.02 s are 1.2 s, by which time the lag has to be under one degree.
    for (int frame = 0; frame < 60; ++frame) {
        ASSERT_TRUE(camera.UpdateRiderViewCamera(*rider, 0, 0, 0, 0, 0.02f));
        const float pitch = pitchOf(view());
        EXPECT_GE(pitch, previous - 1e-3f) << "it never falls back";
        EXPECT_LE(pitch, 30.001f) << "nor passes the rider";
        EXPECT_LE(std::fabs(camera.pitchOffset), 10.0f);
        previous = pitch;
    }
    EXPECT_GT(previous, 29.0f);
}

TEST_F(CameraMotionTest, AFrameThatTurnsOverBetweenFramesLeavesTheViewANumber) {
    rider->rotate({1, 0, 0}, -70, CombineOp::Post);
    ASSERT_TRUE(camera.UpdateRiderViewCamera(*rider, 0, 0, 0, 0, 0.1f));
    // The height changes by 1.88 between the two updates. That lies outside asin's domain of -1 to
    // 1, so an unclamped asin of the difference would give NaN.
    rider->rotate({1, 0, 0}, 140, CombineOp::Post);  // the at axis's height goes from +0.94 to -0.94
    ASSERT_TRUE(camera.UpdateRiderViewCamera(*rider, 0, 0, 0, 0, 0.1f));
    const scene::Matrix m = view();
    for (const V3d v : {m.right, m.up, m.at, m.pos})
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    EXPECT_TRUE(std::isfinite(camera.pitchOffset));
    EXPECT_LE(std::fabs(camera.pitchOffset), 10.0f);
}

TEST_F(CameraMotionTest, TheMountOffsetPullsTheTurnedViewBackAFootWithoutAJumpAtFullCircle) {
    // Setting swingAngle directly with a time step of 0 tests the placing alone. pitchOffset is
    // cleared because the three calls share one camera.
    const auto placedAt = [&](float swing) {
        camera.swingAngle = swing;
        camera.pitchOffset = 0;
        EXPECT_TRUE(camera.UpdateRiderViewCamera(*rider, 2, 1.0f, 0, 0, 0));
        return view().pos;
    };
    // With an offset of 1, no turn gives z = 1, while a half turn gives -1 for the offset and -1
    // for the foot, so -2. At 359.9 degrees the foot has to be almost gone again, or the view
    // would jump on passing 360.
    const V3d ahead = placedAt(0), back = placedAt(180), nearlyRound = placedAt(359.9f);
    EXPECT_NEAR(ahead.z, 1, 1e-5);
    EXPECT_NEAR(ahead.y, 2, 1e-5) << "raised along the rider's up axis";
    EXPECT_NEAR(back.z, -2, 1e-5) << "facing back it sits the offset and a foot behind";
    EXPECT_NEAR(nearlyRound.z, ahead.z, 0.01) << "a turn of almost 360 degrees sits where no turn does";
}

TEST_F(CameraMotionTest, MouseMovesUnderElevenPixelsOnlyLevelTheView) {
    RecordingServices services;
    services.timing = EIFrameTiming{0.02f, 50};
    // Tilts the view by 20 degrees and rolls it by 15, without a turn about the up axis. The
    // heading therefore stays at +z, which the levelled view must show again.
    camera.RotateAboutOwnAxis(-20, 0);
    camera.RotateAboutOwnAxis(15, 2);
    camera.OrientCameraViaMouse(8, 0);
    EXPECT_NEAR(view().at.y, 0, 1e-6);
    EXPECT_NEAR(view().right.y, 0, 1e-6);
    EXPECT_NEAR(view().at.z, 1, 1e-6) << "the heading stays";

    camera.OrientCameraViaMouse(300, 0);  // 30 degrees, spread over the frame rate: 1.2 degrees
    EXPECT_NEAR(scene::radToDeg(std::atan2(std::fabs(view().at.x), view().at.z)), 1.2f, 1e-3);
    camera.OrientCameraViaMouse(0, 50);  // 5 degrees about the right axis, up for a downward drag
    // The vertical drag acts in full, 50 pixels giving 5 degrees, unlike the sideways one above.
    EXPECT_NEAR(pitchOf(view()), 5, 1e-3);
    services.timing.reset();
    const float heading = std::atan2(view().at.x, view().at.z);
    camera.OrientCameraViaMouse(300, 0);
    EXPECT_NEAR(std::atan2(view().at.x, view().at.z), heading, 1e-6) << "no frame rate, no turn";
}

TEST_F(CameraMotionTest, LookAtTurnsTowardAPointAndKeepsRightLevel) {
    camera.LookAt({10, 10, 0});
    EXPECT_NEAR(view().at.x, std::sqrt(0.5f), 1e-5);
    EXPECT_NEAR(view().at.y, std::sqrt(0.5f), 1e-5);
    EXPECT_NEAR(view().right.y, 0, 1e-6);
    const scene::Matrix before = view();
    // The horizontal part of this direction has no length, so the whole matrix has to stay exactly
    // as it was.
    camera.LookAt(before.pos + V3d{0, 5, 0});
    EXPECT_EQ(view(), before) << "straight above there is no heading to take";
}

TEST_F(CameraMotionTest, PlaceAtFrameStandsOnTheFrameAtAHeightAndDistance) {
    auto target = Frame::create();
    // The turn comes before the move: a later Post rotation would also swing the position about
    // the origin. Along +x the distance of -5 takes x from 1 to -4, and the height of 2 takes y
    // from 2 to 4.
    target->rotate({0, 1, 0}, 90, CombineOp::Post);  // heading +x
    target->translate({1, 2, 3}, CombineOp::Post);
    camera.PlaceAtFrame(*target, 2, -5);
    const V3d p = view().pos;
    EXPECT_NEAR(p.x, -4, 1e-5);
    EXPECT_NEAR(p.y, 4, 1e-5);
    EXPECT_NEAR(p.z, 3, 1e-5);
    EXPECT_NEAR(view().at.x, 1, 1e-6);
}

TEST_F(CameraMotionTest, TheFreeCameraFliesAlongItsViewOrRidesTheCourse) {
    camera.MoveCameraViaSpeed(60, nullptr, nullptr);
    EXPECT_EQ(view().pos, (V3d{0, 0, 0})) << "without a frame timer nothing moves";

    RecordingServices services;
    services.timing = EIFrameTiming{0.5f, 2};
    camera.MoveCameraViaSpeed(60, nullptr, nullptr);
    // 60 mph is 88 ft a second, so half a second covers 44 ft along the view, here +z.
    EXPECT_NEAR(view().pos.z, 44, 1e-3) << "60 mph for half a second";

    int terrainStandIn = 0;
    auto* terrain = reinterpret_cast<EITerrain*>(&terrainStandIn);
    game->GameData->FreeCameraPlaced = game->GameData->FreeCameraStarted = true;
    game->GameData->OwnSlot = 2;
    // Set to a value other than 0 so that the check at the end can see the placing clear it.
    camera.pitchOffset = 3;
    services.nearestCourseDistance = 123;
    services.coursePlacement.rotate({0, 1, 0}, 90, CombineOp::Post);
    services.coursePlacement.pos = {100, 5, 200};
    camera.MoveCameraViaSpeed(10, nullptr, terrain);
    // The order matters: the 123 found by the nearest-distance call is what the placing call is
    // given, together with the own slot 2.
    EXPECT_EQ(services.calls, (std::vector<std::string>{"clear own speed", "nearest distance 0", "place 2 123 5"}));
    EXPECT_EQ(game->GameData->FreeCameraDistance, 123);
    EXPECT_FALSE(game->GameData->FreeCameraPlaced || game->GameData->FreeCameraStarted);
    EXPECT_EQ(view().pos, (V3d{100, 5, 200}));
    EXPECT_NEAR(view().at.x, 1, 1e-5) << "placed, the camera takes the course's heading";
    EXPECT_EQ(camera.pitchOffset, 0);
}

}  // namespace
}  // namespace mv2::world::testing
