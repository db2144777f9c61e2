/*
 * Drives the engine device through listing, start, stop and termination on a fake render engine
 * that records each call and can be told to fail at one step. A start goes through initialise,
 * open, start and camera, and the tests compare the device's flags with the recorded calls to see
 * which steps ran or were undone. Further tests cover what a start installs besides: the 2D layer,
 * the default file system and the texture reader. Those last two are shared by the whole process,
 * so tests that change such state put it back. The HUD defaults and the folder-based file system
 * are tested without a device.
 */
#include "engine/core/personal_data_struct.h"
#include "engine/world/device_file_systems.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/tests/world_test_support.h"
#include "platform/scene/material.h"
#include "platform/scene/tex_dictionary.h"

#include <unistd.h>
#include <algorithm>

namespace mv2::world::testing {
namespace {

// The mode is found by its exact text, including the padding of the numbers. The failing case
// below differs from this only by one space before 768.
constexpr const char* k1024 = "32bit: 1024 x  768 (Fullscreen)";

class DeviceStartTest : public WorldTest {
protected:
    DeviceStartTest() {
        auto fake = std::make_unique<FakeRenderEngine>(std::vector<FakeAdapter>{{"Test adapter", typicalModes()}});
        // The plain pointer is taken before the engine is moved into the device, which owns it
        // from then on. It is valid as long as `device` lives.
        fakeEngine = fake.get();
        device = std::make_unique<EngineImplementation>(std::move(fake));
        device->hudLines.fontFolder = MV2_FONT_FOLDER;
    }

    // Groups the four states so that one comparison checks them together and a partly undone start
    // cannot slip through.
    struct Flags {
        bool initialised, opened, started, camera;
        friend bool operator==(const Flags&, const Flags&) = default;
    };
    Flags flags() const {
        return {device->engineInitialized, device->engineOpened, device->engineStarted, device->camera != nullptr};
    }
    int count(const std::string& call) const {
        return static_cast<int>(std::count(fakeEngine->calls.begin(), fakeEngine->calls.end(), call));
    }

