/*
 * Tests the ride camera: touch regions, overlay layout, the look-ahead target on the course
 * spline, the static camera and the camera that follows a rider. The camera code reaches riders,
 * peloton, spline and ground only through a services object, here a fake whose riders stand on
 * plain frames and record what they are asked. A test sets up the fakes and the shared game data,
 * calls one update with a fresh context, and reads the resulting camera matrix. Game data carries
 * the current spline point, chase view and switch time from one call to the next, so the order of
 * steps within a test matters.
 */
#include "engine/world/camera_control.h"
#include "engine/world/tests/world_test_support.h"

#include <cmath>
#include <map>

namespace mv2::world::testing {
namespace {

using scene::CombineOp;
using scene::Frame;
using scene::V3d;

// A rider standing on its own frame (at the origin, heading +z), recording the views
// the camera asks it for.
class FakeRider : public CameraRider {
public:
    int VehicleKind() const override { return kind; }
    int ControlMode() const override { return mode; }
    bool Crashed() const override { return crashed; }
    const Frame* GetCameraTarget(int view) override {
        views.push_back(view);
        return frame.get();
    }
    // Only counted; the frame passed in is left alone, so the camera position a test reads is not
    // affected.
    void PlaceHandlebarsAtCamera(Frame&, float) override { ++handlebars; }

    int kind = 1, mode = 0;
    bool crashed = false;
    // Owning the frame makes the fake movable but not copyable, so a slot is refilled by moving a
    // new rider into it.
    std::unique_ptr<Frame> frame = Frame::create();
    std::vector<int> views;
    int handlebars = 0;
};

class FakePeloton : public CameraPeloton {
public:
    const Frame* GetCameraFrame() override { return frame.get(); }
    V3d GetCameraOffset() override { return offset; }
    void SetCameraHold(bool on) override { hold = on; }
    int GetFocusRiderIndex() override { return focus; }

    std::unique_ptr<Frame> frame = Frame::create();
    // The three parts differ, so a mix-up of axes would show in the final position.
    V3d offset{1, 2, -10};
    bool hold = false;
    int focus = 0;
};

// Riders by slot, a peloton, a course spline and ground at height `groundHeight`.
class FakeServices : public CameraControlServices {
public:
    // Looks the slot up with find, since the subscript operator would create a rider and no slot
    // could ever be empty. Map entries keep their address, so a test may hold a reference to one
    // rider while it adds others.
    CameraRider* Rider(int slot) override {
        auto found = riders.find(slot);
        return found == riders.end() ? nullptr : &found->second;
    }
    CameraPeloton* Peloton() override { return withPeloton ? &peloton : nullptr; }
    const scene::Spline* SplineForBike(int) override { return spline.get(); }
    bool PlaceFrameOnGround(Frame& frame) override {
        // Counts the calls, so a test can show that a target which has not changed is not dropped
        // a second time.
        ++groundDrops;
        frame.matrix().pos.y = groundHeight;
        // The position was written directly into the matrix, so update() has to follow.
        frame.matrix().update();
        return true;
    }

