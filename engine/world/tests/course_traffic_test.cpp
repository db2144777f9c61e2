/*
 * Loads a generated course with cars, walkers or script props and checks what the terrain object
 * makes of it: places on the path, driving, visibility, drawing, collisions and unloading. A test
 * first calls withTraffic, which writes the files and sets the beforeLoad hook; load() then runs
 * that hook on the course data, and the terrain can be examined. Riders are put into the slot
 * array that the game points to, and the collision calls look them up by slot number. The first
 * two tests need no course and check plain rules on numbers and file names.
 */
#include "tools/coursegen/course_traffic.h"
#include "engine/core/course_scripts.h"
#include "engine/core/course_triggers.h"
#include "engine/core/frame_timer.h"
#include "engine/riders/pedestrian.h"
#include "engine/riders/tests/bike_fixture.h"
#include "engine/riders/traffic_car.h"
#include "engine/world/course_loader.h"
#include "engine/world/scene_object.h"
#include "engine/world/tests/course_loading_fixture.h"
#include "platform/physics/shape.h"
#include "platform/physics/world.h"
#include "tools/coursegen/course_scripts.h"
#include "tools/coursegen/model_parts.h"

#include <gtest/gtest.h>

namespace mv2::world::testing {
namespace {

using riders::testing::EmptyBikeRecords;
using riders::testing::FakeBikeServices;
using riders::testing::ScriptedRandom;
using scene::V3d;

TEST(CourseTrafficRules, CarsFillThePathsByTheirShareOfTheLength) {
    using Paths = std::vector<int>;
    // A path gets cars by its part of the summed length: with 1000 and 3000 ft and 4 cars, path 0
    // gets 4 * 1000 / 4000 = 1 and path 1 the other 3. The result names one path index per car, in
    // rising order.
    EXPECT_EQ(TrafficCarPaths({1000}, 3), (Paths{0, 0, 0}));
    EXPECT_EQ(TrafficCarPaths({1000, 3000}, 4), (Paths{0, 1, 1, 1}));
    // Each path's share is 4 / 3 = 1.33, which comes out as 1 car, so one car is left over for the
    // last path.
    EXPECT_EQ(TrafficCarPaths({1000, 1000, 1000}, 4), (Paths{0, 1, 2, 2})) << "the last path takes the rest";
    // The rest goes to the last path that has a length, here index 1, and not simply to the last
    // index.
    EXPECT_EQ(TrafficCarPaths({0, 1000, 0}, 2), (Paths{1, 1})) << "a path that was not made takes none";
    // With a total length of 0 there is no share to work out, so the list is empty instead of
    // naming a path for 2 cars.
    EXPECT_TRUE(TrafficCarPaths({0}, 2).empty());
}

TEST(CourseTrafficRules, CarsDriveWithCarLoopsAndTheOthersWithTruckLoops) {
    // Neither the folder in front nor the case of the letters counts, in the model's name as in
    // the sound's.
    EXPECT_TRUE(EngineSoundSuits("Props1/Cars/AICarCar01.dff", "Sounds/carloop02.wav"));
    EXPECT_TRUE(EngineSoundSuits("ruralcarcar3.dff", "CarLoop01.wav"));
    EXPECT_FALSE(EngineSoundSuits("aicarcar01.dff", "truckloop01.wav"));
    EXPECT_TRUE(EngineSoundSuits("Props1/Cars/Bus01.dff", "truckloop01.wav"));
    EXPECT_FALSE(EngineSoundSuits("Bus01.dff", "carloop01.wav"));
}

// The sample course with the traffic and the script props its generator writes, a
// rider of slot 0 and a random generator that always draws 0.
class CourseTrafficTest : public CourseLoadingTest {
protected:
    void SetUp() override {
        CourseLoadingTest::SetUp();
        // The game holds a bare pointer into the fixture's array, so a rider that riderAt adds
        // later is seen without setting it again.
        game->Bikes = bikeSlots.data();
    }
    void TearDown() override {
        // The game must lose its pointer before the bikes are destroyed, since the slots still
        // hold their addresses.
        game->Bikes = nullptr;
        bikes.clear();
        // A test whose load failed early may have no terrain. One that unloaded it itself gets a
        // second Unload here, which has to do no harm.
        if (terrain) terrain->Unload(0);
        // The scripts test creates the manager with new and nothing else here owns it. In the
        // other tests the pointer is null and delete does nothing.
        delete game->TriggerManager;
        game->TriggerManager = nullptr;
        DeleteTriggerScripts(kPedestrianScript);
        DeleteTriggerScripts(kTriggerScript);
        CourseLoadingTest::TearDown();
    }

