/*
 * Builds complete riders from generated course and character files and checks what the EIBike
 * constructor makes of them, then draws some and inspects the pixels. A test calls loadCourse()
 * first, then sets the files, settings and random draws that the constructor reads, and only then
 * calls rider(). The loading tests compare texture names, clip counts, wheel measures and
 * placement, including what remains when files are missing or names are out of range. The drawing
 * tests add a parallel camera beside a rider and sample a grid of points fixed to the bike, so
 * that poses, hidden models and debug boxes can be told apart by colour.
 */
#include "engine/core/course_description.h"
#include "engine/core/ride_history.h"
#include "engine/core/working_folder.h"
#include "engine/riders/bike_model_callbacks.h"
#include "engine/riders/bone_tree.h"
#include "engine/riders/tests/bike_fixture.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/render_engine.h"
#include "engine/world/shader_pipeline_projected_shadow.h"
#include "platform/gpu/camera.h"
#include "platform/gpu/device.h"
#include "platform/gpu/raster.h"
#include "platform/physics/world.h"
#include "platform/scene/hanim.h"
#include "platform/scene/image.h"
#include "platform/scene/spline.h"
#include "platform/scene/tex_dictionary.h"
#include "platform/scene/world.h"
#include "testing/temp_data_root.h"
#include "tools/coursegen/course_generator.h"
#include "tools/coursegen/terrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>

namespace mv2::riders {
namespace {
using namespace mv2::scene;
namespace fs = std::filesystem;

// The texture names of a model's materials.
std::set<std::string> textureNames(const Clump& clump) {
    // A set folds repeated names together, so comparing it with a single name proves that every
    // textured material uses that one texture. Materials without a texture are skipped.
    std::set<std::string> names;
    for (const auto& atomic : clump.atomics())
        for (const auto& material : atomic->geometry()->materials)
            if (material->texture) names.insert(material->texture->name());
    return names;
}

// Riders of a course that coursegen writes into a temporary data folder, loaded
// through a headless rendering device.
class RiderLoading : public ::testing::Test {
protected:
    void SetUp() override {
        // A started engine on the headless device, as the rendering device starts one.
        renderEngine = mv2::world::createGpuRenderEngine();
        // The chain stops at the first step that fails, and the order matters: the engine is
        // initialised, opened, given a video mode and then started. The device fetched below
        // belongs to this engine.
        ASSERT_TRUE(renderEngine->init(1 << 20) && renderEngine->open(nullptr) && renderEngine->setVideoMode(0) &&
                    renderEngine->start());
        device = renderEngine->device();
        ASSERT_TRUE(device);
        engine.d3dDevice = device;
        mv2::core::setWorkingFolder(root.path());
        TexDictionary::setCurrent(TexDictionary::create());
        // The own rider's drinkInterval comes out as 600, sixty times this value.
        services.personal.DrinkInterval = 10;
    }
    void TearDown() override {
        // Riders were given raw pointers to the world, spline, course and game, so they go first.
        // The renderer then has to forget the world while the world and the device still exist,
        // and the engine stops last. `world` is null if a course was not loaded.
        bikes.clear();
        EIProjectedShadow::DestroySharedCameras();
        if (world) device->renderer().forget(*world);
        TexDictionary::setCurrent(nullptr);
        UVAnimDictionary::setCurrent(nullptr);
        setImagePath("");
        mv2::core::setWorkingFolder({});
        if (renderEngine) renderEngine->stop(), renderEngine->term();
    }

