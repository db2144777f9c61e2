/*
 * Throws riders off their bikes and checks what the physics bodies and the models do. A bike is
 * built with its hull body, marked as crashed at a speed and handed to InitiatePhysics, which
 * decides whether the crash flies and makes the ragdoll. After a step of the physics world the
 * same call carries the places of the bodies back to the models. The bikes of a test share one
 * physics world and one camera, so the place of the camera bears on the result. The drag spring is
 * checked alone on bare bodies, then through mouse pixels on a falling rider.
 */
#include "engine/riders/bike_model_callbacks.h"
#include "engine/riders/body_drag.h"
#include "engine/riders/bone_tree.h"
#include "engine/riders/car_body_data.h"
#include "engine/riders/tests/bike_fixture.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/render_engine.h"
#include "platform/gpu/camera.h"
#include "platform/gpu/raster.h"
#include "platform/physics/ragdoll.h"
#include "platform/physics/world.h"
#include "platform/scene/atomic.h"
#include "platform/scene/hanim.h"
#include "tools/coursegen/model_parts.h"
#include "tools/coursegen/rider_bodies.h"

#include <gtest/gtest.h>

#include <functional>

namespace mv2::riders {
namespace {
using namespace mv2::scene;

// Cyclists made without files: the sample course's skinned rider body over a bike
// whose collision model is a box, heading along +z, watched by the engine's camera.
class Crash : public ::testing::Test {
protected:
    void SetUp() override {
        node.mainFrame = Frame::create();
        node.mainCamera = gpu::Camera::create();
        node.mainCamera->setFrame(node.mainFrame.get());
        // The window has the 4:3 shape of the 320 x 240 raster used by the mouse test. It reaches
        // 0.5 up and down from the axis at distance 1, so 6 ft either way at 12 ft.
        node.mainCamera->setViewWindow(0.5f * 4 / 3, 0.5f);
        node.mainCamera->nearClip = 0.1f;
        // The far plane lies between the 200 ft and the 2000 ft riders of the visibility test.
        node.mainCamera->farClip = 500;
        engine.camera = std::make_unique<EICamera>();
        engine.camera->current = &node;
        lookFrom({0, 5, 0}, {0, 0, 1});
    }
    // The bikes go while the engine and the physics world they point to still exist. The engine's
    // camera holds a bare pointer to the node, and the node is destroyed before the engine, so the
    // pointer is cleared here.
    void TearDown() override {
        bikes.clear();
        engine.camera->current = nullptr;
    }

    // The camera at `eye`, looking along `heading` (level).
    void lookFrom(V3d eye, V3d heading) {
        // The right axis is up x heading: +z gives right = +x, and +x gives right = -z. A vertical
        // heading would make the cross product zero and leave no right axis, so the heading has to
        // be level.
        Matrix& m = node.mainFrame->matrix();
        m.at = normalized(heading);
        m.up = {0, 1, 0};
        m.right = normalized(cross(m.up, m.at));
        m.pos = eye;
        m.update();
        node.mainFrame->updateObjects();
    }

    // The parts are built in the order they depend on each other: the rider is brought to the
    // bike's place, then the hierarchy is found and its matrices computed, and the bone tree is
    // made from that hierarchy. The returned reference stays good when more riders are added,
    // because the vector moves only the owning pointers.
    EIBike& rider(BikeControlMode mode, V3d at, bool inWorld = true) {
        auto bike = records.make(0, 1, 0, static_cast<int>(bikes.size()) + 1, mode);
        bike->engine = &engine;
        bike->vehicleClump = modelAt(at);
        bike->collisionClump = modelAt(at);
        auto hull = Atomic::create(coursegen::boxGeometry("hull", {0, 1.5f, 0}, {0.3f, 1.2f, 2.5f}));
        // The hull shares the frame of its clump, so moving the collision model moves the hull
        // with it.
        hull->setFrame(bike->collisionClump->frame());
        bike->collisionClump->addAtomic(std::move(hull));
        bike->riderClump = coursegen::riderBody("rider", {});
        bike->SyncRiderToVehicle();
        bike->riderHierarchy = FindHierarchyCB(*bike->riderClump->frame(), *bike->riderClump);
        bike->riderHierarchy->updateMatrices();
        bike->boneTree = EIBoneTree::Create(*bike->riderClump, bike->riderHierarchy, 0, 160);
        bike->handGripBone.nodeIndex = coursegen::kHandGripBoneIndex;
        // With false only the hull body is made; the ragdoll waits for a crash. Tests that pass
        // inWorld = false start with no body at all.
        if (inWorld) bike->CreatePhysicsBodies(&physics, false);
        bikes.push_back(std::move(bike));
        return *bikes.back();
    }