    FakeRenderEngine* fakeEngine = nullptr;
    std::unique_ptr<EngineImplementation> device;
};

TEST_F(DeviceStartTest, FlagsFollowListingStartStopAndTerminate) {
    // The first argument asks for termination after listing: false leaves the engine initialised
    // and open, while true, at the end of this test, takes it down again.
    ASSERT_TRUE(device->EnumDisplayAdaptersAndResolutions(false, true));
    EXPECT_EQ(flags(), (Flags{true, true, false, false})) << "listing leaves the engine initialised";
    ASSERT_TRUE(device->InitializeAndStart(0, k1024, true));
    EXPECT_EQ(flags(), (Flags{true, true, true, true}));
    EXPECT_EQ(device->width, 1024);
    EXPECT_EQ(device->height, 768);
    EXPECT_EQ(device->aspectRatio, 1024.0f / 768.0f);

    device->Stop(false);
    EXPECT_EQ(flags(), (Flags{true, true, false, false}));
    ASSERT_TRUE(device->InitializeAndStart(0, "32bit:  640 x  480 (Fullscreen)", true));
    // The single init and open are those of the listing at the top. Neither start repeated them,
    // as the first stop left the engine initialised and open.
    EXPECT_EQ(count("init 8388608"), 1) << "a stop without terminate needs no new initialisation";
    EXPECT_EQ(count("open"), 1);
    EXPECT_EQ(device->camera->GetMainRwCamera()->raster->width(), 640);

    device->Stop(true);
    EXPECT_EQ(flags(), (Flags{false, false, false, false}));
    // Kept as a copy, because the fake goes on adding to its own list; the second stop must add
    // nothing to it.
    const auto callsAfterFirst = fakeEngine->calls;
    device->Stop(true);
    EXPECT_EQ(fakeEngine->calls, callsAfterFirst) << "a second stop with terminate does nothing";
    EXPECT_FALSE(device->allAdapters.empty()) << "the lists survive until the device goes";

    ASSERT_TRUE(device->EnumDisplayAdaptersAndResolutions(true, true));
    EXPECT_EQ(flags(), (Flags{false, false, false, false})) << "listing can terminate again at once";
}

TEST_F(DeviceStartTest, EveryFailedStepLeavesTheEngineTerminatedWithItsLogLine) {
    // Each case sets at most one failure in the fake before the device gets it. The first sets
    // none, as its mode text alone makes the start fail. The functions capture nothing, so they
    // fit a plain function pointer.
    const struct {
        const char* name;
        void (*arrange)(FakeRenderEngine&);
        const char* mode;
        const char* logLine;
    } cases[] = {
        {"unknown mode text", [](FakeRenderEngine&) {}, "32bit: 1024 x 768 (Fullscreen)",
         "EI->Start() *** Can't find requested vid mode!"},
        {"mode refused", [](FakeRenderEngine& e) { e.failSetVideoMode = true; }, k1024,
         "EI->Start() *** RwEngineSetVideoMode() failed!"},
        {"start refused", [](FakeRenderEngine& e) { e.failStart = true; }, k1024,
         "EI->Start() *** RwEngineStart() failed!"},
        {"open refused", [](FakeRenderEngine& e) { e.failOpen = true; }, k1024,
         "EI->Initialize() *** RwEngineOpen() FAILED!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_unique<FakeRenderEngine>(std::vector<FakeAdapter>{{"Test adapter", typicalModes()}});
        c.arrange(*fake);
        // Every case has a device of its own, so no case starts from the state another left.
        EngineImplementation d(std::move(fake));
        EXPECT_FALSE(d.InitializeAndStart(0, c.mode, true));
        // Whichever step fails, the steps before it are undone too, so no flag remains set and no
        // camera is left.
        EXPECT_FALSE(d.engineInitialized || d.engineOpened || d.engineStarted || d.camera);
        EXPECT_NE(debugLog().find(c.logLine), std::string::npos);
    }
}

TEST_F(DeviceStartTest, APluginThatFailsStopsTheAttachingThere) {
    fakeEngine->failPlugin = EnginePlugin::Skin;
    EXPECT_FALSE(device->Initialize(true));
    EXPECT_EQ(count("plugin " + std::to_string(static_cast<int>(EnginePlugin::Skin))), 1);
    // UserData is attached after Skin, so its missing call shows that the loop ended at the
    // failure, and the engine is not opened either.
    EXPECT_EQ(count("plugin " + std::to_string(static_cast<int>(EnginePlugin::UserData))), 0);
    EXPECT_EQ(count("open"), 0);
    EXPECT_NE(debugLog().find("EI->Initialize() 2. before RsEventHandler(rsPLUGINATTACHED, NULL)"), std::string::npos);
}

TEST_F(DeviceStartTest, AWindowedStartRendersAtTheFixedWindowSize) {
    for (const bool kardosa : {false, true}) {
        game->GlobalData->KardosaMode = kardosa;
        ASSERT_TRUE(device->InitializeAndStart(0, "* windowed *", false));
        EXPECT_EQ(device->width, 800);
        EXPECT_EQ(device->height, kardosa ? 500 : 600);
        // Terminated in each round, so that the second round goes through the whole start again
        // and takes its height from the changed mode.
        device->Stop(true);
    }
}

TEST_F(DeviceStartTest, WithoutResourcesThereIsACameraButNoLayerFileSystemOrTextureReader) {
    int readerCalls = 0;
    // Only this one name is counted, so textures that the device reads for itself during a start
    // do not disturb the numbers. The reader is shared by the process and refers to a local
    // counter, so the earlier one is put back at the end.
    const auto before = scene::setTextureReadCallback([&](std::string_view name, std::string_view) {
        if (name == "AnyName") ++readerCalls;
        return nullptr;
    });
    ASSERT_TRUE(device->InitializeAndStart(0, k1024, false));
    EXPECT_TRUE(device->engineStarted);
    ASSERT_TRUE(device->camera);
    EXPECT_EQ(device->camera->layer2D, nullptr);
    EXPECT_FALSE(DefaultFileSystemInstalled());
    scene::readTexture("AnyName");
    EXPECT_EQ(readerCalls, 1) << "the reader in place stays the reader";
    device->Stop(true);

    ASSERT_TRUE(device->InitializeAndStart(0, k1024, true));
    EXPECT_TRUE(DefaultFileSystemInstalled());
    ASSERT_TRUE(device->camera->layer2D);
    scene::readTexture("AnyName");
    EXPECT_EQ(readerCalls, 2) << "the device's reader asks the earlier one when it finds no .dds file";
    // Undoes just what the resources added, the layer and the file system, while the engine runs
    // on and the camera stays.
    device->ReleaseResources();
    EXPECT_TRUE(device->engineStarted);
    ASSERT_TRUE(device->camera);
    EXPECT_EQ(device->camera->layer2D, nullptr);
    EXPECT_FALSE(DefaultFileSystemInstalled());
    device->Stop(true);
    scene::readTexture("AnyName");
    // Still exactly one call per read, so the test's reader is in place again after the device's
    // own has gone.
    EXPECT_EQ(readerCalls, 3);
    scene::setTextureReadCallback(before);
}

// Textures of a course folder: a .dds and a .png image of the road, and a lightmap.
class TextureReadTest : public DeviceStartTest {
protected:
    void SetUp() override {
        const auto folder = root.path() / "textures";
        std::filesystem::create_directories(folder);
        // The colours tell the files apart: blue in the .dds and red in the .png, so a blue value
        // of 255 proves which one was read.
        ASSERT_TRUE(scene::writeImage(*solidImage(4, 4, {0, 0, 255, 255}), (folder / "Road.dds").string()));
        ASSERT_TRUE(scene::writeImage(*solidImage(4, 4, {255, 0, 0, 255}), (folder / "Road.png").string()));
        ASSERT_TRUE(scene::writeImage(*solidImage(4, 4, {9, 9, 9, 255}), (folder / "Road_LightingMap.png").string()));
        ASSERT_TRUE(device->InitializeAndStart(0, k1024, true));
        // After the start: the 2D layer's overlays set the image path to their own folder.
        scene::setImagePath(folder.string());
    }
    void TearDown() override {
        device->Stop(true);
        // The image path is shared by the whole process and would otherwise point later tests to
        // this folder.
        scene::setImagePath("");
    }
};

TEST_F(TextureReadTest, LightmapsAreSkippedWhenTheCourseSwitchesThemOff) {
    // Either switch alone is enough to leave out the lightmap. The road texture is read in all
    // three cases, so the switches touch the lightmap only.
    const struct {
        bool noLightmaps, shaderShadows, lightmapRead;
    } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    for (const auto& c : cases) {
        game->CourseData->NoLightmaps = c.noLightmaps;
        game->CourseData->ShaderShadows = c.shaderShadows;
        EXPECT_EQ(device->TextureReadCB("Road_LightingMap", "") != nullptr, c.lightmapRead);
        const auto road = device->TextureReadCB("Road", "");
        ASSERT_TRUE(road && road->image());
        EXPECT_EQ(road->image()->pixel(0, 0)[2], 255) << "the .dds file comes first";
    }
}

TEST_F(TextureReadTest, StopLetsGoOfTheDictionaryButNotOfTexturesMaterialsStillHold) {
    auto dictionary = scene::TexDictionary::create();
    scene::TexDictionary::setCurrent(dictionary);
    auto material = scene::Material::create();
    material->texture = scene::readTexture("Road");
    ASSERT_TRUE(material->texture);
    ASSERT_EQ(dictionary->count(), 1);
    // Stop empties the current dictionary, but the material holds a share of the texture, which
    // keeps the image alive.
    device->Stop(false);
    EXPECT_EQ(dictionary->count(), 0);
    ASSERT_TRUE(material->texture->image()) << "the material still draws its texture";
    EXPECT_EQ(material->texture->image()->width, 4);
    // The current dictionary is global as well, so this test's one is taken out before its end.
    scene::TexDictionary::setCurrent(nullptr);
}

TEST_F(DeviceStartTest, TheBottomBandOfAResizeFitsTheLayersLines) {
    ASSERT_TRUE(device->InitializeAndStart(0, k1024, true));
    device->ResizeCamera(50, 100);
    const float lineStep = device->camera->layer2D->lineStep;
    // The 100 passed for the bottom is not what comes out: the band is 3.5 line steps high, cut to
    // whole pixels. The top takes its 50 as given.
    EXPECT_EQ(device->camera->bottomBorder, static_cast<int>(lineStep * 3.5f));
    EXPECT_EQ(device->camera->topBorder, 50);
    float x = 0, y = 0;
    device->GetRW2DScales(&x, &y);
    EXPECT_FLOAT_EQ(y, 1.0f / 768);
    int fonts = 0;
    EXPECT_TRUE(device->GetRWFonts(&fonts));
    EXPECT_EQ(fonts, 16);
    device->Stop(true);
    device->GetRW2DScales(&x, &y);
    // Without a layer both scales are written as 0 and the font list is null with a count of 0, so
    // a caller does not keep the values from before the stop.
    EXPECT_EQ(x + y, 0);
    EXPECT_EQ(device->GetRWFonts(&fonts), nullptr);
    EXPECT_EQ(fonts, 0);
}

TEST(HudLinesTest, DefaultsFollowTheSportAndCoursePreparationTakesTheRidersSwitches) {
    EXPECT_EQ(HudLines(2).cadenceLabel, " STROKE RATE:");
    EXPECT_EQ(HudLines(2).extraValue, "   00:00 <00:00>");
    EXPECT_EQ(HudLines(0).extraLabel, "  DISTANCE:");
    HudLines lines(0);
    EXPECT_EQ(lines.showItem, (std::array<int32_t, 12>{1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    _PersonalDataStruct personal;
    personal.StatRunHR = personal.StatRunAlt = true;
    lines.showItem[HudLines::Cadence] = 1;
    lines.TakePersonalSwitches(1, personal);
    // Of the three items that are on, one is the cadence set by hand above and two come from the
    // heart rate and altitude switches. The first three defaults go off because the runner's own
    // switches for them are not set.
    EXPECT_EQ(lines.showItem, (std::array<int32_t, 12>{0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0}))
        << "a runner's list leaves cadence as it was";
    personal.StatRowPace = personal.StatRowMeters = true;
    lines.TakePersonalSwitches(2, personal);
    EXPECT_EQ(lines.showItem[HudLines::Pace], 1);
    EXPECT_EQ(lines.showItem[HudLines::Meters], 1);
    const auto beforePedalCar = lines.showItem;
    // Sport 3 has no switches of its own, so the call leaves the list as the rower's switches made
    // it.
    lines.TakePersonalSwitches(3, personal);
    EXPECT_EQ(lines.showItem, beforePedalCar);
}

TEST_F(WorldTest, TheFileSystemOfTheCurrentFolderIsTheDefaultWhileInstalled) {
    const auto folder = root.path() / "work";
    std::filesystem::create_directories(folder / "Sub");
    std::ofstream(folder / "Sub" / "Data.txt") << "x";
    // The current folder belongs to the whole process, so it is saved here and restored at the
    // end.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    {
        // The inner block ends the owner's life before the last check, as its destructor is what
        // takes the file system out again.
        DeviceFileSystems systems;
        ASSERT_TRUE(systems.Install());
        EXPECT_TRUE(DefaultFileSystemInstalled());
        // The file is Sub/Data.txt on disk, so the lookup has to turn the backslash into a folder
        // step and find both names in another case.
        EXPECT_TRUE(scene::FileSystemManager::instance().exists("sub\\data.txt")) << "relative, any case";
        EXPECT_TRUE(scene::FileSystemManager::instance().exists((folder / "Sub" / "Data.txt").string()));
    }
    EXPECT_FALSE(DefaultFileSystemInstalled()) << "what was installed goes with its owner";
    std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace mv2::world::testing