    // Writes and reads the course of a sport, with a sun and an ambient light.
    void loadCourse(int sport) {
        // A failed ASSERT in this helper returns from the helper but not from the test that called
        // it, so the test body carries on with whatever was loaded.
        ASSERT_FALSE(coursegen::generateCourse({root.path(), 1, "Demo", sport}).courseId.empty());
        ASSERT_TRUE(ReadCourseDescription(&course, &game, sport, 0));
        // The first eight characters of TexturePath are cut off and the "Courses" folder of the
        // temporary root takes their place. A path shorter than eight characters would make substr
        // throw.
        setImagePath((root.path() / "Courses" / course.TexturePath.substr(8)).string());
        world = World::readFile(mv2::core::workingFile(course.BSP.c_str()).string());
        ASSERT_TRUE(world);
        spline = coursegen::courseSpline();
        // The services and the game record have to agree on the length; both take it from the
        // spline that the riders are placed on.
        services.courseLength = game.Length = spline->length();
        sunFrame = Frame::create();
        sunFrame->rotate({1, 0, 0}, 60, CombineOp::Replace);  // shining down and forward
        sun = Light::create(LightType::Directional);
        sun->color = {0.8f, 0.8f, 0.8f, 1};
        sun->setFrame(sunFrame.get());
        ambient = Light::create(LightType::Ambient);
        ambient->color = {0.5f, 0.5f, 0.5f, 1};
        world->addLight(*sun);
        world->addLight(*ambient);
        // The cameras every projected shadow shares, as course preparation makes them.
        ASSERT_TRUE(EIProjectedShadow::CreateSharedCameras(sun.get(), true, 8));
    }

    // Constructs a rider from the record in `characters[slot]`. Gender and type are written here,
    // while a pacer's File has to be in the record before the call, because the constructor reads
    // it.
    EIBike& rider(int slot, BikeControlMode mode, int gender, int bikeType = 0, const char* choice = "",
                  float start = 100) {
        characters[slot].Gender = gender;
        characters[slot].BikeType = bikeType;
        float distance = start;
        // The sport is CharStyle divided by 100, so a style in the 200s gives sport 2. It is
        // stored in `game` in the same expression that passes it on.
        bikes.push_back(std::make_unique<EIBike>(game.Sport = course.CharStyle / 100, mode, slot, &engine, &game,
                                                 &course, &characters[slot], 0, true, world.get(), spline.get(), choice,
                                                 &distance));
        // The vector holds pointers, so a returned reference stays valid when later riders make
        // the vector grow. It ends with bikes.clear().
        return *bikes.back();
    }

