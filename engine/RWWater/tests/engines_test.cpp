/*
 * Draws water with each engine and checks pixels, technique names, reports and failure codes, then
 * checks the fixed-function vertex shading and the Fresnel image by their numbers. In the drawing
 * tests create builds the water from a map of settings, frame draws it, and pixels are read at
 * named points of the scene. The engine may be touched only after create has returned kReady,
 * hence the ASSERT around those calls.
 */
#include "engine/RWWater/ffp_vertex.h"
#include "engine/RWWater/fresnel.h"
#include "engine/RWWater/tests/water_stage.h"

#include <cmath>

namespace {
using mv2::water::testing::greenish;
using mv2::water::testing::reddish;
using mv2::water::testing::refractionClear;
using mv2::water::testing::ReportCapture;
using mv2::water::testing::whitish;

// One engine on one geometry; type is the number the engine's GetType must return for it.
struct EngineCase {
    const char* engine;
    const char* geometry;
    int type;
};
// The settings of an engine's case: its engine and geometry, the geomipmapped patch as
// large as the others.
std::map<std::string, std::string> settingsOf(const EngineCase& e) {
    // The geomipmap keys are given for the simple and radial cases too, so one map serves all of
    // them.
    return {{"engine type", e.engine},
            {"geometry type", e.geometry},
            {"geomipmap grid size .x", "60"},
            {"geomipmap grid size .z", "60"},
            {"geomipmap grid x axes patch count", "3"},
            {"geomipmap grid z axes patch count", "3"},
            {"geomipmap grid level 0 tesselation", "4"}};
}

// sm3 stands on the radial grid because its Render refuses the simple one, as a later test checks.
constexpr EngineCase kEngines[] = {
    {"ffp", "simple", 404},    {"sm1", "simple", 401},    {"sm2", "simple", 402},    {"sm3", "radial", 403},
    {"ffp", "geomipmap", 404}, {"sm1", "geomipmap", 401}, {"sm2", "geomipmap", 402},
};

class Engines : public mv2::water::testing::WaterStage {};

// Makes the water twice for each case, first reflecting and then fully transparent, so the same
// engine has to show both of its textures. A failed ASSERT leaves the whole test, and the engines
// after it are not tried.
TEST_F(Engines, EachEngineShowsTheReflectionAboveAndTheRefractionBelow) {
    for (const EngineCase& e : kEngines) {
        SCOPED_TRACE(std::string(e.engine) + " on " + e.geometry);
        const auto base = settingsOf(e);
        // Full reflection everywhere: the water is the mirrored scene.
        ASSERT_EQ(create(base), cWater::kReady);
        ASSERT_EQ(water->engine->GetType(), e.type);
        auto image = frame();
        EXPECT_TRUE(reddish(at(*image, kReflectedPanel))) << "the panel above the water is mirrored in it";
        EXPECT_TRUE(whitish(at(*image, kReflectedSky))) << "elsewhere the cleared sky";

        // Fully transparent: the water shows what lies under it.
        auto clear = base;
        // A transparency of 1 takes away the whole alpha, so even the surface's reflection must
        // vanish. One point has the floor under it and the other has nothing, where only the clear
        // colour can appear.
        clear["engine global transparency"] = "1";
        ASSERT_EQ(create(clear), cWater::kReady);
        image = frame();
        EXPECT_TRUE(greenish(at(*image, kAboveFloor))) << "the floor under the water shows through";
        EXPECT_TRUE(refractionClear(at(*image, kAboveNothing))) << "the refraction's clear colour";
    }
}

TEST_F(Engines, WithoutAReflectionTheWaterTakesTheDiffuseColour) {
    for (const EngineCase& e : kEngines) {
        SCOPED_TRACE(std::string(e.engine) + " on " + e.geometry);
        // The fixed-function engine with the refraction alone draws no texture at all.
        auto settings = settingsOf(e);
        // With the reflection off, the point over the floor must show the diffuse colour and not
        // the green floor. The expected 51, 102, 204 are 0.2, 0.4 and 0.8 of 255.
        settings["enable reflection"] = "0";
        ASSERT_EQ(create(settings), cWater::kReady);
        const auto image = frame();
        mv2::gpu::testing::expectPixel(*image, mv2::gpu::testing::pixelOf(*camera, kAboveFloor).first,
                                       mv2::gpu::testing::pixelOf(*camera, kAboveFloor).second, {51, 102, 204}, 4);
    }
}

// Follows the technique as features are switched on by settings and then taken away by null
// textures on the same engine.
TEST_F(Engines, ShaderModel2ChoosesItsTechniqueByItsFeatures) {
    ASSERT_EQ(create({{"engine type", "sm2"},
                      {"enable sunlight reflection", "1"},
                      {"sunlight color .r", "1"},
                      {"sunlight area", "20"},
                      {"sunlight power", "0.5"},
                      {"sunlight position .y", "100"},
                      {"enable depth effects", "1"},
                      {"depth texture resolution", "64"},
                      {"depth limit", "50"},
                      {"shore transparency", "1"}}),
              cWater::kReady);
    // The depth pass has a texture here because the settings turn the depth effects on; the
    // technique with depth needs it.
    ASSERT_NE(water->depthPass.GetTexture(), nullptr);
    frame();
    EXPECT_EQ(water->engine->GetTechnique(), "technique_with_depth_sunlight");

    // The cast holds because the water was just created with the engine type sm2. Both setters
    // take effect at the next Render, which chooses the technique again.
    auto& sm2 = static_cast<cWaterEngineSM2&>(*water->engine);
    sm2.SetShoreDepth(nullptr, 1, 1);
    sm2.SetReflectionTexture(nullptr);
    // Render is called directly here, not through frame, so the camera's update has to be opened
    // and closed around it.
    ASSERT_TRUE(camera->beginUpdate());
    EXPECT_TRUE(sm2.Render(device.get(), mv2::water::testing::waterViewOf(*camera).view,
                           mv2::water::testing::waterViewOf(*camera).projection, {0, 6, -12}));
    camera->endUpdate();
    EXPECT_EQ(sm2.GetTechnique(), "technique_with_sunlight_noReflection") << "no texture turns the shore off";
    // The description follows the engine's present state and not the settings: the depth effects
    // were enabled at creation but read as off once their texture is null, while the sunlight
    // stays on.
    cWaterConfig description;
    sm2.GetDescription(description);
    EXPECT_TRUE(description.enableSunlight);
    EXPECT_FALSE(description.enableDepthEffects);
    EXPECT_EQ(description.sunlightR, 1.0f);

    ReportCapture reports;
    // The missing normal map must be refused by a false return; the empty matrices and the closed
    // camera update do not matter to this check.
    sm2.SetNormalmapTexture(nullptr);
    EXPECT_FALSE(sm2.Render(device.get(), {}, {}, {})) << "no normal-map texture";
}

TEST_F(Engines, ShaderModel3TravelsWithTheEyeOnARadialGridOnly) {
    ASSERT_EQ(create({{"engine type", "sm3"}, {"geometry type", "radial"}}), cWater::kReady);
    auto& sm3 = static_cast<cWaterEngineSM3&>(*water->engine);
    frame();  // the normal map's texture is made
    const auto view = mv2::water::testing::waterViewOf(*camera);
    ASSERT_TRUE(camera->beginUpdate());
    // Render's return value says whether the call succeeded, and DrewSurfaceLastFrame whether
    // anything was drawn. The two differ in the next step, where success with nothing drawn is the
    // right result.
    EXPECT_TRUE(sm3.Render(device.get(), view.view, view.projection, view.eye));
    EXPECT_TRUE(sm3.DrewSurfaceLastFrame());
    // The grid follows the eye's x and z, not its height: from 500 ft up looking up, the
    // moved box lies out of view; nothing is drawn and the frame goes on.
    const mv2::scene::V3d high{0, 500, 0};
    const auto up = mv2::gpu::d3dLookAtLH(high, {0, 501, 0.1f}, {0, 0, 1});
    EXPECT_TRUE(sm3.Render(device.get(), up, view.projection, high));
    EXPECT_FALSE(sm3.DrewSurfaceLastFrame());
    camera->endUpdate();
    EXPECT_EQ(sm3.GetTechnique(), "technique_no_vertex_fetch");

    ReportCapture reports;
    // Creation accepts sm3 on a simple grid; the refusal comes from Render, with a report that
    // names the radial grid. The capture has to exist before that call to hold the report.
    ASSERT_EQ(create({{"engine type", "sm3"}, {"geometry type", "simple"}}), cWater::kReady);
    frame();
    ASSERT_TRUE(camera->beginUpdate());
    EXPECT_FALSE(water->engine->Render(device.get(), view.view, view.projection, view.eye));
    camera->endUpdate();
    EXPECT_TRUE(reports.contains("radial grid")) << reports.all();
}

TEST_F(Engines, EnginesRefuseDevicesWithoutWhatTheyNeed) {
    // Each case takes one capability away from a copy of the real device's, so a failure points to
    // a single check. sm1 must refuse pixel shaders 1.3 and sm2 must refuse 1.4, for example.
    const struct Case {
        const char* engine;
        std::function<void(mv2::gpu::DeviceCaps&)> lower;
    } cases[] = {
        {"ffp", [](mv2::gpu::DeviceCaps& c) { c.vertexStreams = 1; }},
        {"sm1", [](mv2::gpu::DeviceCaps& c) { c.pixelShaderVersion = 1.3f; }},
        {"sm1", [](mv2::gpu::DeviceCaps& c) { c.vertexShaderVersion = 1.0f; }},
        {"sm2", [](mv2::gpu::DeviceCaps& c) { c.pixelShaderVersion = 1.4f; }},
        {"sm3", [](mv2::gpu::DeviceCaps& c) { c.vertexShaderVersion = 2.0f; }},
        {"sm3", [](mv2::gpu::DeviceCaps& c) { c.vertexTextureFetch = false; }},
    };
    ReportCapture reports;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        mv2::gpu::DeviceCaps caps = device->caps();
        c.lower(caps);
        const auto path = root.writeFile("water.txt", waterFile({{"engine type", c.engine}})).wstring();
        // A water of its own is used so that the lowered capabilities can be passed to Create. A
        // refused Create must leave neither an engine nor a heightmap behind.
        cWater lacking;
        EXPECT_EQ(lacking.Create(path.c_str(), device.get(), &caps), cWater::kMissingCapability);
        EXPECT_EQ(lacking.engine, nullptr) << "everything released";
        EXPECT_EQ(lacking.heightmap, nullptr);
    }
    // The CPU engines need normals on the CPU.
    for (const char* engine : {"ffp", "sm1"}) {
        // The result is kFailed and not kMissingCapability, since the settings are at fault and
        // the device could do the work. Taking the heightmap away as well must not turn the
        // failure into success.
        EXPECT_EQ(create({{"engine type", engine}, {"normalmap type", "fdtex"}}), cWater::kFailed) << engine;
        EXPECT_EQ(create({{"engine type", engine}, {"normalmap type", "fdtex"}, {"heightmap type", "none"}}),
                  cWater::kFailed)
            << engine << " needs a normal map";
    }
}