    static std::unique_ptr<Clump> modelAt(V3d at) {
        auto clump = Clump::create();
        clump->setFrame(Frame::create());
        clump->frame()->translate(at, CombineOp::Replace);
        clump->frame()->updateObjects();
        return clump;
    }

    // Only marks the bike; nothing moves until InitiatePhysics reads the two fields. The speed is
    // in ft/s along the bike's heading.
    static void crash(EIBike& bike, float speed) {
        bike.crashed = true;
        bike.crashSpeed = speed;
    }

    static V3d vehiclePosition(const EIBike& bike) { return bike.vehicleClump->frame()->ltm().pos; }

    // Declared before the bikes so that it is destroyed after them, as their bodies live in it.
    physics::World physics;
    EngineImplementation engine;
    EICameraNode node;
    testing::FakeBikeServices services;
    testing::EmptyBikeRecords records;
    std::vector<std::unique_ptr<EIBike>> bikes;
};

TEST_F(Crash, FliesOnlyWhenTheCameraCanSeeIt) {
    struct Case {
        const char* what;
        BikeControlMode mode;
        V3d at;
        bool flies;
    };
    // The camera stands at z = 0 and looks along +z, so a negative z is behind it. The rider 30 ft
    // behind is out of view and flies all the same, so nearness counts as well as view. At 2000 ft
    // the mode alone makes the difference between the last two rows.
    const Case cases[] = {
        {"a computer rider 30 ft behind the camera", BikeControlMode::BySpeed, {0, 0, -30}, true},
        {"one 200 ft behind it", BikeControlMode::BySpeed, {0, 0, -200}, false},
        {"one 200 ft ahead, in view", BikeControlMode::BySpeed, {0, 0, 200}, true},
        {"one 2000 ft ahead", BikeControlMode::BySpeed, {0, 0, 2000}, false},
        {"the own rider 2000 ft ahead", BikeControlMode::OwnRider, {0, 0, 2000}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Riders of earlier rows stay in the world, and the two at 2000 ft even share one place.
        // That does not matter, since no physics step runs in this test.
        EIBike& bike = rider(c.mode, c.at);
        crash(bike, 20);
        bike.InitiatePhysics();
        EXPECT_EQ(bike.ragdoll != nullptr, c.flies);
        // The flag is cleared whether or not the crash flies: the decision is taken once.
        EXPECT_FALSE(bike.physicsPending);
    }
}

TEST_F(Crash, ACrashNotSeenTheFirstTimeStaysOnTheRoad) {
    EIBike& bike = rider(BikeControlMode::BySpeed, {0, 0, 2000});
    crash(bike, 20);
    bike.InitiatePhysics();
    // The camera is now 20 ft behind the rider and faces it, so the view would allow a flight. The
    // decision of the first call still stands.
    lookFrom({0, 5, 1980}, {0, 0, 1});
    bike.InitiatePhysics();
    EXPECT_EQ(bike.ragdoll, nullptr);
    EXPECT_FALSE(CarBodyDataOf(*bike.vehicleBody)->followsBody);
}

TEST_F(Crash, ThrowsRiderAndBikeOnAtTheCrashSpeedAndTheModelsFollowTheBodies) {
    EIBike& bike = rider(BikeControlMode::OwnRider, {0, 0, 100});
    // Any angle but 0 will do; it lets the check below see that the throw straightens the
    // steering.
    bike.steerAngle = 12;
    crash(bike, 20);
    bike.InitiatePhysics();

    ASSERT_TRUE(bike.ragdoll && bike.ragdollFrame && bike.vehicleBody);
    EXPECT_EQ(bike.rootBoneId, 1) << "the stand-in of the pelvis";
    EXPECT_EQ(bike.boneLayout, 0) << "it carries both thighs and the spine";
    EXPECT_EQ(bike.handGripBone.otherHandIndex, 13) << "the left hand";
    EXPECT_EQ(bike.steerAngle, 0);
    EXPECT_GE(bike.ragdoll->bones().size(), 15u);
    for (const auto& bone : bike.ragdoll->bones()) {
        // No step has run yet, so gravity and the joints have changed nothing and each bone has
        // exactly the crash speed along +z.
        EXPECT_NEAR(length(bone->body().velocity() - V3d{0, 0, 20}), 0, 1e-3f) << bone->id();
        EXPECT_GE(bone->body().mass(), 0.1f);
    }
    const physics::Body& body = *bike.vehicleBody;
    EXPECT_TRUE(CarBodyDataOf(body)->followsBody);
    EXPECT_GT(body.velocity().z, 20) << "and the push from the hands";
    EXPECT_GT(length(body.omega()), 0) << "turns it over";
    // The body's origin is the centre of the hull, not the origin of the bike model. The bike is
    // not yet turned, so adding the two positions is enough.
    EXPECT_NEAR(length(body.matrix().pos - (V3d{0, 0, 100} + bike.hullCentre)), 0, 1e-4f);

    const HAnimHierarchy& skeleton = *bike.riderHierarchy;
    // While the ragdoll drives the bones their matrices are in world space, which is why the
    // pelvis can be compared with the bike's place at z = 100.
    EXPECT_EQ(skeleton.boneSpace, HAnimHierarchy::BoneSpace::World);
    const V3d pelvis = skeleton.matrices()[0].pos;
    EXPECT_NEAR(pelvis.z, 100, 1e-3f);
    EXPECT_NEAR(pelvis.y, coursegen::BodyShape{}.pelvisHeight, 1e-3f);

    physics.step(0.25f);
    // The ragdoll exists by now, so this call makes nothing new and copies the places of the
    // bodies to the skeleton and the bike. 20 ft/s for 0.25 s is 5 ft, from 100 to 105; the
    // tolerance leaves room for the pull of the joints.
    bike.InitiatePhysics();
    EXPECT_NEAR(skeleton.matrices()[0].pos.z, 105, 0.5f) << "a quarter second at 20 ft/s";
    const physics::Matrix flown = body.matrix();
    EXPECT_GT(flown.pos.z, 104);
    // The body has turned in the air, so the hull centre must be rotated with it before it is
    // taken off to find the origin of the model.
    EXPECT_NEAR(length(vehiclePosition(bike) - (flown.pos - flown.rotate(bike.hullCentre))), 0, 1e-4f)
        << "the bike follows its body";
    EXPECT_EQ(bike.vehicleClump->frame()->matrix().pos, bike.collisionClump->frame()->matrix().pos);
    EXPECT_FALSE(bike.physicsPending);
    const std::size_t bones = bike.ragdoll->bones().size();
    bike.InitiatePhysics();
    EXPECT_EQ(bike.ragdoll->bones().size(), bones) << "a crash flies once";
}

TEST_F(Crash, ARidersHullRestsAndFollowsItsBikeUntilACrashThrowsIt) {
    // Two riders side by side, their hulls overlapping.
    EIBike& own = rider(BikeControlMode::OwnRider, {0, 0, 100});
    EIBike& next = rider(BikeControlMode::BySpeed, {0.2f, 0, 100});
    ASSERT_TRUE(own.vehicleBody && next.vehicleBody);
    EXPECT_TRUE(own.vehicleBody->isFrozen() && next.vehicleBody->isFrozen()) << "resting from the start";

    own.vehicleClump->frame()->translate({0, 0, 110}, CombineOp::Replace);
    own.vehicleClump->frame()->updateObjects();
    // Without a crash the call works the other way round: the hull is taken to the bike and kept
    // at rest.
    own.InitiatePhysics();
    physics.step(0.25f);
    EXPECT_NEAR(length(own.vehicleBody->matrix().pos - (V3d{0, 0, 110} + own.hullCentre)), 0, 1e-4f)
        << "it follows the bike and does not fall in a step";
    EXPECT_TRUE(own.vehicleBody->isFrozen());

    // Woken by a contact check beside the other rider, it wakes that one's hull in a
    // step; the next keep-in-step puts both to rest again.
    next.vehicleClump->frame()->translate({0.2f, 0, 110}, CombineOp::Replace);
    next.vehicleClump->frame()->updateObjects();
    next.InitiatePhysics();
    physics.unfreezeBody(*own.vehicleBody);
    physics.step(0.05f);
    own.InitiatePhysics();
    next.InitiatePhysics();
    EXPECT_TRUE(own.vehicleBody->isFrozen());
    EXPECT_TRUE(next.vehicleBody->isFrozen());

    crash(own, 20);
    own.InitiatePhysics();
    EXPECT_FALSE(own.vehicleBody->isFrozen()) << "the crash throws it";
    // No step has run since the throw, so no contact could have woken the neighbour.
    EXPECT_TRUE(next.vehicleBody->isFrozen());
}

TEST_F(Crash, BonesTooLightForABodyHangTheirChildrenOnTheNearestAncestor) {
    EIBike& bike = rider(BikeControlMode::OwnRider, {});
    // Skeleton index 2 is the left shin (bone 3), between the thigh (2) and the foot (4).
    std::function<EIBoneNode*(EIBoneNode&)> shin = [&](EIBoneNode& n) -> EIBoneNode* {
        if (n.id == 3) return &n;
        for (int i = 0; i < n.childCount; ++i)
            if (EIBoneNode* found = shin(*n.children[i])) return found;
        return nullptr;
    };
    EIBoneNode* shinNode = shin(*bike.boneTree->root);
    ASSERT_TRUE(shinNode);
    // The hull was made in rider(), but the ragdoll is made only when the crash starts, so a mass
    // changed in between still counts.
    shinNode->mass = 0.11f;
    crash(bike, 10);
    bike.InitiatePhysics();
    ASSERT_TRUE(bike.ragdoll);
    EXPECT_EQ(bike.ragdoll->findBone(3), nullptr);
    const physics::RagdollBone* foot = bike.ragdoll->findBone(4);
    ASSERT_TRUE(foot && foot->parent());
    EXPECT_EQ(foot->parent()->id(), 2);

    // The shin that has no body is drawn between its thigh and its foot.
    physics.step(0.1f);
    bike.InitiatePhysics();
    const auto& m = bike.riderHierarchy->matrices();
    // Matrix indices run one below the bone ids here: m[1] is the thigh (2) and m[2] the shin (3).
    // The shin's place is its own frame's matrix carried by that of the thigh.
    const Matrix expected = multiply(bike.riderHierarchy->nodes()[2].frame->matrix(), m[1]);
    EXPECT_NEAR(length(m[2].pos - expected.pos), 0, 1e-4f);
}

TEST_F(Crash, MakingTheBodiesSaysWhetherTheyExist) {
    EIBike& bike = rider(BikeControlMode::OwnRider, {}, false);
    EXPECT_FALSE(bike.CreatePhysicsBodies(nullptr, false)) << "no physics world";
    EXPECT_TRUE(bike.CreatePhysicsBodies(&physics, false));
    EXPECT_TRUE(bike.CreatePhysicsBodies(&physics, true)) << "the hull is kept and the ragdoll made";
    EXPECT_TRUE(bike.ragdoll);

    EIBike& noHull = rider(BikeControlMode::BySpeed, {0, 0, 20}, false);
    noHull.collisionClump.reset();
    EXPECT_FALSE(noHull.CreatePhysicsBodies(&physics, false)) << "no collision model, no vehicle body";
    EIBike& noSkeleton = rider(BikeControlMode::BySpeed, {0, 0, 40}, false);
    // The bone tree is needed for the ragdoll alone, so the hull can still be made without it.
    noSkeleton.boneTree.reset();
    EXPECT_TRUE(noSkeleton.CreatePhysicsBodies(&physics, false));
    EXPECT_FALSE(noSkeleton.CreatePhysicsBodies(&physics, true)) << "no skeleton, no ragdoll";
}

TEST_F(Crash, WithoutAPhysicsWorldTheRiderOnlyTakesTheBikesPlace) {
    EIBike& bike = rider(BikeControlMode::OwnRider, {3, 0, 50}, false);
    // Moves the rider's model away from the bike, so that its arrival at (3, 0, 50) can only come
    // from InitiatePhysics.
    bike.riderClump->frame()->translate({0, 9, 0}, CombineOp::Replace);
    crash(bike, 20);
    bike.InitiatePhysics();
    EXPECT_EQ(bike.ragdoll, nullptr);
    EXPECT_EQ(bike.vehicleBody, nullptr);
    EXPECT_FALSE(bike.physicsPending);
    EXPECT_EQ(bike.riderClump->frame()->ltm().pos, (V3d{3, 0, 50}));
}

TEST_F(Crash, AResetTakesTheRagdollAwayAndTheNextCrashFliesAgain) {
    EIBike& bike = rider(BikeControlMode::OwnRider, {});
    crash(bike, 20);
    bike.InitiatePhysics();
    // Kept to show that the reset and the second crash go on with the same hull body instead of a
    // new one.
    physics::Body* body = bike.vehicleBody;
    ASSERT_TRUE(bike.ragdoll && body);
    const std::size_t bodies = physics.bodyCount();

    bike.ResetToDistance(-1);
    EXPECT_EQ(bike.ragdoll, nullptr);
    EXPECT_TRUE(bike.ragdollBones.empty());
    EXPECT_TRUE(body->isFrozen());
    // The reset sets the flag that the first crash cleared; with it the next crash is decided
    // afresh.
    EXPECT_TRUE(bike.physicsPending);
    EXPECT_EQ(bike.riderHierarchy->boneSpace, HAnimHierarchy::BoneSpace::Skeleton);
    EXPECT_EQ(physics.bodyCount(), 1u) << "the bike's body stays";

    crash(bike, 20);
    bike.InitiatePhysics();
    EXPECT_TRUE(bike.ragdoll);
    EXPECT_EQ(bike.vehicleBody, body);
    EXPECT_FALSE(body->isFrozen());
    // The second flight has as many bodies as the first, so no bone of the old ragdoll is left in
    // the world.
    EXPECT_EQ(physics.bodyCount(), bodies);
}

// The gain in speed is 100 x offset x time on each axis, and double for a ragdoll bone. The third
// row has an offset of 0 on y, and then x and z get no pull either. For the first row y gains 200
// * dt, less what gravity takes.
TEST(DragSpring, PullsWhileStretchedOnEveryAxisAndARagdollBoneTwiceAsHard) {
    physics::World world;
    struct Case {
        V3d offset;
        bool ragdollBone;
        float pullX;  // ft/s gained along x in one substep
    };
    // A step of this length is a single substep, so the force acts once and the expected gain is
    // one product.
    constexpr float dt = physics::World::kMaxSubstep;
    const Case cases[] = {
        {{1, 2, 3}, false, 100 * dt},
        {{1, 2, 3}, true, 200 * dt},
        {{1, 0, 3}, true, 0},
    };
    for (const Case& c : cases) {
        auto body = world.createBody(physics::Shape::sphere(0.5f, 0.5f, 0.5f));
        body->setMassMatrix(3, 1, 1, 1);
        BodyDrag drag;
        drag.springOffset = c.offset;
        drag.ragdollBone = c.ragdollBone;
        // The callback refers to the drag on the stack; the body is destroyed at the end of the
        // round, before the drag goes out of scope.
        body->setForceCallback([&drag](physics::Body& b) { ApplyDragSpringForceCB(b, drag); });
        world.step(dt);
        EXPECT_NEAR(body->velocity().x, c.pullX, 1e-4f);
        EXPECT_NEAR(body->velocity().y, -physics::World::kGravity * dt + c.pullX * c.offset.y, 1e-4f);
        world.destroyBody(body);
    }
}

// The mouse tool through a camera with a raster: a headless device draws nothing here.
class CrashDrag : public Crash {
protected:
    void SetUp() override {
        // The render engine has to run before the camera and its raster are made. Its calls are
        // chained, so the first that fails stops the rest.
        renderEngine = mv2::world::createGpuRenderEngine();
        ASSERT_TRUE(renderEngine->init(1 << 20) && renderEngine->open(nullptr) && renderEngine->setVideoMode(0) &&
                    renderEngine->start());
        Crash::SetUp();
        node.mainCamera->raster = gpu::Raster::create(320, 240, gpu::RasterType::Camera);
    }
    // Undoes the set-up backwards: the camera goes with its raster while the render engine still
    // runs. Left to the destructors, the engine would go first, as members of the derived class
    // are destroyed before those of the base.
    void TearDown() override {
        Crash::TearDown();
        node.mainCamera.reset();
        if (renderEngine) renderEngine->stop(), renderEngine->term();
    }
    std::unique_ptr<mv2::world::RenderEngine> renderEngine;
};

TEST_F(CrashDrag, TheMouseHoldsABodyOfTheCrashedRiderOnASpringToThePointer) {
    // Two riders fall side by side; the camera looks at the first one's chest from the side.
    EIBike& held = rider(BikeControlMode::OwnRider, {0, 0, 0});
    EIBike& free = rider(BikeControlMode::OwnRider, {30, 0, 0});
    for (EIBike* bike : {&held, &free}) {
        // Almost no speed, so both riders simply fall and a difference in height comes from the
        // spring.
        crash(*bike, 0.01f);
        bike->InitiatePhysics();
    }
    const V3d chest = held.riderHierarchy->matrices()[9].pos;
    // The camera is 12 ft to the side and looks along +x, so pixel (160, 120), the middle of the
    // raster, points at the chest. The other rider stands 30 ft behind the first on that line.
    lookFrom(chest + V3d{-12, 0, 0}, {1, 0, 0});
    gpu::Camera* camera = node.mainCamera.get();

    EXPECT_FALSE(free.DragBodyWithMouse(camera, 160, 120)) << "not this rider's bodies";
    ASSERT_TRUE(held.DragBodyWithMouse(camera, 160, 120));
    ASSERT_TRUE(held.draggedBody && held.draggedBody->ragdollBone());
    const int id = held.draggedBody->ragdollBone()->id();
    EXPECT_TRUE(held.DragBodyWithMouse(camera, 160, 40)) << "the pointer moves up 80 pixels";
    EXPECT_EQ(held.dragPixel, (std::array<int, 2>{160, 40}));
    // 80 of the 120 pixels above the middle are 80 / 120 x 0.5 x 12 = 4 ft at the depth of the
    // chest; the limit of 3 allows for a body nearer to the camera.
    EXPECT_GT(held.bodyDrag->springOffset.y, 3);

    for (int i = 0; i < 10; ++i) {
        physics.step(0.05f);
        // The body moves in each step, so the spring has to be measured again to the same pixel.
        held.DragBodyWithMouse(camera, 160, 40);
    }
    const float heldY = held.draggedBody->matrix().pos.y;
    const float freeY = free.ragdoll->findBone(id)->body().matrix().pos.y;
    EXPECT_GT(heldY, freeY + 1) << "the held body is pulled up while the other falls";

    held.ReleaseDraggedBody();
    EXPECT_EQ(held.draggedBody, nullptr);
    EXPECT_FALSE(held.bodyDrag);
}

}  // namespace
}  // namespace mv2::riders