    mv2::testing::TempDataRoot root;
    testing::FakeBikeServices services;
    testing::ScriptedRandom random;
    std::unique_ptr<mv2::world::RenderEngine> renderEngine;
    gpu::Device* device = nullptr;
    EngineImplementation engine;
    _GameStruct game;
    _CourseDataStruct course;
    // A fixed array keeps the records' addresses stable, which matters because riders are given
    // pointers into it.
    std::array<_CharacterDataStruct, 32> characters{};
    std::unique_ptr<World> world;
    std::unique_ptr<Spline> spline;
    std::unique_ptr<Frame> sunFrame;
    std::unique_ptr<Light> sun, ambient;
    // Declared last, so the riders are destroyed before the world, spline and records they point
    // to, even without TearDown.
    std::vector<std::unique_ptr<EIBike>> bikes;
};

TEST_F(RiderLoading, ARoadRiderTakesItsSlotColourPartsClipsAndPlace) {
    loadCourse(0);
    game.StartFeet = 100;
    EIBike& own = rider(0, BikeControlMode::OwnRider, 1);
    EIBike& other = rider(2, BikeControlMode::BySpeed, 0);

    ASSERT_TRUE(own.vehicleClump && own.riderClump && other.vehicleClump && other.riderClump);
    // The slot picks the colour: slot 0 is red and slot 2 blue, with green and yellow for slots 1
    // and 3 in the tests below. Gender 1 takes the male model and 0 the female one.
    EXPECT_EQ(textureNames(*own.vehicleClump).count("RoadBike02_Red"), 1u);
    EXPECT_EQ(textureNames(*own.vehicleClump).count("RoadBikeBase"), 0u) << "the base texture is replaced";
    EXPECT_EQ(textureNames(*other.vehicleClump).count("RoadBike02_Blue"), 1u);
    EXPECT_EQ(textureNames(*own.riderClump), std::set<std::string>{"RoadRiderMale_Red"});
    EXPECT_EQ(textureNames(*other.riderClump), std::set<std::string>{"RoadRiderFemale_Blue"});

    EXPECT_EQ(own.wheelCount, 2);
    // The wheels have a radius of 1.1 ft, which gives a circumference of about 6.91 ft. The half
    // length is the wheelbase plus one wheel diameter, halved: (3.4 + 2.2) / 2 = 2.8 ft.
    EXPECT_NEAR(own.wheelCircumference, 2 * kPi * 1.1f, 1e-3f);
    EXPECT_NEAR(own.wheelBase[0], 3.4f, 1e-3f);
    EXPECT_NEAR(own.halfLength, (3.4f + 2.2f) / 2, 1e-3f);
    EXPECT_TRUE(own.bottleAtomic && own.bottleModel && own.handGripBone.exists);
    ASSERT_EQ(own.uvAnims.size(), 1u);
    EXPECT_EQ(own.uvAnims[0]->name(), "spokes");

    EXPECT_EQ(own.vehicleAnimFiles, 12);
    EXPECT_EQ(own.vehicleAnimCount, 12);
    EXPECT_EQ(own.animDurations.size(), 12u);
    // Files and clips are counted apart: thirteen files match, but twelve count as riding clips,
    // in step with the vehicle's twelve.
    EXPECT_EQ(own.riderAnimFiles, 13) << "the crash clip matches the clips' pattern too";
    EXPECT_EQ(own.riderAnimCount, 12);
    EXPECT_TRUE(own.crashClump && own.crashAnim && own.crashBoneTree);
    EXPECT_EQ(own.riderHierarchy->flags, hanim_flag::UpdateLtms)
        << "the crash model's clip takes over the world matrices";

    EXPECT_TRUE(own.handlebarsClump) << "the own road rider sees its handlebars";
    EXPECT_EQ(own.handlebarsAnimCount, 2);
    EXPECT_FALSE(other.handlebarsClump);
    EXPECT_TRUE(own.history);
    EXPECT_FALSE(other.history);
    ASSERT_TRUE(own.boneTree);
    EXPECT_EQ(own.boneTree->GetBoneCount(), 21);
    EXPECT_EQ(own.drinkInterval, 600);
    EXPECT_EQ(own.cameraMode, 0) << "the own rider's first-person frame is asked for at once";

    // On the spline at the start distance, the rider on its vehicle.
    const V3d expected = *spline->findPosition(SplinePath::Smooth, 100 / spline->length());
    const V3d placed = own.vehicleClump->frame()->ltm().pos;
    EXPECT_NEAR(placed.x, expected.x, 0.05f);
    EXPECT_NEAR(placed.z, expected.z, 0.05f);
    EXPECT_EQ(own.riderClump->frame()->matrix().pos, own.vehicleClump->frame()->matrix().pos);
    EXPECT_FLOAT_EQ(other.lapDistance, 100) << "slot 2 starts in the front row, at the game's start";
    EXPECT_FLOAT_EQ(other.lateralOffset, 2.2f);
}

TEST_F(RiderLoading, RidersStartTheirClipsAtRandomTimes) {
    loadCourse(0);
    // Draws are used up in the order the riders are built, three for each: the first takes 7, 0, 0
    // and the second starts with 0, 40. The 40 becomes a start time of 0.40 s, so the draw counts
    // hundredths of a second.
    random.values = {7, 0, 0, 0, 40};  // idle timer, start time and drinking time of each
    EIBike& first = rider(1, BikeControlMode::BySpeed, 1);
    EIBike& second = rider(2, BikeControlMode::BySpeed, 1);
    EXPECT_EQ(first.idleAnimTimer, 5 + 7);
    EXPECT_FLOAT_EQ(first.vehicleHierarchy->currentTime(), 0);
    EXPECT_FLOAT_EQ(second.vehicleHierarchy->currentTime(), 0.40f);
    EXPECT_FLOAT_EQ(second.riderHierarchy->currentTime(), 0.40f) << "rider and vehicle move together";
}

TEST_F(RiderLoading, MissingFilesLeaveTheirMembersEmpty) {
    loadCourse(0);
    const fs::path folder = root.path() / "Characters" / "RoadBike";
    // Without its twelve vehicle clips the rider falls back to one duration of 1.3333 s and a
    // count of 1, while vehicleAnims stays empty. A count above zero is therefore no proof that
    // there is a clip to index.
    for (int n = 1; n <= 12; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "RoadBike01-%02d.anm", n);
        fs::remove(folder / name);
    }
    fs::remove(folder / "RoadRiderFemale.dff");
    EIBike& bare = rider(1, BikeControlMode::OwnRider, 0);
    EXPECT_EQ(bare.animDurations, std::vector<float>{1.3333f});
    EXPECT_EQ(bare.vehicleAnimCount, 1);
    EXPECT_TRUE(bare.vehicleAnims.empty());
    EXPECT_FALSE(bare.riderClump);
    EXPECT_FALSE(bare.boneTree);
    EXPECT_FALSE(bare.history) << "no rider model, no recorded ride";
    ASSERT_TRUE(bare.vehicleClump);

