/*
 * Builds waters from small files on a test device and follows them through their life: Create, a
 * device reset, the release and restore callbacks, and Release. Each test writes a file, checks
 * the result code of Create and then looks at the parts the water holds. Settings passed to create
 * are laid over the stage's defaults, while createFrom uses exactly the text it is given, so only
 * the latter can leave a part out by omission.
 */
#include "engine/RWWater/tests/water_stage.h"
#include "engine/RWWater/water_device_callbacks.h"

namespace {
using mv2::water::testing::ReportCapture;

class Water : public mv2::water::testing::WaterStage {
protected:
    ReportCapture reports;

    // Builds the water from exactly these lines.
    int createFrom(const std::string& text, const mv2::gpu::DeviceCaps* caps = nullptr) {
        const auto path = root.writeFile("water.txt", text).wstring();
        water = std::make_unique<cWater>();
        // Other caps let a test deny a feature while the real device still does the work.
        return water->Create(path.c_str(), device.get(), caps ? caps : &device->caps());
    }
    // The passes are members and not pointers, so having no texture is what shows them released.
    // The config is not looked at, since Release keeps it.
    bool released() const {
        return !water->heightmap && !water->normalmap && !water->grid && !water->engine &&
               !water->reflectionPass.GetTexture() && !water->refractionPass.GetTexture() &&
               !water->depthPass.GetTexture();
    }
};

TEST_F(Water, AnEngineAloneIsAWaterWithNothingElse) {
    ASSERT_EQ(createFrom("[engine type]=sm2\n"), cWater::kReady);
    ASSERT_NE(water->engine, nullptr);
    EXPECT_EQ(water->engine->GetType(), 402);
    EXPECT_TRUE(water->engine->IsInitialized());
    EXPECT_FALSE(water->heightmap || water->normalmap || water->grid);
    EXPECT_FALSE(water->reflectionPass.GetTexture() || water->refractionPass.GetTexture()) << "both passes are off";
    EXPECT_EQ(water->heightmapTypeInUse, -1);
}

// Perlin, fdraw and the resolutions of 32 and 128 come from the stage's defaults. Several settings
// given here are ones the water adjusts, such as a depth resolution of 100 that becomes 128.
TEST_F(Water, CreateBuildsWhatTheFileSelects) {
    ASSERT_EQ(create({{"engine type", "sm2"},
                      {"geometry type", "geomipmap"},
                      {"geomipmap grid last level fallof distance", "-4"},
                      {"enable depth effects", "1"},
                      {"depth texture resolution", "100"},
                      {"engine reflection diffuse color .r", "0.5"},
                      {"engine reflection strength", "0.25"},
                      {"engine full reflection distance", "-3"},
                      {"engine global transparency", "2"},
                      {"reflection plane height", "1.5"}}),
              cWater::kReady);
    EXPECT_EQ(water->heightmapTypeInUse, 101);
    EXPECT_EQ(water->normalmapTypeInUse, 202);
    EXPECT_EQ(water->geometryTypeInUse, 303);
    EXPECT_EQ(water->heightmap->GetResolution(), 32);
    EXPECT_EQ(water->heightmap->GetTextureFormat(), mv2::water::D3DFormat::R32F) << "a float format unless told";
    EXPECT_EQ(water->depthPass.GetResolution(), 128);
    EXPECT_EQ(water->reflectionPass.GetResolution(), 128);
    EXPECT_FLOAT_EQ(water->WaterPlaneHeight(), 1.5f);
    EXPECT_FLOAT_EQ(water->ReflectionMatrix().m[3][1], 3.0f) << "y' = 2 x 1.5 - y";

    // Engine, grid and heightmap are asked in turn with the same record, and each check follows
    // the call to the part that holds the value. The values come back as the part keeps them: a
    // distance of -3 is squared to 9 and returns as 3.
    cWaterConfig description;
    water->engine->GetDescription(description);
    EXPECT_FLOAT_EQ(description.reflectionDiffuseR, 127 / 255.0f) << "0.5 x 255, truncated";
    EXPECT_FLOAT_EQ(description.engineReflectionStrength, 0.25f);
    EXPECT_FLOAT_EQ(description.engineFullReflectionDistance, 3) << "kept squared, of its magnitude";
    EXPECT_FLOAT_EQ(description.engineGlobalTransparency, 1) << "held to 0..1";
    water->grid->GetDescription(description);
    EXPECT_EQ(description.geomipmapLastLevelFalloff, 0.0f) << "never negative";
    water->heightmap->GetDescription(description);
    EXPECT_EQ(description.heightmapType, 101);
    EXPECT_EQ(description.perlinOctaveCount, 2);

    // The same file with a fixed-function engine makes no depth pass.
    ASSERT_EQ(create({{"engine type", "ffp"}, {"enable depth effects", "1"}}), cWater::kReady);
    EXPECT_EQ(water->depthPass.GetTexture(), nullptr);
}

// kFailed stands for a file or combination that makes no water, kMissingCapability for one the
// given caps cannot run. In the caps cases the same heightmap then succeeds with one thing
// changed, the texture format or the caps, which ties the failure to that thing.
TEST_F(Water, FailuresReleaseEverythingAndSayWhatWasMissing) {
    const std::wstring missing = (root.path() / "none.txt").wstring();
    cWater nothing;
    EXPECT_EQ(nothing.Create(missing.c_str(), device.get(), &device->caps()), cWater::kFailed);

    ASSERT_EQ(create({{"engine type", "sm2"}, {"normalmap type", "fft"}}), cWater::kFailed)
        << "the FFT normal map needs the FFT heightmap";
    EXPECT_TRUE(released());
    EXPECT_TRUE(reports.contains("FFT normal map")) << reports.all();

    // A normal map without a heightmap is left out, and that is no failure.
    ASSERT_EQ(createFrom("[normalmap type]=fdraw\n[geometry type]=simple\n"), cWater::kReady);
    EXPECT_EQ(water->normalmap, nullptr);
    EXPECT_NE(water->grid, nullptr);

    // A heightmap wants a float texture unless the file keeps the 8-bit one.
    mv2::gpu::DeviceCaps noFloats = device->caps();
    noFloats.floatTextures = false;
    const std::string heightmap = "[heightmap type]=fft\n[heightmap resolution]=16\n[wind .x]=2\n";
    EXPECT_EQ(createFrom(heightmap, &noFloats), cWater::kMissingCapability);
    EXPECT_TRUE(released());
    ASSERT_EQ(createFrom(heightmap + "[integer heightmap texture format]=1\n", &noFloats), cWater::kReady);
    EXPECT_EQ(water->heightmap->GetTextureFormat(), mv2::water::D3DFormat::A8R8G8B8);

    // The GPU normal map needs pixel shaders 2.0.
    mv2::gpu::DeviceCaps old = device->caps();
    old.pixelShaderVersion = 1.4f;
    EXPECT_EQ(createFrom(heightmap + "[normalmap type]=fdtex\n", &old), cWater::kMissingCapability);
    ASSERT_EQ(createFrom(heightmap + "[normalmap type]=fdtex\n"), cWater::kReady);
    EXPECT_EQ(water->normalmap->GetType(), 203);

    // A grid beyond 16-bit indices is no water (the file keeps each value in bounds; the
    // rings of a radial grid come from several).
    EXPECT_EQ(createFrom("[geometry type]=radial\n[radial grid max grid radius]=5000\n"
                         "[radial grid radius offset scale]=1.0001\n[radial grid resolution]=64\n"),
              cWater::kFailed);
}

TEST_F(Water, ADeviceResetMakesThePassTargetsAgain) {
    ASSERT_EQ(create({{"engine type", "sm1"}}), cWater::kReady);
    // Releasing the targets by hand plays the part of a lost device; the config survives, so they
    // come back at 128.
    water->reflectionPass.Release();
    water->refractionPass.Release();
    EXPECT_EQ(water->reflectionPass.GetTexture(), nullptr);
    ASSERT_TRUE(water->OnResetDevice(device.get()));
    EXPECT_EQ(water->reflectionPass.GetTexture()->width(), 128);
    EXPECT_EQ(water->refractionPass.GetTexture()->width(), 128);
    // A drawn frame shows that the new target is rendered into and reaches the engine, which its
    // width alone would not.
    EXPECT_TRUE(mv2::water::testing::reddish(at(*frame(), kReflectedPanel)));
    EXPECT_FALSE(water->OnResetDevice(nullptr));
}

TEST_F(Water, TheDeviceCallbacksReachTheCourseWorldsWater) {
    ASSERT_EQ(create({{"engine type", "sm2"}}), cWater::kReady);
    reports.lines.clear();
    // The callbacks take no arguments and act on the target set here, which stays set between
    // calls.
    SetWaterCallbackTarget(nullptr, nullptr);
    WaterReleaseCallback();
    WaterRestoreCallback();
    EXPECT_EQ(reports.lines,
              (std::vector<std::string>{"entering WaterReleaseCallback\n", "entering WaterRestoreCallback\n"}))
        << "without a course world they only say that they ran";
    EXPECT_NE(water, nullptr);

    reports.lines.clear();
    // The target is the fixture's own unique_ptr, not the water behind it, so the release callback
    // can empty it. A restore after that finds no water and only logs its entry.
    SetWaterCallbackTarget(&water, device.get());
    water->reflectionPass.Release();
    WaterRestoreCallback();
    EXPECT_NE(water->reflectionPass.GetTexture(), nullptr) << "restored";
    WaterReleaseCallback();
    EXPECT_EQ(water, nullptr) << "released: the next frame builds it again";
    WaterRestoreCallback();
    EXPECT_EQ(reports.lines,
              (std::vector<std::string>{"entering WaterRestoreCallback\n", "WaterRestoreCallback: restoring pWater\n",
                                        "entering WaterReleaseCallback\n", "WaterReleaseCallback: releasing pWater\n",
                                        "entering WaterRestoreCallback\n"}));
    // Without this the target would still point at the fixture's member after the test has ended.
    SetWaterCallbackTarget(nullptr, nullptr);
}

// Marker signals its destruction through the flag, which is read while the water still exists, so
// Release itself must free the attachment and not the water's destructor.
TEST_F(Water, ReleaseFreesWhatTheWaterWasGiven) {
    struct Marker : cWaterAttachment {
        bool* gone;
        explicit Marker(bool* flag) : gone(flag) {}
        ~Marker() override { *gone = true; }
    };
    bool gone = false;
    ASSERT_EQ(create({{"engine type", "ffp"}}), cWater::kReady);
    water->attachment = std::make_unique<Marker>(&gone);
    water->shaderList = std::make_unique<cShaderList>();
    water->shaderList->device = device.get();
    // Three entries that nothing has filled, so Release also has to cope with an unloaded list.
    water->shaderList->shaders.resize(3);
    water->Release();
    EXPECT_TRUE(gone);
    EXPECT_EQ(water->shaderList, nullptr);
    EXPECT_TRUE(released());
    EXPECT_EQ(water->config.engineType, 404) << "the record stays";
}

}  // namespace