    std::map<int, FakeRider> riders;
    FakePeloton peloton;
    bool withPeloton = false;
    std::unique_ptr<scene::Spline> spline;
    float groundHeight = 0;
    int groundDrops = 0;
};

// A course spline of `count` points `spacing` ft apart along +z, 30 ft up.
std::unique_ptr<scene::Spline> straightSpline(int count, float spacing) {
    std::vector<V3d> points;
    for (int i = 0; i < count; ++i) points.push_back({0, 30, spacing * static_cast<float>(i)});
    // The spline is closed although its points lie on a straight line: an index past the last
    // point goes on from the first.
    return scene::Spline::create(scene::SplineType::Closed, points);
}

TEST(TouchRegions, AGridOfNineInsideTheCameraViewAndNoneOnTheEdges) {
    const auto regions = LayOutTouchRegions(900, 600, 0);
    // Each cell is a third of the view, 300 by 200, and its size is one less, 299 by 199. Regions
    // count row by row, so region 4 is the middle one.
    EXPECT_EQ(regions[4], (TouchRegion{300, 200, 299, 199}));
    EXPECT_EQ(regions[8], (TouchRegion{600, 400, 299, 199}));
    const auto banded = LayOutTouchRegions(900, 480, 60);
    EXPECT_EQ(banded[0], (TouchRegion{0, 60, 299, 159}));
    // The band's offset is added to the row: 480 / 3 = 160 per row, so the third row starts at 60
    // + 2 * 160 = 380.
    EXPECT_EQ(banded[6], (TouchRegion{0, 380, 299, 159}));

    const struct {
        int x, y, region;
    } points[] = {
        {300, 250, -1}, {301, 250, 4}, {598, 398, 4},  {599, 250, -1}, {1, 1, 0},     {450, 1, 1},
        {899, 1, -1},   {898, 1, 2},   {450, 599, -1}, {450, 598, 7},  {-5, 250, -1}, {1000, 1000, -1},
    };
    // A point must lie strictly inside a region. Region 4 runs from x = 300 to 599, so 301 and 598
    // hit it while 300 and 599 hit nothing.
    for (const auto& p : points) EXPECT_EQ(FindTouchRegion(regions, p.x, p.y), p.region) << p.x << "," << p.y;
    EXPECT_EQ(FindTouchRegion(banded, 450, 30), -1) << "the band above the view has no region";
    EXPECT_EQ(FindTouchRegion(banded, 450, 70), 1);
    EXPECT_EQ(FindTouchRegion(LayOutTouchRegions(0, 0, 0), 0, 0), -1) << "no camera, no region";
}

TEST(RideOverlays, CountdownDownTheMiddleTheLogoInTheCornerAndTheMapByTheBorder) {
    const RideOverlayLayout layout = LayOutRideOverlays(800, 600, 3, false);
    // The boxes are 85 high with a gap of 2, so each starts 87 below the one before.
    const gpu::Rect countdown[] = {{390, 10, 85, 85}, {390, 97, 85, 85}, {390, 184, 85, 85}, {390, 271, 85, 85}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(layout.countdown[static_cast<std::size_t>(i)], countdown[i]) << i;
    // The logo keeps 5 pixels from the right and bottom edges: 627 + 168 = 795 and 539 + 56 = 595.
    // The square logo further down ends at the same corner.
    EXPECT_EQ(layout.circleLogo, (gpu::Rect{627, 539, 168, 56}));
    EXPECT_EQ(layout.courseMapPercent, 100);

    const RideOverlayLayout course19 = LayOutRideOverlays(800, 600, 19, true);
    EXPECT_EQ(course19.circleLogo, (gpu::Rect{495, 295, 300, 300})) << "course 19's logo is square";
    EXPECT_EQ(course19.courseMapPercent, 80);
}

class CameraControlTest : public WorldTest {
protected:
    void SetUp() override {
        startWindowed();
        ASSERT_TRUE(camera.Add(320, 240, 0, &lines, 1, true));
        game->GameData->SplineSearchState.lookAheadPoints = 5;
        // No spline point has index -1, so the first update in a test sees a new target and drops
        // it onto the ground.
        game->GameData->SplineSearchState.targetPoint = -1;
    }
    // Built anew for each call, so that the present value of `clock` goes in.
    CameraContext context() {
        return CameraContext{camera, services, *game->GameData, *game->CourseData, false, false, clock, 0.1f, 12.0f};
    }
    scene::Matrix view() const { return camera.GetCameraMatrix(); }

    EICamera camera;
    FakeServices services;
    float clock = 0;
};

TEST_F(CameraControlTest, TheCameraTargetRunsTheLookAheadBeyondTheNearestPointOnTheGround) {
    services.spline = straightSpline(50, 100);
    services.groundHeight = 2.5f;
    _GameStruct::SplineSearch& state = game->GameData->SplineSearchState;

    // Points lie 100 ft apart, so z = 1720 is nearest to point 17. Five points further is 22, at z
    // = 2200, and the spline's height of 30 gives way to the ground's 2.5.
    UpdateCurrSplinePosAndCameraTarget(context(), 0, {3, 0, 1720}, true);
    EXPECT_EQ(state.currentPoint, 17);
    EXPECT_EQ(state.targetPoint, 22);
    EXPECT_EQ((V3d{state.targetX, state.targetY, state.targetZ}), (V3d{0, 2.5f, 2200})) << "dropped onto the ground";
    EXPECT_EQ(services.groundDrops, 1);

    // At z = 1740 point 17 is still the nearest, so the target stays 22 and the ground is not
    // asked again.
    UpdateCurrSplinePosAndCameraTarget(context(), 0, {0, 0, 1740}, false);
    EXPECT_EQ(services.groundDrops, 1) << "the same target is not dropped again";

    UpdateCurrSplinePosAndCameraTarget(context(), 0, {0, 0, 4780}, true);
    EXPECT_EQ(state.currentPoint, 48);
    // Point 48 plus 5 is 53, and with 50 points that wraps to 3.
    EXPECT_EQ(state.targetPoint, 3) << "the look-ahead wraps round the loop";

    UpdateCurrSplinePosAndCameraTarget(context(), 0, {0, 0, 20000}, true);
    EXPECT_EQ(state.currentPoint, 0) << "every point is more than 3162 ft away";
}

// With the search flag false only ten points are tested, starting at the current one, and a point
// counts only within about 3162 ft. From point 5, a rider at z = 10000 is 4400 ft from point 14,
// the last one tested, so the index stays. At z = 6400 point 14 is 800 ft away and is taken, and
// from there the next ten include point 20.
TEST_F(CameraControlTest, WithoutASearchARiderWhoJumpsAheadKeepsItsPointUntilTheNextTenReachIt) {
    services.spline = straightSpline(60, 400);
    _GameStruct::SplineSearch& state = game->GameData->SplineSearchState;
    state.currentPoint = 5;
    const struct {
        float z;
        int current;
    } steps[] = {
        {25 * 400, 5},   // twenty points on: the ten tested (5 to 14) are all beyond reach
        {16 * 400, 14},  // back within reach of point 14, the nearest of the ten
        {20 * 400, 20},
        {20 * 400 + 150, 20},
    };
    for (const auto& step : steps) {
        UpdateCurrSplinePosAndCameraTarget(context(), 0, {0, 30, step.z}, false);
        EXPECT_EQ(state.currentPoint, step.current) << step.z;
    }
    services.spline.reset();
    UpdateCurrSplinePosAndCameraTarget(context(), 0, {0, 30, 0}, true);
    EXPECT_EQ(state.currentPoint, 20) << "no course spline, nothing changes";
}

TEST_F(CameraControlTest, TheStaticCameraChangesItsChaseViewEveryTenSecondsUnlessTheOrbitIsHeld) {
    FakeRider& rider = services.riders[3];
    game->GameData->ChaseCam01AtOffset = -20;
    game->GameData->ChaseCam02AtOffset = -30;
    game->GameData->ChaseCam03RightOffset = 8;
    std::vector<std::pair<float, int>> switches;
    int last = game->GameData->ChaseCamIndex;
    // The loop counts with the fixture's own clock, which context() passes on. In 31 s at 0.1 s a
    // step, three switches fit.
    for (clock = 0.1f; clock < 31.0f; clock += 0.1f) {
        PositionStaticCamera(context(), 3);
        // A braced list is evaluated from left to right. The assignment inside it records the new
        // view and updates `last` at once.
        if (game->GameData->ChaseCamIndex != last) switches.push_back({clock, last = game->GameData->ChaseCamIndex});
    }
    ASSERT_EQ(switches.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The tolerance of half a second covers the 0.1 s step and the rounding that builds up in
        // the clock.
        EXPECT_NEAR(switches[static_cast<std::size_t>(i)].first, 10.0f * static_cast<float>(i + 1), 0.5f) << i;
        EXPECT_EQ(switches[static_cast<std::size_t>(i)].second, (i + 1) % 3) << i;
    }
    EXPECT_EQ(rider.views.back(), 1) << "the rider's course-side camera target";

    // The view drifts along the heading as it lasts: 4 s into a view 20 ft behind, it
    // stands 20 - 0.1 x 20 x 4 ft behind.
    game->GameData->ChaseCamIndex = 0;
    game->GameData->ChaseCamSwitchTime = 100;
    clock = 104;
    PositionStaticCamera(context(), 3);
    EXPECT_NEAR(view().pos.z, -12.0f, 1e-3);

    // Held, the view's time stands still however long the orbit is held.
    camera.SetOrbitHeld(true);
    // These frames last 20 s, long enough for two changes of view if time ran on. Instead the
    // switch time moves along with the clock, so the view is still 4 s old at the end.
    for (int frame = 0; frame < 200; ++frame) {
        clock += 0.1f;
        PositionStaticCamera(context(), 3);
    }
    EXPECT_EQ(game->GameData->ChaseCamIndex, 0);
    EXPECT_NEAR(view().pos.z, -12.0f, 1e-2);
    EXPECT_NEAR(clock - game->GameData->ChaseCamSwitchTime, 4.0f, 1e-2);
}

TEST_F(CameraControlTest, TheCourseCameraLocationsTakeTurnsAsTheRiderPassesThem) {
    FakeRider& rider = services.riders[0];
    game->CourseData->UseCameraLocation = 1;
    // Three locations of x, y, z in one flat array, standing at z = 0, 500 and 1000.
    game->GameData->StaticCameras = {0, 10, 0, 10, 12, 500, -10, 8, 1000};
    game->GameData->StaticCameraCount = 3;
    const struct {
        float z;
        int location;
    } steps[] = {{100, 0}, {240, 0}, {260, 1}, {900, 2}, {1500, 2}, {50, 0}};  // and round the loop again
    // The expected location is the nearest along the course. At z = 240 the first is 240 ft away
    // and the second 260; at z = 260 it is the other way round, so the view changes.
    for (const auto& step : steps) {
        rider.frame->matrix().pos = {0, 0, step.z};
        rider.frame->matrix().update();
        PositionStaticCamera(context(), 0);
        SCOPED_TRACE(step.z);
        EXPECT_EQ(game->GameData->ChaseCamIndex, step.location);
        const V3d expected{game->GameData->StaticCameras[static_cast<std::size_t>(step.location) * 3],
                           game->GameData->StaticCameras[static_cast<std::size_t>(step.location) * 3 + 1],
                           game->GameData->StaticCameras[static_cast<std::size_t>(step.location) * 3 + 2]};
        EXPECT_EQ(view().pos, expected);
        const V3d toRider = scene::normalized(V3d{0, 4, step.z} - expected);
        // Both vectors have unit length, so a dot product of 1 means that they point the same way.
        EXPECT_NEAR(scene::dot(view().at, toRider), 1.0f, 1e-4) << "it looks 4 ft above the rider";
    }
    // Erasing the slot destroys the rider, so the reference `rider` must not be used from here on.
    services.riders.erase(0);
    const scene::Matrix before = view();
    PositionStaticCamera(context(), 0);
    EXPECT_EQ(view(), before) << "a slot without a bike leaves the camera";
}

TEST_F(CameraControlTest, TheFollowedRidersViewComesFromItsPointOfViewVehicleAndSport) {
    // The camera's height above the rider and its offset along the heading.
    const struct Case {
        // The rider stands at the origin heading along +z, so the camera's y is the height and its
        // z the offset. A wide screen puts the camera 4 ft further back, as in -9 against -13 for
        // the surf ski. A crash overrides first person: the road bike gets the third-person
        // position and no handlebars.
        const char* name;
        int pov, sport, kind;
        bool crashed, wide, orbiting;
        float height, offset;
        bool handlebars;
    } cases[] = {
        {"first person on a road bike", 0, 0, 1, false, false, false, 0, 0, true},
        {"first person as a runner", 10, 1, 100, false, false, false, 5, 0, true},
        {"mode 2 on a speed skater", 2, 1, 102, false, false, false, 4, 0, true},
        {"mode 2 on a kayak", 2, 2, 201, false, false, false, 2.4f, 0.1f, true},
        {"first person in a rowing shell", 0, 2, 202, false, false, false, 1, -1, true},
        {"mode 2 in a rowing shell is the chase view", 2, 2, 202, false, false, false, 3, 7, false},
        {"a rowing shell orbiting, wide", 1, 2, 202, false, true, true, 3, -11, false},
        {"a surf ski behind", 1, 2, 203, false, false, false, 3, -9, false},
        {"a surf ski behind, wide", 1, 2, 203, false, true, false, 3, -13, false},
        {"a crashed road bike", 0, 0, 1, true, false, false, 5, -7, false},
        {"third person, wide", 1, 0, 1, false, true, false, 5, -11, false},
        {"the pedal car behind", 11, 3, 301, false, false, false, 5, -7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rider for each case, so that the recorded views and the handlebar count start from
        // nothing.
        FakeRider& rider = services.riders[2] = FakeRider{};
        rider.kind = c.kind;
        rider.crashed = c.crashed;
        game->CourseData->POV = c.pov;
        game->GameData->Sport = c.sport;
        game->GameData->WideAspectRatio = c.wide;
        EXPECT_TRUE(UpdateFollowedRiderCamera(context(), 2, {false, c.orbiting, false, false}));
        // The rider is asked for its camera target exactly once, with the course's point of view
        // passed on unchanged.
        EXPECT_EQ(rider.views, std::vector<int>{c.pov});
        EXPECT_NEAR(view().pos.x, 0, 1e-5);
        EXPECT_NEAR(view().pos.y, c.height, 1e-5);
        EXPECT_NEAR(view().pos.z, c.offset, 1e-5);
        EXPECT_EQ(rider.handlebars, c.handlebars ? 1 : 0);
    }
    // The slot still holds the rider of the last case, whose count is 0, so any handlebar call
    // made here would show. Vehicle and sport go back to the road bike in first person, which does
    // place handlebars in control mode 0.
    services.riders[2].mode = 4;
    game->CourseData->POV = 0;
    game->GameData->Sport = 0;
    services.riders[2].kind = 1;
    UpdateFollowedRiderCamera(context(), 2, {});
    EXPECT_EQ(services.riders[2].handlebars, 0) << "only the user's own rider has handlebars";
}

TEST_F(CameraControlTest, TheOrbitFollowsTheWindowACrashAndAnObstacleHold) {
    FakeRider& rider = services.riders[0];
    // The first switch asks for the hold and the second for the orbit. Both count only while the
    // rider is upright. After a crash the third one decides alone: set, it holds the camera and
    // stops the circling; clear, the camera circles and is not held, whatever the first two say.
    const struct Case {
        const char* name;
        bool crashed;
        ChaseCameraRequest request;
        bool orbiting, held;
    } cases[] = {
        {"upright: the window's switches", false, {true, true, false, false}, true, true},
        {"upright, orbit released", false, {false, false, true, false}, false, false},
        {"crashed: the camera circles the rider", true, {true, false, false, false}, true, false},
        {"crashed with the body in the mouse's hold", true, {false, true, true, false}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rider.crashed = c.crashed;
        EXPECT_TRUE(UpdateFollowedRiderCamera(context(), 0, c.request));
        EXPECT_EQ(camera.orbiting, c.orbiting);
        EXPECT_EQ(camera.orbitHeld, c.held);
    }

    rider.crashed = false;
    rider.views.clear();
    // The fourth switch is the obstacle hold. It turns on orbit and hold although the first two
    // switches are off, fixes the angle at 300 and asks for view 1 whatever the point of view.
    EXPECT_TRUE(UpdateFollowedRiderCamera(context(), 0, {false, false, false, true}));
    EXPECT_TRUE(camera.orbiting && camera.orbitHeld);
    EXPECT_EQ(camera.orbitAngle, 300.0f);
    EXPECT_EQ(rider.views, std::vector<int>{1});
    EXPECT_NEAR(view().pos.y, 5.0f, 1e-5) << "5 ft up";
    EXPECT_NEAR(view().pos.z, -16.0f, 1e-5) << "16 ft back";

    EXPECT_FALSE(UpdateFollowedRiderCamera(context(), 9, {})) << "no rider in the slot";
}

TEST_F(CameraControlTest, ASpectatorWatchesFromTheCourseSideAndThePelotonFromItsFocusRider) {
    services.riders[1].frame->translate({0, 0, 300}, CombineOp::Replace);
    CameraContext spectating = context();
    spectating.spectator = true;
    // The result tells whether the chase camera was used. False does not mean that nothing
    // happened: the static camera was placed, and the hold from the first switch was applied.
    EXPECT_FALSE(UpdateFollowedRiderCamera(spectating, 1, {true, false, false, false})) << "not the chase camera";
    EXPECT_TRUE(camera.orbitHeld);
    EXPECT_EQ(services.riders[1].views.back(), 1);
    EXPECT_NEAR(view().pos.z, 300 + game->GameData->ChaseCam01AtOffset, 1e-3);

    services.withPeloton = true;
    services.peloton.focus = 4;
    // The subscript alone creates the rider in the focus slot, so its empty list of views shows
    // that it was there but was not asked.
    services.riders[4];
    services.peloton.frame->translate({50, 0, 600}, CombineOp::Replace);
    spectating.pelotonMode = true;
    EXPECT_FALSE(UpdateFollowedRiderCamera(spectating, 1, {true, false, false, false}));
    EXPECT_TRUE(services.peloton.hold) << "the peloton's camera takes the orbit hold";
    EXPECT_TRUE(services.riders[4].views.empty()) << "the peloton's camera frame is the reference";
    // The peloton's offset is added to its frame: 50 + 1, 0 + 2 and 600 - 10.
    EXPECT_NEAR(view().pos.x, 51.0f, 1e-3);
    EXPECT_NEAR(view().pos.y, 2.0f, 1e-3);
    EXPECT_NEAR(view().pos.z, 590.0f, 1e-3);
}

TEST_F(CameraControlTest, WithoutServicesNoRiderIsFoundAndTheCameraStays) {
    const scene::Matrix before = view();
    // With nothing set, Get() still returns a usable object, one that finds no rider and no
    // spline, so callers need no null check. The fields left out here take their defaults.
    CameraContext alone{camera, CameraControlServices::Get(), *game->GameData, *game->CourseData};
    EXPECT_FALSE(UpdateFollowedRiderCamera(alone, 0, {}));
    PositionStaticCamera(alone, 0);
    UpdateCurrSplinePosAndCameraTarget(alone, 0, {0, 0, 0}, true);
    EXPECT_EQ(view(), before);
    // Still the value from SetUp: without a spline the update returns before it chooses a target.
    EXPECT_EQ(game->GameData->SplineSearchState.targetPoint, -1);

    CameraControlServices::Set(&services);
    EXPECT_EQ(&CameraControlServices::Get(), &services);
    // The registration is global while `services` belongs to the fixture, so it must be withdrawn
    // before the test ends or a dangling pointer would remain. Passing null brings back the
    // default object.
    CameraControlServices::Set(nullptr);
    EXPECT_NE(&CameraControlServices::Get(), &services);
}

}  // namespace
}  // namespace mv2::world::testing