// Shades single vertices by hand. The alpha adds a distance part and the Fresnel term, stops at 1
// and is then lowered by the global transparency.
TEST(FixedFunctionVertex, FresnelAndDistanceMakeTheAlpha) {
    cWaterEngineFFP engine;
    const cNormalmap::Normal flat[1] = {{0, 0, 1}};
    mv2::water::FixedFunctionShading shading;
    shading.normals = flat;
    // One normal for the whole map, so whichever texel a vertex reads, the result depends on its
    // position alone.
    shading.n = 1;
    shading.squaredFullReflectionDistance = 100;  // 10 ft
    shading.colour = 0xff336699;
    shading.fresnelTable = &engine.GetFresnelTable();

    // Straight down along the normal: the table's first entry.
    EXPECT_FLOAT_EQ(mv2::water::fresnelTerm(1, shading.fresnelTable), 0.02037f);
    // Through the table the grazing term ends at about 0.9951, since the base of the power stops
    // at 0.999; without a table it reaches exactly 1.
    EXPECT_FLOAT_EQ(mv2::water::fresnelTerm(0, shading.fresnelTable), 0.02037f + 0.97963f * std::pow(0.999f, 5.0f));
    EXPECT_FLOAT_EQ(mv2::water::fresnelTerm(0, nullptr), 1.0f) << "the grid's own, computed directly";

    // The eye is 10 ft straight above the vertex, as far as the full-reflection distance, yet the
    // distance part is 0: height does not count, only the way along the surface. At x = 30 the
    // part is 900 / 100 = 9, far beyond opaque.
    shading.eye = {0, 10, 0};
    const auto below = shading.shade({0, 0, 0, 0, 0});
    EXPECT_EQ(below.colour >> 24, 5u) << "(0 + 0.02037) x 255, truncated";
    EXPECT_EQ(below.colour & 0xffffff, 0x336699u) << "the diffuse colour's red, green and blue";
    const auto beyond = shading.shade({30, 0, 0, 0, 0});
    EXPECT_EQ(beyond.colour >> 24, 255u) << "beyond the full-reflection distance: opaque";
    shading.globalTransparency = 1;
    EXPECT_EQ(shading.shade({30, 0, 0, 0, 0}).colour >> 24, 0u) << "a transparency of 1 takes all";

    // The second coordinates move along the normal in proportion to the clip-space w.
    const cNormalmap::Normal tilted[1] = {{0.6f, 0, 0.8f}};
    shading.normals = tilted;
    shading.reflectionStrength = 0.5f;
    shading.cull =
        mv2::gpu::d3dLookAtLH({0, 10, 0}, {0, 0, 0.001f}, {0, 0, 1}) * mv2::gpu::d3dPerspective(1, 1, 1, 100);
    // The shift is strength 0.5 times depth 10 times the normal's x of 0.6, which is 3. The
    // normal's y is 0, so t does not move.
    const auto moved = shading.shade({0, 0, 0, 0, 0});
    EXPECT_NEAR(moved.s, 0.5f * 10 * 0.6f, 1e-3) << "w is the depth, 10 ft";
    EXPECT_EQ(moved.t, 0.0f);
}

}  // namespace

namespace {

TEST(FresnelFile, HoldsTheTermTheEnginesLookUp) {
    mv2::water::testing::InDataFolder data;
    const auto file = mv2::scene::readImage(mv2::water::kFresnelFile);
    ASSERT_TRUE(file);
    const auto expected = mv2::water::fresnelImage();
    EXPECT_EQ(file->width, mv2::water::kFresnelWidth);
    EXPECT_EQ(file->pixels, expected->pixels);
    EXPECT_EQ(expected->pixel(0, 0)[0], 253) << "grazing: nearly all reflected";
    EXPECT_EQ(expected->pixel(255, 0)[0], 5) << "straight down: 0.02037";
}

}  // namespace
