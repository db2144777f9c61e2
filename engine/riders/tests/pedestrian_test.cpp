/*
 * Places walkers on a straight path and checks what they draw at random, where they stand and how
 * they stop for wheels. Each test writes its model, clip and textures to a folder, creates walkers
 * from them with scripted random values, and moves them by calling Update with a time step.
 * StopPedestriansHitByLines only sets the braking and accelerating flags; the speed changes at the
 * next Update. The walkers hold plain pointers to the fixture's path and ground, so a change to
 * the path reaches those already made.
 */
#include "engine/riders/pedestrian.h"
#include "engine/riders/tests/traffic_fixture.h"
#include "platform/scene/image.h"
#include "platform/scene/tex_dictionary.h"
#include "tools/coursegen/course_textures.h"
#include "tools/coursegen/rider_bodies.h"

namespace mv2::riders::testing {
namespace {

// Walkers of a skinned model with its walk cycle beside it, on a straight path of
// 300 ft along +z over flat ground.
class Pedestrian : public TrafficTest {
protected:
    void SetUp() override {
        // The current dictionary is global state, so TearDown clears it once the walkers are gone.
        scene::TexDictionary::setCurrent(scene::TexDictionary::create());
        path = makePath(straightPoints(300), false, 5);
        ASSERT_TRUE(path);
        walkerFile = writeWalker("walker", "Ped_Male_A");
    }
    void TearDown() override {
        walkers.clear();
        scene::TexDictionary::setCurrent(nullptr);
    }

    // A walker model whose skin wears `texture`, its ".anm" and the texture variants A to C.
    std::string writeWalker(const std::string& name, const std::string& texture) {
        const coursegen::BodyShape shape;
        EXPECT_TRUE(coursegen::riderBody(texture, shape)->writeFile(folder() + name + ".dff"));
        EXPECT_TRUE(
            coursegen::riderBodyClip(coursegen::BodyMotion::Running, shape, 1)->writeFile(folder() + name + ".anm"));
        // The last letter of the texture name is replaced: "Ped_Male_A" gives files ending in A, B
        // and C. All three are written for the female too, so her count of two variants does not
        // come from the files.
        for (const char variant : {'A', 'B', 'C'}) {
            const std::string file = folder() + texture.substr(0, texture.size() - 1) + variant + ".png";
            EXPECT_TRUE(scene::writeImage(*coursegen::solidImage(200, 100, 50), file));
        }
        return folder() + name + ".dff";
    }

    // Random values in the order the walker draws them: lane, direction, phase, variant.
    EIPedestrian& walker(int lane, bool reversed, int variant = 0, const std::string& file = {}) {
        // The lane is drawn from 0, hence lane - 1. The 50 is a percentage and starts the walk
        // cycle at its half. Create has to draw in just this order, or the values land in the
        // wrong fields.
        random.values = {lane - 1, reversed ? 1 : 0, 50, variant};
        auto made =
            EIPedestrian::Create(&device, file.empty() ? walkerFile : file, ground.get(), folder(), path.get(), true);
        EXPECT_TRUE(made);
        walkers.push_back(std::move(made));
        return *walkers.back();
    }
    static std::string firstTexture(const EIPedestrian& p) {
        return p.model->atomics().front()->geometry()->materials.front()->texture->name();
    }

