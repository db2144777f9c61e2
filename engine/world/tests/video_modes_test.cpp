/*
 * Checks how display adapters and their video modes are listed and how the engine starts from a
 * choice in those lists. Most tests run EngineImplementation on a FakeRenderEngine with invented
 * adapters; the last uses the machine's own driver. Enumeration fills tables kept by adapter
 * number and a shorter list of usable adapters, whose positions are the ordinals callers pass in.
 * A mode is then chosen by its text, so the text made for the list is also the key that
 * InitializeAndStart searches for.
 */
#include "engine/world/engine_implementation.h"
#include "engine/world/tests/world_test_support.h"
#include "engine/world/video_mode_text.h"

namespace mv2::world::testing {
namespace {

using gpu::VideoMode;
using gpu::video_mode_flag::Exclusive;

// The two numbers are padded differently: the width fills four places, while a height below 1000
// gets just one extra blank, so 64 x 48 has two blanks before 64 but one before 48. Without the
// Exclusive flag the size and depth are ignored and the text is the windowed one.
TEST(VideoModeText, WidthsAndHeightsLineUpInColumns) {
    const struct {
        VideoMode mode;
        const char* text;
    } cases[] = {
        {{1024, 768, 32, Exclusive}, "32bit: 1024 x  768 (Fullscreen)"},
        {{640, 480, 32, Exclusive}, "32bit:  640 x  480 (Fullscreen)"},
        {{1280, 1024, 32, Exclusive}, "32bit: 1280 x 1024 (Fullscreen)"},
        {{1680, 1050, 32, Exclusive}, "32bit: 1680 x 1050 (Fullscreen)"},
        {{800, 600, 16, Exclusive}, "16bit:  800 x  600 (Fullscreen)"},
        {{64, 48, 16, Exclusive}, "16bit:   64 x  48 (Fullscreen)"},
        {{0, 0, 32, 0}, "* windowed *"},
        {{1024, 768, 16, 0}, "* windowed *"},
    };
    for (const auto& c : cases) EXPECT_EQ(VideoModeText(c.mode), c.text);
}

class AdapterListTest : public WorldTest {
protected:
    // A device on a fake engine with these adapters; the engine stays initialised.
    EngineImplementation& listAdapters(std::vector<FakeAdapter> adapters) {
        // The plain pointer is taken before the move, since the unique_ptr is null afterwards. The
        // device owns the fake, so fakeEngine is valid only as long as device lives.
        auto fake = std::make_unique<FakeRenderEngine>(std::move(adapters));
        fakeEngine = fake.get();
        device = std::make_unique<EngineImplementation>(std::move(fake));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a reference.
        EXPECT_TRUE(device->EnumDisplayAdaptersAndResolutions(false, true));
        return *device;
    }
    FakeRenderEngine* fakeEngine = nullptr;
    std::unique_ptr<EngineImplementation> device;
};

TEST_F(AdapterListTest, WindowedAnd16BitModesComeBeforeEvery32BitMode) {
    // The windowed mode goes to the front although its depth is 32, and the 32-bit modes keep the
    // order in which the adapter offers them. The list becomes windowed 0, 16-bit 800 x 600 1,
    // 1024 2, 640 3, 1680 4 and 32-bit 800 x 600 5; the indices checked below are positions in
    // this list, not in the adapter's own.
    EngineImplementation& d = listAdapters({{"Adapter",
                                             {{1024, 768, 32, Exclusive},
                                              {0, 0, 32, 0},
                                              {800, 600, 16, Exclusive},
                                              {640, 480, 24, Exclusive},
                                              {640, 480, 32, Exclusive},
                                              {1680, 1050, 32, Exclusive},
                                              {800, 600, 32, Exclusive}}}});
    ASSERT_TRUE(d.videoModes[0]);
    EXPECT_EQ(*d.videoModes[0],
              (std::vector<std::string>{"* windowed *", "16bit:  800 x  600 (Fullscreen)",
                                        "32bit: 1024 x  768 (Fullscreen)", "32bit:  640 x  480 (Fullscreen)",
                                        "32bit: 1680 x 1050 (Fullscreen)", "32bit:  800 x  600 (Fullscreen)"}))
        << "a 24-bit full-screen mode is not listed";
    EXPECT_EQ(d.mode800x600Index[0], 5) << "the position of the 32-bit 800 x 600 text";
    EXPECT_EQ(d.mode1680x1050Index[0], 4);
    // Listing the modes initialises the engine but does not start it.
    EXPECT_TRUE(d.engineInitialized);
    EXPECT_FALSE(d.engineStarted);
}

TEST_F(AdapterListTest, SoftwareAdaptersAreListedButNeverUsable) {
    const std::vector<VideoMode> small{{0, 0, 32, 0}, {800, 600, 32, Exclusive}};
    const std::vector<VideoMode> large{{0, 0, 32, 0}, {1280, 1024, 32, Exclusive}};
    // Three adapters give two ordinals: ordinal 0 is adapter 1 and ordinal 1 is adapter 2, because
    // adapter 0 is not usable. Tables such as adapterUsable and mode800x600Index keep a place for
    // adapter 0 all the same.
    EngineImplementation& d = listAdapters(
        {{"RenderWare S/W rasteriser", small}, {"llvmpipe (LLVM 15.0.6, 256 bits)", small}, {"Second card", large}});
    EXPECT_EQ(d.allAdapters.size(), 3u);
    EXPECT_EQ(d.usableAdapters, (std::vector<std::string>{"llvmpipe (LLVM 15.0.6, 256 bits)", "Second card"}))
        << "a driver that renders in software is a real adapter";
    EXPECT_EQ(d.adapterUsable, (std::vector<uint8_t>{0, 1, 1}));
    EXPECT_EQ(d.mode800x600Index[1], 1) << "the index is kept by adapter, not by usable ordinal";
    ASSERT_TRUE(d.GetVideoResolutions(1));
    EXPECT_EQ(d.GetVideoResolutions(1)->back(), "32bit: 1280 x 1024 (Fullscreen)") << "ordinal 1 is the second card";
    EXPECT_EQ(d.GetVideoResolutions(2), nullptr) << "past the last usable adapter";

    // Ordinal 1 starts the second usable adapter and looks the text up in its list.
    EXPECT_FALSE(d.InitializeAndStart(1, "32bit:  800 x  600 (Fullscreen)", false)) << "not in that adapter's list";
    // listAdapters left the engine initialised, so it is the failed start that shut it down. The
    // next start therefore has to bring it up from nothing.
    EXPECT_FALSE(d.engineInitialized) << "a failed start leaves the engine terminated";
    ASSERT_TRUE(d.InitializeAndStart(1, "32bit: 1280 x 1024 (Fullscreen)", false));
    EXPECT_EQ(d.adapterName, "Second card");
    EXPECT_EQ(d.width, 1280);
    // The engine is given the adapter number 2, not the ordinal 1 that the caller passed.
    EXPECT_EQ(fakeEngine->currentSubSystem(), 2);
}

TEST_F(AdapterListTest, AnOrdinalWithoutAUsableAdapterFailsRatherThanPickingTheSoftwareOne) {
    EngineImplementation& d = listAdapters({{"Only S/W here", typicalModes()}});
    EXPECT_TRUE(d.usableAdapters.empty());
    EXPECT_EQ(d.GetVideoResolutions(0), nullptr);
    // Ordinal 0 must not be read as adapter 0 here: the list of usable adapters is empty, so there
    // is nothing it could stand for.
    EXPECT_FALSE(d.InitializeAndStart(0, "* windowed *", false));
    EXPECT_FALSE(d.engineInitialized);
    EXPECT_NE(debugLog().find("EI->Start() *** Can't find requested vid mode!"), std::string::npos);
}

TEST_F(AdapterListTest, AdaptersPastTwentyAreNamedButGetNoModesAndTheLogSaysSo) {
    std::vector<FakeAdapter> many;
    for (int i = 0; i < 22; ++i) many.push_back({"Card " + std::to_string(i), typicalModes()});
    EngineImplementation& d = listAdapters(many);
    EXPECT_EQ(d.allAdapters.size(), 22u);
    // Index 19 is the last of the 20 places for modes; Card 20 and Card 21 appear by name alone.
    EXPECT_TRUE(d.videoModes[19]);
    EXPECT_NE(debugLog().find("adapters past 20 get no video modes: 22 found"), std::string::npos);
}

TEST_F(AdapterListTest, AnAdapterThatCannotBeReadIsLeftOut) {
    auto fake = std::make_unique<FakeRenderEngine>(
        std::vector<FakeAdapter>{{"Card A", typicalModes()}, {"Card B", typicalModes()}});
    // Set before the move below, which hands the fake over to the device.
    fake->unreadableSubSystem = 0;
    EngineImplementation d(std::move(fake));
    ASSERT_TRUE(d.EnumDisplayAdaptersAndResolutions(false, true));
    EXPECT_EQ(d.allAdapters, std::vector<std::string>{"Card B"});
    // The unread adapter loses its name but keeps its place, so Card B is entry 0 of allAdapters
    // and entry 1 of adapterUsable. Positions in the two must not be mixed.
    EXPECT_EQ(d.adapterUsable, (std::vector<uint8_t>{0, 1}));
    EXPECT_TRUE(d.videoModes[0]->empty()) << "its subsystem cannot be selected either";
}

TEST_F(AdapterListTest, NoAdapterAtAllFailsAndTerminates) {
    EngineImplementation d(std::make_unique<FakeRenderEngine>(std::vector<FakeAdapter>{}));
    EXPECT_FALSE(d.EnumDisplayAdaptersAndResolutions(false, true));
    // The same arguments leave the engine initialised when an adapter is found, so the shutdown
    // comes from the failure.
    EXPECT_FALSE(d.engineInitialized);
    EXPECT_NE(debugLog().find("EI->EnumDisplayAdaptersAndResolutions() *** no display adapters!"), std::string::npos);
}

// The machine's own GL driver: Mesa's llvmpipe is its only adapter here, and usable.
TEST_F(WorldTest, TheMachinesSoftwareDriverIsAUsableAdapterWithTheCommonModes) {
    EngineImplementation d;
    ASSERT_TRUE(d.EnumDisplayAdaptersAndResolutions(false, true)) << debugLog();
    ASSERT_EQ(d.usableAdapters.size(), 1u);
    const std::vector<std::string>* modes = d.GetVideoResolutions(0);
    ASSERT_TRUE(modes);
    EXPECT_EQ(modes->front(), "* windowed *");
    // Asserted because the same text is used to start the engine further down.
    ASSERT_NE(std::find(modes->begin(), modes->end(), "32bit: 1024 x  768 (Fullscreen)"), modes->end());
    EXPECT_EQ((*modes)[static_cast<std::size_t>(d.mode800x600Index[0])], "32bit:  800 x  600 (Fullscreen)");
    ASSERT_TRUE(d.InitializeAndStart(0, "32bit: 1024 x  768 (Fullscreen)", false));
    EXPECT_TRUE(d.engineStarted);
    EXPECT_EQ(d.adapterName, d.usableAdapters[0]);
    ASSERT_TRUE(d.camera && d.camera->GetRwCamera());
    EXPECT_EQ(d.camera->GetMainRwCamera()->raster->width(), 1024);
    EXPECT_EQ(d.shaderLevel, 2.0f) << "a GL 3.3 device does all shader model 2 did";
    // Passing true terminates the engine as well as stopping it.
    d.Stop(true);
    EXPECT_FALSE(d.engineInitialized);
}

}  // namespace
}  // namespace mv2::world::testing