    characters[3].File = ".\\Pacers\\missing.m2p";
    // Gender 1 uses the male model, which was not removed, so the missing history here comes from
    // the unreadable pacer file and not from a missing model.
    EIBike& lost = rider(3, BikeControlMode::Pacer, 1);
    EXPECT_EQ(lost.controlMode, BikeControlMode::BySpeed) << "a pacer whose file does not read rides by speed";
    EXPECT_FALSE(lost.history);
}

TEST_F(RiderLoading, APacerRidesItsRecordedRideFromTheDataFolder) {
    loadCourse(0);
    services.global.DataPath = root.path().string() + "/";
    fs::create_directories(root.path() / "Pacers");
    EIHistory recorded;
    // Twenty samples half a second apart, from 0 to 9.5 s. Save returns a set of flags, so the
    // result is tested with a mask.
    for (int i = 0; i < 20; ++i) recorded.AddSample(Matrix::identity(), 0, 10, i * 0.5f, 120, 80, 200, 1, 100);
    ASSERT_TRUE(recorded.Save((root.path() / "Pacers" / "ride.m2p").string(), 100, 10, 1) & EIHistory::kSavedHistory);
    characters[4].File = ".\\Pacers\\ride.m2p";
    EIBike& pacer = rider(4, BikeControlMode::Pacer, 1);
    EXPECT_EQ(pacer.controlMode, BikeControlMode::Pacer);
    ASSERT_TRUE(pacer.history);
    EXPECT_TRUE(pacer.freeSteering) << "the ride was recorded steering freely";
    // The same recording exists in the data folder, but this path climbs out of it with "..", so
    // the rider falls back to riding by speed.
    characters[5].File = ".\\..\\Pacers\\ride.m2p";
    EXPECT_EQ(rider(5, BikeControlMode::Pacer, 1).controlMode, BikeControlMode::BySpeed)
        << "a pacer file names a place inside the data folder";
}

TEST_F(RiderLoading, TypesAndGendersOutsideTheCourseListsTakeItsFirstModels) {
    loadCourse(0);
    // Gender 9 and type 7 are out of range. Both fall back to the first entry of their list, which
    // for gender is the female model, while the colour still follows the slot: 3 is yellow.
    EIBike& odd = rider(3, BikeControlMode::Network, 9, 7);
    ASSERT_TRUE(odd.vehicleClump && odd.riderClump);
    EXPECT_EQ(textureNames(*odd.vehicleClump).count("RoadBike02_Yellow"), 1u);
    EXPECT_EQ(textureNames(*odd.riderClump), std::set<std::string>{"RoadRiderFemale_Yellow"});
}

TEST_F(RiderLoading, BoatsRunnersAndPedalCarsBuildTheirOwnKinds) {
    loadCourse(2);
    EIBike& shell = rider(1, BikeControlMode::BySpeed, 1, 1);
    EIBike& kayak = rider(2, BikeControlMode::BySpeed, 0, 0);
    // Set after the shell and the kayak are built and before the third boat, so only that one is
    // constructed with the reversed direction.
    course.ReverseDirection[3] = true;
    EIBike& reversed = rider(3, BikeControlMode::BySpeed, 1, 1);
    EXPECT_EQ(shell.vehicleKind, VehicleKind::RowingShell);
    EXPECT_EQ(kayak.vehicleKind, VehicleKind::Kayak);
    EXPECT_EQ(textureNames(*shell.vehicleClump).count("X_Class_Rowing_Shell01_Green"), 1u);
    EXPECT_EQ(textureNames(*kayak.riderClump), std::set<std::string>{"KayakerFemale_Blue"});
    EXPECT_TRUE(shell.boneTree && shell.headFrame) << "a rower can fall as a ragdoll";
    EXPECT_FALSE(kayak.boneTree || kayak.headFrame) << "a paddler cannot";
    EXPECT_EQ(shell.wheelCount, 0);
    const V3d ahead = spline->findMatrix(SplinePath::Smooth, 100 / spline->length())->at;
    // The dot product of two unit vectors is -1 when they point opposite ways. A limit of 0.9
    // either way allows about 26 degrees of deviation from the course direction.
    EXPECT_LT(dot(shell.vehicleClump->frame()->ltm().at, ahead), -0.9f) << "a rower faces backwards";
    EXPECT_GT(dot(reversed.vehicleClump->frame()->ltm().at, ahead), 0.9f) << "unless the course runs in reverse";
    EXPECT_GT(dot(kayak.vehicleClump->frame()->ltm().at, ahead), 0.9f);

    // The riders hold a pointer to the world, so they have to go before it is replaced by the next
    // course.
    bikes.clear();
    world.reset();
    loadCourse(1);
    EIBike& runner = rider(0, BikeControlMode::OwnRider, 1);
    ASSERT_TRUE(runner.vehicleClump);
    EXPECT_EQ(runner.vehicleKind, VehicleKind::Runner);
    EXPECT_EQ(runner.vehicleAnimFiles, 14) << "the male runner's clips";
    // A runner has no separate rider model: the vehicle clump is the runner, so the members that
    // come with a rider model stay empty.
    EXPECT_FALSE(runner.riderClump || runner.boneTree || runner.history);
    EXPECT_FLOAT_EQ(runner.laneWidth, 1.7f);

    bikes.clear();
    world.reset();
    loadCourse(3);
    // For this sport gender 3 selects both the driver and the car, since the type is left at 0.
    EIBike& car = rider(1, BikeControlMode::BySpeed, 3);
    EXPECT_EQ(car.wheelCount, 4);
    EXPECT_TRUE(car.steeringFrame);
    EXPECT_NEAR(car.wheelBase[1], 3.0f, 1e-3f) << "front left to front right";
    EXPECT_EQ(textureNames(*car.riderClump), std::set<std::string>{"Velkid"});
    EXPECT_EQ(textureNames(*car.vehicleClump).count("Velkart"), 1u);
}

TEST_F(RiderLoading, OwnTexturesAndTheOwnNetworkSlot) {
    loadCourse(0);
    const fs::path team = root.path() / "Characters" / "RoadBike" / "Textures" / "Team";
    fs::create_directories(team);
    Image skin;
    skin.width = skin.height = 2;
    // Two by two pixels of four bytes make the 16 bytes filled here.
    skin.pixels.assign(16, 200);
    ASSERT_TRUE(writeImage(skin, (team / "Bike02-02.dds").string()));
    ASSERT_TRUE(writeImage(skin, (team / "male_blue.DDS").string())) << "found without regard to case";
    // A Network rider whose slot equals mySlot is the user's own, which is what makes it half
    // transparent. Slot 12 takes the blue skin, the same colour as slot 2.
    services.mySlot = 12;
    EIBike& own = rider(12, BikeControlMode::Network, 1, 0, "Characters\\RoadBike\\Textures\\Team");
    const std::string folder = (root.path() / "Characters/RoadBike/Textures/Team").string();
    // A texture from the chosen folder is named by its full path without the extension, with
    // forward slashes even though the choice was written with backslashes.
    EXPECT_EQ(textureNames(*own.vehicleClump).count(folder + "/Bike02-02"), 1u);
    EXPECT_EQ(textureNames(*own.riderClump), std::set<std::string>{folder + "/male_blue"});
    for (const auto& atomic : own.riderClump->atomics()) {
        EXPECT_TRUE(atomic->geometry()->hasFlag(geometry_flag::ModulateMaterialColor));
        EXPECT_EQ(atomic->geometry()->materials[0]->color.alpha, 127) << "the own network rider is half transparent";
        EXPECT_TRUE(atomic->geometry()->materials[0]->texture->image());
    }
    // Two choices separated by a bar, both leading upwards with "..". Neither is used, so the
    // standard blue skin stays, and being in a slot other than mySlot this rider stays opaque.
    EIBike& outside = rider(2, BikeControlMode::Network, 1, 0, "../Textures/a.dds|../../b.dds");
    EXPECT_EQ(textureNames(*outside.riderClump), std::set<std::string>{"RoadRiderMale_Blue"});
    EXPECT_EQ(outside.riderClump->atomics()[0]->geometry()->materials[0]->color.alpha, 255);
}

// Two riders of the sample course, drawn into one headless frame from the side.
class RiderFrame : public RiderLoading {
protected:
    void SetUp() override {
        RiderLoading::SetUp();
        loadCourse(0);
    }