    // The course's traffic of `vehicles` cars or walkers, as the rider's settings ask.
    void withTraffic(int vehicles, bool walkers, int density = 100) {
        traffic = coursegen::writeCourseTraffic(root.path(), course.courseId, walkers);
        ASSERT_TRUE(traffic.ok);
        // The hook runs later, inside load(), so the arguments are copied into it, while `traffic`
        // is read through `this` at that time. A failed write returns before the hook is set.
        beforeLoad = [=, this](_CourseDataStruct& c, _GameStruct&) {
            c.NumNPCVehicles = vehicles;
            // Style 4 makes the vehicles walkers, which end up in terrain->pedestrians and leave
            // trafficCars empty; style 1 makes them cars.
            c.VehicleStyle = walkers ? 4 : 1;
            c.VehicleObjectMask = traffic.modelMask;
            c.VehicleTextures = traffic.textureFolder;
            if (!c.VSplineDensityPercent.empty()) c.VSplineDensityPercent[0] = density;
        };
    }

    // A two-wheeler whose wheels stand 1 ft above the road, 3 ft apart along `placement`'s heading.
    EIBike& riderAt(const scene::Matrix& placement, int slot = 0) {
        // The vector owns the bike through a unique_ptr, so the returned reference stays good when
        // more riders are added and the vector moves its elements.
        bikes.push_back(records.make(0, 1, 0, slot + 1));
        EIBike& bike = *bikes.back();
        bike.vehicleClump = scene::Clump::create();
        bike.vehicleClump->setFrame(scene::Frame::create());
        scene::Frame& frame = *bike.vehicleClump->frame();
        frame.matrix() = placement;
        frame.updateObjects();
        bike.wheelFrames[0] = &coursegen::namedChild(frame, "front", {0, 1, 1.5f});
        bike.wheelFrames[1] = &coursegen::namedChild(frame, "rear", {0, 1, -1.5f});
        // A second update, now that the wheels hang on the frame, so that their world positions
        // include the placement.
        frame.updateObjects();
        bike.wheelCount = 2;
        bike.startPosition = placement.pos;
        bikeSlots[static_cast<std::size_t>(slot)] = &bike;
        // The count covers the highest slot used and never falls: a rider in slot 2 alone gives 3,
        // with slots 0 and 1 left null.
        game->GameData->NumBikes = std::max(game->GameData->NumBikes, slot + 1);
        return bike;
    }
    // Where a vehicle's model stands, and the placement of its path `ahead` ft further on.
    static V3d at(const EIVehicle& vehicle) { return vehicle.ModelFrame()->ltm().pos; }
    static scene::Matrix onPath(const EIVehicle& vehicle, float ahead) {
        const EIPath& path = *vehicle.path;
        // The distance wraps at the path's end and becomes a fraction: on a path of 1000 ft, a
        // vehicle at 990 with 30 ahead gives 20 / 1000 = 0.02. A negative `ahead` must not exceed
        // the distance already covered, because fmod keeps the sign and the fraction would fall
        // below 0.
        const float u = std::fmod(vehicle.pathDistance + ahead, path.length) / path.length;
        scene::Matrix m = *path.spline->findMatrix(scene::SplinePath::Smooth, u);
        // The height comes from the vehicle's model instead of the spline, so that a rider placed
        // here stands level with it.
        m.pos.y = at(vehicle).y;
        return m;
    }