    std::unique_ptr<scene::World> ground = flatGround(1000);
    std::unique_ptr<EIPath> path;
    std::string walkerFile;
    std::vector<std::unique_ptr<EIPedestrian>> walkers;
};

TEST_F(Pedestrian, AWalkerTakesItsLaneDirectionPhaseAndTextureVariantAtRandom) {
    EIPedestrian& p = walker(3, true, 2);
    EXPECT_EQ(p.lane, 3);
    EXPECT_FLOAT_EQ(p.sideOffset, -2.5f);
    EXPECT_TRUE(p.reversed);
    EXPECT_FLOAT_EQ(p.targetSpeed, 3.5f);
    EXPECT_TRUE(p.accelerating);
    ASSERT_TRUE(p.walkAnimation && p.hierarchy && p.sceneObject);
    EXPECT_NEAR(p.hierarchy->currentTime(), 0.5f * p.walkAnimation->duration(), 1e-4f);
    EXPECT_EQ(firstTexture(p), "Ped_Male_C");
    EXPECT_EQ(p.modelName, "walker.dff");

    // Each lane lies 1.25 ft further to the same side, and lane 1 is on the path itself: lane 5
    // gives 4 x -1.25 = -5.
    const struct {
        int lane;
        float offset;
    } lanes[] = {{1, 0}, {2, -1.25f}, {4, -3.75f}, {5, -5}};
    for (const auto& l : lanes) EXPECT_FLOAT_EQ(EIPedestrian::SideOffsetOfLane(l.lane), l.offset) << l.lane;

    // Only the variants A and B exist of "Ped_Female_A", whatever its letter case.
    const std::string female = writeWalker("female", "PED_female_a");
    // 3 % 2 = 1 picks B; counting three variants would give 3 % 3 = 0 and so A.
    EXPECT_EQ(firstTexture(walker(1, false, 3, female)), "PED_female_B") << "3 % 2 variants";
    EXPECT_FALSE(EIPedestrian::Create(&device, folder() + "none.dff", ground.get(), folder(), path.get(), true));
}

TEST_F(Pedestrian, WalkersKeepToOneSideWhicheverWayTheyWalkAndStandInThePose) {
    EIPedestrian& forward = walker(3, false);
    EIPedestrian& back = walker(3, true);
    for (EIPedestrian* p : {&forward, &back}) {
        ASSERT_TRUE(p->PlaceAtDistance(100));
        p->speed = p->targetSpeed;
        p->Update(0.1f, nullptr, {});
    }
    const V3d a = forward.ModelFrame()->ltm().pos, b = back.ModelFrame()->ltm().pos;
    // An offset taken from each walker's own heading would put the reversed one on the other side,
    // at the opposite x.
    EXPECT_NEAR(std::fabs(a.x), 2.5f, 1e-3f);
    EXPECT_NEAR(a.x, b.x, 1e-3f) << "both on the same side of the path";
    EXPECT_GT(a.z, 100);
    EXPECT_LT(b.z, 100);

    // On a path of one lane the offset never moves a walker.
    path->lanes = 1;
    forward.Update(0.1f, nullptr, {});
    EXPECT_NEAR(forward.ModelFrame()->ltm().pos.x, 0, 1e-3f);

    const float phase = forward.hierarchy->currentTime();
    forward.Update(0.1f, nullptr, {});
    // The clip time moves on by the time step and wraps at the end of the cycle.
    EXPECT_NEAR(forward.hierarchy->currentTime(), std::fmod(phase + 0.1f, forward.walkAnimation->duration()), 1e-4f)
        << "walking plays the cycle";
    forward.speed = 0;
    // With the flag left on, the next update would speed the walker up again and play the cycle
    // instead of the pose.
    forward.accelerating = false;
    forward.Update(0.1f, nullptr, {});
    EXPECT_FLOAT_EQ(forward.hierarchy->currentTime(), EIPedestrian::kStandingPose);
}

TEST_F(Pedestrian, AWheelThatRunsIntoAWalkerStopsItUntilNoWheelTouchesIt) {
    EIPedestrian& near = walker(1, false);
    EIPedestrian& far = walker(1, false);
    ASSERT_TRUE(near.PlaceAtDistance(50) && far.PlaceAtDistance(200));
    near.speed = far.speed = 3.5f;
    // A wheel's sweep across the walker's collision sphere, 0.5 ft up.
    const V3d at = near.ModelFrame()->ltm().pos;
    const scene::Line sweep{at + V3d{-1, 0.5f, 0}, at + V3d{1, 0.5f, 0}};
    // The empty entry shows that gaps in the list are passed over. The result is the index of the
    // walker hit, or -1 for none.
    std::vector<EIPedestrian*> list{&near, nullptr, &far};
    EXPECT_EQ(StopPedestriansHitByLines(list, std::span(&sweep, 1)), 0);
    EXPECT_TRUE(near.braking && !near.accelerating);
    near.Update(0.1f, nullptr, {});
    EXPECT_EQ(near.speed, 0) << "it stands at its next move";
    EXPECT_FALSE(far.braking);

    // At 3 ft the line passes above the sphere. A sweep that misses is what lets the walker go, so
    // the check must also be run when nothing is touched.
    const scene::Line clear{at + V3d{-1, 3, 0}, at + V3d{1, 3, 0}};
    EXPECT_EQ(StopPedestriansHitByLines(list, std::span(&clear, 1)), -1);
    EXPECT_TRUE(near.accelerating && !near.braking) << "and walks on";
    near.Update(0.1f, nullptr, {});
    // Stopping takes one update, but starting is gradual: 0.1 s at 3.5 ft/s per second gives 0.35.
    EXPECT_NEAR(near.speed, 0.35f, 1e-4f);
}

}  // namespace
}  // namespace mv2::riders::testing