    // A camera 12 ft to the side of a rider's frame, a little above it and looking
    // down on the road, along parallel lines: the rider's heading runs straight
    // across the picture.
    void aim(const Matrix& rider, V3d target) {
        constexpr float kPitch = degToRad(12);
        eye = Frame::create();
        Matrix& m = eye->matrix();
        // Looks from the rider's right towards its left, tipped 12 degrees down. The up vector is
        // turned by the same angle, so the two stay perpendicular, and taking the rider's heading
        // as the camera's right makes forward run to the right in the picture.
        m.at = normalized(-rider.right * std::cos(kPitch) - rider.up * std::sin(kPitch));
        m.up = normalized(rider.up * std::cos(kPitch) - rider.right * std::sin(kPitch));
        m.right = rider.at;
        // Backing off 12 ft along the view direction also lifts the eye by 12 * sin(12 degrees),
        // about 2.5 ft above the target.
        m.pos = target - m.at * 12;
        m.update();
        camera = gpu::Camera::create();
        camera->raster = gpu::Raster::create(320, 240, gpu::RasterType::CameraTexture);
        camera->zRaster = gpu::Raster::create(320, 240, gpu::RasterType::ZBuffer);
        camera->setFrame(eye.get());
        camera->projection = gpu::Projection::Parallel;
        // The window is given as half sizes: 16 ft across 320 pixels and 12 ft down 240 both come
        // to 20 pixels a foot.
        camera->setViewWindow(8, 6);  // 20 pixels a foot
        camera->nearClip = 0.5f;
        camera->farClip = 2000;
        camera->setWorld(world.get());
    }