    coursegen::GeneratedTraffic traffic;
    ScriptedRandom random;
    FakeBikeServices services;
    EmptyBikeRecords records;
    std::array<EIBike*, 32> bikeSlots{};
    std::vector<std::unique_ptr<EIBike>> bikes;
};

TEST_F(CourseTrafficTest, CarsAreSpreadAlongTheirPathAndDriveOnFrameByFrame) {
    withTraffic(3, false);
    ASSERT_EQ(load(), 0) << loadLog();
    const std::string log = loadLog();
    for (const char* line : {"11. nNumNPCVehicleSplines = 1", "13. nNumNPCVehicles = 3", "14. nNumDifferentNPCCars = 2",
                             "15. Loading: Props1/Traffic/aicarcar01.dff  and    in Sector: 0"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    ASSERT_EQ(terrain->trafficPaths.size(), 1u);
    const EIPath& path = *terrain->trafficPaths[0];
    EXPECT_NEAR(path.length, traffic.pathLength, 0.5f);
    EXPECT_EQ(path.lanes, 2);
    EXPECT_EQ(game->GameData->TrafficVehicleCount, 3);
    ASSERT_EQ(terrain->trafficCars.size(), 3u);
    // The count stays 3 although one slot holds no car. Slots keep their index, so code that walks
    // the list has to test each entry for null.
    EXPECT_EQ(terrain->trafficCars[1], nullptr) << "the second model found is the collision model: no car";
    EITrafficCar& first = *terrain->trafficCars[0];
    EITrafficCar& third = *terrain->trafficCars[2];
    EXPECT_FLOAT_EQ(first.pathDistance, 30) << "slot 1 of 30 ft";
    // Slots are 30 ft long: the first car takes slot 1 and the third slot 3, 3 * 30 = 90. The 60
    // ft between them is what the driving checks below build on.
    EXPECT_FLOAT_EQ(third.pathDistance, 90) << "two slots on from the car before";
    EXPECT_FLOAT_EQ(first.speed, 35) << "at full speed from the start";
    // The range is kept squared, so it has to be compared with a squared distance.
    EXPECT_FLOAT_EQ(first.visibilityRange, game->CourseData->BackPlane * game->CourseData->BackPlane);
    EXPECT_EQ(first.visibilityTestPeriod, 5);
    EXPECT_TRUE(first.body) << "a body in the course's physics world";
    // Each car minds the later cars of its model on its path and the camera.
    const void* camera = device->camera->GetRwCamera()->frame();
    // Minding goes one way, from a car to those after it, so the first lists the third but not the
    // reverse. The empty slot 1 adds no entry.
    ASSERT_EQ(first.obstacles.size(), 2u);
    EXPECT_EQ(first.obstacles[0].object, &third);
    EXPECT_EQ(first.obstacles[0].kind, EIVehicle::kObstacleSameModel);
    EXPECT_EQ(first.obstacles[1].object, camera);
    EXPECT_EQ(first.obstacles[1].kind, EIVehicle::kObstacleCamera);
    ASSERT_EQ(third.obstacles.size(), 1u) << "no car after the third";
    EXPECT_EQ(third.obstacles[0].object, camera);

    const V3d start = at(first);
    float before = first.pathDistance;
    for (int frame = 0; frame < 10; ++frame) {
        terrain->MoveAmbientObjects(0.1f, nullptr, 0);
        EXPECT_GT(first.pathDistance, before) << "frame " << frame;
        before = first.pathDistance;
    }
    // One second: the car ahead drives at 35 mph; the first, 60 ft behind it, keeps its gap.
    EXPECT_NEAR(third.pathDistance, 90 + 35 * EIVehicle::kFeetPerSecondPerMph, 0.5f);
    EXPECT_LT(first.speed, 35);
    // The straight distance between two points stands in for the distance along the path, which
    // holds within 0.5 ft only while the stretch is nearly straight.
    EXPECT_NEAR(scene::length(at(first) - start), first.pathDistance - 30, 0.5f) << "the model follows the path";
    const auto ground =
        scene::collectLineHits(*game->GameData->MapWorlds[0], {at(first) + V3d{0, 5, 0}, at(first) - V3d{0, 5, 0}});
    // The probe runs from 5 ft above the model to 5 ft below it, 10 ft in all, so a hit 5 ft down
    // means the ground lies at the model's own height.
    EXPECT_NEAR(ground.nearestFraction * 10, 5, 0.5f) << "on the ground";

    // Before each render a fifth of the vehicles is tested for being seen: slot 0 in
    // the frame of counter 0, slot 2 two frames later.
    first.active = third.active = false;  // so that a test clears the flag
    first.visible = third.visible = true;
    // The three calls run with counters 0, 1 and 2. Slot 1, whose turn is the second, holds no
    // car, so that call changes neither flag.
    terrain->PreRender();
    EXPECT_FALSE(first.visible);
    EXPECT_TRUE(third.visible) << "not its frame";
    terrain->PreRender();
    EXPECT_TRUE(third.visible);
    terrain->PreRender();
    EXPECT_FALSE(third.visible);
    // While the engine's history is paused no vehicle is tested, in any frame.
    game->HistoryPaused = true;
    first.visible = true;
    // Five frames are a whole test period, so the turn of slot 0 surely comes, and the flag stays
    // set because of the pause alone.
    for (int frame = 0; frame < 5; ++frame) terrain->PreRender();
    EXPECT_TRUE(first.visible);
    game->HistoryPaused = false;

    // The render draws a visible car and leaves out one that is not: the camera 30 ft
    // behind the first car, looking at it over a black clear.
    scene::Frame& eye = *device->camera->GetRwCamera()->frame();
    // The whole matrix is copied so that the camera looks the way the car faces; then the position
    // alone is moved 30 ft back and 2 ft up.
    eye.matrix() = first.ModelFrame()->ltm();
    eye.matrix().pos = at(first) - first.ModelFrame()->ltm().at * 30 + V3d{0, 2, 0};
    eye.updateObjects();
    // Draws the same view with or without the first car and returns the colour in the middle.
    // Comparing two such pictures needs no knowledge of the course's own colours. The third car is
    // hidden in both, so a difference can come from the first car only.
    auto centre = [&](bool shown) {
        first.active = first.visible = shown;
        third.visible = false;
        EXPECT_TRUE(device->camera->PrepCamera({0, 0, 0, 255}));
        terrain->Render(nullptr, 0);
        EXPECT_TRUE(device->camera->FinalizeCamera(nullptr, 0, terrain.get(), nullptr));
        const auto image = device->camera->GetMainRwCamera()->raster->readPixels();
        const std::uint8_t* p = image->pixel(image->width / 2, image->height / 2);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto without = centre(false);
    EXPECT_NE(centre(true), without) << "the car stands in the middle of the view";

    terrain->Unload(0);
    EXPECT_TRUE(terrain->trafficCars.empty());
    EXPECT_TRUE(terrain->trafficPaths.empty());
}

TEST_F(CourseTrafficTest, EnteringASectorPutsAsManyCarsOnItsPathAsItsDensityTakes) {
    withTraffic(3, false, 50);
    ASSERT_EQ(load(), 0) << loadLog();
    EITrafficCar& first = *terrain->trafficCars[0];
    EITrafficCar& third = *terrain->trafficCars[2];
    const EIPath* path = terrain->trafficPaths[0].get();
    // The car that is over the number loses its path and both flags, but its object stays in
    // trafficCars, so the references taken above remain good.
    terrain->MoveTrafficToSector(0);
    // 3 cars fit the path; half of them in whole cars is 1.
    EXPECT_EQ(first.path, path);
    EXPECT_TRUE(first.active && first.visible);
    EXPECT_EQ(first.world, game->GameData->MapWorlds[0].get());
    EXPECT_EQ(third.path, nullptr);
    EXPECT_FALSE(third.active || third.visible);
    EXPECT_EQ(path->RingSize(), 1) << "the car taken off the path left its ring";
}

TEST_F(CourseTrafficTest, ACarThatTouchesARiderCrashesItInThePhysicsStep) {
    withTraffic(1, false);
    ASSERT_EQ(load(), 0) << loadLog();
    EITrafficCar& car = *terrain->trafficCars[0];
    EIBike& rider = riderAt(onPath(car, 8));
    rider.speed = 12;
    physics::Matrix m;
    m.pos = rider.startPosition + V3d{0, 2, 0};
    rider.vehicleBody = terrain->physicsWorld->createBody(physics::Shape::box(2, 4, 6), m);
    rider.vehicleBody->setMassMatrix(10, 1, 1, 1);
    // The crash comes from the contact of bodies within the physics step; neither the car nor the
    // rider is moved by a call of the test. The rider's speed at that moment is kept as
    // crashSpeed.
    terrain->ApplyPhysicsAndCollisions(0.02f);
    EXPECT_TRUE(rider.crashed);
    EXPECT_FLOAT_EQ(rider.crashSpeed, 12);
    // Destroyed while its physics world still exists, and the pointer cleared, because TearDown
    // destroys the bike before it unloads the terrain.
    terrain->physicsWorld->destroyBody(rider.vehicleBody);
    rider.vehicleBody = nullptr;
}

TEST_F(CourseTrafficTest, WalkersKeptByThePathsRoomWalkOnAndStandWhereAWheelRunsIntoThem) {
    withTraffic(4, true, 50);
    ASSERT_EQ(load(), 0) << loadLog();
    EXPECT_TRUE(terrain->trafficCars.empty()) << "a walkers' course has no cars";
    ASSERT_EQ(terrain->pedestrians.size(), 4u);
    // Walkers over the path's number are made as well and only left inactive, so the list has no
    // gaps here.
    for (const auto& walker : terrain->pedestrians) ASSERT_TRUE(walker);
    // 4 walkers fit the path (one per 50 ft); at a density of 50 % the first 2 stay.
    EXPECT_TRUE(terrain->pedestrians[0]->active && terrain->pedestrians[1]->active);
    EXPECT_FALSE(terrain->pedestrians[2]->active || terrain->pedestrians[3]->active);
    EIPedestrian& walker = *terrain->pedestrians[0];
    EXPECT_FLOAT_EQ(walker.pathDistance, 20) << "slot 1 of 20 ft";
    EXPECT_FLOAT_EQ(terrain->pedestrians[1]->pathDistance, 40) << "the next free slot";
    EXPECT_FLOAT_EQ(walker.speed, 3.0f);

    const float before = walker.pathDistance;
    terrain->MoveAmbientObjects(0.5f, nullptr, 0);
    EXPECT_GT(walker.pathDistance, before);

    // A rider whose front wheel reaches the walker this frame.
    EIBike& rider = riderAt(onPath(walker, -2));
    rider.speed = 10;
    game->FrameTimer = std::make_unique<::FrameTimer>(false);
    // The collision check takes no time argument, so the frame's length is set in the game's
    // timer, where it does not depend on the clock.
    game->FrameTimer->frameDelta = 0.1f;
    // Both start at 5, a value the call does not give back here, which shows that it writes them
    // even when there is nothing to report. It returns 2 for a walker, 1 for a trigger and 0 for
    // no hit.
    int trigger = 5, hit = 5;
    EXPECT_EQ(terrain->CheckCollisionsWithSceneObjects(0, &trigger, &hit), 2);
    EXPECT_EQ(trigger, -1);
    EXPECT_EQ(hit, 0);
    terrain->MoveAmbientObjects(0.1f, nullptr, 0);
    EXPECT_FLOAT_EQ(walker.speed, 0) << "it stands at its next move";

    rider.vehicleClump->frame()->matrix() = onPath(walker, 200);
    rider.vehicleClump->frame()->updateObjects();
    EXPECT_EQ(terrain->CheckCollisionsWithSceneObjects(0, &trigger, &hit), 0);
    EXPECT_EQ(hit, -1);
    // The collision check itself sets this flag, as no move was made in between.
    EXPECT_TRUE(walker.accelerating) << "and walks on once nothing touches it";
}

TEST_F(CourseTrafficTest, BadTrafficDataIsRefusedWithALogLineAndTheCourseLoads) {
    withTraffic(100000, false);
    const auto keep = beforeLoad;
    // The first hook runs inside the new one and its values are then overwritten. Each per-path
    // list is given two entries to match NumVSplines.
    beforeLoad = [&](_CourseDataStruct& c, _GameStruct& g) {
        keep(c, g);
        c.NumVSplines = 2;
        c.VSpline = {"Courses\\BK2-001\\Missing.ase", traffic.pathName};
        c.VSplineCollBSP = {"", ""};
        c.VSplineLength = {1000, -5};
        c.VSplineSector = {1, 1};
        c.VSplineLanes = {1, 1};
        c.VSplineDensityPercent = {100, 100};
        c.AltVSplineSectorIndex = {"", ""};
        c.VSplineOnMainPath = {1, 1};
    };
    ASSERT_EQ(load(), 0) << loadLog();
    const std::string log = loadLog();
    for (const char* line :
         {"11. Traffic path 0 (Courses\\BK2-001\\Missing.ase) is refused: no spline.",
          "11. Traffic path 1: its length is not usable", "13. Traffic vehicles: 100000 is refused (0 to 500)."})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    ASSERT_EQ(terrain->trafficPaths.size(), 2u);
    // A refused path leaves a null in its place, so the index of the next path does not shift.
    EXPECT_EQ(terrain->trafficPaths[0], nullptr);
    ASSERT_TRUE(terrain->trafficPaths[1]);
    EXPECT_NEAR(terrain->trafficPaths[1]->length, traffic.pathLength, 1) << "the spline's own length";
    // A number beyond 500 is refused as a whole and not cut to 500.
    EXPECT_TRUE(terrain->trafficCars.empty());
    EXPECT_FALSE(game->GameData->MapWorlds.empty()) << "the course itself is there";
}

TEST_F(CourseTrafficTest, TheScriptsPropsLoadWithTheCourseAndARiderThroughAGateHitsIt) {
    // The 2 gates and 3 obstacles written here are the counts expected after loading: two triggers
    // and three script props.
    ASSERT_TRUE(coursegen::writeCourseScripts(course.courseFolder, 2, 3, 1.5f));
    ASSERT_TRUE(coursegen::writeScriptProps(root.path(), course.courseFolder, 2, 400, 3));
    const std::string folder = course.courseFolder.string() + "/";
    ASSERT_TRUE(LoadScriptFile((folder + "Triggers.gm").c_str(), kTriggerScript)) << debugLog();
    ASSERT_TRUE(LoadScriptFile((folder + "Peds.gm").c_str(), kPedestrianScript)) << debugLog();
    // Made after the scripts are read and before the course loads, because the load gives the
    // manager's entries their props.
    game->TriggerManager = new TriggerManager(game->GameData.get(), device.get(), 0);
    beforeLoad = [&](_CourseDataStruct&, _GameStruct& g) {
        g.TriggerScriptLoaded = g.PedScriptLoaded = true;
        g.TriggerScriptPath = folder + "Triggers.gm";
        g.PedScriptPath = folder + "Peds.gm";
    };
    ASSERT_EQ(load(), 0) << loadLog();
    EXPECT_EQ(game->GameData->TriggerScriptPath, folder) << "cut after its folder";
    TriggerManager& triggers = *game->TriggerManager;
    ASSERT_EQ(triggers.triggerCount, 2);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(triggers.Entry(i)->prop && triggers.Entry(i)->prop->model());
    EXPECT_NEAR(triggers.Entry(1)->radius, 10, 0.1f);
    ASSERT_TRUE(triggers.targetProp && triggers.targetProp->model()) << "the goal prop from the program's Props";
    ASSERT_EQ(game->ScriptProps.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const MV2ScriptProp& prop = game->ScriptProps[static_cast<std::size_t>(i)];
        EXPECT_EQ(prop.id, i);
        ASSERT_TRUE(prop.object && prop.object->clump) << "Obstacle" << i << ".dff";
        EXPECT_TRUE(prop.object->playOnce);
        EXPECT_FALSE(prop.object->animate) << "listed, not drawn, until a rider stands at it";
        // The object knows its own place in the render list, which is how its entry is found again
        // when it is unloaded.
        EXPECT_EQ(game->RenderList[static_cast<std::size_t>(prop.object->renderListIndex)], prop.object);
    }

    // Across gate 1 (its bar 2 ft over the road crosses the wheels' triangle), then
    // between the gates.
    const scene::Matrix gate = triggers.Entry(1)->prop->model()->frame()->ltm();
    EIBike& rider = riderAt(gate);
    int trigger = 5, walker = 5;
    EXPECT_EQ(terrain->CheckCollisionsWithSceneObjects(0, &trigger, &walker), 1);
    EXPECT_EQ(trigger, 1);
    EXPECT_EQ(walker, -1);
    EXPECT_EQ(triggers.currentTrigger, 1) << "the trigger hit became current";
    scene::Matrix past = gate;
    // 40 ft along the gate's heading is well outside the trigger's radius of 10 ft.
    past.pos = past.pos + gate.at * 40;
    rider.vehicleClump->frame()->matrix() = past;
    rider.vehicleClump->frame()->updateObjects();
    EXPECT_EQ(terrain->CheckCollisionsWithSceneObjects(0, &trigger, &walker), 0);
    EXPECT_EQ(trigger, -1);
    EXPECT_EQ(terrain->CheckCollisionsWithSceneObjects(1, &trigger, &walker), 0) << "no rider in slot 1";

    // The index is saved first because Unload empties ScriptProps, and the freed place in the
    // render list could not be looked up afterwards.
    const int listed = game->ScriptProps[0].object->renderListIndex;
    terrain->Unload(0);
    EXPECT_TRUE(game->ScriptProps.empty());
    EXPECT_EQ(game->RenderList[static_cast<std::size_t>(listed)], nullptr);
}

}  // namespace
}  // namespace mv2::world::testing
