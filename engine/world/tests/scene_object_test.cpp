#include "engine/world/scene_object.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/tests/shader_pipeline_fixture.h"
#include "platform/scene/stream.h"
#include "tools/coursegen/models.h"

#include <cmath>

namespace mv2::world::testing {
namespace {

using scene::V3d;

// A ground plane through the origin rising `grade` percent along +z, 200 ft each way.
std::unique_ptr<scene::World> slopedGround(float gradePercent) {
    auto world = flatGround(200);
    const float rise = std::tan(std::asin(gradePercent / 100));
    for (auto& v : world->sectors()[0]->vertices) v.y = v.z * rise;
    world->sectors()[0]->buildCollision();
    return world;
}

class SceneObjectTest : public WorldTest {
protected:
    void SetUp() override {
        device = std::make_unique<EngineImplementation>(
            std::make_unique<FakeRenderEngine>(std::vector<FakeAdapter>{{"Test adapter", {{0, 0, 32, 0}}}}));
        game->GameData->Volume = 100;
    }
    std::string folder() const { return root.path().string() + "/"; }
    // The bike as a prop: its model, and as asked its UV animations and its clip.
    std::string writeBike(bool uva, bool anm) {
        const std::string name = std::string("bike") + (uva ? "u" : "") + (anm ? "a" : "");
        const std::string path = folder() + name + ".dff";
        EXPECT_TRUE(coursegen::roadBike("Base")->writeFile(path));
        if (uva) {
            EXPECT_TRUE(scene::writeFileWith(folder() + name + ".uva", [](scene::Stream& s) {
                return coursegen::roadBikeUVAnims()->streamWrite(s);
            }));
        }
        if (anm) {
            EXPECT_TRUE(coursegen::roadBikeClip(0)->writeFile(folder() + name + ".anm"));
        }
        return path;
    }
    std::unique_ptr<EISceneObject> bike(bool uva = true, bool anm = true) {
        const std::string path = writeBike(uva, anm);
        return std::make_unique<EISceneObject>(game->GameData.get(), device.get(), path.c_str(), folder().c_str(),
                                               false);
    }
    std::unique_ptr<EngineImplementation> device;
};

TEST_F(SceneObjectTest, AModelLoadsWithItsUVAnimationsAndItsClip) {
    const auto before = scene::UVAnimDictionary::current();
    auto prop = bike();
    ASSERT_TRUE(prop->clump);
    EXPECT_TRUE(prop->ownsClump);
    EXPECT_EQ(scene::UVAnimDictionary::current(), before);  // the model's dictionary was current only while it loaded
    ASSERT_TRUE(prop->uvAnimDictionary);
    // The wheels share one animated material; every other slot stays empty.
    EXPECT_GE(prop->UVAnimatedMaterialCount(), 1);
    EXPECT_GT(prop->uvAnimMaterials.size(), static_cast<std::size_t>(prop->UVAnimatedMaterialCount()));
    for (const auto& atomic : prop->clump->atomics())
        for (const auto& material : atomic->geometry()->materials)
            if (material->texture) {
                EXPECT_EQ(material->texture->filter(), scene::FilterMode::MipLinear);
            }
    ASSERT_TRUE(prop->hierarchy);
    EXPECT_EQ(prop->hierarchy->currentAnim(), prop->animation);
    EXPECT_TRUE(prop->hierarchy->flags & scene::hanim_flag::UpdateModellingMatrices);
    EXPECT_GT(prop->collisionSphere.radius, 1.0f);
    EXPECT_FLOAT_EQ(prop->wheelCircumference, 6.2831855f);

    auto plain = bike(false, false);
    ASSERT_TRUE(plain->clump);
    EXPECT_EQ(plain->UVAnimatedMaterialCount(), 0);
    EXPECT_FALSE(plain->animation);
    EXPECT_FALSE(plain->hierarchy);
}

TEST_F(SceneObjectTest, AMissingModelLeavesAnObjectThatDoesNothing) {
    const std::string missing = folder() + "none.dff";
    EISceneObject prop(game->GameData.get(), device.get(), missing.c_str(), folder().c_str(), false);
    EXPECT_FALSE(prop.clump);
    EXPECT_FALSE(prop.HitsLine({{0, 0, -10}, {0, 0, 10}}));
    EXPECT_EQ(prop.GetGroundGrade(), 0);
    prop.Update(0.1f, 0, 10);
    prop.Render();
    prop.RenderShadowRaster(nullptr);
    EXPECT_FALSE(prop.LoadSound((folder() + "none.wav").c_str()));
    prop.PlaySound();
}

TEST_F(SceneObjectTest, APlayOnceClipHoldsItsLastPoseUntilTheObjectIsAddedAgain) {
    auto prop = bike();
    prop->SetPlayOnce(true);
    EXPECT_EQ(prop->AddToRenderList(true), 0);
    EXPECT_EQ(game->RenderList, (std::vector<EISceneObject*>{prop.get()}));
    EXPECT_EQ(prop->renderListIndex, 0);
    const float duration = prop->animation->duration();
    prop->Update(duration * 0.5f, 0, 0);
    EXPECT_FLOAT_EQ(prop->hierarchy->currentTime(), duration * 0.5f);
    prop->Update(duration, 0, 0);  // past the end: the pose is no longer set
    EXPECT_FLOAT_EQ(prop->hierarchy->currentTime(), duration * 0.5f);
    EXPECT_EQ(prop->AddToRenderList(true), 1);  // appended again, from the start
    EXPECT_EQ(prop->animationTime, 0);
    prop->Update(duration * 0.25f, 0, 0);
    EXPECT_FLOAT_EQ(prop->hierarchy->currentTime(), duration * 0.25f);
    // Without `animate` the clip stands.
    prop->AddToRenderList(false);
    prop->Update(duration * 0.25f, 0, 0);
    EXPECT_FLOAT_EQ(prop->hierarchy->currentTime(), duration * 0.25f);
}

TEST_F(SceneObjectTest, TheTextureAnimationPlaysByTheDistanceCovered) {
    auto prop = bike();
    ASSERT_GE(prop->UVAnimatedMaterialCount(), 1);
    const struct {
        float dt, speed, time;
    } cases[] = {
        {0.5f, 0, 0},                                                    // standing: nothing
        {1, 1, 1.4666667f / 6.2831855f * 1.33333f},                      // 1.47 ft of a 2 pi ft turn
        {1, 10, (14.666667f - 2 * 6.2831855f) / 6.2831855f * 1.33333f},  // whole turns fall away
        {0, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        prop->uvAnimTime = 0;
        prop->speed = c.speed;
        prop->Update(c.dt, 0, c.speed);
        EXPECT_NEAR(prop->uvAnimTime, c.time, 1e-4);
        if (c.time > 0) {
            EXPECT_NEAR(prop->uvAnimMaterials[0]->uvAnims[0]->time(), c.time, 1e-4);
        }
    }
    prop->uvAnimTime = 1.3f;
    prop->speed = 1;
    prop->Update(1, 0, 1);  // past a whole cycle, one cycle falls away
    EXPECT_NEAR(prop->uvAnimTime, 1.3f + 1.4666667f / 6.2831855f * 1.33333f - 1.33333f, 1e-4);
}

class PathTest : public SceneObjectTest {
protected:
    void SetUp() override {
        SceneObjectTest::SetUp();
        ground = flatGround(500);
        const V3d points[] = {{0, 0, -200}, {0, 0, 0}, {0, 0, 200}, {0, 0, 400}};
        straight = scene::Spline::create(scene::SplineType::Open, points);
        prop = bike(false, false);
        prop->path = straight.get();
        prop->pathLength = straight->length();
        prop->collisionWorld = ground.get();
    }
    V3d position() const { return prop->clump->frame()->matrix().pos; }
    std::unique_ptr<scene::World> ground;
    std::unique_ptr<scene::Spline> straight;
    std::unique_ptr<EISceneObject> prop;
};

TEST_F(PathTest, TheObjectClosesOnThePointAheadOfTheLeadAndFollowsItsTargetSpeed) {
    prop->speed = 10;
    prop->pathDistance = 100;
    prop->Update(0.1f, 200, 10);
    // Behind the aim point (215 ft) it speeds up by the gap times dt.
    const float next = 100 + 0.1f * 10 * 1.4666667f;
    const float speed = (215 - next) * 0.1f + 10;
    EXPECT_NEAR(prop->speed, speed, 1e-4);
    EXPECT_NEAR(prop->pathDistance, 100 + speed * 0.1f * 1.4666667f, 1e-3);
    EXPECT_NEAR(position().y, 0, 0.01f);  // on the ground

    // Where its next position is the aim point, distance and speed stay.
    prop->speed = 10;
    prop->pathDistance = 100;
    prop->Update(0.5f, 100 + 0.5f * 10 * 1.4666667f - 15, 10);
    EXPECT_FLOAT_EQ(prop->pathDistance, 100);
    EXPECT_FLOAT_EQ(prop->speed, 10);

    // The speed follows the target at five per second (off the path, where nothing else moves it).
    prop->path = nullptr;
    prop->speed = 0;
    prop->Update(0.1f, 0, 10);
    EXPECT_FLOAT_EQ(prop->speed, 5);
}

TEST_F(PathTest, ANegativeTargetPlacesTheObjectAtTheLeadDistance) {
    prop->Update(0.1f, 50, -1);
    EXPECT_FLOAT_EQ(prop->pathDistance, 50);
    EXPECT_FLOAT_EQ(prop->speed, 0);
    const auto at50 = straight->findPosition(scene::SplinePath::Smooth, 50 / prop->pathLength);
    EXPECT_NEAR(position().z, at50->z, 0.5f);
    // A distance beyond the path's length is wrapped into it for placement.
    prop->Update(0.1f, prop->pathLength + 50, -1);
    EXPECT_FLOAT_EQ(prop->pathDistance, prop->pathLength + 50);
    EXPECT_NEAR(position().z, at50->z, 0.5f);
    // Sideways by the lateral offset, along the object's right.
    prop->lateralOffset = -4;
    prop->Update(0.1f, 50, -1);
    EXPECT_NEAR(std::fabs(position().x), 4, 0.01f);
}

TEST_F(PathTest, ABankingObjectLeansIntoCurvesUpToTwentyDegrees) {
    // A closed circle of 100 ft radius.
    std::vector<V3d> circle;
    for (int i = 0; i < 16; ++i)
        circle.push_back({100 * std::cos(i * scene::kPi / 8), 0, 100 * std::sin(i * scene::kPi / 8)});
    auto ring = scene::Spline::create(scene::SplineType::Closed, circle);
    prop->banks = true;
    const struct {
        const char* name;
        const scene::Spline* path;
        float speed, dt;
        float least, most;  // of |bankAngle|
    } cases[] = {
        {"straight", straight.get(), 20, 0.2f, 0, 0},
        {"a gentle lean", ring.get(), 5, 0.2f, 0.01f, 19.9f},
        {"held to twenty", ring.get(), 60, 0.2f, 20, 20},
        {"held to twenty at two frames a second", ring.get(), 60, 0.5f, 20, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prop->path = c.path;
        prop->pathLength = c.path->length();
        prop->smoothedBank = 0;
        prop->speed = c.speed;
        prop->pathDistance = 30;
        prop->Update(c.dt, 30 + c.speed * c.dt * 1.4666667f - 15, c.speed);
        EXPECT_GE(std::fabs(prop->bankAngle), c.least);
        EXPECT_LE(std::fabs(prop->bankAngle), c.most + 1e-4);
        // The lean turns the object about its heading: its up leaves the vertical.
        const float upY = prop->clump->frame()->matrix().up.y;
        if (c.least > 0) {
            EXPECT_LT(upY, 1 - 1e-6f);
        }
    }
    // Its speed, too, reaches its target in a slow frame without passing it (off a
    // path, where nothing else moves it).
    prop->path = nullptr;
    prop->pathLength = 0;
    prop->speed = 0;
    prop->Update(0.5f, 30, 20);
    EXPECT_FLOAT_EQ(prop->speed, 20);
}

TEST_F(SceneObjectTest, LinesHitTheSphereUpToOneAndAHalfLengthsAway) {
    auto prop = bike(false, false);
    prop->SetCollisionRadius(1);
    prop->SetCollisionHeight(2);
    // A line of 1 ft along +z through the sphere's centre (0, 2, 0) enters it at z = -1,
    // t = -1 - start: 1.4 and 1.6 lengths on, one starting inside, one 2.5 lengths past.
    const struct {
        float startZ;
        bool hits;
    } cases[] = {{-2.4f, true}, {-2.6f, false}, {0, true}, {1.5f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startZ);
        const V3d start{0, 2, c.startZ};
        EXPECT_EQ(prop->HitsLine({start, start + V3d{0, 0, 1}}), c.hits);
    }
}

TEST_F(SceneObjectTest, TheGroundGradeIsCutToOneDecimalAndHalvedWithoutFullGrades) {
    auto prop = bike(false, false);
    const struct {
        float grade;
        bool fullGrades;
        float reported;
    } cases[] = {{0, true, 0}, {7.46f, true, 7.4f}, {7.46f, false, 3.7f}, {-5.0f, true, -5.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grade);
        auto ground = slopedGround(c.grade);
        prop->collisionWorld = ground.get();
        game->GameData->ActualHeightScale = c.fullGrades;
        prop->clump->frame()->matrix() = scene::Matrix::translation({0, 3, 0});
        EXPECT_NEAR(prop->GetGroundGrade(), c.reported, 1e-4);
    }
    // Over no ground: 0.
    auto far = flatGround(10);
    prop->collisionWorld = far.get();
    prop->clump->frame()->matrix() = scene::Matrix::translation({100, 3, 0});
    EXPECT_EQ(prop->GetGroundGrade(), 0);
}

}  // namespace
}  // namespace mv2::world::testing