    // This sky must not pass for the blue rider. In the colour test 230 * 5 = 1150 is not above
    // 150 * 8 = 1200, so a sky pixel is rejected.
    static constexpr RGBA kSky{100, 150, 230, 255};

    std::shared_ptr<Image> draw(const std::vector<EIBike*>& riders) {
        // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(camera->beginUpdate());
        camera->clear(kSky, gpu::clear_flag::Image | gpu::clear_flag::Z);
        // The course is drawn first and the riders after it into the same depth buffer. The pixels
        // are read back once the update has ended.
        device->renderer().renderWorld(*world);
        for (EIBike* bike : riders) bike->Render(camera.get());
        camera->endUpdate();
        return camera->raster->readPixels();
    }

    std::pair<int, int> pixelOf(V3d p) const {
        // The middle of the view, (0.5, 0.5), lands on pixel (160, 120). Points outside the
        // picture give coordinates out of range, which grid() checks before reading a pixel.
        const V3d v = transformPoint(p, camera->viewMatrix());  // 0..1 across the picture, seen in parallel
        return {static_cast<int>(v.x * 320), static_cast<int>(v.y * 240)};
    }

    // The points of a grid across a rider's frame (its bike and legs) whose pixels
    // pass the test, in the grid's order.
    std::vector<bool> grid(const Image& image, const EIBike& bike,
                           const std::function<bool(const std::uint8_t*)>& test) const {
        std::vector<bool> points;
        const Matrix& frame = bike.vehicleClump->frame()->ltm();
        // Samples the plane through the middle of the bike (x = 0) every 0.1 ft, from 0.6 to 3.2
        // ft up and 1.2 ft to the front and back.
        for (float y = 0.6f; y < 3.2f; y += 0.1f)
            for (float z = -1.2f; z < 1.2f; z += 0.1f) {
                const auto [x, py] = pixelOf(transformPoint({0, y, z}, frame));
                // A point outside the picture counts as false instead of being left out, so an
                // index means the same spot on every bike and two grids can be compared point by
                // point.
                points.push_back(x >= 0 && x < 320 && py >= 0 && py < 240 && test(image.pixel(x, py)));
            }
        return points;
    }
    static int count(const std::vector<bool>& points) {
        return static_cast<int>(std::count(points.begin(), points.end(), true));
    }

    // A pixel of a slot colour (red 0, blue 2) in light or shade.
    static std::function<bool(const std::uint8_t*)> colour(int channel) {
        return [channel](const std::uint8_t* px) {
            const int others = std::max(px[(channel + 1) % 3], px[(channel + 2) % 3]);
            // The channel has to exceed 40 and be more than 1.6 times the stronger of the other
            // two. A pixel of (100, 50, 50) is red, since 500 > 400, and the ratio lets darker
            // shades of the colour pass as well.
            return px[channel] > 40 && px[channel] * 5 > others * 8;
        };
    }

    std::unique_ptr<Frame> eye;
    std::unique_ptr<gpu::Camera> camera;
};

TEST_F(RiderFrame, TwoRidersOfTheSampleCourseInDifferentPoses) {
    // Clip 1 lasts 2.2857 s: one rider starts at its beginning, with the legs side by
    // side, the other a quarter into it, where they swing furthest apart (each rider
    // draws its idle timer, start time and drinking time). Returns the grid points
    // at which the two riders' pictures differ.
    const auto frameOfTwo = [&](int redStart, int blueStart) {
        bikes.clear();
        // Three draws for each rider, with the start time as the second. A value of 57 means 0.57
        // s, a quarter of 2.2857 s.
        random.values = {0, redStart, 0, 0, blueStart, 0};
        EIBike& red = rider(0, BikeControlMode::BySpeed, 1, 0, "", 100);
        EIBike& blue = rider(2, BikeControlMode::BySpeed, 1, 0, "", 108);
        // The second rider 8 ft ahead of the first, heading the same way as in a line
        // of riders: 160 pixels across the picture from it.
        const Matrix& placed = red.vehicleClump->frame()->ltm();
        // The spline would give the second rider a slightly different place and heading, so it
        // takes over the first one's matrix before being moved forward. Its rider model has a
        // frame of its own, and without SyncRiderToVehicle the body would stay behind.
        blue.vehicleClump->frame()->matrix() = placed;
        blue.vehicleClump->frame()->translate(placed.at * 8, CombineOp::Post);
        blue.SyncRiderToVehicle();
        // Aims at the midpoint between the two, 4 ft from each, which puts the red rider near
        // column 80 and the blue one near column 240.
        aim(placed, placed.pos + placed.at * 4 + placed.up * 2);
        const auto image = draw({&red, &blue});
        const auto redPoints = grid(*image, red, colour(0)), bluePoints = grid(*image, blue, colour(2));
        EXPECT_GT(count(redPoints), 30) << "the red rider is drawn in its colour";
        EXPECT_GT(count(bluePoints), 30) << "the blue rider is drawn in its colour";
        int mismatches = 0;
        for (std::size_t i = 0; i < redPoints.size(); ++i) mismatches += redPoints[i] != bluePoints[i];
        return mismatches;
    };
    // Equal start times give the baseline: differences that come from drawing and not from the
    // pose. The second picture has to exceed twice that plus 10, so a baseline of 5 would require
    // more than 20.
    const int alike = frameOfTwo(57, 57);
    const int apart = frameOfTwo(0, 57);
    // When the variable is set, the picture kept is the last one drawn, with the legs apart.
    if (const char* keep = std::getenv("MV2_KEEP_SCREENSHOT")) writeScreenshot(*camera->raster, keep);
    EXPECT_GT(apart, 2 * alike + 10) << "the legs stand apart where the clips put them (alike " << alike << ")";
}

TEST_F(RiderFrame, TheOwnRiderIsHiddenInFirstPersonUntilItLiesAsARagdoll) {
    EIBike& own = rider(0, BikeControlMode::OwnRider, 1);
    ASSERT_TRUE(own.handlebarsClump);
    const Matrix& placed = own.vehicleClump->frame()->ltm();
    aim(placed, placed.pos + placed.up * 2);
    // GetCameraTarget does more than return a frame: it also stores the camera mode, which the
    // next Render uses to hide or show the rider. That is why it is called before each change of
    // view below.
    EXPECT_EQ(own.GetCameraTarget(0), own.headFrame);
    EXPECT_EQ(count(grid(*draw({&own}), own, colour(0))), 0) << "first person: bike and body hidden";
    EXPECT_EQ(own.GetCameraTarget(12), own.headFrame) << "mode 12 is mode 2, which a road bike sees as mode 0";
    EXPECT_EQ(own.cameraMode, 2);
    EXPECT_EQ(own.GetCameraTarget(3), nullptr);
    EXPECT_EQ(own.GetCameraTarget(1), own.riderClump->frame());
    EXPECT_GT(count(grid(*draw({&own}), own, colour(0))), 30) << "the chase view shows them";

    // This world ends with the test body, before TearDown clears the riders, so the ragdoll has to
    // be released by the calls further down while the world still exists.
    physics::World physics;
    own.physicsWorld = &physics;
    own.ragdoll = physics.createRagdoll();
    own.GetCameraTarget(0);
    EXPECT_GT(count(grid(*draw({&own}), own, colour(0))), 30) << "a ragdoll is seen from any view";
    game.DebugDisplay = true;
    // Grey means channels close to one another. The sky fails, since its red and green are 50
    // apart.
    const auto grey = [](const std::uint8_t* px) {
        return px[0] > 60 && std::abs(px[0] - px[1]) < 12 && std::abs(px[1] - px[2]) < 15;
    };
    const auto debug = draw({&own});
    EXPECT_EQ(count(grid(*debug, own, colour(0))), 0) << "the collision model stands for the bike, no body is drawn";
    EXPECT_GT(count(grid(*debug, own, grey)), 100) << "the collision box";
    // A copy, so raising it does not move the vehicle. The bone keeps only a pointer to this local
    // matrix, so the bone list is emptied before the local goes out of scope.
    Matrix boneAt = own.vehicleClump->frame()->ltm();
    boneAt.pos = boneAt.pos + boneAt.up * 4 + boneAt.right * 1;  // beside the collision box
    EIRagdollBone bone;
    bone.box = {0.6f, 0.6f, 0.6f, -0.6f, -0.6f, -0.6f};
    bone.matrix = &boneAt;
    own.ragdollBones.push_back(bone);
    EXPECT_GT(count(grid(*draw({&own}), own, colour(0))), 0) << "a ragdoll bone's box in red lines";
    own.ragdollBones.clear();
    own.ReleaseResources();
    EXPECT_FALSE(own.ragdoll) << "the ragdoll goes with the rider's resources";
    own.ReleaseResources();  // twice is harmless
}

TEST_F(RiderFrame, ARiderLaysItsShadowUnlessTheCourseHidesIt) {
    EIBike& bike = rider(1, BikeControlMode::BySpeed, 1);
    ASSERT_TRUE(bike.shadow && bike.riderShadow);
    const Matrix& placed = bike.vehicleClump->frame()->ltm();
    aim(placed, placed.pos + placed.up * 2);
    // The hidden case is drawn first, so its count of 0 is checked before this shadow has drawn
    // anything in the test.
    services.shadowsHidden = true;
    draw({&bike});
    EXPECT_EQ(bike.shadow->trianglesDrawn, 0);
    services.shadowsHidden = false;
    draw({&bike});
    EXPECT_GT(bike.shadow->trianglesDrawn, 0) << "laid onto the course under the rider";
    EXPECT_EQ(bike.riderShadow->trianglesDrawn, 0) << "the rider's own shadow serves only its ragdoll";
    // The shadow's raster draws the models unlit; the two wheels, which share one
    // geometry, are lit again afterwards.
    for (Frame* wheel : {bike.wheelFrames[0], bike.wheelFrames[1]})
        EXPECT_TRUE(mv2::riders::FirstAtomicOf(*wheel)->geometry()->hasFlag(geometry_flag::Light));
}

}  // namespace
}  // namespace mv2::riders
